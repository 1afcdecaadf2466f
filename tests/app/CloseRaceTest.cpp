// Another program saves the parameter file at a random moment around the window's close: by
// renaming its file over it (as editors do), by rewriting it in place, or by appending a line.
// Whatever it saved before the close's own save took the name is in the file afterwards, with
// the window's values; nothing is lost, doubled or torn. The real window's close handler, the
// other program a process of its own, a fixed seed.
// What Param.h says a save cannot keep is told apart from a fault: a writer that opened the
// file before the close's save took the name and wrote after it wrote into the file replaced,
// and one that had emptied the file when the close read it loses what it was to write back. On
// a busy machine the other program is held up between its open and its write for long enough
// now and then; it says when the name no longer held the file it wrote.
#include "FrameFixture.h"

#include "common/ChildProcess.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <random>
#include <thread>

namespace {

using testfiles::TChild;

constexpr int UserLines = 40;

// The tool as another program that saves once a byte arrives on its input: it says "ready",
// then "done" once it has saved, or "done, overtaken" when a save took the name while it had
// the file open.
TChild Rival(const std::string& Kind, const std::string& File, long Delay,
             const std::string& Line) {
    return TChild({PARAM_FILE_TOOL, "rival", Kind, File, std::to_string(Delay), Line});
}

std::string Text(int Trial) {
    return "試行" + std::to_string(Trial);
}

// The file with its header, the ten entries with Text as the text, and the user's own lines.
std::vector<std::string> Base(const std::string& TextValue) {
    TWindowEntries entries;
    entries.Text = TextValue;
    std::vector<std::string> lines = entries.Utf8Lines();
    for (int i = 0; i < UserLines; ++i)
        lines.push_back("User" + std::to_string(i) + "=line of the user's own " +
                        std::to_string(i));
    return lines;
}

std::string Bytes(const std::vector<std::string>& Utf8Lines) {
    std::string bytes;
    for (const std::string& l : Utf8Lines)
        bytes += Utf8ToAnsi(l) + "\r\n";
    return bytes;
}

// How a close went, judged by the file it left: "kept" (every line once, the rival's included,
// and the window's text), "later" (the rival saved after the close, over what it had read
// before: its own lines and the old text), "replaced" (the close's save over the lines it read
// before the rival wrote, exactly: what the rival wrote went into the file replaced), "emptied"
// (the window's ten values alone: the close read the file the rival had emptied to rewrite
// it), or what went wrong.
std::string Judge(const std::string& File, const std::string& Old, const std::string& New,
                  const std::string& RivalLine) {
    if (File == Bytes(Base(New)))
        return "replaced";
    TWindowEntries entries;
    entries.Text = New;
    // The header is one of the file's own lines, which the close does not write.
    const std::vector<std::string> window = entries.Utf8Lines();
    if (File == Bytes({window.begin() + 1, window.end()}))
        return "emptied";
    std::map<std::string, int> count;
    std::size_t at = 0;
    while (at < File.size()) {
        std::size_t end = File.find("\r\n", at);
        if (end == std::string::npos)
            return "torn: no line end after byte " + std::to_string(at);
        ++count[AnsiToUtf8(File.substr(at, end - at))];
        at = end + 2;
    }
    std::vector<std::string> expected = Base(New);
    expected.push_back(RivalLine);
    std::string verdict = "kept";
    if (count.count("適当な文字=" + Old) && !count.count("適当な文字=" + New)) {
        verdict = "later";
        count["適当な文字=" + New] = count["適当な文字=" + Old];
        count.erase("適当な文字=" + Old);
    }
    for (const std::string& line : expected) {
        auto it = count.find(line);
        if (it == count.end())
            return "lost: " + line;
        if (it->second != 1)
            return "doubled: " + line;
        count.erase(it);
    }
    if (!count.empty())
        return "torn: " + count.begin()->first;
    return verdict;
}

struct TRace {
    const char* Name;
    const char* Kind;
    bool RivalMayComeLater; // may save over the close's file, from what it read before
    bool RivalEmptiesFirst; // truncates the file, then writes it whole
};

class CloseRace : public FrameTest, public ::testing::WithParamInterface<TRace> {};

TEST_P(CloseRace, AnotherProgramsSaveIsKeptWithTheWindowsValues) {
    constexpr int Trials = 200;
    const TRace& c = GetParam();
    const std::string first = "東京都特許許可局";
    WriteIni(Bytes(Base(first)));
    StartWindow();
    bool canClose = true;
    // How long a close takes here, so that the saves land before, during and after it.
    using Clock = std::chrono::steady_clock;
    auto start = Clock::now();
    FrameForm->FormCloseQuery(nullptr, canClose);
    long window =
        std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count() + 3000;

    std::mt19937 random(19);
    std::uniform_int_distribution<long> delay(0, window);
    std::map<std::string, int> verdicts;
    for (int trial = 0; trial < Trials; ++trial) {
        const std::string old = trial ? Text(trial - 1) : first;
        WriteIni(Bytes(Base(old)));
        FrameForm->Parameter1->Load(); // as the window's show did
        FrameForm->Edit1->SetText(Utf8ToAnsi(Text(trial)));
        const std::string rivalLine = "Rival" + std::to_string(trial) + "=saved meanwhile";
        TChild rival = Rival(c.Kind, IniPath(), delay(random), rivalLine);
        ASSERT_EQ(rival.ReadLine(), "ready");
        long mine = delay(random);
        rival.Send("g");
        std::this_thread::sleep_for(std::chrono::microseconds(mine));
        try {
            FrameForm->FormCloseQuery(nullptr, canClose);
        } catch (const Exception& e) {
            ADD_FAILURE() << "trial " << trial << ": " << e.what();
        }
        const std::string said = rival.Finish();
        ASSERT_TRUE(said == "done" || said == "done, overtaken")
            << "trial " << trial << ": " << said;
        const bool overtaken = said == "done, overtaken";
        std::string verdict = Judge(ReadIni(), old, Text(trial), rivalLine);
        if (verdict != "kept" && !(verdict == "later" && c.RivalMayComeLater) &&
            !(verdict == "replaced" && overtaken) &&
            !(verdict == "emptied" && overtaken && c.RivalEmptiesFirst)) {
            ADD_FAILURE() << "trial " << trial << ": " << verdict
                          << (overtaken ? " (the other program was overtaken)" : "");
        }
        ++verdicts[verdict.substr(0, verdict.find(':'))];
    }
    std::printf("%s, %d closes within %ld us of its save: kept with the window's values %d, "
                "its save later %d; lost as Param.h says, written into the file replaced %d, "
                "emptied when the close read it %d\n",
                c.Kind, Trials, window, verdicts["kept"], verdicts["later"], verdicts["replaced"],
                verdicts["emptied"]);
    EXPECT_GT(verdicts["kept"], 0);
}

const TRace Races[] = {
    {"ByRename", "rename", true, false},
    {"InPlace", "inplace", true, true},
    {"ByAppending", "append", false, false},
};

INSTANTIATE_TEST_SUITE_P(Saves, CloseRace, ::testing::ValuesIn(Races),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// Another program that keeps changing the file (here it exchanges the file with another one
// over and over) for longer than the close keeps trying: the close gives up, says that another
// program keeps changing the file, and the window stays; once the other program stops, a close
// saves. On a busy machine the other program may pause long enough for a try to go through:
// then the close saves and shows nothing.
TEST_F(FrameTest, ACloseThatAnotherProgramKeepsFromSavingSaysSo) {
    WriteIni(Bytes(Base("東京都特許許可局")));
    const std::string folder = IniPath().substr(0, IniPath().rfind('/'));
    const std::string name = IniPath().substr(folder.size() + 1);
    std::ofstream(folder + "/other", std::ios::binary) << Bytes(Base("別のファイル"));
    StartWindow();
    FrameForm->Edit1->SetText(Utf8ToAnsi("閉じる"));
    bool closed = false;
    {
        TChild flipper({PARAM_FILE_TOOL, "flip", folder, name, "other"});
        ASSERT_EQ(flipper.ReadLine(), "flipping");
        closed = CloseWindow();
    }
    std::vector<std::string> texts;
    for (const TErrorBox& b : uitest::Boxes())
        texts.push_back(b.Text);
    if (closed) {
        std::printf("the other program paused long enough for a try: the close saved\n");
        EXPECT_EQ(texts, std::vector<std::string>{});
        return;
    }
    EXPECT_TRUE(FrameForm->Widget()->isVisible());
    EXPECT_EQ(texts, std::vector<std::string>{"ファイル " + IniPath() +
                                              " は他のプログラムが変更し続けているため保存でき"
                                              "ません."});
    EXPECT_TRUE(CloseWindow());
    EXPECT_NE(ReadIni().find(Utf8ToAnsi("適当な文字=閉じる")), std::string::npos);
}

} // namespace

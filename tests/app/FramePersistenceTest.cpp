// The window's state through its parameter file: seeding, restoring, saving, failures.
#include "FrameFixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>

using uitest::Boxes;

namespace {

// What the first run writes at 96 dpi with the window left as designed.
const std::string Designed = TWindowEntries().File();

// Usable only while FrameForm exists, whether or not the window is visible; after DestroyForm
// there is nothing to dereference.
QWidget& Window() {
    return *FrameForm->Widget();
}

// Gives the texts in the order of the recorded boxes, so that comparing with a list of one also
// proves that no second box came up.
std::vector<std::string> BoxTexts() {
    std::vector<std::string> Texts;
    for (const TErrorBox& B : Boxes())
        Texts.push_back(B.Text);
    return Texts;
}

} // namespace

TEST_F(FrameTest, FirstRunShowsBothPathsAndSeedsTheElevenLinesWhichCloseSaves) {
    CreateWindow();
    // The paths are filled in by the show, not by the creation, so both panels are still empty
    // here.
    EXPECT_EQ(FrameForm->Panel1->GetCaption(), "");
    EXPECT_EQ(FrameForm->Panel2->GetCaption(), "");
    FrameForm->Show();
    uitest::ProcessEvents();
    EXPECT_EQ(FrameForm->Panel1->GetCaption(), uitest::App().ExeName());
    EXPECT_EQ(FrameForm->Panel2->GetCaption(), FromNativePath(IniPath()));
    EXPECT_FALSE(std::filesystem::exists(IniPath())) << "seeding saves nothing";
    // Eleven is the header line plus the ten entries. They exist only in the store at this point;
    // the close below writes them.
    ASSERT_EQ(FrameForm->Parameter1->GetCount(), 11);
    EXPECT_TRUE(CloseWindow());
    EXPECT_EQ(ReadIni(), Designed);
    EXPECT_TRUE(Boxes().empty());
}

// Only a file without any line counts as empty. One that holds the header alone, or a single empty
// line, is not seeded but reported as lacking Left, as later tests show.
TEST_F(FrameTest, AnEmptyFileIsSeededLikeAMissingOne) {
    WriteIni("");
    RunOnce();
    EXPECT_EQ(ReadIni(), Designed);
}

TEST_F(FrameTest, TheNextRunRestoresBoundsTextAndFontAndWritesTheSameLinesBack) {
    RunOnce([] {
        // Each value differs from the designed one, so the second run cannot pass by falling back
        // on the description.
        FrameForm->SetLeft(50);
        FrameForm->SetTop(60);
        FrameForm->SetWidth(500);
        FrameForm->SetHeight(400);
        FrameForm->Edit1->SetText(Utf8ToAnsi("別の文字"));
        TFont& F = FrameForm->Edit1->GetFont();
        F.SetName(Utf8ToAnsi("ＭＳ Ｐゴシック"));
        F.SetSize(12);
        F.SetStyle({TFontStyle::fsUnderline});
        F.SetColor(clRed);
    });
    const std::string Saved = ReadIni();
    // The colour is stored as a decimal number with red in the lowest byte: clRed is 255, while
    // the designed clBlue is 255 * 65536 = 16711680.
    EXPECT_EQ(Saved, Lines({FileHeader, "Left=50", "Top=60", "Width=500", "Height=400",
                            "WindowState=0", "適当な文字=別の文字", "FontName=ＭＳ Ｐゴシック",
                            "FontSize=12", "FontStyle=[fsUnderline]", "FontColor=255"}));

    StartWindow();
    EXPECT_EQ(Window().frameGeometry(), QRect(50, 60, 500, 400));
    EXPECT_EQ(FrameForm->GetWindowState(), TWindowState::wsNormal);
    EXPECT_EQ(FrameForm->Edit1->GetText(), Utf8ToAnsi("別の文字"));
    const TFont& F = FrameForm->Edit1->GetFont();
    EXPECT_EQ(F.GetName(), Utf8ToAnsi("ＭＳ Ｐゴシック"));
    EXPECT_EQ(F.GetSize(), 12);
    EXPECT_EQ(F.GetStyle(), TFontStyles({TFontStyle::fsUnderline}));
    EXPECT_EQ(F.GetColor(), clRed);
    EXPECT_EQ(F.GetCharset(), SHIFTJIS_CHARSET) << "the character set comes from the description";
    EXPECT_TRUE(CloseWindow());
    // A run that changes nothing must give back the same bytes; otherwise values would drift from
    // one run to the next.
    EXPECT_EQ(ReadIni(), Saved);
    EXPECT_TRUE(Boxes().empty());
}

// An entry with nothing after its equals sign reads as having no value, so an empty text needs a
// mark of its own: the single byte 1A. Reading turns it back into an empty text, without an error.
TEST_F(FrameTest, AnEmptiedTextIsStoredAsTheMarkerAndComesBackEmpty) {
    RunOnce([] { FrameForm->Edit1->SetText(""); });
    EXPECT_NE(ReadIni().find(Utf8ToAnsi("適当な文字=") + "\x1A\r\n"), std::string::npos);
    StartWindow();
    EXPECT_EQ(FrameForm->Edit1->GetText(), "");
    EXPECT_TRUE(Boxes().empty());
}

// A QLineEdit takes 32767 characters unless told otherwise and cuts off the rest. The 8000 repeats
// of five characters make 40,000, so a limit left at its default would shorten the text on load
// and the close would then save the shortened one.
TEST_F(FrameTest, AStoredTextBeyondTheEditBoxsDefaultLengthComesBackWhole) {
    std::string Long;
    for (int I = 0; I < 8000; ++I)
        Long += "適当な文字"; // 40,000 characters
    std::string File =
        Lines({FileHeader, "Left=10", "Top=20", "Width=400", "Height=300", "WindowState=0",
               ("適当な文字=" + Long).c_str(), "FontName=ＭＳ Ｐ明朝", "FontSize=18",
               "FontStyle=[fsBold,fsItalic]", "FontColor=16711680"});
    WriteIni(File);
    RunOnce([&] { EXPECT_EQ(FrameForm->Edit1->GetText().size(), Utf8ToAnsi(Long).size()); });
    // Compared inside EXPECT_TRUE, so a failure prints the message and not two files of some
    // 80,000 bytes each.
    EXPECT_TRUE(ReadIni() == File) << "the text was not written back whole";
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(FrameTest, ClosingMaximisedWritesTheBoundsItIsRestoredTo) {
    std::string Maximised = Designed;
    Maximised.replace(Maximised.find("WindowState=0"), 13, "WindowState=2");
    // Maximised where it was shown: the stored bounds stay.
    RunOnce([] {
        // The window goes straight from its designed place to maximised, so the file must differ
        // from the designed one in WindowState alone and not hold the size of the screen.
        Window().showMaximized();
        uitest::ProcessEvents();
    });
    EXPECT_EQ(ReadIni(), Maximised);

    // Moved first (to another monitor, say): it comes back maximised there, and restores there.
    RunOnce([] {
        // The run before saved state 2, so this one starts maximised. It has to go back to normal
        // before the move, because it is the normal bounds that the move is meant to change.
        EXPECT_TRUE(Window().isMaximized());
        Window().showNormal();
        uitest::ProcessEvents();
        EXPECT_EQ(Window().frameGeometry(), QRect(193, 126, 465, 355));
        Window().move(40, 50);
        uitest::ProcessEvents();
        Window().showMaximized();
        uitest::ProcessEvents();
        // While maximised, the window reports the place it would return to, here the moved one;
        // these are the bounds that the close writes.
        EXPECT_EQ(FrameForm->GetNormalBounds(), (TBounds{40, 50, 465, 355}));
    });
    std::string Moved = Maximised;
    // The new text is shorter than the old and shifts what follows, so each position is looked up
    // again in the changed string.
    Moved.replace(Moved.find("Left=193"), 8, "Left=40");
    Moved.replace(Moved.find("Top=126"), 7, "Top=50");
    EXPECT_EQ(ReadIni(), Moved);

    StartWindow();
    EXPECT_TRUE(Window().isMaximized());
    EXPECT_EQ(FrameForm->GetWindowState(), TWindowState::wsMaximized);
    Window().showNormal();
    uitest::ProcessEvents();
    EXPECT_EQ(Window().frameGeometry(), QRect(40, 50, 465, 355));
}

namespace {

// A window's entry in the file: its name, a stored value unlike the designed one, and what the
// window as designed writes.
struct TEntryValues {
    const char *Name, *Stored, *Designed;
};
// The order matters twice: the rows are the file's lines in their order, and the first four are
// the bounds in the order of TBounds. The test below takes indexes 0 to 3, and the rows before
// StoredEntries[4], as the bounds, so a new entry belongs after them.
const TEntryValues StoredEntries[] = {
    {"Left", "50", "193"},
    {"Top", "60", "126"},
    {"Width", "500", "465"},
    {"Height", "400", "355"},
    {"WindowState", nullptr, "0"}, // stored as the case says
    {"適当な文字", "別の文字", "東京都特許許可局"},
    {"FontName", "ＭＳ Ｐゴシック", "ＭＳ Ｐ明朝"},
    {"FontSize", "12", "18"},
    {"FontStyle", "[fsUnderline]", "[fsBold,fsItalic]"},
    {"FontColor", "255", "16711680"},
};

// The file's lines with Name's value replaced by Value, or Name's line left out for nullptr.
std::string FileWith(const char* State, const char* Name, const char* Value) {
    std::string File = FrameTest::Lines({FileHeader});
    for (const TEntryValues& E : StoredEntries) {
        // The nullptr in the WindowState row is filled from State. Name's replacement comes after
        // it and wins, so State has no effect when Name is WindowState itself.
        const char* V = E.Stored ? E.Stored : State;
        if (std::string_view(E.Name) == Name)
            V = Value;
        // An empty value and no value are different cases: for Left, "" writes the line "Left="
        // while nullptr writes no line at all.
        if (V)
            File += Utf8ToAnsi(std::string(E.Name) + "=") + Utf8ToAnsi(V) + "\r\n";
    }
    return File;
}

} // namespace

// A hand edit or another program's line that cannot be read keeps its entry's designed value
// and costs nothing else: the rest are restored and written back, the error shows once, and
// the close writes the window's value in the bad line's place (a missing line at the end).
// A missing bound stays missing while the window is maximised: there are no bounds to keep.
TEST_F(FrameTest, AValueThatCannotBeReadCostsOnlyItsOwnEntry) {
    const struct {
        const char* Name;
        const char* Value;          // nullptr: no line
        const char* Box;            // nullptr: no error
        const char* Kept = nullptr; // the window's value written back, else the designed one
    } Cases[] = {
        {"Left", nullptr, "Name 'Left' is not found in parameters."},
        {"Left", "", "Name 'Left' is not found in parameters."},
        {"Left", "\x1A", "'' は整数ではありません."},
        {"Left", "abc", "'abc' は整数ではありません."},
        {"Left", "40000", "'40000' は -32767 から 32767 の範囲にありません."},
        {"Top", nullptr, "Name 'Top' is not found in parameters."},
        {"Top", "12 ", "'12 ' は整数ではありません."},
        {"Top", "-40000", "'-40000' は -32767 から 32767 の範囲にありません."},
        {"Width", "abc", "'abc' は整数ではありません."},
        {"Width", "40000", "'40000' は 0 から 32767 の範囲にありません."},
        {"Height", nullptr, "Name 'Height' is not found in parameters."},
        {"Height", "\x1A", "'' は整数ではありません."},
        {"Height", "-1", "'-1' は 0 から 32767 の範囲にありません."},
        {"WindowState", nullptr, "Name 'WindowState' is not found in parameters."},
        {"WindowState", "", "Name 'WindowState' is not found in parameters."},
        {"WindowState", "2 ", "'2 ' は整数ではありません."},
        {"WindowState", "7", nullptr}, // no state the window knows: it keeps the one it has
        {"適当な文字", nullptr, "Name '適当な文字' is not found in parameters."},
        {"適当な文字", "", "Name '適当な文字' is not found in parameters."},
        {"適当な文字", "\x1A", nullptr, "\x1A"}, // an empty text
        {"FontName", nullptr, "Name 'FontName' is not found in parameters."},
        {"FontName", "\x1A", nullptr}, // an empty face name changes nothing
        {"FontSize", "abc", "'abc' は整数ではありません."},
        {"FontSize", "\x1A", "'' は整数ではありません."},
        {"FontSize", "12 ", "'12 ' は整数ではありません."},
        {"FontSize", "1610612737", "'1610612737' は整数ではありません."},
        {"FontStyle", nullptr, "Name 'FontStyle' is not found in parameters."},
        {"FontStyle", "", "Name 'FontStyle' is not found in parameters."},
        {"FontStyle", "[fsHeavy]", nullptr, "[]"}, // the styles named: none
        {"FontColor", nullptr, "Name 'FontColor' is not found in parameters."},
        {"FontColor", "4294967296", "'4294967296' は整数ではありません."},
        {"FontColor", "blue", "'blue' は整数ではありません."},
    };
    // Each case runs with the window stored as normal and as maximised, because a missing bound is
    // treated differently on closing in the two states.
    for (const char* State : {"0", "2"}) {
        for (const auto& C : Cases) {
            SCOPED_TRACE(std::string(C.Name) + "=" + (C.Value ? C.Value : "(no line)") +
                         " WindowState=" + State);
            Boxes().clear();
            WriteIni(FileWith(State, C.Name, C.Value));
            StartWindow();

            // When the case spoils WindowState itself, the state of the outer loop never reaches
            // the file, and the window stays normal in both rounds.
            const bool BadState = std::string_view(C.Name) == "WindowState";
            const bool Maximised = !BadState && std::string_view(State) == "2";
            EXPECT_EQ(Window().isMaximized(), Maximised);
            TBounds Expected{50, 60, 500, 400};
            // A spoilt bound falls back to its designed value while its neighbours keep their
            // stored ones: a bad Top gives 50, 126, 500, 400.
            for (int I = 0; I < 4; ++I)
                if (std::string_view(StoredEntries[I].Name) == C.Name)
                    (&Expected.Left)[I] = std::stoi(StoredEntries[I].Designed);
            // The normal bounds are compared, not the frame on the screen, so the same check holds
            // when the window is maximised.
            EXPECT_EQ(FrameForm->GetNormalBounds(), Expected);
            if (C.Box)
                EXPECT_EQ(BoxTexts(), std::vector<std::string>{C.Box});
            else
                EXPECT_TRUE(Boxes().empty());

            EXPECT_TRUE(CloseWindow());
            // The next round needs a new form: this one already holds the values of the case,
            // which could pass for designed ones.
            uitest::App().DestroyForm(FrameForm);
            const char* Kept = C.Kept;
            bool Bound = false;
            for (const TEntryValues& E : StoredEntries)
                if (std::string_view(E.Name) == C.Name) {
                    // The case's own Kept goes first. Without one the designed value is expected,
                    // since a value that could not be read left the control as designed.
                    Kept = Kept ? Kept : E.Designed;
                    Bound = &E < &StoredEntries[4];
                }
            // The bad line is expected to be corrected where it stands: Left=abc becomes Left=193
            // in the same place. A line that was missing is left out here and dealt with next.
            std::string Written =
                FileWith(BadState ? "0" : State, C.Name, C.Value ? Kept : nullptr);
            // A missing entry comes back as the last line, not at its usual place. With Left
            // missing, state 0 adds Left=193 at the end, while state 2 adds nothing, since the
            // maximised window has no stored Left to keep.
            if (!C.Value && !(Bound && Maximised))
                Written += Utf8ToAnsi(std::string(C.Name) + "=" + Kept) + "\r\n";
            EXPECT_EQ(ReadIni(), Written);
        }
    }
}

// However many entries fail, the box shows the first failure alone, quoting a long value in part.
TEST_F(FrameTest, TheErrorBoxShowsTheFirstFailureAlone) {
    // Left is the first entry read, so it is the one named when all are missing. In the first case
    // Left and Top can be read and Width is the first to fail; its ten million characters are
    // quoted as 256 and an ellipsis.
    const struct {
        const char* Case;
        std::string File;
        std::string Box;
    } Cases[] = {
        {"Width of ten megabytes, the rest missing",
         Lines({"Left=10", "Top=20", ("Width=" + std::string(10'000'000, 'x')).c_str()}),
         "'" + std::string(256, 'x') + "…' は整数ではありません."},
        {"only the header line", Lines({FileHeader}), "Name 'Left' is not found in parameters."},
        {"one empty line", "\r\n", "Name 'Left' is not found in parameters."},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Case);
        Boxes().clear();
        WriteIni(C.File);
        StartWindow();
        EXPECT_TRUE(Window().isVisible());
        EXPECT_EQ(FrameForm->GetWindowState(), TWindowState::wsNormal);
        EXPECT_EQ(FrameForm->Edit1->GetText(), Utf8ToAnsi("東京都特許許可局"));
        EXPECT_EQ(FrameForm->Edit1->GetFont().GetSize(), 18);
        // An ASSERT, because the lines below index the first box.
        ASSERT_EQ(Boxes().size(), 1u);
        // Checked before the text itself is compared, so a box that quoted the whole value would
        // stop the test here and not be printed in full.
        ASSERT_LT(Boxes()[0].Text.size(), 1000u) << "a long value is quoted in part";
        EXPECT_EQ(Boxes()[0].Text, C.Box);
        // A failed restore must not keep the window from showing which file it uses.
        EXPECT_FALSE(FrameForm->Panel2->GetCaption().empty());
        uitest::App().DestroyForm(FrameForm);
    }
}

TEST_F(FrameTest, AFileOfTheHeaderLineAloneGainsTheTenEntries) {
    WriteIni(Lines({FileHeader}));
    RunOnce();
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Name 'Left' is not found in parameters."});
    // The ten missing entries are added after the header in their usual order, which makes the
    // file equal to a seeded one.
    EXPECT_EQ(ReadIni(), Designed);

    // Closed maximised, it gains no bounds; the next start restores the rest.
    Boxes().clear();
    // Starts again from the header alone; RunOnce has destroyed the first window, so nothing
    // carries over from it.
    WriteIni(Lines({FileHeader}));
    RunOnce([] {
        FrameForm->Edit1->SetText(Utf8ToAnsi("最大化"));
        Window().showMaximized();
        uitest::ProcessEvents();
    });
    const std::string NoBounds =
        Lines({FileHeader, "WindowState=2", "適当な文字=最大化", "FontName=ＭＳ Ｐ明朝",
               "FontSize=18", "FontStyle=[fsBold,fsItalic]", "FontColor=16711680"});
    // Seven lines: the header and six entries. The four bounds are left out because the window was
    // closed maximised without having read any.
    EXPECT_EQ(ReadIni(), NoBounds);
    Boxes().clear();
    RunOnce([] {
        EXPECT_TRUE(Window().isMaximized());
        EXPECT_EQ(FrameForm->Edit1->GetText(), Utf8ToAnsi("最大化"));
    });
    // All four bounds are missing, but only the first is reported, and this second close leaves
    // the file as it was, so the state is stable.
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Name 'Left' is not found in parameters."});
    EXPECT_EQ(ReadIni(), NoBounds);
}

TEST_F(FrameTest, AStoredFontSizeComesBackAsStoredOrIsRefusedAsNoInteger) {
    // The height is the negated size * 96 / 72. For 1610612736 this is -2147483648, the lowest
    // int, and one more no longer fits. On the negative side -1610612735 gives about 2147483646.7,
    // which still rounds to an int.
    const struct {
        const char* Size;
        bool Kept; // else its height at 96 dpi is beyond an int
    } Cases[] = {
        {"1610612736", true},  {"-1610612735", true},  {"1610612737", false},
        {"2147483647", false}, {"-2147483648", false},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Size);
        Boxes().clear();
        auto File = [&](const char* Size) {
            return Lines({FileHeader, "Left=10", "Top=20", "Width=400", "Height=300",
                          "WindowState=0", "適当な文字=x", "FontName=ＭＳ Ｐ明朝",
                          (std::string("FontSize=") + Size).c_str(), "FontStyle=[fsBold,fsItalic]",
                          "FontColor=16711680"});
        };
        WriteIni(File(C.Size));
        RunOnce();
        // The size must come back digit for digit, although the font also expresses it as a
        // height, where the division by 72 leaves fractions.
        if (C.Kept) {
            EXPECT_TRUE(Boxes().empty());
            EXPECT_EQ(ReadIni(), File(C.Size));
        } else {
            // The text is a valid integer, but one the font cannot take, and it is refused with
            // the same message as a text that is no number.
            EXPECT_EQ(BoxTexts(), std::vector<std::string>{std::string("'") + C.Size +
                                                           "' は整数ではありません."});
            EXPECT_EQ(ReadIni(), File("18")) << "the designed size is saved";
        }
    }
}

TEST_F(FrameTest, AStoredStateOutsideTheThreeKeepsTheCurrentOne) {
    // There is no header line here; the entries are found by name, so the restore does not depend
    // on it.
    WriteIni(Lines({"Left=10", "Top=20", "Width=400", "Height=300", "WindowState=7", "適当な文字=x",
                    "FontName=", "FontSize=9", "FontStyle=[]", "FontColor=0"}));
    StartWindow();
    // State 7 is passed over without an error, which is why the single box expected below is the
    // one for FontName.
    EXPECT_EQ(FrameForm->GetWindowState(), TWindowState::wsNormal);
    EXPECT_EQ(Window().frameGeometry(), QRect(10, 20, 400, 300));
    // FontName= is an empty value: the restore fails there, after the text.
    EXPECT_EQ(FrameForm->Edit1->GetText(), "x");
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Name 'FontName' is not found in parameters."});
}

TEST_F(FrameTest, AFileRewrittenWhileTheWindowIsOpenKeepsItsLinesAndTakesTheWindowsValues) {
    WriteIni(Lines({FileHeader, "Left=10", "Top=20", "Width=400", "Height=300", "WindowState=0",
                    "Mine=before", "適当な文字=x", "FontName=ＭＳ Ｐ明朝", "FontSize=18",
                    "FontStyle=[fsBold,fsItalic]", "FontColor=16711680"}));
    StartWindow();
    // Both sides now differ from what was loaded: the window has Left at 50, and the file is about
    // to say 999.
    FrameForm->SetLeft(50);
    // An editor saves a new file over the old one: its own line changed, a value of the
    // window's changed too, and a line added.
    std::ofstream(IniPath() + ".new", std::ios::binary)
        << Lines({FileHeader, "Left=999", "Top=20", "Width=400", "Height=300", "WindowState=0",
                  "Mine=after", "適当な文字=x", "FontName=ＭＳ Ｐ明朝", "FontSize=18",
                  "FontStyle=[fsBold,fsItalic]", "FontColor=16711680", "[Added]"});
    // The rename puts a different file under the same name in one step, so the close meets a
    // complete file that is not the one it loaded.
    std::filesystem::rename(IniPath() + ".new", IniPath());
    EXPECT_TRUE(CloseWindow());
    // For its own entries the window wins, so Left is 50 and not 999. Everything else comes from
    // the file as it is now: Mine has its new value, and [Added] stays although it is no
    // name=value line.
    EXPECT_EQ(ReadIni(),
              Lines({FileHeader, "Left=50", "Top=20", "Width=400", "Height=300", "WindowState=0",
                     "Mine=after", "適当な文字=x", "FontName=ＭＳ Ｐ明朝", "FontSize=18",
                     "FontStyle=[fsBold,fsItalic]", "FontColor=16711680", "[Added]"}));
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(FrameTest, AFailedSaveRefusesTheCloseSayingWhyAndALaterCloseSaves) {
    RunOnce();
    // The file stays readable, so the next start loads it as usual, and the folder stays writable.
    // Only the file's own mode stands against the save, and it must be respected even though a new
    // file could be put in its place.
    ASSERT_EQ(chmod(IniPath().c_str(), 0444), 0);
    StartWindow();
    FrameForm->Edit1->SetText(Utf8ToAnsi("変更"));
    // SetUp left the box's answer at Ok, which keeps the window open with its unsaved changes.
    EXPECT_FALSE(CloseWindow());
    EXPECT_TRUE(Window().isVisible());
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"ファイル " + IniPath() + " を作成できません."});
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_TRUE(Boxes()[0].OffersClose);
    // The box's text is for the user; the detail adds the path and the system's own reason.
    EXPECT_EQ(Boxes()[0].Detail, IniPath() + ": " + std::strerror(EACCES));
    EXPECT_EQ(ReadIni(), Designed) << "the file stays as it was";

    // A refused close must leave nothing behind that blocks the next: the same window saves its
    // changed text once the file can be written.
    ASSERT_EQ(chmod(IniPath().c_str(), 0644), 0);
    EXPECT_TRUE(CloseWindow());
    EXPECT_NE(ReadIni().find(Utf8ToAnsi("適当な文字=変更")), std::string::npos);
}

TEST_F(FrameTest, AFailedSaveLetsTheUserCloseWithoutSaving) {
    RunOnce();
    ASSERT_EQ(chmod(IniPath().c_str(), 0444), 0);
    StartWindow();
    FrameForm->Edit1->SetText(Utf8ToAnsi("捨てる"));
    // The answer has to be set before the close, because the box is answered within it.
    uitest::BoxAnswer() = TErrorBoxAnswer::CloseWithoutSaving;
    EXPECT_TRUE(CloseWindow());
    EXPECT_FALSE(Window().isVisible());
    EXPECT_EQ(Boxes().size(), 1u);
    // Closing without saving drops the new text and leaves the file untouched.
    EXPECT_EQ(ReadIni(), Designed);
}

TEST_F(FrameTest, TheSessionRequestSavesAndRefusesLogOffWhenTheSaveFails) {
    RunOnce();
    StartWindow();
    FrameForm->Edit1->SetText(Utf8ToAnsi("ログオフ"));
    ASSERT_EQ(chmod(IniPath().c_str(), 0444), 0);
    // The function passed in says whether a box may be shown. Here it may, and the default answer
    // Ok refuses the log-off.
    EXPECT_FALSE(FrameForm->SessionCloseQuery([] { return true; }));
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_TRUE(Boxes()[0].OffersClose);
    // Where no box may show, the log-off is refused, whatever the box would have answered.
    uitest::BoxAnswer() = TErrorBoxAnswer::CloseWithoutSaving;
    // With no box allowed there is nobody to agree to losing the changes, so the prepared answer
    // is not used and the count of boxes stays at one.
    EXPECT_FALSE(FrameForm->SessionCloseQuery([] { return false; }));
    EXPECT_EQ(Boxes().size(), 1u);
    // Set back so that the last request below cannot succeed by discarding the text.
    uitest::BoxAnswer() = TErrorBoxAnswer::Ok;

    ASSERT_EQ(chmod(IniPath().c_str(), 0644), 0);
    EXPECT_TRUE(FrameForm->SessionCloseQuery([] { return true; }));
    EXPECT_TRUE(Window().isVisible()) << "the session, not the window, ends the run";
    EXPECT_NE(ReadIni().find(Utf8ToAnsi("適当な文字=ログオフ")), std::string::npos);
}

namespace {

// Clicks Button1 and, once the font dialog is up, lets Act work it.
void UseFontDialog(const std::function<void(QWidget&)>& Act) {
    bool Acted = false;
    // Queued before the click, because the click does not return while the dialog is up. The timer
    // then fires inside the dialog's own loop, where the dialog is the active modal widget. Act
    // must close the dialog, or the click would never come back.
    QTimer::singleShot(0, [&] {
        if (QWidget* D = QApplication::activeModalWidget()) {
            Acted = true;
            Act(*D);
        }
    });
    static_cast<QPushButton*>(FrameForm->Button1->Widget())->click();
    // If no dialog came up, the timer may find no modal widget or not fire at all; either way
    // Acted stays false, and the test fails here.
    EXPECT_TRUE(Acted) << "the font dialog did not come up";
}

} // namespace

TEST_F(FrameTest, TheFontDialogConfirmedWithStrikeOutIsStoredAndComesBack) {
    RunOnce([] {
        UseFontDialog([](QWidget& D) {
            // The dialog's parts are found by their object names, which the dialog has to keep for
            // these tests.
            D.findChild<QCheckBox*>("StrikeOut")->setChecked(true);
            D.findChild<QPushButton*>("OK")->click();
        });
        EXPECT_TRUE(FrameForm->Edit1->GetFont().GetStyle().Contains(TFontStyle::fsStrikeOut));
    });
    // The new style joins the designed two: confirming the dialog keeps the styles that the user
    // did not touch.
    EXPECT_NE(ReadIni().find("FontStyle=[fsBold,fsItalic,fsStrikeOut]\r\n"), std::string::npos);
    StartWindow();
    EXPECT_TRUE(FrameForm->Edit1->GetFont().GetStyle().Contains(TFontStyle::fsStrikeOut));
}

TEST_F(FrameTest, TheFontDialogCancelledChangesNothing) {
    RunOnce([] {
        UseFontDialog([](QWidget& D) {
            // The box is really ticked before Cancel, so a dialog that applied changes at once
            // would show up in the saved FontStyle.
            D.findChild<QCheckBox*>("Underline")->setChecked(true);
            D.findChild<QPushButton*>("Cancel")->click();
        });
    });
    EXPECT_EQ(ReadIni(), Designed);
}

namespace {

// Runs the message loop as the entry does, with While run inside it; While closes the window.
int RunLoop(TApplication& App, int ShowCmd, const std::function<void()>& While) {
    App.SetShowCmd(ShowCmd);
    // Queued before Run, so it fires as soon as the loop is going; called directly, While would
    // act before the application had shown the window.
    QTimer::singleShot(0, While);
    // Ends a loop that nothing else ends: after ten seconds Run returns 99 where the tests expect
    // 0, so a window that does not close becomes a failure and not a hang.
    QTimer Stuck;
    Stuck.setSingleShot(true);
    QObject::connect(&Stuck, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    Stuck.start(10000);
    int Result = App.Run();
    // The application object is shared by the tests, so the show command goes back to 1, the
    // ordinary one, for whoever runs next.
    App.SetShowCmd(1);
    return Result;
}

} // namespace

TEST_F(FrameTest, StartedMaximisedSeedsStateTwoWithTheDesignedBounds) {
    CreateWindow();
    TWindowState AtShow = TWindowState::wsNormal;
    // Wraps the form's own handler: the capture copies it before the assignment replaces it, and
    // the wrapper notes the state first and then calls it. The state must already be maximised at
    // that moment, because the handler seeds the store from it.
    FrameForm->OnShow = [&AtShow, Show = FrameForm->OnShow](TObject* Sender) {
        AtShow = FrameForm->GetWindowState();
        Show(Sender);
    };
    EXPECT_EQ(RunLoop(uitest::App(), TApplication::SW_SHOWMAXIMIZED,
                      [] {
                          EXPECT_TRUE(Window().isMaximized());
                          FrameForm->Close();
                      }),
              0);
    EXPECT_EQ(AtShow, TWindowState::wsMaximized);
    // Although the window was never normal on the screen, the bounds seeded are the designed ones
    // and not those of the screen.
    std::string Expected = Designed;
    Expected.replace(Expected.find("WindowState=0"), 13, "WindowState=2");
    EXPECT_EQ(ReadIni(), Expected);
}

TEST_F(FrameTest, StartedMinimisedShowsNothingUntilRestoredAndAnEarlyCloseWritesNoFile) {
    CreateWindow();
    EXPECT_EQ(RunLoop(uitest::App(), TApplication::SW_SHOWMINNOACTIVE,
                      [] {
                          // Started this way the window has not had its show yet, so the panel is
                          // empty and the store has not been opened; closing now must not create a
                          // file from it.
                          EXPECT_TRUE(Window().isMinimized());
                          EXPECT_EQ(FrameForm->Panel1->GetCaption(), "");
                          FrameForm->Close();
                      }),
              0);
    EXPECT_FALSE(std::filesystem::exists(IniPath()));
    uitest::App().DestroyForm(FrameForm);

    // A second window for the other path: the same start, but restored before it is closed.
    CreateWindow();
    EXPECT_EQ(RunLoop(uitest::App(), TApplication::SW_SHOWMINNOACTIVE,
                      [] {
                          // This is the window's first real show, so it is here that the paths
                          // appear and the store is seeded.
                          Window().showNormal(); // the user restores the application
                          uitest::ProcessEvents();
                          EXPECT_EQ(FrameForm->GetWindowState(), TWindowState::wsNormal);
                          EXPECT_FALSE(FrameForm->Panel1->GetCaption().empty());
                          FrameForm->Close();
                      }),
              0);
    // The start was minimised, but the state saved is the one at the close, which is normal, so
    // the file equals the designed one.
    EXPECT_EQ(ReadIni(), Designed);
}

// The lines of a store holding these bounds and state, the rest as designed.
std::string StoredLines(const std::string& Left, const std::string& Top, const std::string& Width,
                        const std::string& Height, const std::string& State) {
    TWindowEntries entries;
    entries.Left = Left;
    entries.Top = Top;
    entries.Width = Width;
    entries.Height = Height;
    entries.WindowState = State;
    return entries.File();
}

// The show requests that X11 cannot make, and a state the file asks for, over ten runs each:
// the user brings the window back to normal where the run allows it and finds the stored bounds,
// and each close writes the bytes it read.
TEST_F(FrameTest, EveryStartModeKeepsTheStoredBoundsRunAfterRun) {
    const struct {
        const char* Case;
        int ShowCmd;
        const char* State;
    } Cases[] = {
        {"maximised by the request and the file", TApplication::SW_SHOWMAXIMIZED, "2"},
        {"minimised by the request", TApplication::SW_SHOWMINNOACTIVE, "0"},
        {"minimised by the file", 1, "1"},
    };
    const QRect Stored(250, 150, 500, 380);
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Case);
        const std::string File = StoredLines("250", "150", "500", "380", C.State);
        WriteIni(File);
        // A single run could hide a small error, such as a frame's width added to Left; repeated
        // runs would add it up, and the file is compared after each.
        for (int Run = 1; Run <= 10; ++Run) {
            SCOPED_TRACE(Run);
            CreateWindow();
            EXPECT_EQ(RunLoop(uitest::App(), C.ShowCmd,
                              [&] {
                                  // Brought back to normal to check the stored bounds, then
                                  // maximised again, because the close has to write state 2 as it
                                  // was read.
                                  if (Window().isMaximized()) {
                                      Window().showNormal();
                                      uitest::ProcessEvents();
                                      EXPECT_EQ(Window().frameGeometry(), Stored);
                                      Window().showMaximized();
                                  } else if (C.ShowCmd == TApplication::SW_SHOWMINNOACTIVE) {
                                      // Here the file asks for state 0 and only the request
                                      // minimises. Once restored, the window is closed as normal,
                                      // which gives the 0 back.
                                      EXPECT_TRUE(Window().isMinimized());
                                      Window().showNormal(); // shown first now
                                      uitest::ProcessEvents();
                                      EXPECT_EQ(Window().frameGeometry(), Stored);
                                  } else {
                                      // Left minimised on purpose: the file holds state 1, and
                                      // restoring the window would make the close write 0.
                                      EXPECT_TRUE(Window().isMinimized());
                                  }
                                  uitest::ProcessEvents();
                                  FrameForm->Close();
                              }),
                      0);
            EXPECT_EQ(ReadIni(), File);
            uitest::App().DestroyForm(FrameForm);
        }
    }
    EXPECT_TRUE(Boxes().empty());
}

// X11 holds positions and sizes in 16 bits: bounds within them are taken and brought onto the
// 1280 x 1024 screen for the run (none of these fits it) and written back as stored until the
// user moves the window (this screen may be another monitor layout's, or another scale's);
// beyond them they are refused as a bad value is, before the window or Qt's arithmetic sees
// them, and the close writes the window's in their place.
TEST_F(FrameTest, StoredBoundsAtTheirLimitsComeBackOnTheScreenOrAreRefused) {
    // Shown is the stored rectangle first cut to the screen's size and then pushed inside it. The
    // farthest one ends at 1280 - 465 = 815 and 1024 - 355 = 669. The widest is cut to 1280 and
    // moves to Left 0, while its Top of 126 fits and stays.
    const struct {
        const char* Case;
        const char *Left, *Top, *Width, *Height;
        const char* Refusal; // nullptr: comes back at Shown
        QRect Shown = {};
    } Cases[] = {
        {"farthest", "32767", "32767", "465", "355", nullptr, QRect(815, 669, 465, 355)},
        {"widest", "193", "126", "32767", "355", nullptr, QRect(0, 126, 1280, 355)},
        {"tallest", "193", "126", "465", "32767", nullptr, QRect(193, 0, 465, 1024)},
        {"Left at the integer limit", "2147483647", "126", "465", "355",
         "'2147483647' は -32767 から 32767 の範囲にありません."},
        {"Top at the integer limit", "193", "-2147483648", "465", "355",
         "'-2147483648' は -32767 から 32767 の範囲にありません."},
        {"Left one beyond", "-32768", "126", "465", "355",
         "'-32768' は -32767 から 32767 の範囲にありません."},
        {"Width one beyond", "193", "126", "32768", "355",
         "'32768' は 0 から 32767 の範囲にありません."},
        {"Height negative", "193", "126", "465", "-1", "'-1' は 0 から 32767 の範囲にありません."},
        {"Height at the integer limit", "193", "126", "465", "2147483647",
         "'2147483647' は 0 から 32767 の範囲にありません."},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Case);
        Boxes().clear();
        const std::string File = StoredLines(C.Left, C.Top, C.Width, C.Height, "0");
        WriteIni(File);
        StartWindow();
        if (C.Refusal) {
            EXPECT_EQ(BoxTexts(), std::vector<std::string>{C.Refusal});
            // The size is the designed one whichever bound was refused: in each of these cases the
            // remaining bounds are the designed values too, which is also why the whole file is
            // the designed one after the close.
            EXPECT_EQ(Window().frameGeometry().size(), QSize(465, 355));
        } else {
            EXPECT_TRUE(Boxes().empty());
            EXPECT_EQ(Window().frameGeometry(), C.Shown);
        }
        EXPECT_TRUE(CloseWindow());
        uitest::App().DestroyForm(FrameForm);
        if (C.Refusal) {
            EXPECT_EQ(ReadIni(), StoredLines("193", "126", "465", "355", "0"));
            continue;
        }
        // The window was shown somewhere else than stored, but the user did not move it, so the
        // close writes the stored numbers and not the fitted ones.
        EXPECT_EQ(ReadIni(), File);

        StartWindow();
        // One pixel is enough to count as a move. It goes up where there is room and down when the
        // window is at the top: 669 becomes 668, and 0 becomes 1.
        const QRect Moved = C.Shown.translated(0, C.Shown.y() > 0 ? -1 : 1);
        Window().move(Moved.topLeft());
        uitest::ProcessEvents();
        EXPECT_TRUE(CloseWindow());
        uitest::App().DestroyForm(FrameForm);
        // After a move the fitted bounds replace the stored ones altogether, size included: the
        // widest window is now saved as 0, 125, 1280, 355.
        EXPECT_EQ(ReadIni(),
                  StoredLines(std::to_string(Moved.x()), std::to_string(Moved.y()),
                              std::to_string(Moved.width()), std::to_string(Moved.height()), "0"));
    }
}

TEST_F(FrameTest, AMalformedDescriptionFailsNamingItsLineAndLeavesNoWindow) {
    std::string Broken(FrameFormDescription);
    // Spoils the Top of Edit1, well into the description, so that the form and several controls
    // already exist when the reading fails.
    Broken.replace(Broken.find("Top = 224"), 9, "Top = ?");
    try {
        uitest::App().CreateForm(FrameForm, Broken, "Frame.form");
        ADD_FAILURE() << "a malformed description was accepted";
    } catch (const EReadError& E) {
        // Searching backwards from position 0 can match only at the start, so this tests that the
        // message begins with the description's name and a line.
        EXPECT_EQ(E.Message().rfind("Frame.form line ", 0), 0u) << E.Message();
    }
    // The half-built form must be gone from both places that could hold it, the caller's pointer
    // and the application's main form.
    EXPECT_EQ(FrameForm, nullptr);
    EXPECT_EQ(uitest::App().MainForm(), nullptr);

    std::string NoHandler(FrameFormDescription);
    // This description is well formed but names a handler that the form does not have; it has to
    // fail while loading and not at the first click.
    NoHandler.replace(NoHandler.find("Button1Click"), 12, "Button2Click");
    EXPECT_THROW(uitest::App().CreateForm(FrameForm, NoHandler, "Frame.form"), EReadError);
    EXPECT_EQ(FrameForm, nullptr);
}

TEST_F(FrameTest, WhenTheSessionEndsAfterAgreeingTheProgramStopsWithoutSavingAgain) {
    CreateWindow();
    EXPECT_EQ(RunLoop(uitest::App(), 1,
                      [] {
                          // Agreeing to the log-off saves at once, with the text still as
                          // designed.
                          EXPECT_TRUE(FrameForm->SessionCloseQuery([] { return true; }));
                          // Changed after the save, so it would reach the file only through a
                          // second save while the program stops.
                          FrameForm->Edit1->SetText(Utf8ToAnsi("保存されない"));
                          // Sent straight to the application, as the end of a session would
                          // arrive; the loop must end with 0 without closing the window through
                          // its saving path.
                          QEvent Quit(QEvent::Quit); // the session manager's end
                          QCoreApplication::sendEvent(qApp, &Quit);
                      }),
              0);
    EXPECT_EQ(ReadIni(), Designed);
}

TEST_F(FrameTest, AtLogOffTheUserMayCloseWithoutSavingAndTheWindowThenCloses) {
    RunOnce();
    const std::string Before = ReadIni();
    CreateWindow();
    EXPECT_EQ(RunLoop(uitest::App(), 1,
                      [this] {
                          FrameForm->Edit1->SetText(Utf8ToAnsi("捨てる"));
                          // The file becomes read-only after it was loaded, so the start is normal
                          // and only the save fails. Should this ASSERT fail, it leaves just the
                          // lambda, and RunLoop's timer ends the run.
                          ASSERT_EQ(chmod(IniPath().c_str(), 0444), 0);
                          uitest::BoxAnswer() = TErrorBoxAnswer::CloseWithoutSaving;
                          // True although nothing was saved: the user gave up the changes, so the
                          // log-off may go on.
                          EXPECT_TRUE(FrameForm->SessionCloseQuery([] { return true; }));
                          // The loop ends once the window has closed, asking nothing more.
                      }),
              0);
    // The form still exists after the loop, only hidden, so it can be asked here; TearDown
    // destroys it.
    EXPECT_FALSE(Window().isVisible());
    // One box for the whole log-off: the close that follows the answer must neither try to save
    // again nor ask a second time.
    EXPECT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(ReadIni(), Before);
}

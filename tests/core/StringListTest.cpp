// TStringList: cutting bytes into lines and writing them back, entries by name, index errors.
#include "plimo/platform/core/StringList.h"
#include "plimo/platform/core/Text.h"

#include "common/ModelLines.h"
#include "common/TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace plimo;

using namespace std::string_literals;
using testfiles::Lines;
using testfiles::LinesOf;
using testfiles::ReadBytes;
using testfiles::TempFolder;
using testfiles::WriteBytes;

namespace {

void Fill(TStringList& L, const Lines& Content) {
    L.Clear();
    for (const auto& s : Content)
        L.Add(s);
}

std::string Joined(const Lines& Content) {
    std::string s;
    for (const auto& l : Content)
        s += l + "\r\n";
    return s;
}

struct SplitCase {
    const char* What;
    std::string Bytes;
    Lines Expected;
    std::string Saved; // what writing the lines back gives
};

const SplitCase SplitCases[] = {
    {"CR LF kept byte for byte", "A=1\r\nB=2\r\n", {"A=1", "B=2"}, "A=1\r\nB=2\r\n"},
    {"LF and no final line end", "A=1\nB=2", {"A=1", "B=2"}, "A=1\r\nB=2\r\n"},
    {"lone CR ends a line", "A=1\rB=2\r", {"A=1", "B=2"}, "A=1\r\nB=2\r\n"},
    {"CR CR LF is two ends", "A=1\r\r\nB=2", {"A=1", "", "B=2"}, "A=1\r\n\r\nB=2\r\n"},
    {"LF CR is two ends", "A=1\n\rB=2", {"A=1", "", "B=2"}, "A=1\r\n\r\nB=2\r\n"},
    {"only CR LF is one empty line", "\r\n", {""}, "\r\n"},
    {"empty text has no lines", "", {}, ""},
    {"NUL ends the text", "A=1\0B=2\r\n"s, {"A=1"}, "A=1\r\n"},
    {"NUL first gives no lines", "\0A=1\r\n"s, {}, ""},
    {"0x1A and tabs stay",
     "K=\x1A\tx \r\n\x1A\r\n",
     {"K=\x1A\tx ", "\x1A"},
     "K=\x1A\tx \r\n\x1A\r\n"},
    {"BOM stays in the first line",
     "\xEF\xBB\xBFL=1\r\n",
     {"\xEF\xBB\xBFL=1"},
     "\xEF\xBB\xBFL=1\r\n"},
    {"UTF-16 ends at its first NUL",
     "\xFF\xFEL\0=\0001\0\r\0\n\0"s,
     {"\xFF\xFEL"},
     "\xFF\xFEL\r\n"},
};

class SplitTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitTest, SetTextAndFileAgree) {
    const SplitCase& c = GetParam();
    TStringList list;
    list.Add("old");
    list.SetText(c.Bytes);
    EXPECT_EQ(LinesOf(list), c.Expected);
    EXPECT_EQ(list.Text(), c.Saved);

    TempFolder dir;
    WriteBytes(dir.File("in.ini"), c.Bytes);
    TStringList loaded;
    loaded.Add("old");
    loaded.LoadFromFile(dir.File("in.ini"));
    EXPECT_EQ(LinesOf(loaded), c.Expected);
    loaded.SaveToFile(dir.File("out.ini"));
    EXPECT_EQ(ReadBytes(dir.File("out.ini")), c.Saved);
}

INSTANTIATE_TEST_SUITE_P(Bytes, SplitTest, ::testing::ValuesIn(SplitCases), [](const auto& Info) {
    std::string name;
    for (char ch : std::string(Info.param.What))
        name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    return name;
});

// Line ends fall on every position of the 16-byte blocks the cutter works in.
TEST(StringListSplit, MatchesTheRulesAtEveryOffset) {
    std::mt19937 random(7);
    const char alphabet[] = {'a', '=', '\r', '\n', '\r', '\n', 'x', '\x1A'};
    for (int round = 0; round < 2000; ++round) {
        std::string bytes(random() % 70, ' ');
        for (char& ch : bytes)
            ch = alphabet[random() % sizeof alphabet];
        if (round % 10 == 0 && !bytes.empty())
            bytes[random() % bytes.size()] = '\0';
        TStringList list;
        list.SetText(bytes);
        ASSERT_EQ(LinesOf(list), ModelLines(bytes)) << ::testing::PrintToString(bytes);
    }
}

struct NameCase {
    const char* What;
    Lines Content;
    std::string Name;
    int Index;
    std::string Value;
};

const NameCase NameCases[] = {
    {"case is ignored, first match wins", {"left=1", "Left=2"}, "LEFT", 0, "1"},
    {"a value may hold =", {"Url=a=b"}, "url", 0, "a=b"},
    {"blank before = belongs to the name", {"Left =5"}, "Left", -1, ""},
    {"no comments", {";Left=5"}, ";left", 0, "5"},
    {"no sections, other lines skipped", {"[Main]", "Left", "Left=7"}, "Left", 2, "7"},
    {"empty name", {"x", "=v"}, "", 1, "v"},
    {"quotes are part of the value", {"T=\"a\""}, "T", 0, "\"a\""},
    {"= as a trail byte is not the end", {"\x83==v"}, "\x83=", 0, "v"},
    {"= after a lone lead byte is its trail", {"A\x81=1"}, "A\x81", -1, ""},
    {"trail byte letters keep their case", {"\x83\x61=1", "\x83\x41=2"}, "\x83\x41", 1, "2"},
    {"double-byte names", {"\x93\x8C\x8B\x9E=Tokyo"}, "\x93\x8C\x8B\x9E", 0, "Tokyo"},
    {"a name holding = has no entry", {"a=b=c"}, "a=b", -1, ""},
    // Which bytes are trails follows from the lead bytes before them, across 8-byte words.
    {"a trail letter past a word's end keeps its case",
     {"abcdefg\x83\x61=1", "ABCDEFG\x83\x41=2"},
     "abcdefg\x83\x41",
     1,
     "2"},
    {"after an even run of lead bytes a letter folds",
     {"\x81\x81"
      "a=1"},
     "\x81\x81"
     "A",
     0,
     "1"},
    {"after an odd run the letter is a trail",
     {"\x81\x81\x81"
      "a=1"},
     "\x81\x81\x81"
     "A",
     -1,
     ""},
    {"= after an odd run across a word is a trail", {"1234567\x81=x=v"}, "1234567\x81=x", 0, "v"},
    {"a line without a name that ends in sixteen plain bytes",
     {"\x81=aaaaaa"
      "bbbbbbbbbbbbbbbb"},
     "\x81=aaaaaa"
     "bbbbbbbbbbbbbbbb",
     -1,
     ""},
    {"a long name folds its single-byte letters only",
     {"\x83\x61"
      "bcdefghijklmnopqrs=1",
      "\x83\x41"
      "bcdefghijklmnopqrs=2"},
     "\x83\x41"
     "BCDEFGHIJKLMNOPQRS",
     1,
     "2"},
};

class NameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(NameTest, FindsTheEntry) {
    const NameCase& c = GetParam();
    TStringList list;
    Fill(list, c.Content);
    EXPECT_EQ(list.IndexOfName(c.Name), c.Index);
    EXPECT_EQ(list.Values(c.Name), c.Value);
}

INSTANTIATE_TEST_SUITE_P(Names, NameTest, ::testing::ValuesIn(NameCases), [](const auto& Info) {
    std::string name;
    for (char ch : std::string(Info.param.What))
        name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    return name;
});

// Names are read eight bytes at a time: every byte value at every place of a word is a lead byte
// exactly when IsLeadByte says so, and then the letter after it keeps its case.
TEST(StringListNames, LeadBytesAgreeWithTheCodePage) {
    for (int b = 1; b < 256; ++b) {
        if (b == '=' || b == '\r' || b == '\n')
            continue;
        for (std::size_t at = 0; at < 8; ++at) {
            std::string head = std::string(at, 'x') + static_cast<char>(b);
            TStringList list;
            list.Add(head + "a=1");
            int expected = IsLeadByte(static_cast<unsigned char>(b)) ? -1 : 0;
            ASSERT_EQ(list.IndexOfName(head + "A"), expected) << b << " at " << at;
        }
    }
}

// Edits keep the index rather than rebuild it: a long run of inserts and deletes among lines that
// share a few names, each followed by look-ups, agrees with a scan from the top.
TEST(StringListValues, LookUpsBetweenManyEditsFindTheFirstLine) {
    const std::string names[] = {"a", "A", "b", "\x83\x41", "\x83\x61", "key", "KEY", ""};
    // A double-byte character matches only itself; single-byte letters match either case.
    auto same = [](std::string_view A, std::string_view B) {
        if (A.size() != B.size())
            return false;
        for (std::size_t i = 0; i < A.size(); ++i) {
            if (IsLeadByte(static_cast<unsigned char>(A[i])) && i + 1 < A.size()) {
                if (A.substr(i, 2) != B.substr(i, 2))
                    return false;
                ++i;
            } else if (std::tolower(static_cast<unsigned char>(A[i])) !=
                       std::tolower(static_cast<unsigned char>(B[i]))) {
                return false;
            }
        }
        return true;
    };
    auto scan = [&](const Lines& Content, const std::string& Name) {
        for (std::size_t i = 0; i < Content.size(); ++i) {
            std::size_t eq = Content[i].find('='); // no "=" here is a trail byte
            if (eq != std::string::npos && same(std::string_view(Content[i]).substr(0, eq), Name))
                return static_cast<int>(i);
        }
        return -1;
    };
    std::mt19937 random(11);
    TStringList list;
    Lines model;
    for (int i = 0; i < 300; ++i) {
        model.push_back("Key" + std::to_string(i) + "=" + std::to_string(i));
        list.Add(model.back());
    }
    ASSERT_EQ(list.IndexOfName("key7"), 7); // builds the index before the edits
    // More edits than the index lets pile up before it renumbers its lines.
    for (int round = 0; round < 5000; ++round) {
        const std::string& name = names[random() % std::size(names)];
        if (random() % 3 != 0 || model.empty()) {
            std::size_t at = random() % (model.size() + 1);
            std::string line = random() % 8 ? name + "=" + std::to_string(round) : name;
            list.Insert(static_cast<int>(at), line);
            model.insert(model.begin() + static_cast<std::ptrdiff_t>(at), line);
        } else {
            std::size_t at = random() % model.size();
            list.Delete(static_cast<int>(at));
            model.erase(model.begin() + static_cast<std::ptrdiff_t>(at));
        }
        for (const std::string& probe : {names[random() % std::size(names)], name})
            ASSERT_EQ(list.IndexOfName(probe), scan(model, probe))
                << "round " << round << " name " << ::testing::PrintToString(probe);
    }
    EXPECT_EQ(LinesOf(list), model);
    EXPECT_EQ(list.IndexOfName("KEY299"), scan(model, "KEY299"));
}

// Names made to share one value of the public hash (pairs of words, either spelt two ways that
// its multiply cannot tell apart): the index leaves that hash for the keyed one and still finds
// every name, in any letter case, across edits.
TEST(StringListValues, NamesThatAimAtTheHashAreFoundAll) {
    auto crafted = [](int I) {
        std::string name = "KeyName_";
        for (int k = 0; k < 10; ++k) {
            std::string a = "01234567", b = "89012345";
            if (I >> k & 1) {
                a[7] = static_cast<char>(a[7] ^ 0x80);
                b[7] = static_cast<char>(b[7] ^ 0x80);
                b[4] = static_cast<char>(b[4] ^ 0x04);
            }
            name += a + b;
        }
        return name;
    };
    TStringList list;
    for (int i = 0; i < 1024; ++i)
        list.Add(crafted(i) + "=" + std::to_string(i));
    for (int i = 0; i < 1024; i += 7)
        ASSERT_EQ(list.IndexOfName("KEYNAME_" + crafted(i).substr(8)), i);
    list.Delete(0);
    list.Insert(500, crafted(0) + "=again");
    list.Add(crafted(5) + "=later"); // a later line of a name: not its entry
    for (int i = 1; i < 1024; i += 5)
        ASSERT_EQ(list.IndexOfName(crafted(i)), i <= 500 ? i - 1 : i) << i;
    EXPECT_EQ(list.IndexOfName(crafted(0)), 500);
    EXPECT_EQ(list.Values(crafted(5)), "5");
    EXPECT_EQ(list.IndexOfName("KeyName-" + crafted(3).substr(8)), -1);
}

TEST(StringListValues, SetValueRewritesInPlaceInTheNewCase) {
    TStringList list;
    Fill(list, {"H", "Left=3", "Top=1", "left=9"});
    list.SetValue("left", "5");
    list.SetValue("TOP", "a much longer value than before");
    list.SetValue("Width", "7");
    EXPECT_EQ(LinesOf(list),
              (Lines{"H", "left=5", "TOP=a much longer value than before", "left=9", "Width=7"}));
    EXPECT_EQ(list.Values("LEFT"), "5");
}

// A value taken from the list itself must survive the list rewriting that very line.
TEST(StringListValues, SetValueFromItsOwnLines) {
    TStringList list;
    Fill(list, {"A=xyz", "B=1"});
    list.SetValue("A", list.Strings(0));
    list.SetValue("B", list.Strings(1).substr(2));
    list.SetValue("LongerName", list.Strings(0));
    list.Add(list.Strings(2));
    EXPECT_EQ(LinesOf(list), (Lines{"A=A=xyz", "B=1", "LongerName=A=A=xyz", "LongerName=A=A=xyz"}));
}

TEST(StringListValues, FirstMatchSurvivesEveryChange) {
    TStringList list;
    Fill(list, {"k=1", "K=2"});
    ASSERT_EQ(list.Values("k"), "1");
    list.Add("k=3"); // a later duplicate does not take over
    EXPECT_EQ(list.IndexOfName("k"), 0);
    list.Insert(0, "K=0");
    EXPECT_EQ(list.Values("k"), "0");
    list.Delete(0);
    list.Delete(0);
    EXPECT_EQ(list.Values("k"), "2");
    list.SetValue("k", "22");
    EXPECT_EQ(LinesOf(list), (Lines{"k=22", "k=3"}));
    list.Clear();
    EXPECT_EQ(list.IndexOfName("k"), -1);
    list.Add("x=1");
    list.Add("K=4");
    EXPECT_EQ(list.Values("k"), "4");
    list.SetText("K=5\r\nk=6\r\n");
    EXPECT_EQ(list.Values("k"), "5");
}

// Rewrites leave dead bytes behind that are reclaimed now and then; nothing may move wrongly.
TEST(StringListValues, ManyRewritesKeepEveryLine) {
    TStringList list;
    Lines expected;
    for (int i = 0; i < 3000; ++i) {
        expected.push_back("Key" + std::to_string(i) + "=v");
        list.Add(expected.back());
    }
    auto where = [&](int Key) { // line Key until Key5 goes, then one less after it
        return static_cast<std::size_t>(expected.size() == 3000 || Key < 5 ? Key : Key - 1);
    };
    for (int round = 1; round <= 6; ++round) {
        for (int i = 0; i < 3000; i += (round % 2) + 1) {
            if (i == 5 && expected.size() < 3000)
                continue;
            std::string value(static_cast<std::size_t>(round * 7 % 23), 'a' + round);
            list.SetValue("KEY" + std::to_string(i), value);
            expected[where(i)] = "KEY" + std::to_string(i) + "=" + value;
        }
        if (round == 3) {
            list.Delete(5);
            expected.erase(expected.begin() + 5);
        }
    }
    EXPECT_EQ(LinesOf(list), expected);
    EXPECT_EQ(list.Text(), Joined(expected));
    EXPECT_EQ(list.IndexOfName("key6"), 5);
    EXPECT_EQ(list.IndexOfName("key5"), -1);
}

TEST(StringListIndex, OutOfRangeRaisesAndChangesNothing) {
    TStringList list;
    Fill(list, {"a", "b"});
    auto expectIndexError = [&](auto Action, int Index) {
        try {
            Action();
            ADD_FAILURE() << "no error for index " << Index;
        } catch (const EStringListError& e) {
            EXPECT_EQ(e.Message(), Utf8ToAnsi("リストのインデックスが範囲を超えています (" +
                                              std::to_string(Index) + ")"));
        }
        EXPECT_EQ(LinesOf(list), (Lines{"a", "b"}));
    };
    expectIndexError([&] { list.Insert(-1, "x"); }, -1);
    expectIndexError([&] { list.Insert(3, "x"); }, 3);
    expectIndexError([&] { list.Delete(2); }, 2);
    expectIndexError([&] { list.Delete(-1); }, -1);
    expectIndexError([&] { (void)list.Strings(2); }, 2);
    list.Insert(2, "c");
    EXPECT_EQ(LinesOf(list), (Lines{"a", "b", "c"}));
}

// A file is read in pieces of 512 KB and counted as they come: a CR LF pair, a lone CR and a NUL
// at and around the end of the first piece.
TEST(StringListFile, LinesAcrossReadPiecesComeBackWhole) {
    constexpr std::size_t piece = 512 * 1024;
    TempFolder dir;
    for (std::size_t at : {piece - 2, piece - 1, piece, piece + 1}) {
        for (const std::string& end : {"\r\n"s, "\r"s, "\0"s}) {
            std::string bytes = "Key=1\r\n" + std::string(at - 7, 'a') + end + "b=2\r\n";
            bytes += std::string(piece, 'c') + "\nlast";
            WriteBytes(dir.File("big.ini"), bytes);
            TStringList list;
            list.LoadFromFile(dir.File("big.ini"));
            ASSERT_EQ(LinesOf(list), ModelLines(bytes)) << at << " " << end.size();
            EXPECT_EQ(list.Values("B"), end == "\0"s ? "" : "2");
        }
    }
}

TEST(StringListFile, UnopenableFileLeavesTheList) {
    TempFolder dir;
    TStringList list;
    Fill(list, {"keep=1"});
    for (const std::string& path : {dir.File("missing.ini"), dir.File("")}) {
        try {
            list.LoadFromFile(path);
            ADD_FAILURE() << path;
        } catch (const EFOpenError& e) {
            EXPECT_EQ(e.Message(), Utf8ToAnsi("ファイル " + path + " は開けません"));
        }
        EXPECT_EQ(LinesOf(list), (Lines{"keep=1"}));
    }
}

} // namespace

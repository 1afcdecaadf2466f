// TParameter: path properties on the host's conventions, typed values, list errors, Open.
#include "plimo/store/Param.h"

#include "plimo/platform/core/AppBase.h"

#include "common/TestFiles.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace plimo;

using namespace std::string_literals;
using testfiles::Lines;
using testfiles::LinesOf;
using testfiles::TempFolder;

namespace {

// The exception's class and message; fails when nothing was raised.
template <class E> std::string MessageOf(const std::function<void()>& Action) {
    // Only E and classes derived from it are caught. An exception of another class leaves the
    // helper, and GoogleTest reports it as a failure of the calling test.
    try {
        Action();
    } catch (const E& e) {
        // Message() is in CP932, not the English of what(), so callers that expect Japanese pass
        // their UTF-8 literal through Utf8ToAnsi before comparing.
        return e.Message();
    }
    // ADD_FAILURE records the failure and goes on; FAIL would not compile here, because it returns
    // without a value and this function must return a string.
    ADD_FAILURE() << "nothing raised";
    return {};
}

// --- Paths ---------------------------------------------------------------------------------
// How the store takes its defaults from the executable's name and when it keeps its own; the
// rules that split and join the paths are PathRules' (SysUtilsTest.cpp).

struct PathCase {
    // The suite is instantiated without a name generator, so GoogleTest numbers the cases by their
    // place in the table and this text does not show in their names.
    const char* What;
    // Runs on a fresh store. The order of the calls inside is what a row is about: setting the
    // folder before or after the executable gives different results.
    std::function<void(TParameter&)> Steps;
    std::string Dir, FileName, FullName;
};

// The file name comes from the executable's own: "/opt/tools/Plimo" gives the folder "/opt/tools"
// and the file "Plimo.ini". A full name needs both parts, so the last row, with a file but no
// folder, expects an empty one.
const PathCase LinuxPathCases[] = {
    {"new store has no paths", [](TParameter&) {}, "", "", ""},
    {"exe gives folder and ini", [](TParameter& P) { P.SetExeName("/opt/tools/Plimo"); },
     "/opt/tools", "Plimo.ini", "/opt/tools/Plimo.ini"},
    {"dir set first stays",
     [](TParameter& P) {
         // The trailing slash stays in Dir as given, and the join adds no second one: "/etc/conf/"
         // and "Plimo.ini" give "/etc/conf/Plimo.ini". The executable then fills in just the file
         // name, the part that is still empty.
         P.SetDir("/etc/conf/");
         P.SetExeName("/opt/tools/Plimo");
     },
     "/etc/conf/", "Plimo.ini", "/etc/conf/Plimo.ini"},
    {"empty dir and file name take the defaults again",
     [](TParameter& P) {
         // An empty text does not clear the property: it brings back the value taken from the
         // executable. "/x" becomes "/opt/tools" again and "y.ini" becomes "Plimo.ini".
         P.SetExeName("/opt/tools/Plimo");
         P.SetDir("/x");
         P.SetFileName("y.ini");
         P.SetDir("");
         P.SetFileName("");
     },
     "/opt/tools", "Plimo.ini", "/opt/tools/Plimo.ini"},
    {"a later exe changes nothing",
     [](TParameter& P) {
         // The first call has already filled both the folder and the file name, so the second
         // finds nothing empty to fill, and "/b/y" leaves no trace in the paths.
         P.SetExeName("/a/x");
         P.SetExeName("/b/y");
     },
     "/a", "x.ini", "/a/x.ini"},
    {"empty dir without exe stays empty",
     [](TParameter& P) {
         // No executable is known, so there is no default to fall back on and the folder stays
         // empty.
         P.SetDir("");
         P.SetFileName("f.ini");
     },
     "", "f.ini", ""},
};

// Paths in UTF-8 here, CP932 for the store.
AnsiString A(const char* Utf8) {
    return Utf8ToAnsi(Utf8);
}

// The same six cases in the same order as LinuxPathCases, so a change of the rules has to be made
// in both tables; a run on one host checks one of them. Here the executable has an extension, and
// it is replaced, not kept: "App.exe" gives "App.ini", not "App.exe.ini".
const PathCase WindowsPathCases[] = {
    {"new store has no paths", [](TParameter&) {}, "", "", ""},
    {"exe gives folder and ini", [](TParameter& P) { P.SetExeName(A("C:\\Tools\\App.exe")); },
     "C:\\Tools", "App.ini", "C:\\Tools\\App.ini"},
    {"dir set first stays",
     [](TParameter& P) {
         // As on Linux, a folder that already ends in its separator is joined without a second
         // one.
         P.SetDir(A("D:\\Conf\\"));
         P.SetExeName(A("C:\\Tools\\App.exe"));
     },
     "D:\\Conf\\", "App.ini", "D:\\Conf\\App.ini"},
    {"empty dir and file name take the defaults again",
     [](TParameter& P) {
         P.SetExeName(A("C:\\Tools\\App.exe"));
         P.SetDir(A("X:\\"));
         P.SetFileName("y.ini");
         P.SetDir("");
         P.SetFileName("");
     },
     "C:\\Tools", "App.ini", "C:\\Tools\\App.ini"},
    {"a later exe changes nothing",
     [](TParameter& P) {
         P.SetExeName(A("C:\\A\\x.exe"));
         P.SetExeName(A("D:\\B\\y.exe"));
     },
     "C:\\A", "x.ini", "C:\\A\\x.ini"},
    {"empty dir without exe stays empty",
     [](TParameter& P) {
         P.SetDir("");
         P.SetFileName("f.ini");
     },
     "", "f.ini", ""},
};

class PathTest : public ::testing::TestWithParam<PathCase> {};

TEST_P(PathTest, Properties) {
    TParameter p(nullptr);
    GetParam().Steps(p);
    // The getters answer in CP932 while the table is written in UTF-8, so each result is turned
    // back before it is compared.
    EXPECT_EQ(AnsiToUtf8(p.GetDir()), GetParam().Dir);
    EXPECT_EQ(AnsiToUtf8(p.GetFileName()), GetParam().FileName);
    EXPECT_EQ(AnsiToUtf8(p.GetFullName()), GetParam().FullName);
}

// The host's rules: the store has only these.
INSTANTIATE_TEST_SUITE_P(Host, PathTest,
                         testfiles::host::Windows ? ::testing::ValuesIn(WindowsPathCases)
                                                  : ::testing::ValuesIn(LinuxPathCases));

// --- Typed values --------------------------------------------------------------------------

TEST(ParamText, EmptyTextKeepsItsEntryAsTheMarker) {
    TParameter p(nullptr);
    // A bare "Key=" would read back as a missing entry, so an empty text is stored as one marker
    // byte after the "=". That is how a reader tells an empty text from no entry.
    p.WriteText("Key", "");
    EXPECT_EQ(LinesOf(p), (Lines{"Key=\x1A"}));
    EXPECT_EQ(p.ReadText("Key"), "");
    p.WriteText("Key", "\x1A"); // the marker itself stores the same line
    EXPECT_EQ(LinesOf(p), (Lines{"Key=\x1A"}));
    // Starts with another text so that a TryReadText that answered true without setting the value
    // would be noticed.
    std::string value = "old";
    EXPECT_TRUE(p.TryReadText("KEY", value));
    EXPECT_EQ(value, "");
    // The byte is the marker just when it is the whole value; with anything after it, it is plain
    // text and comes back unchanged. The "x" also ends the hex escape: a digit or a letter from a
    // to f in its place would be read as part of the escape.
    p.WriteText("Key", "\x1Ax");
    EXPECT_EQ(p.ReadText("Key"), "\x1Ax");
    EXPECT_TRUE(p.TryReadText("key", value));
    EXPECT_EQ(value, "\x1Ax");
    // The entry has a value, so nothing is raised; no style name occurs in it, so the set is
    // empty.
    EXPECT_EQ(p.ReadFontStyles("Key"), TFontStyles{});
}

TEST(ParamText, WriteRewritesInPlaceInTheNewCase) {
    TParameter p(nullptr);
    p.Add("Header");
    p.Add("Left=3");
    p.Add("Top=4");
    // The look-up ignores case and finds "Left=3" at index 1. The line is replaced there, with the
    // name spelled as the caller wrote it, so the lines around it keep their places.
    p.WriteText("left", "5");
    EXPECT_EQ(LinesOf(p), (Lines{"Header", "left=5", "Top=4"}));
}

// A name that the file would read back as another could never be found again: each write would
// append one more line. An "=" that is the trail byte of a double-byte character is no end.
TEST(ParamText, NameThatTheFileReadsAsAnotherIsRefused) {
    // With the name "\x81=" the line is "\x81==1": the first "=" is the second half of a
    // double-byte character, so the name ends at the second one and reads back whole. With a name
    // that ends in a lone "\x81" the "=" written after it would be swallowed in the same way, and
    // the line would have no end of name.
    const struct {
        const char* What;
        std::string Name;
        const char* Why; // empty: stored and read back
    } rows[] = {
        {"an \"=\" inside", "a=b", "it holds \"=\", which ends a name in the file"},
        {"an \"=\" alone", "=", "it holds \"=\", which ends a name in the file"},
        {"an \"=\" at the end", "a=", "it holds \"=\", which ends a name in the file"},
        {"a lead byte at the end", Utf8ToAnsi("キ") + "\x81",
         "its last byte would take the \"=\" after it as its trail byte"},
        {"an \"=\" as a trail byte", "\x81=", ""},
        {"a trail byte 0x5C", Utf8ToAnsi("ソ"), ""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.What);
        TParameter p;
        p.Add("Header");
        // Two writes show that an accepted name is found again: the second has to replace the line
        // of the first, which leaves Header and one line ending in "=2". A name that could not be
        // found would leave a third line.
        for (const char* value : {"1", "2"}) {
            if (*r.Why) {
                // The name goes into the expected text byte for byte, without conversion, because
                // it is already in CP932 and so is the message.
                EXPECT_EQ(MessageOf<EInvalidValue>([&] { p.WriteText(r.Name, value); }),
                          "Name '" + r.Name + "' cannot be stored: " + r.Why + ".");
                // The refusal must not depend on the type of the value, so the integer and the
                // style writers are tried with the same name.
                EXPECT_THROW(p.WriteInteger(r.Name, 1), EInvalidValue);
                EXPECT_THROW(p.WriteFontStyles(r.Name, {}), EInvalidValue);
            } else {
                p.WriteText(r.Name, value);
            }
        }
        // A refused write must leave nothing behind, not even after several attempts.
        if (*r.Why) {
            EXPECT_EQ(LinesOf(p), Lines{"Header"});
        } else {
            EXPECT_EQ(LinesOf(p), (Lines{"Header", r.Name + "=2"}));
            EXPECT_EQ(p.ReadText(r.Name), "2");
        }
    }
}

struct MissingCase {
    const char* What;
    // The lines go in through Add, which stores them as they are. WriteText could not make the
    // "Key=" row, since it puts the marker after the "=".
    Lines Content;
    std::string Name;
};

// A line without "=" is no entry, even when its whole text equals the name. The last three rows
// ask for "Key" with one byte more, which must not match "Key=1". The s suffix keeps the NUL in
// the name: without it the string would stop before the NUL and name the entry that exists.
const MissingCase MissingCases[] = {
    {"no entry", {"Other=1"}, "Missing"},
    {"nothing after =", {"Key="}, "Key"},
    {"other line of the same text", {"Key"}, "Key"},
    {"name holding LF", {"Key=1"}, "Key\n"},
    {"name holding CR", {"Key=1"}, "Key\r"},
    {"name holding NUL", {"Key=1"}, "Key\0"s},
};

class MissingTest : public ::testing::TestWithParam<MissingCase> {};

TEST_P(MissingTest, EveryReadRaisesValueNameOrGivesTheDefault) {
    TParameter p(nullptr);
    for (const auto& l : GetParam().Content)
        p.Add(l);
    const std::string& n = GetParam().Name;
    // The name appears in the message as it was asked for, control bytes included, so the expected
    // text is built from the same string.
    std::string expected = "Name '" + n + "' is not found in parameters.";
    // Without a default, each of the three readers raises the same error; with one, as below, the
    // same look-up gives the default and raises nothing.
    EXPECT_EQ(MessageOf<EValueName>([&] { p.ReadText(n); }), expected);
    EXPECT_EQ(MessageOf<EValueName>([&] { p.ReadInteger(n); }), expected);
    EXPECT_EQ(MessageOf<EValueName>([&] { p.ReadFontStyles(n); }), expected);
    EXPECT_EQ(p.ReadText(n, "dflt"), "dflt");
    EXPECT_EQ(p.ReadInteger(n, -7), -7);
    EXPECT_EQ(p.ReadFontStyles(n, {TFontStyle::fsUnderline}), TFontStyles{TFontStyle::fsUnderline});
    // A failed TryReadText must leave the caller's variable alone, so that the caller can put its
    // own default there beforehand.
    std::string value = "kept";
    EXPECT_FALSE(p.TryReadText(n, value));
    EXPECT_EQ(value, "kept");
    // Reading must not change the store: a missing entry is not added, with or without a default.
    EXPECT_EQ(LinesOf(p), GetParam().Content);
}

TEST(ParamDefaults, StandOnlyForAMissingEntry) {
    TParameter p(nullptr);
    p.WriteText("Text", "abc");
    // Stored as the marker, so this entry exists. The reads below must therefore give the empty
    // text and the empty set, not the defaults "dflt" and italic.
    p.WriteText("Empty", "");
    p.WriteInteger("Number", 12);
    p.WriteFontStyles("Styles", {TFontStyle::fsBold});
    EXPECT_EQ(p.ReadText("TEXT", "dflt"), "abc");
    EXPECT_EQ(p.ReadText("Empty", "dflt"), "");
    EXPECT_EQ(p.ReadInteger("number", 5), 12);
    EXPECT_EQ(p.ReadFontStyles("Styles", {TFontStyle::fsItalic}), TFontStyles{TFontStyle::fsBold});
    EXPECT_EQ(p.ReadFontStyles("Empty", {TFontStyle::fsItalic}), TFontStyles{});
    // A value that is there but not an integer is an error, not a missing entry.
    EXPECT_EQ(MessageOf<EConvertError>([&] { p.ReadInteger("Text", 5); }),
              Utf8ToAnsi("'abc' は整数ではありません"));
    // An entry with an empty text is present as well, so the default 5 does not stand in for it.
    // The message shows an empty pair of quotes, not the marker byte.
    EXPECT_EQ(MessageOf<EConvertError>([&] { p.ReadInteger("Empty", 5); }),
              Utf8ToAnsi("'' は整数ではありません"));
}

INSTANTIATE_TEST_SUITE_P(Reads, MissingTest, ::testing::ValuesIn(MissingCases));

TEST(ParamInteger, WrittenInDecimalAndReadBack) {
    TParameter p(nullptr);
    // Both ends of the 32-bit range are tried, because INT32_MIN, written as -2147483648, has no
    // positive counterpart in the type: a reader that took the digits first and the sign
    // afterwards could overflow.
    for (std::int32_t v : {0, -1, 16711680, INT32_MIN, INT32_MAX}) {
        p.WriteInteger("N", v);
        EXPECT_EQ(p.ReadInteger("N"), v);
    }
    // The loop has written the same name each time, so the store still holds a single line and it
    // is at index 0.
    p.WriteInteger("N", -1);
    EXPECT_EQ(p.Strings(0), "N=-1");
}

TEST(ParamInteger, NonIntegersRaiseTheConversionError) {
    TParameter p(nullptr);
    // WriteText stores the marker here, yet the error must quote the value as the caller sees it,
    // which is an empty text.
    p.WriteText("Empty", "");
    p.WriteText("Width", "abc");
    EXPECT_EQ(MessageOf<EConvertError>([&] { p.ReadInteger("Empty"); }),
              Utf8ToAnsi("'' は整数ではありません"));
    EXPECT_EQ(MessageOf<EConvertError>([&] { p.ReadInteger("Width"); }),
              Utf8ToAnsi("'abc' は整数ではありません"));
}

// Used in both directions: the read table goes from Text to Styles, the write table from Styles to
// Text.
struct StyleCase {
    std::string Text;
    TFontStyles Styles;
};

// Reading looks for each style name anywhere in the value and is strict about case. "[FSBOLD]"
// therefore gives an empty set, "nothing" gives one without an error, and "fsUnderline fsBold"
// gives both styles although it has no brackets or comma.
const StyleCase ReadStyleCases[] = {
    {"[fsBold,fsItalic]", {TFontStyle::fsBold, TFontStyle::fsItalic}},
    {"[fsStrikeOut]", {TFontStyle::fsStrikeOut}},
    {"[FSBOLD]", {}},
    {"[]", {}},
    {"nothing", {}},
    {"fsUnderline fsBold", {TFontStyle::fsBold, TFontStyle::fsUnderline}},
};

TEST(ParamFontStyles, ReadBySubstring) {
    TParameter p(nullptr);
    for (const auto& c : ReadStyleCases) {
        // WriteText puts the raw text in, because WriteFontStyles could not make rows such as
        // "nothing" or "[FSBOLD]".
        p.WriteText("S", c.Text);
        EXPECT_EQ(p.ReadFontStyles("S"), c.Styles) << c.Text;
    }
}

// The sets are listed in another order than their text on purpose: strike-out before italic must
// still be written as "[fsItalic,fsStrikeOut]". The text follows a fixed order, not the order in
// which the members were put in.
const StyleCase WriteStyleCases[] = {
    {"[]", {}},
    {"[fsItalic,fsStrikeOut]", {TFontStyle::fsStrikeOut, TFontStyle::fsItalic}},
    {"[fsBold,fsItalic,fsUnderline,fsStrikeOut]",
     {TFontStyle::fsStrikeOut, TFontStyle::fsUnderline, TFontStyle::fsItalic, TFontStyle::fsBold}},
};

TEST(ParamFontStyles, WrittenInFixedOrderAndReadBack) {
    TParameter p(nullptr);
    for (const auto& c : WriteStyleCases) {
        // Each round writes the same name, so the line is replaced and stays at index 0.
        p.WriteFontStyles("S", c.Styles);
        EXPECT_EQ(p.Strings(0), "S=" + c.Text);
        EXPECT_EQ(p.ReadFontStyles("S"), c.Styles);
    }
}

// --- Refused lines and list errors ---------------------------------------------------------

TEST(ParamInvalid, LineBreakingBytesAreRefused) {
    TParameter p(nullptr);
    p.Add("K=1");
    // The bytes are tried in names and in values. The s suffix keeps the text after a NUL, and the
    // long value has its NUL well inside it, so a check that stopped early or took the text for a
    // C string would let it through.
    const std::pair<std::string, std::string> writes[] = {
        {"a\rb", "1"},
        {"K", "x\ny"},
        {"K", "x\0y"s},
        {"a\0"s, "1"},
        {"K", "a long value\0with a NUL past its first words"s},
        {"A long name ending in CR\r", "1"}};
    for (const auto& w : writes) {
        // The message quotes the name in full, even past a NUL, and does not show the value.
        EXPECT_EQ(MessageOf<EInvalidValue>([&] { p.WriteText(w.first, w.second); }),
                  "Name '" + w.first +
                      "' cannot be stored: its name or value holds CR, LF or NUL.");
    }
    // Add and Insert take a whole line and know no name, so their error speaks of the line
    // instead.
    const std::string line = "A line holding CR, LF or NUL cannot be stored.";
    EXPECT_EQ(MessageOf<EInvalidValue>([&] { p.Add("a\r\nb"); }), line);
    EXPECT_EQ(MessageOf<EInvalidValue>([&] { p.Insert(0, "a\0b"s); }), line);
    // Three of the refused writes were for the existing name K; its old value must survive them,
    // and neither Add nor Insert may have left a line.
    EXPECT_EQ(LinesOf(p), (Lines{"K=1"}));
}

TEST(ParamList, InsertAndDeleteBounds) {
    TParameter p(nullptr);
    p.Add("a");
    // An index equal to the count is allowed for Insert but not for Delete. With the three lines
    // z, a and b, Insert takes 0 to 3 and Delete takes 0 to 2, which is why 3 fails below for
    // Delete and 4 is the first to fail for Insert.
    p.Insert(1, "b"); // at Count: appends
    p.Insert(0, "z");
    EXPECT_EQ(LinesOf(p), (Lines{"z", "a", "b"}));
    auto indexError = [](int i) {
        return Utf8ToAnsi("リストのインデックスが範囲を超えています (" + std::to_string(i) + ")");
    };
    EXPECT_EQ(MessageOf<EStringListError>([&] { p.Delete(3); }), indexError(3));
    EXPECT_EQ(MessageOf<EStringListError>([&] { p.Insert(4, "x"); }), indexError(4));
    EXPECT_EQ(MessageOf<EStringListError>([&] { p.Insert(-1, "x"); }), indexError(-1));
    // The failed calls must not have moved or removed a line.
    EXPECT_EQ(LinesOf(p), (Lines{"z", "a", "b"}));
    p.Delete(0);
    p.Clear();
    EXPECT_EQ(p.GetCount(), 0);
}

// --- What an error says ---------------------------------------------------------------------

struct ErrorCase {
    // Also the name of the test case, taken unchanged by the instantiation below. GoogleTest
    // accepts letters, digits and underscores there, so a new row cannot use spaces as the other
    // tables do.
    const char* What;
    std::function<void(TParameter&)> Fails;
    std::string Utf8; // Message() in UTF-8; it is in CP932
    std::string Said; // what(): in English, with the entry, the file and the reason
};

// Just a name to appear in the messages: the rows that use it neither load nor save, so no such
// file is needed. It has to stand above ErrorCases, because the table copies it while both are
// being initialised, in the order of their definitions.
const std::string BoundFile = testfiles::host::Windows ? "C:\\data\\p.ini" : "/data/p.ini";

const ErrorCase ErrorCases[] = {
    {"Conversion", [](TParameter& P) { P.ReadInteger("Width"); }, "'abc' は整数ではありません",
     "The entry 'Width' in the store holds 'abc', which is not an integer."},
    {"ConversionInAFile",
     [](TParameter& P) {
         // Once the store has a full name, what() gives the file in place of "the store". The
         // entry is named as the caller spelled it, "width", not as the line "Width=abc" spells
         // it.
         P.SetFullName(BoundFile);
         P.ReadInteger("width", 5);
     },
     "'abc' は整数ではありません",
     "The entry 'width' in " + BoundFile + " holds 'abc', which is not an integer."},
    {"ConversionOfAnEmptyText",
     [](TParameter& P) {
         P.WriteText("Height", "");
         P.ReadInteger("Height");
     },
     "'' は整数ではありません",
     "The entry 'Height' in the store holds an empty text, which is not an integer."},
    {"ValueName", [](TParameter& P) { P.ReadText(Utf8ToAnsi("幅")); },
     "Name '幅' is not found in parameters.", "There is no entry '幅' in the store."},
    {"EmptyEntry",
     [](TParameter& P) {
         // Message() is the same as for an entry that is not there at all; what() tells the two
         // apart, because a line "Empty=" is visible to someone who opens the file. Add is used
         // because WriteText would store the marker.
         P.SetFullName(BoundFile);
         P.Add("Empty=");
         P.ReadFontStyles("Empty");
     },
     "Name 'Empty' is not found in parameters.",
     "The entry 'Empty' in " + BoundFile +
         " is empty: nothing follows its \"=\", which reads as no value."},
    {"ListIndex", [](TParameter& P) { P.Delete(5); },
     "リストのインデックスが範囲を超えています (5)",
     "List index 5 is out of bounds: the list has 1 line."},
    {"InvalidValue", [](TParameter& P) { P.WriteText(Utf8ToAnsi("幅"), "1\n2"); },
     "Name '幅' cannot be stored: its name or value holds CR, LF or NUL.",
     "Name '幅' cannot be stored: its name or value holds CR, LF or NUL."},
    {"FileCreate",
     [](TParameter& P) {
         // The folder does not exist, so the file cannot be created. The separator and the
         // system's reason differ between hosts and are taken from the test helpers.
         P.SetDir(Utf8ToAnsi("/nonexistent/フォルダ"));
         P.SetFileName("P.ini");
         P.Save();
     },
     "ファイル /nonexistent/フォルダ"s + testfiles::host::Separator + "P.ini を作成できません",
     "Cannot create the file /nonexistent/フォルダ"s + testfiles::host::Separator + "P.ini" +
         testfiles::host::NoSuchFolderReason + "."},
    {"BytesNotCp932", [](TParameter& P) { P.ReadText("\x81"); },
     "Name '\xEF\xBF\xBD' is not found in parameters.",
     "There is no entry '\xEF\xBF\xBD' in the store."},
};

class ErrorTest : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(ErrorTest, MessageStaysCp932AndWhatSaysWhereInEnglish) {
    TParameter p(nullptr);
    // The one line in the store before a case runs: the conversion rows read it, and the index row
    // counts on it when it says that the list has 1 line.
    p.WriteText("Width", "abc");
    try {
        GetParam().Fails(p);
        FAIL() << "nothing raised";
    } catch (const Exception& e) {
        EXPECT_EQ(e.what(), GetParam().Said);
        // The replacement character in the expected text stands for a byte that has no UTF-8 form.
        // Converting that text to CP932 could not bring the byte back, so this row is compared
        // with the raw "\x81" instead.
        if (GetParam().Utf8.find("\xEF\xBF\xBD") == std::string::npos)
            EXPECT_EQ(e.Message(), Utf8ToAnsi(GetParam().Utf8));
        else
            EXPECT_EQ(e.Message(), "Name '\x81' is not found in parameters.");
    }
}

TEST(StreamErrorWhat, SaysTheFaultInEnglishForThePlatformsMessages) {
    const AnsiString file = Utf8ToAnsi("/data/設定.ini");
    // The errors are built directly, without a file. With an error code of 0 there is no reason to
    // add, so the second text ends right after the file's name; the first code has a sentence of
    // its own after the colon.
    const struct {
        EStreamError Error;
        std::string What;
    } rows[] = {
        {EFOpenError(Format(SFOpenError(), {std::string_view(file)}), file, FileBusyErrorCode()),
         "Cannot open the file /data/設定.ini: other programs kept changing it while it was "
         "read."},
        {EWriteError(SWriteError(), file, 0), "Cannot write the file /data/設定.ini."},
        // Any other message keeps itself, with the file and the system's text after it.
        {EFCreateError("cannot make", "/f.ini", 0), "cannot make: /f.ini"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(row.Error.what(), row.What);
}

INSTANTIATE_TEST_SUITE_P(Raised, ErrorTest, ::testing::ValuesIn(ErrorCases),
                         [](const auto& Info) { return std::string(Info.param.What); });

// --- Entries by name and binding to a path ---------------------------------------------------

// A file with every kind of line: a header, two lines of one name, a section, an empty value, an
// empty name, a double-byte name whose trail byte is 0x5C, a value holding "=".
const std::string Mixed = "Header\r\nLeft=1\r\nTop=2\r\nleft=3\r\n[Sec]\r\nEmpty=\r\n=x\r\n" +
                          Utf8ToAnsi("ソ") + "=4\r\nUrl=a=b\r\n";

TEST(ParamEntries, NamesListsEachEntryOnceInFileOrderAsItsLineSpellsIt) {
    TempFolder dir;
    testfiles::WriteBytes(dir.File("P.ini"), Mixed);
    TParameter p;
    p.SetFullName(dir.File("P.ini"));
    p.Load();
    // "Header" and "[Sec]" have no "=" and are not entries. "left=3" repeats "Left" in another
    // case and is not listed again, "=x" gives the empty name, and "Url=a=b" ends its name at the
    // first "=". "Empty=" is listed although reading it raises an error.
    EXPECT_EQ(p.Names(), (Lines{"Left", "Top", "Empty", "", Utf8ToAnsi("ソ"), "Url"}));
    for (const char* name : {"LEFT", "top", "Empty", "", "URL"})
        EXPECT_TRUE(p.HasEntry(name)) << name;
    // "Url=a" fails because the name ends at the first "=", and "Lef" because a name has to match
    // as a whole.
    for (const char* name : {"Header", "[Sec]", "Missing", "Url=a", "Lef"})
        EXPECT_FALSE(p.HasEntry(name)) << name;
    EXPECT_TRUE(p.HasEntry(Utf8ToAnsi("ソ")));
    EXPECT_EQ(TParameter().Names(), Lines{});
}

TEST(ParamEntries, DeleteEntryRemovesEveryLineOfTheNameAndMovesNothingElse) {
    // Removed is the number of lines that go, not of names: "LEFT" takes both "Left=1" and
    // "left=3", so it is 2. "Header" is a line but not an entry, so it gives 0 and the line stays.
    const struct {
        const char* Name;
        int Removed;
        std::string Bytes; // the file saved afterwards
    } rows[] = {
        {"LEFT", 2,
         "Header\r\nTop=2\r\n[Sec]\r\nEmpty=\r\n=x\r\n" + Utf8ToAnsi("ソ") + "=4\r\nUrl=a=b\r\n"},
        {"Url", 1,
         "Header\r\nLeft=1\r\nTop=2\r\nleft=3\r\n[Sec]\r\nEmpty=\r\n=x\r\n" + Utf8ToAnsi("ソ") +
             "=4\r\n"},
        {"", 1,
         "Header\r\nLeft=1\r\nTop=2\r\nleft=3\r\n[Sec]\r\nEmpty=\r\n" + Utf8ToAnsi("ソ") +
             "=4\r\nUrl=a=b\r\n"},
        {"Header", 0, Mixed},
        {"Missing", 0, Mixed},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.Name);
        TempFolder dir;
        TParameter p;
        p.SetFullName(dir.File("P.ini"));
        testfiles::WriteBytes(dir.File("P.ini"), Mixed);
        p.Load();
        EXPECT_EQ(p.DeleteEntry(r.Name), r.Removed);
        // Holds for the rows that removed nothing too, since those names were not entries to begin
        // with.
        EXPECT_FALSE(p.HasEntry(r.Name));
        EXPECT_EQ(p.ReadText(r.Name, "gone"), "gone");
        p.Save();
        // The whole file is compared, which shows that the lines left alone are saved as they were
        // read: "Empty=" keeps nothing after its "=" and does not gain the marker.
        EXPECT_EQ(testfiles::ReadBytes(dir.File("P.ini")), r.Bytes);
    }
}

// Many lines of one name among others, in any letter case: all of them go, the others keep
// their order and are found where they now stand, and later edits find the right lines. The
// name may be a view into one of the lines that go; the lines may be just loaded, before any
// look-up.
TEST(ParamEntries, DeleteEntryOfManyLinesKeepsTheRestInOrderAndFindable) {
    const struct {
        int Lines;   // of the name
        int Between; // other lines after each
        bool NameFromALine;
        bool JustLoaded;
    } rows[] = {{1, 2, false, false},     {8, 1, false, false},    {9, 1, true, false},
                {50000, 0, false, false}, {50000, 1, true, false}, {3000, 7, false, false},
                {1, 2, false, true},      {3000, 7, true, true}};
    for (const auto& r : rows) {
        SCOPED_TRACE(std::to_string(r.Lines) + " lines, " + std::to_string(r.Between) + " between" +
                     (r.JustLoaded ? ", just loaded" : ""));
        TempFolder dir;
        TParameter p;
        p.SetFullName(dir.File("P.ini"));
        Lines kept;
        p.Add("Header");
        kept.push_back("Header");
        for (int i = 0; i < r.Lines; ++i) {
            // The spelling alternates, "Gone=0" and then "GONE=1", so a deletion that compared
            // case would leave about half of the lines.
            p.Add((i % 2 ? "GONE=" : "Gone=") + std::to_string(i));
            for (int j = 0; j < r.Between; ++j) {
                std::string other = "Other" + std::to_string(i) + "_" + std::to_string(j) + "=v";
                p.Add(other);
                kept.push_back(other);
            }
        }
        // Clear and Load give the store fresh lines that no look-up has touched. The other branch
        // does the opposite: its read makes sure that a look-up has come before the deletion.
        if (r.JustLoaded) {
            p.Save();
            p.Clear();
            p.Load();
        } else {
            // With several lines of one name, the first one answers, here "Gone=0".
            ASSERT_EQ(p.ReadText("gone"), "0");
        }
        std::string_view name = r.NameFromALine ? p.Strings(1).substr(0, 4) : "gone";
        EXPECT_EQ(p.DeleteEntry(name), r.Lines);
        EXPECT_EQ(LinesOf(p), kept);
        EXPECT_FALSE(p.HasEntry("Gone"));
        // Tries the first line after the header, one in the middle and the last. For the row with
        // 1 line and 2 between, kept has three lines, so the places are 1, 1 and 2, and the set
        // drops the repeat. Where nothing stood between, kept is the header alone and there is
        // nothing to try.
        for (std::size_t at : std::set<std::size_t>{1, kept.size() / 2, kept.size() - 1}) {
            if (at >= kept.size() || kept[at] == "Header")
                continue;
            const std::string other = kept[at].substr(0, kept[at].find('='));
            EXPECT_EQ(p.ReadText(other), "v") << other;
            // An edit after the deletion must land on the line's new place. The check below uses
            // the index from kept, which equals the store's index now that the deleted lines are
            // out.
            p.WriteText(other, "w");
            EXPECT_EQ(p.Strings(static_cast<int>(at)), other + "=w");
        }
        // The name counts as absent after the deletion, so writing it adds a line at the end
        // instead of reviving an old place. Deleting it again then removes just that one.
        p.WriteText("gone", "back");
        EXPECT_EQ(p.Strings(p.GetCount() - 1), "gone=back");
        EXPECT_EQ(p.DeleteEntry("Gone"), 1);
        EXPECT_EQ(p.GetCount(), static_cast<int>(kept.size()));
    }
}

TEST(ParamEntries, SetFullNameBindsToAPathInOneCall) {
    struct TRow {
        std::string Path, Dir, FileName, FullName;
    };
    // A path without a folder gets "." as its folder, and "/app.ini" keeps "/" as its folder
    // without doubling the slash in the full name.
    const std::vector<TRow> linuxRows{
        {"/etc/plimo/app.ini", "/etc/plimo", "app.ini", "/etc/plimo/app.ini"},
        {"app.ini", ".", "app.ini", "./app.ini"}, // the current folder
        {"/app.ini", "/", "app.ini", "/app.ini"},
        {"conf/app", "conf", "app", "conf/app"},
        {Utf8ToAnsi("/データ/表.ini"), Utf8ToAnsi("/データ"), Utf8ToAnsi("表.ini"),
         Utf8ToAnsi("/データ/表.ini")},
    };
    const std::vector<TRow> windowsRows{
        {"C:\\Tools\\App.ini", "C:\\Tools", "App.ini", "C:\\Tools\\App.ini"},
        {"App.ini", ".", "App.ini", ".\\App.ini"}, // the current folder
        {"C:\\App.ini", "C:\\", "App.ini", "C:\\App.ini"},
        {"conf\\app", "conf", "app", "conf\\app"},
    };
    const auto& rows = testfiles::host::Windows ? windowsRows : linuxRows;
    for (const auto& r : rows) {
        SCOPED_TRACE(r.Path);
        TParameter p;
        // Leaves the store with a folder and a file name already set. SetFullName has to replace
        // both: with "app.ini", a folder kept from before would give "/opt/tools/app.ini".
        p.SetExeName("/opt/tools/Plimo"); // a bound store is bound anew
        p.SetFullName(r.Path);
        EXPECT_EQ(p.GetDir(), r.Dir);
        EXPECT_EQ(p.GetFileName(), r.FileName);
        EXPECT_EQ(p.GetFullName(), r.FullName);
    }
    const std::string bound = testfiles::host::Windows ? "C:\\a\\b.ini" : "/a/b.ini";
    // Each of these is empty or ends where the file's name should begin, so there is nothing to
    // bind to.
    const std::vector<std::string> noFile =
        testfiles::host::Windows ? std::vector<std::string>{"", "conf\\", "C:\\", "C:"}
                                 : std::vector<std::string>{"", "conf/", "/"};
    for (const std::string& path : noFile) {
        SCOPED_TRACE(path);
        TParameter p;
        p.SetFullName(bound);
        EXPECT_EQ(MessageOf<EInvalidValue>([&] { p.SetFullName(path); }),
                  "The path '" + path + "' names no file.");
        // The path is refused before anything is changed, so the store still points at the file it
        // had.
        EXPECT_EQ(p.GetFullName(), bound);
    }
}

TEST(ParamEntries, ABareFileNameIsSavedInTheCurrentFolder) {
    TempFolder dir;
    const auto before = std::filesystem::current_path();
    // The current folder belongs to the whole process, so the old one is remembered first and put
    // back below for the tests that run later.
    std::filesystem::current_path(dir.Path());
    TParameter p;
    p.SetFullName("count.ini");
    p.WriteInteger("Runs", 1);
    // The store's folder is ".", which the system resolves when the file is opened. The save
    // therefore has to come before the current folder is put back.
    p.Save();
    std::filesystem::current_path(before);
    EXPECT_EQ(testfiles::ReadBytes(dir.File("count.ini")), "Runs=1\r\n");
}

TEST(ParamEntries, ReadsTakeAStringView) {
    TParameter p;
    p.WriteText("Key", "1");
    const std::string text = "Key=";
    // The view covers "Key" inside "Key=", with no NUL after it. A reader that took it for a C
    // string would look for "Key=" and find nothing.
    const std::string_view name = std::string_view(text).substr(0, 3);
    EXPECT_EQ(p.ReadText(name), "1");
    EXPECT_EQ(p.ReadText(name, std::string_view("d")), "1");
    EXPECT_EQ(p.ReadInteger(name), 1);
    // The value "1" holds no style name, so the read succeeds with an empty set.
    EXPECT_EQ(p.ReadFontStyles(name), TFontStyles());
}

// --- Files and Open ------------------------------------------------------------------------

// A file name without a form on this host reaches no file: a NUL would end it early at the
// system calls, a byte that is not CP932 has no UTF-8 form.
TEST(ParamFile, NameWithoutAHostFormReachesNoFile) {
    const std::pair<std::string, std::string> rows[] = {
        {"P.ini\0.bak"s, "A file name holding NUL has no form on this host."},
        {"P\x83.ini", "The text is not valid in code page 932."},
    };
    for (const auto& [name, loadError] : rows) {
        TempFolder dir;
        TParameter p(nullptr);
        p.SetDir(dir.Path());
        p.SetFileName(name);
        p.Add("Key=1");
        // The expected text is joined from pieces because the name may hold bytes that UTF-8 text
        // cannot carry: the words are converted, the name is added as it is. Save reports that the
        // file cannot be created, while Load below reports what is wrong with the name itself.
        EXPECT_EQ(MessageOf<EFCreateError>([&] { p.Save(); }),
                  Utf8ToAnsi("ファイル ") + FromNativePath(dir.File("")) + name +
                      Utf8ToAnsi(" を作成できません"));
        EXPECT_EQ(MessageOf<EConvertError>([&] { p.Load(); }), loadError);
        // A name cut at its NUL would have created "P.ini" here.
        EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
        EXPECT_EQ(LinesOf(p), (Lines{"Key=1"}));
    }
}

TEST(ParamFile, WithoutFullNameLoadAndSaveDoNothing) {
    TempFolder dir;
    TParameter p(nullptr);
    p.SetFileName("x.ini"); // no Dir, so no full name
    p.Add("keep");
    p.Load();
    p.Save();
    // Load must not empty the list and Save must not raise: a store without a full name works in
    // memory alone.
    EXPECT_EQ(LinesOf(p), (Lines{"keep"}));
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
}

TEST(ParamFile, LoadReplacesOnlyWhenTheFileExists) {
    TempFolder dir;
    TParameter p(nullptr);
    p.SetDir(dir.Path());
    p.SetFileName("P.ini");
    p.Add("before");
    p.Load(); // no file yet
    EXPECT_EQ(LinesOf(p), (Lines{"before"}));
    // The unnamed stream creates the file and closes it at the end of the statement. An empty file
    // differs from a missing one: the load succeeds and replaces the line "before" with no lines.
    std::ofstream(dir.File("P.ini"), std::ios::binary); // zero bytes
    p.Load();
    EXPECT_EQ(p.GetCount(), 0);
}

TEST(ParamFile, SaveThenLoadGivesTheSameLinesAndBytes) {
    TempFolder dir;
    const std::string header = Utf8ToAnsi("Plimo.exe 環境設定ファイル");
    TParameter p(nullptr);
    p.SetDir(dir.Path());
    p.SetFileName("P.ini");
    p.Add(header);
    p.WriteInteger("Left", 193);
    p.WriteText(Utf8ToAnsi("適当な文字"), Utf8ToAnsi("東京都特許許可局"));
    p.WriteText("Empty", "");
    p.WriteFontStyles("FontStyle", {TFontStyle::fsBold, TFontStyle::fsItalic});
    p.Save();
    // A second store is used so that what is compared can have come from the file alone.
    TParameter q(nullptr);
    q.SetDir(dir.Path());
    q.SetFileName("P.ini");
    q.Load();
    EXPECT_EQ(LinesOf(q), LinesOf(p));
    EXPECT_EQ(q.ReadText(Utf8ToAnsi("適当な文字")), Utf8ToAnsi("東京都特許許可局"));
    // Fixes the format on disk: CP932 text, a CR LF after each line including the last, and the
    // marker byte for the empty text.
    EXPECT_EQ(testfiles::ReadBytes(dir.File("P.ini")),
              header + "\r\nLeft=193\r\n" + Utf8ToAnsi("適当な文字=東京都特許許可局") +
                  "\r\nEmpty=\x1A\r\nFontStyle=[fsBold,fsItalic]\r\n");
}

TEST(ParamFile, FileChangedTellsAnyWriteSinceTheLastLoad) {
    using Act = std::function<void(const std::string& file, TParameter& p)>;
    // Opening the stream truncates the existing file and writes into it, so it stays the same file
    // with new bytes. The rename case is the one that puts another file in its place.
    auto write = [](const std::string& file, const std::string& bytes) {
        std::ofstream(file, std::ios::binary) << bytes;
    };
    const struct {
        const char* What;
        bool ExistsAtLoad;
        Act Meanwhile;
        bool Changed;
        // True for "removed" alone: a load that finds no file keeps the old lines, so they still
        // come from a file that is no longer there.
        bool ChangedAfterLoad = false; // the file is still not the one the lines came from
    } cases[] = {
        {"nothing happens", true, [](auto&, auto&) {}, false},
        {"a new file renamed over it, as editors save", true,
         [&](const std::string& file, TParameter&) {
             // The bytes equal the old ones, so a comparison of contents alone would miss this
             // change.
             write(file + ".new", "A=1\r\n"); // same bytes, another file
             std::filesystem::rename(file + ".new", file);
         },
         true},
        {"rewritten in place at the same size, a second later", true,
         [&](const std::string& file, TParameter&) {
             // The time is moved by hand, because two quick writes could carry the same time. The
             // size stays at 5 bytes, so here the time can tell the change.
             auto when = std::filesystem::last_write_time(file);
             write(file, "A=2\r\n");
             std::filesystem::last_write_time(file, when + std::chrono::seconds(1));
         },
         true},
        // Within one tick of a coarse clock (ext4 on Linux 6.1, ext2), only the bytes tell.
        {"rewritten in place at once at the same size", true,
         [&](const std::string& file, TParameter&) { write(file, "A=2\r\n"); }, true},
        {"grown", true,
         [&](const std::string& file, TParameter&) { write(file, "A=1\r\nB=2\r\n"); }, true},
        {"removed", true,
         [](const std::string& file, TParameter&) { std::filesystem::remove(file); }, true, true},
        {"saved by the store itself", true, [](auto&, TParameter& p) { p.Save(); }, true},
        {"still missing", false, [](auto&, auto&) {}, false},
        {"created", false, [&](const std::string& file, TParameter&) { write(file, "A=1\r\n"); },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        TempFolder dir;
        const std::string file = dir.File("P.ini");
        if (c.ExistsAtLoad)
            write(file, "A=1\r\n");
        TParameter p(nullptr);
        // Without a full name there is no file that could have changed.
        EXPECT_FALSE(p.FileChanged()) << "no full name yet";
        p.SetDir(dir.Path());
        p.SetFileName("P.ini");
        p.Load();
        EXPECT_FALSE(p.FileChanged());
        c.Meanwhile(file, p);
        // A plain Save counts as a change too: it does not make the saved file the one that
        // FileChanged compares with. SaveIfUnchanged does, as the next test shows.
        EXPECT_EQ(p.FileChanged(), c.Changed);
        p.Load();
        EXPECT_EQ(p.FileChanged(), c.ChangedAfterLoad) << "after loading again";
        if (c.ExistsAtLoad) {
            // Covers the removed file as well: the load that found nothing must not have emptied
            // the list.
            EXPECT_FALSE(LinesOf(p).empty()) << "the lines of the file last read stay";
        }
    }
}

// SaveIfUnchanged saves only over what the last Load read (or where it found nothing, only
// where there is still nothing); otherwise it changes nothing and answers false.
TEST(ParamFile, SaveIfUnchangedSavesOnlyOverWhatWasRead) {
    auto write = [](const std::string& file, const std::string& bytes) {
        std::ofstream(file, std::ios::binary) << bytes;
    };
    const struct {
        const char* What;
        bool ExistsAtLoad;
        std::function<void(const std::string& file, TParameter& p)> Meanwhile;
        bool Saves;
        std::string After; // the file's bytes afterwards; "-" for none
    } cases[] = {
        {"nothing happens", true, [](auto&, auto&) {}, true, "A=1\r\nMine=2\r\n"},
        {"another file renamed over it", true,
         [&](const std::string& file, TParameter&) {
             write(file + ".new", "A=1\r\n");
             std::filesystem::rename(file + ".new", file);
         },
         false, "A=1\r\n"},
        {"rewritten in place at once at the same size", true,
         [&](const std::string& file, TParameter&) { write(file, "A=3\r\n"); }, false, "A=3\r\n"},
        {"removed", true,
         [](const std::string& file, TParameter&) { std::filesystem::remove(file); }, false, "-"},
        {"saved by the store's own Save", true, [](auto&, TParameter& p) { p.Save(); }, false,
         "A=1\r\nMine=2\r\n"},
        {"still missing", false, [](auto&, auto&) {}, true, "Mine=2\r\n"},
        {"created by another program", false,
         [&](const std::string& file, TParameter&) { write(file, "B=1\r\n"); }, false, "B=1\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        TempFolder dir;
        const std::string file = dir.Path() + "/P.ini";
        if (c.ExistsAtLoad)
            write(file, "A=1\r\n");
        TParameter p(nullptr);
        // Doing nothing counts as success here: false is kept for a file that changed.
        EXPECT_TRUE(p.SaveIfUnchanged()) << "no full name: nothing to do";
        p.SetDir(dir.Path());
        p.SetFileName("P.ini");
        p.Load();
        // Written after the load, so the store's lines differ from the file. The saved bytes then
        // show whose lines are in the file: "Mine=2" is there only if the store wrote them.
        p.WriteInteger("Mine", 2);
        const Lines before = LinesOf(p);
        c.Meanwhile(file, p);
        // In the case with the store's own Save the answer is false although the file already
        // holds these lines, because the last load did not read that file.
        EXPECT_EQ(p.SaveIfUnchanged(), c.Saves);
        EXPECT_EQ(LinesOf(p), before);
        EXPECT_EQ(std::filesystem::exists(file) ? testfiles::ReadBytes(file) : "-", c.After);
        // The folder must hold P.ini and nothing else, so neither a successful nor a refused save
        // may leave a temporary file behind.
        EXPECT_EQ(testfiles::Names(dir.Path()),
                  c.After == "-" ? std::vector<std::string>{} : std::vector<std::string>{"P.ini"});
        if (!c.Saves)
            continue;
        // What it wrote is what it expects next: no need to read it again.
        EXPECT_FALSE(p.FileChanged());
        // Changes the lines once more, so the second save has something new to write; it must
        // succeed without a load in between.
        p.WriteInteger("Mine", 3);
        EXPECT_TRUE(p.SaveIfUnchanged());
    }
}

// A file too big to keep its bytes: a load keeps their digest only when the file was changed
// within the file system's clock tick, and a checked save reads the old file once where it can;
// a rewrite in place at the same size is still told, whenever it comes.
TEST(ParamFile, ABigFileRewrittenInPlaceIsToldWhenItComes) {
    const std::string padding = "Pad=" + std::string(300'000, 'x') + "\r\n";
    // The two versions differ in a single byte, the digit after "A=", and have the same size, so
    // the size cannot give the rewrite away.
    auto write = [&](const std::string& file, char A) {
        std::ofstream(file, std::ios::binary) << "A=" << A << "\r\n" << padding;
    };
    // Past any tick of the file system's clock, however busy the machine.
    auto later = [] { std::this_thread::sleep_for(std::chrono::milliseconds(30)); };
    const struct {
        const char* What;
        // The waits decide whether the load and the rewrite can fall within one clock tick of the
        // file's last change. SaveFirst makes the store's own save, instead of the load, the state
        // that the rewrite is compared with.
        bool WaitBeforeLoad, WaitBeforeRewrite, SaveFirst;
    } cases[] = {
        {"loaded at once, rewritten at once", false, false, false},
        {"loaded at once, rewritten later", false, true, false},
        {"loaded later, rewritten at once", true, false, false},
        {"loaded later, rewritten later", true, true, false},
        {"saved, rewritten at once", true, false, true},
        {"saved, rewritten later", true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        TempFolder dir;
        const std::string file = dir.File("P.ini");
        write(file, '1');
        if (c.WaitBeforeLoad)
            later();
        TParameter p(nullptr);
        p.SetDir(dir.Path());
        p.SetFileName("P.ini");
        p.Load();
        EXPECT_FALSE(p.FileChanged());
        if (c.SaveFirst) {
            ASSERT_TRUE(p.SaveIfUnchanged());
            // Lets the clock move on between the two saves, so the second has to recognise the
            // store's own file after some time has passed.
            later();
            ASSERT_TRUE(p.SaveIfUnchanged()) << "its own file, unchanged since";
            EXPECT_FALSE(p.FileChanged());
        }
        if (c.WaitBeforeRewrite)
            later();
        write(file, '2');
        EXPECT_TRUE(p.FileChanged());
        p.WriteText("A", "3");
        EXPECT_FALSE(p.SaveIfUnchanged());
        // The first five bytes are the line that tells the versions apart: "A=2" is the other
        // program's, while the store would have written "A=3".
        EXPECT_EQ(testfiles::ReadBytes(file).substr(0, 5), "A=2\r\n");
        later();
        // A refused save must not take the changed file as its new starting point, or the second
        // attempt would overwrite it. The load below is what does that.
        EXPECT_FALSE(p.SaveIfUnchanged()) << "nor once the clock has moved on";
        p.Load();
        EXPECT_FALSE(p.FileChanged());
        EXPECT_EQ(p.ReadText("A"), "2");
    }
}

// SaveMerged reads the file again where another program saved it, writes the caller's values
// into its lines and saves over that: the other program's lines stay. Another program that
// saves during the tries costs a try each; one that never stops makes it give up with its own
// error, the file as that program left it.
TEST(ParamFile, SaveMergedKeepsWhatOthersSavedAndSaysWhenItGivesUp) {
    auto write = [](const std::string& file, const std::string& bytes) {
        std::ofstream(file, std::ios::binary) << bytes;
    };
    const struct {
        const char* What;
        bool ExistsAtLoad;
        std::function<void(const std::string& file)> Before; // after the Load
        int SavesDuringTries; // another program saves during this many tries, -1: every one
        int Tries;
        std::string After; // the file's bytes afterwards
    } cases[] = {
        {"nothing happens", true, [](auto&) {}, 0, 1, "A=1\r\nMine=2\r\n"},
        {"another program saved since the load", true,
         [&](const std::string& file) { write(file, "A=1\r\nB=1\r\n"); }, 0, 1,
         "A=1\r\nB=1\r\nMine=2\r\n"},
        {"another program created it since", false,
         [&](const std::string& file) { write(file, "B=1\r\n"); }, 0, 1, "B=1\r\nMine=2\r\n"},
        {"another program saves during three tries", true, [](auto&) {}, 3, 4,
         "A=1\r\nOther0=x\r\nOther1=x\r\nOther2=x\r\nMine=2\r\n"},
        {"another program never stops", true, [](auto&) {}, -1, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        TempFolder dir;
        const std::string file = dir.Path() + "/P.ini";
        if (c.ExistsAtLoad)
            write(file, "A=1\r\n");
        TParameter p(nullptr);
        p.SetFullName(file);
        p.Load();
        c.Before(file);
        // Counts the calls of writeValues, one for each try, and also numbers the lines that the
        // other program adds.
        int tries = 0;
        std::string others; // what the other program has saved
        auto writeValues = [&](TParameter& Lines) {
            // The callback gets the store itself, not a copy, so what it writes is still there
            // when SaveMerged returns or gives up.
            EXPECT_EQ(&Lines, &p);
            Lines.WriteInteger("Mine", 2);
            // Plays the other program: the file changes after the store has read it and before it
            // is saved, so this try cannot succeed. With 3 such saves, tries 0, 1 and 2 fail and
            // try 3 goes through, four calls in all. Each addition keeps what was there, so Other0
            // to Other2 end up in the file, with "Mine=2" after them.
            if (c.SavesDuringTries < 0 || tries < c.SavesDuringTries) {
                others = testfiles::ReadBytes(file) + "Other" + std::to_string(tries) + "=x\r\n";
                write(file, others);
            }
            ++tries;
        };
        if (c.SavesDuringTries >= 0) {
            p.SaveMerged(writeValues);
            EXPECT_EQ(tries, c.Tries);
            EXPECT_EQ(testfiles::ReadBytes(file), c.After);
            EXPECT_FALSE(p.FileChanged());
            continue;
        }
        const auto start = std::chrono::steady_clock::now();
        try {
            p.SaveMerged(writeValues);
            // Records the failure without leaving the test, so the checks on the time, the file
            // and the lines still run.
            ADD_FAILURE() << "it saved over another program's save";
        } catch (const EFBusyError& e) {
            const std::string message =
                "ファイル " + file + " は他のプログラムが変更し続けているため保存できません";
            EXPECT_EQ(e.Message(), Utf8ToAnsi(message));
            EXPECT_EQ(std::string(e.what()), "Cannot save the file " + file +
                                                 ": other programs kept changing it for as long "
                                                 "as the save tried.");
            EXPECT_EQ(e.FileName(), file);
        }
        const auto took = std::chrono::steady_clock::now() - start;
        // The limit is a length of time, not a number of tries, so a slow machine may try less
        // often. The two bounds are loose: at least 9 seconds and more than 10 tries. This case
        // therefore makes the test take that long.
        EXPECT_GE(took, std::chrono::seconds(9)) << "gave up too soon";
        EXPECT_GT(tries, 10);
        // The last save of the other program must be in the file whole, with none of the store's
        // lines mixed in.
        EXPECT_EQ(testfiles::ReadBytes(file), others);
        EXPECT_EQ(p.ReadInteger("Mine"), 2);
    }
}

// What the caller's values raise stops SaveMerged at once, before anything is saved; without a
// full name the values are written and nothing is saved.
TEST(ParamFile, SaveMergedStopsAtTheCallersErrorAndSavesNothingWithoutAName) {
    TempFolder dir;
    const std::string file = dir.Path() + "/P.ini";
    std::ofstream(file, std::ios::binary) << "A=1\r\n";
    TParameter p(nullptr);
    p.SetFullName(file);
    p.Load();
    int tries = 0;
    // An error from the callback is not a conflict over the file, so it is passed on without
    // another try: the count stays at 1.
    EXPECT_THROW(p.SaveMerged([&](TParameter& Lines) {
        ++tries;
        Lines.WriteText("Bad=Name", "1");
    }),
                 EInvalidValue);
    EXPECT_EQ(tries, 1);
    EXPECT_EQ(testfiles::ReadBytes(file), "A=1\r\n");

    TParameter unbound(nullptr);
    tries = 0;
    // There is no file to compare with, so one call is enough, and the value stays in the store's
    // lines.
    unbound.SaveMerged([&](TParameter& Lines) {
        ++tries;
        Lines.WriteInteger("Mine", 2);
    });
    EXPECT_EQ(tries, 1);
    EXPECT_EQ(LinesOf(unbound), Lines{"Mine=2"});
}

// An application that claims any given path as its executable, so a test can bind a store to its
// own folder. The tests hand it to nothing: while the object exists, Open finds it.
class TAppAt : public TCustomApplication {
public:
    explicit TAppAt(AnsiString Exe) : FExe(std::move(Exe)) {}
    AnsiString ExeName() const override { return FExe; }

private:
    AnsiString FExe;
};

TEST(ParamOpen, WithoutApplicationDoesNothingNotEvenLoad) {
    // A precondition, not the thing under test: with an application present, Open would bind the
    // store and the checks below would mean nothing.
    ASSERT_EQ(Application, nullptr);
    TempFolder dir;
    std::ofstream(dir.File("App.ini"), std::ios::binary) << "Left=1\r\n";
    TParameter p(nullptr);
    p.Open();
    EXPECT_EQ(p.GetExeName(), "");
    EXPECT_EQ(p.GetFullName(), "");
    // The store now has a full name and the file has a line, so Load would read it. The count
    // stays 0 because Open gives up before loading when there is no application.
    p.SetDir(dir.Path());
    p.SetFileName("App.ini");
    p.Open();
    EXPECT_EQ(p.GetCount(), 0);
}

// The one call for a program without an application object.
TEST(ParamOpen, ExeFileNameBindsWithoutApplication) {
    ASSERT_EQ(Application, nullptr);
    TParameter p(nullptr);
    p.SetExeName(ExeFileName());
    EXPECT_EQ(p.GetExeName(), FromNativePath(testfiles::host::ThisProgram()));
    // Depends on the name of the test program: if the target is no longer called store_tests, this
    // check and the one in RealApplicationGivesThisExecutable have to change with it.
    EXPECT_EQ(p.GetFileName(), "store_tests.ini");
}

TEST(ParamOpen, BindsToTheExecutableAndLoads) {
    TempFolder dir;
    std::ofstream(dir.File("App.ini"), std::ios::binary) << "Left=1\r\n";
    // Has to exist before Open is called. No file "App" is created: its path is enough to derive
    // the folder and "App.ini".
    TAppAt app(dir.File("App"));
    TParameter p(nullptr);
    p.Open();
    EXPECT_EQ(p.GetExeName(), dir.File("App"));
    EXPECT_EQ(p.GetFullName(), dir.File("App.ini"));
    EXPECT_EQ(p.ReadInteger("Left"), 1);
}

TEST(ParamOpen, RealApplicationGivesThisExecutable) {
    TCustomApplication app;
    TParameter p(nullptr);
    p.Open();
    EXPECT_EQ(p.GetExeName(), FromNativePath(testfiles::host::ThisProgram()));
    EXPECT_EQ(p.GetFileName(), "store_tests.ini");
}

// --- Published class -----------------------------------------------------------------------

TEST(ParamClass, FormDescriptionSetsTheStringProperties) {
    // Has to come before FindClass, which looks the class up by its name among those registered.
    RegisterParamClasses();
    const TClassInfo* info = FindClass("TParameter");
    ASSERT_NE(info, nullptr);
    TComponent owner(nullptr);
    auto* p = dynamic_cast<TParameter*>(info->Create(&owner));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->Owner(), &owner);
    TFormValue text;
    text.Kind = TFormValue::TKind::String;
    for (const char* name : {"Dir", "FileName", "ExeName"}) {
        // Each property gets a text with its own name in it, so a value that went to the wrong
        // property would show. ExeName comes last: Dir and FileName are already set by then, so it
        // does not fill them with defaults.
        text.Text = std::string("/v/") + name;
        info->FindProperty(name)->Write(*p, text, owner);
    }
    EXPECT_EQ(p->GetDir(), "/v/Dir");
    EXPECT_EQ(p->GetFileName(), "/v/FileName");
    EXPECT_EQ(p->GetExeName(), "/v/ExeName");
    // Left without a kind or a text, so it does not count as a string, and the property must
    // refuse it instead of taking an empty one.
    TFormValue number;
    EXPECT_EQ(MessageOf<Exception>([&] { info->FindProperty("Dir")->Write(*p, number, owner); }),
              "Invalid property value: a string expected");
    // The full name is made from the folder and the file name, and it is not among the properties
    // that a form description can set: looking it up gives null.
    EXPECT_EQ(info->FindProperty("FullName"), nullptr);
}

} // namespace

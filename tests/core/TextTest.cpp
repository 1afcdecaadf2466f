#include "plimo/platform/core/Text.h"
#include "plimo/platform/core/Console.h"
#include "plimo/platform/core/Exceptions.h"
#include "plimo/platform/core/SysUtils.h"

#include "common/HostFiles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace plimo;

namespace {

TEST(IsLeadByte, RangeEdges) {
    struct Row {
        unsigned char Byte;
        bool Lead;
    };
    const Row rows[] = {{0x00, false}, {0x5C, false}, {0x80, false}, {0x81, true},
                        {0x9F, true},  {0xA0, false}, {0xDF, false}, {0xE0, true},
                        {0xFC, true},  {0xFD, false}, {0xFF, false}};
    for (const Row& row : rows)
        EXPECT_EQ(IsLeadByte(row.Byte), row.Lead) << std::hex << int(row.Byte);
}

TEST(ByteType, ScansFromTheStart) {
    // a, ソ (83 5C), 表 (95 5C), b
    const std::string s = "a\x83\x5C\x95\x5C"
                          "b";
    EXPECT_EQ(ByteType(s, 0), TMbcsByteType::mbSingleByte);
    EXPECT_EQ(ByteType(s, 1), TMbcsByteType::mbLeadByte);
    EXPECT_EQ(ByteType(s, 2), TMbcsByteType::mbTrailByte);
    EXPECT_EQ(ByteType(s, 3), TMbcsByteType::mbLeadByte);
    EXPECT_EQ(ByteType(s, 4), TMbcsByteType::mbTrailByte);
    EXPECT_EQ(ByteType(s, 5), TMbcsByteType::mbSingleByte);
    // A trail byte that is itself in the lead range does not start a character.
    const std::string t = "\x81\x81\x41";
    EXPECT_EQ(ByteType(t, 1), TMbcsByteType::mbTrailByte);
    EXPECT_EQ(ByteType(t, 2), TMbcsByteType::mbSingleByte);
    EXPECT_EQ(ByteType(t, 3), TMbcsByteType::mbSingleByte); // past the end
}

TEST(LastDelimiter, TrailBytesNeverCount) {
    EXPECT_EQ(LastDelimiter("\\:", "C:\\Data\\\x83\x5C"), 7u); // ソ's 0x5C is skipped
    EXPECT_EQ(LastDelimiter("\\", "\x83\x5C\x95\x5C"), std::string_view::npos);
    EXPECT_EQ(LastDelimiter("=", "a=b=c"), 3u);
    EXPECT_EQ(LastDelimiter("/", ""), std::string_view::npos);
    // A lead byte at the very end has no trail to skip past the end.
    EXPECT_EQ(LastDelimiter("/", "/\x83"), 0u);
}

TEST(CodePage, JapaneseRoundTrips) {
    const std::string utf8 = "ＭＳ Ｐ明朝 ソ表 ①㈱ 髙 ～ abc\\";
    const AnsiString ansi = Utf8ToAnsi(utf8);
    EXPECT_EQ(ansi.substr(0, 4), "\x82\x6C\x82\x72");
    EXPECT_EQ(AnsiToUtf8(ansi), utf8);
    EXPECT_TRUE(CanHoldInAnsi(utf8));
    EXPECT_EQ(AnsiToUtf8(std::string("a\0b", 3)), std::string("a\0b", 3));
    EXPECT_EQ(Utf8ToAnsi(""), "");
}

TEST(CodePage, RefusesWhatCp932CannotHold) {
    // Message() is one text for every refusal; what() tells the faults apart and names the
    // character and where it stands. Look-alikes that the C library would map onto other
    // characters are refused too: ¥ would come back as "\\" and 〜 (wave dash) as ～; Windows
    // has no code for them at all.
    struct Row {
        std::string Text, What, OnWindows = "";
    };
    const std::string noCode = "The text cannot be held in code page 932: ";
    const Row rows[] = {
        {"😀", noCode + "character 1 (byte 1), \"😀\" (U+1F600), has no code there."},
        {"ab😀cd", noCode + "character 3 (byte 3), \"😀\" (U+1F600), has no code there."},
        {"表é", noCode + "character 2 (byte 4), \"é\" (U+00E9), has no code there."},
        {"한글", noCode + "character 1 (byte 1), \"한\" (U+D55C), has no code there."},
        {"a¥", noCode + "character 2 (byte 2), \"¥\" (U+00A5), would read back as \"\\\" (U+005C).",
         noCode + "character 2 (byte 2), \"¥\" (U+00A5), has no code there."},
        {"〜",
         noCode + "character 1 (byte 1), \"〜\" (U+301C), would read back as \"～\" (U+FF5E).",
         noCode + "character 1 (byte 1), \"〜\" (U+301C), has no code there."},
        {"ab\xFF",
         "The text is not UTF-8: character 3 (byte 3) is the byte 0xFF, which does not begin a "
         "whole UTF-8 character."},
        {"表\xE8\xA1",
         "The text is not UTF-8: character 2 (byte 4) is the byte 0xE8, which does not begin a "
         "whole UTF-8 character."},
    };
    for (const Row& row : rows) {
        EXPECT_FALSE(CanHoldInAnsi(row.Text)) << row.Text;
        try {
            Utf8ToAnsi(row.Text);
            ADD_FAILURE() << row.Text << " was converted";
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message(), "The text cannot be held in code page 932.");
            const std::string& what =
                testfiles::host::Windows && !row.OnWindows.empty() ? row.OnWindows : row.What;
            EXPECT_EQ(e.what(), what);
        }
    }
}

TEST(CodePage, SaysWhichBytesAreNotCp932) {
    struct Row {
        std::string Bytes, What;
    };
    const std::string notCp932 = "The text is not valid in code page 932: ";
    const Row rows[] = {
        {"ab\x83", notCp932 + "0x83 at byte 3 is a lead byte with no byte after it."},
        {"\x83\x5C\xA0", notCp932 + "0xA0 at byte 3 is no character there."},
        {"a\x81\x20", notCp932 + "0x81 0x20 at byte 2 is no character there."},
    };
    for (const Row& row : rows) {
        try {
            AnsiToUtf8(row.Bytes);
            ADD_FAILURE() << "converted";
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message(), "The text is not valid in code page 932.");
            EXPECT_EQ(e.what(), row.What);
        }
    }
}

TEST(CodePage, RefusesBytesThatAreNotCp932) {
    for (const std::string bytes : {"\x83", "ab\x83", "\xA0", "\xFF", "\x81\x20"})
        EXPECT_THROW(AnsiToUtf8(bytes), EConvertError);
    // Windows' own code page 932 has U+0080 at 0x80; the C library's has nothing there.
    if (testfiles::host::Windows)
        EXPECT_EQ(AnsiToUtf8("\x80"), "\u0080");
    else
        EXPECT_THROW(AnsiToUtf8("\x80"), EConvertError);
    // A failure leaves no state behind for the next conversion.
    EXPECT_EQ(AnsiToUtf8("\x83\x5C"), "ソ");
}

TEST(CodePage, LongTextsConvertWhole) {
    std::string utf8;
    for (int i = 0; i < 5000; ++i)
        utf8 += "表a";
    const AnsiString ansi = Utf8ToAnsi(utf8);
    EXPECT_EQ(ansi.size(), 15000u);
    EXPECT_EQ(AnsiToUtf8(ansi), utf8);
}

TEST(CodePage, LookAlikesBecomeTheCharacterCp932Holds) {
    // Each look-alike, the character it becomes (UTF-8) and that character's bytes, which read
    // back as the same character: what is shown is what is stored.
    struct Row {
        char32_t LookAlike;
        const char* Held;
        const char* Bytes;
    };
    const Row rows[] = {{U'\u301C', "～", "\x81\x60"}, {U'\u2016', "∥", "\x81\x61"},
                        {U'\u2212', "－", "\x81\x7C"}, {U'\u00A2', "￠", "\x81\x91"},
                        {U'\u00A3', "￡", "\x81\x92"}, {U'\u00AC', "￢", "\x81\xCA"}};
    auto Utf8 = [](char32_t C) { // three bytes: every character of the table is in the BMP
        return std::string{static_cast<char>(0xE0 | (C >> 12)),
                           static_cast<char>(0x80 | ((C >> 6) & 0x3F)),
                           static_cast<char>(0x80 | (C & 0x3F))};
    };
    for (const Row& row : rows) {
        char32_t Held = AnsiLookAlike(row.LookAlike);
        EXPECT_EQ(Utf8(Held), row.Held) << std::hex << static_cast<unsigned>(row.LookAlike);
        EXPECT_EQ(AnsiLookAlike(Held), Held);
        EXPECT_EQ(Utf8ToAnsi(row.Held), row.Bytes);
        EXPECT_EQ(AnsiToUtf8(row.Bytes), row.Held);
    }
    // Not look-alikes: a yen sign would read back as a backslash, an emoji has no form at all.
    for (char32_t Other : {U'A', U'\u00A5', U'\U0001F600', U'\uFF5E', U'\u2014'})
        EXPECT_EQ(AnsiLookAlike(Other), Other) << std::hex << static_cast<unsigned>(Other);
}

TEST(CodePage, SjisLiteralIsConvertedOnce) {
    const AnsiString& a = SJIS("整数");
    EXPECT_EQ(a, "\x90\xAE\x90\x94");
}

} // namespace

namespace {

TEST(CommandLine, ArgumentsComeInCp932AndAFaultNamesTheArgument) {
    if (testfiles::host::Windows)
        GTEST_SKIP() << "Windows takes the process's own wide command line";
    const char* argv[] = {"tool", "幅", "a b", nullptr};
    EXPECT_EQ(CommandLineArguments(3, argv),
              (std::vector<AnsiString>{"tool", Utf8ToAnsi("幅"), "a b"}));
    const char* bad[] = {"tool", "ok", "x😀"};
    try {
        CommandLineArguments(3, bad);
        ADD_FAILURE() << "converted";
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "The text cannot be held in code page 932.");
        EXPECT_STREQ(e.what(), "Argument 2: The text cannot be held in code page 932: character 2 "
                               "(byte 2), \"😀\" (U+1F600), has no code there.");
    }
}

} // namespace

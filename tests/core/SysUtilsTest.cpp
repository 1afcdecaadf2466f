/*
 * Pins down the small system routines by tables of input and exact result: message texts,
 * formatting, integer conversion, path rules, file checks and native path names. Expected Japanese
 * text is written in UTF-8, while the routines work in CP932, so values are converted on the way
 * in and back again for the comparison. The path rules take their convention as an argument, so
 * both the Windows and the Linux table run on either host. Tests that touch the disk share a
 * fixture that gives each its own folder.
 */
#include "plimo/platform/core/SysUtils.h"

#include "common/HostFiles.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

using namespace plimo;

namespace {

TEST(Messages, ExactTextsInCp932) {
    struct Row {
        const AnsiString& Message;
        const char* Utf8;
    };
    const Row rows[] = {
        {SInvalidInteger(), "'%s' は整数ではありません"},
        {SListIndexError(), "リストのインデックスが範囲を超えています (%d)"},
        {SFOpenError(), "ファイル %s は開けません"},
        {SFCreateError(), "ファイル %s を作成できません"},
        {SWriteError(), "ストリームへの書き込みエラー"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(AnsiToUtf8(row.Message), row.Utf8);
    // Checks raw bytes as well, with no conversion in between: four characters of two bytes each
    // make the 8.
    EXPECT_EQ(SFOpenError().substr(0, 8), "\x83\x74\x83\x40\x83\x43\x83\x8B"); // ファイル
}

TEST(Format, ArgumentsAreNeverFormats) {
    struct Row {
        const char* Name;
        std::string Format;
        std::initializer_list<TFormatArg> Args;
        std::string Expected;
    };
    // Directives are filled in order, and what an argument brings in is not scanned again. One
    // left without an argument stays as written, while surplus arguments are dropped. An unknown
    // directive is copied and uses up nothing, so "%x %s" with "y" gives "%x y". In "%d%%s" the
    // pair %% becomes a percent sign and the s after it is plain text.
    const Row rows[] = {
        {"text and number", "%s=%d", {"a", std::int64_t{-12}}, "a=-12"},
        {"argument holding directives", "<%s>", {"%s%d%n%%"}, "<%s%d%n%%>"},
        {"too few arguments", "%s and %s and %d", {"one"}, "one and %s and %d"},
        {"no arguments", "%d%%s", {}, "%d%s"},
        {"too many arguments", "%s", {"a", "b"}, "a"},
        {"percent sign", "100%% %s", {"x"}, "100% x"},
        {"lone percent at the end", "50%", {"x"}, "50%"},
        {"unknown directive", "%x %s", {"y"}, "%x y"},
        {"number for %s", "%s", {std::int64_t{7}}, "7"},
        {"text for %d", "(%d)", {"abc"}, "(abc)"},
        {"NUL in argument", "[%s]", {std::string_view("a\0b", 3)}, std::string("[a\0b]", 5)},
    };
    for (const Row& row : rows)
        EXPECT_EQ(Format(row.Format, row.Args), row.Expected) << row.Name;

    // A file name may itself hold directives; the message must show it unchanged.
    const AnsiString hostile = "C:\\%s\\%d\\%n.ini";
    EXPECT_EQ(AnsiToUtf8(Format(SFOpenError(), {hostile})),
              "ファイル C:\\%s\\%d\\%n.ini は開けません");
}

// Puts the text between quotes so that outer blanks and an empty string can be seen in a failure
// message.
std::string Quote(std::string_view S) {
    // Appended, not "'" + ... + "'": GCC 12 at -O3 warns falsely (-Wrestrict) on that.
    std::string Quoted = "'";
    Quoted += S;
    Quoted += '\'';
    return Quoted;
}

TEST(StrToInt, AcceptedTexts) {
    struct Row {
        std::string Text;
        std::int32_t Value;
    };
    // Leading blanks are skipped and a leading zero does not mean octal: "016" is 16. Hexadecimal
    // is read as a 32-bit pattern, so $FFFFFFFF is -1 and $80000000 is INT32_MIN. Leading zeros do
    // not count towards its eight digits, which is why $000000010 passes with nine.
    const Row rows[] = {
        {"16", 16},
        {" 16", 16},
        {"   16", 16},
        {"+16", 16},
        {"016", 16},
        {"$10", 16},
        {"x10", 16},
        {"X10", 16},
        {"0x10", 16},
        {"0X10", 16},
        {"$000000010", 16},
        {"$FFFFFFFF", -1},
        {"$ffffffff", -1},
        {"$aBcDeF", 0xABCDEF},
        {"$80000000", INT32_MIN},
        {"$7FFFFFFF", INT32_MAX},
        {"0", 0},
        {"-0", 0},
        {"-1", -1},
        {"2147483647", INT32_MAX},
        {"-2147483648", INT32_MIN},
        {"+2147483647", INT32_MAX},
        {"000000000000000000000000000016", 16},
        {"16711680", 16711680},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(StrToInt(row.Text), row.Value) << Quote(row.Text);
        // No row expects 12345, so a call that returns true without storing a result is caught.
        std::int32_t value = 12345;
        EXPECT_TRUE(TryStrToInt(row.Text, value)) << Quote(row.Text);
        EXPECT_EQ(value, row.Value) << Quote(row.Text);
    }
}

TEST(StrToInt, RejectedTextsNameTheText) {
    // The NUL rows carry a length of 3, as a plain literal would end at its NUL. In the last one
    // the literal is split because "\016" would be read as a single octal escape.
    const std::string rows[] = {
        "16 ",         // trailing blank
        "\t16",        // a tab is not skipped
        "- 16",        // blank after the sign
        "-$10",        // no sign before hexadecimal
        "+$10",        //
        "+0x10",       //
        "0x",          // prefix without digits
        "$",           //
        "x",           //
        "$1FFFFFFFF",  // nine digits
        "$100000000",  //
        "2147483648",  // above the range
        "-2147483649", // below the range
        "99999999999999999999999",
        "\x1A",             // the empty-value marker
        "",                 // empty
        "   ",              // blanks alone
        "+",                // sign alone
        "-",                //
        "1e3",              // no exponents
        "12a",              //
        "0x1g",             //
        "00x10",            // the prefix comes first
        "0b101",            //
        "1,000",            //
        "\x82\x50\x82\x55", // full-width digits
        std::string("16\0", 3),
        std::string("\0"
                    "16",
                    3),
    };
    for (const std::string& text : rows) {
        std::int32_t value = 12345;
        EXPECT_FALSE(TryStrToInt(text, value)) << Quote(text);
        EXPECT_EQ(value, 12345) << "a failed conversion leaves the value alone";
        try {
            StrToInt(text);
            ADD_FAILURE() << Quote(text) << " was converted";
        } catch (const EConvertError& e) {
            // The text goes into the message byte for byte; only the fixed part is converted,
            // since the full-width digits are in CP932 already.
            EXPECT_EQ(e.Message(), "'" + text + "'" + Utf8ToAnsi(" は整数ではありません"));
        }
    }
}

TEST(IntToStr, Decimal) {
    EXPECT_EQ(IntToStr(-1), "-1");
    EXPECT_EQ(IntToStr(0), "0");
    EXPECT_EQ(IntToStr(16711680), "16711680");
    // The magnitude of INT32_MIN does not fit in 32 bits, so negating it first would overflow.
    EXPECT_EQ(IntToStr(INT32_MIN), "-2147483648");
}

// The folder, the file name and their join, on both conventions.
TEST(PathRules, OneTableOnBothConventions) {
    struct Row {
        const char* Name;
        const TPathConventions& C;
        const char* Path; // UTF-8, converted to CP932 here
        const char* Folder;
        const char* FileName;
        const char* FullName;
    };
    // The folder loses a single separator at its end but keeps a root or a doubled one. The file
    // name has its last extension replaced by .ini, or .ini added if there is none; a dot in the
    // folder does not count. In CP932 ソ is 83 5C and 表 is 95 5C: splitting does not take that 5C
    // for a separator, but the Windows join goes by the last byte and adds none after ソ. With no
    // folder the full name is empty.
    const Row rows[] = {
        {"windows folder", WindowsPaths, "C:\\Tools\\App.exe", "C:\\Tools", "App.ini",
         "C:\\Tools\\App.ini"},
        {"windows drive root", WindowsPaths, "C:\\App.exe", "C:\\", "App.ini", "C:\\App.ini"},
        {"windows share", WindowsPaths, "\\\\server\\share\\App.exe", "\\\\server\\share",
         "App.ini", "\\\\server\\share\\App.ini"},
        {"windows server root", WindowsPaths, "\\\\App.exe", "\\\\", "App.ini", "\\\\App.ini"},
        {"windows root", WindowsPaths, "\\App.exe", "\\", "App.ini", "\\App.ini"},
        {"windows no folder", WindowsPaths, "App.exe", "", "App.ini", ""},
        {"windows drive relative", WindowsPaths, "C:App.exe", "C:", "App.ini", "C:\\App.ini"},
        {"windows dots in name", WindowsPaths, "C:\\Tools\\my.app.exe", "C:\\Tools", "my.app.ini",
         "C:\\Tools\\my.app.ini"},
        {"windows no extension", WindowsPaths, "C:\\Tools\\App", "C:\\Tools", "App.ini",
         "C:\\Tools\\App.ini"},
        {"windows dot in folder", WindowsPaths, "C:\\my.d\\App", "C:\\my.d", "App.ini",
         "C:\\my.d\\App.ini"},
        {"windows folder ends in trail 5C", WindowsPaths, "C:\\Data\\ソ\\App.exe", "C:\\Data\\ソ",
         "App.ini", "C:\\Data\\ソApp.ini"},
        {"windows file name ends in trail 5C", WindowsPaths, "C:\\Data\\表", "C:\\Data", "表.ini",
         "C:\\Data\\表.ini"},
        {"windows doubled separator", WindowsPaths, "C:\\Tools\\\\App.exe", "C:\\Tools\\\\",
         "App.ini", "C:\\Tools\\\\App.ini"},
        {"windows slash is ordinary", WindowsPaths, "C:/Tools/App.exe", "C:", "/Tools/App.ini",
         "C:\\/Tools/App.ini"},

        {"linux folder", LinuxPaths, "/opt/tools/Plimo", "/opt/tools", "Plimo.ini",
         "/opt/tools/Plimo.ini"},
        {"linux root", LinuxPaths, "/Plimo", "/", "Plimo.ini", "/Plimo.ini"},
        {"linux doubled root", LinuxPaths, "//Plimo", "//", "Plimo.ini", "//Plimo.ini"},
        {"linux no folder", LinuxPaths, "Plimo", "", "Plimo.ini", ""},
        {"linux dot in folder", LinuxPaths, "/opt/my.d/Plimo", "/opt/my.d", "Plimo.ini",
         "/opt/my.d/Plimo.ini"},
        {"linux dots in name", LinuxPaths, "/opt/my.app.bin", "/opt", "my.app.ini",
         "/opt/my.app.ini"},
        {"linux backslash and colon are ordinary", LinuxPaths, "/opt/C:\\Tools\\App.exe", "/opt",
         "C:\\Tools\\App.ini", "/opt/C:\\Tools\\App.ini"},
        {"linux windows path has no folder", LinuxPaths, "C:\\Tools\\App.exe", "",
         "C:\\Tools\\App.ini", ""},
        {"linux folder ends in trail 5C", LinuxPaths, "/data/ソ/Plimo", "/data/ソ", "Plimo.ini",
         "/data/ソ/Plimo.ini"},
        {"linux doubled separator", LinuxPaths, "/opt//Plimo", "/opt//", "Plimo.ini",
         "/opt//Plimo.ini"},
    };
    for (const Row& row : rows) {
        const AnsiString path = Utf8ToAnsi(row.Path);
        const AnsiString folder = DefaultFolder(path, row.C);
        const AnsiString fileName = DefaultFileName(path, row.C);
        EXPECT_EQ(AnsiToUtf8(folder), row.Folder) << row.Name;
        EXPECT_EQ(AnsiToUtf8(fileName), row.FileName) << row.Name;
        // Joins the two results from above, not the expected texts, so the whole chain is tested.
        EXPECT_EQ(AnsiToUtf8(JoinPath(folder, fileName, row.C)), row.FullName) << row.Name;
    }
}

TEST(PathRules, JoinNeedsBothParts) {
    EXPECT_EQ(JoinPath("", "App.ini", WindowsPaths), "");
    EXPECT_EQ(JoinPath("C:\\Tools", "", WindowsPaths), "");
    // A folder that already ends in a separator gets no second one.
    EXPECT_EQ(JoinPath("D:\\Conf\\", "App.ini", WindowsPaths), "D:\\Conf\\App.ini");
    EXPECT_EQ(JoinPath("/etc/", "Plimo.ini", LinuxPaths), "/etc/Plimo.ini");
    // One object, also across a shared library's edge.
    EXPECT_EQ(&HostPaths(), testfiles::host::Windows ? &WindowsPaths : &LinuxPaths);
}

// Gives each test a new folder, removed afterwards, and names for paths inside it in both
// encodings.
class FileRoutines : public ::testing::Test {
protected:
    void SetUp() override {
        FDir = testfiles::host::MakeFolder();
        // A fatal failure here keeps the test body from running with paths built on an empty
        // folder name.
        ASSERT_FALSE(FDir.empty());
    }
    void TearDown() override {
        // Has to come first: this form of remove_all throws when an entry cannot be deleted.
        testfiles::host::MakeRemovable(FDir);
        std::filesystem::remove_all(FDir);
    }
    // The CP932 name of a path below the folder, and its native form.
    AnsiString Ansi(const std::string& Utf8Name) const {
        return FromNativePath(FDir) + testfiles::host::Separator + Utf8ToAnsi(Utf8Name);
    }
    std::filesystem::path Native(const std::string& Utf8Name) const {
        // Goes through the CP932 name, so the test creates its files at the same path the routines
        // will look up.
        return testfiles::host::PathOf(ToNativePath(Ansi(Utf8Name)));
    }

    std::string FDir;
};

TEST_F(FileRoutines, FileExistsForRegularFilesOnly) {
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // checks.
    std::ofstream(Native("設定.ini")) << "A=1\r\n";
    std::filesystem::create_directory(Native("folder"));
    EXPECT_TRUE(FileExists(Ansi("設定.ini")));
    EXPECT_FALSE(FileExists(Ansi("folder")));
    EXPECT_FALSE(FileExists(Ansi("missing")));
    EXPECT_FALSE(FileExists(""));
    // A lone lead byte at the end is no valid name, and that raises instead of counting as a
    // missing file.
    EXPECT_THROW(FileExists(Ansi("x") + "\x83"), EConvertError);
    if (testfiles::host::Windows) {
        // A device name reaches the device in any folder.
        EXPECT_FALSE(FileExists(Ansi("NUL")));
        // The symbolic links and /dev/null below are for the other hosts.
        return;
    }
    std::filesystem::create_symlink(Native("設定.ini"), Native("link"));
    std::filesystem::create_symlink(Native("folder"), Native("folderlink"));
    std::filesystem::create_symlink(Native("missing"), Native("dangling"));
    // Links are followed, so the answer depends on the target: a file, a folder or nothing.
    EXPECT_TRUE(FileExists(Ansi("link")));
    EXPECT_FALSE(FileExists(Ansi("folderlink")));
    EXPECT_FALSE(FileExists(Ansi("dangling")));
    // It exists, but as a character device and not a regular file.
    EXPECT_FALSE(FileExists("/dev/null"));
}

// Native paths are UTF-8 on Linux, the ANSI code page (932 here) on Windows.
TEST(NativePaths, ConvertAtTheEdge) {
    if (testfiles::host::Windows) {
        const AnsiString path = Utf8ToAnsi("C:\\データ\\ソ\\設定.ini");
        EXPECT_EQ(ToNativePath(path), path);
        EXPECT_EQ(FromNativePath(path), path);
        EXPECT_THROW(FromNativePath("C:\\data\\\x83"), EConvertError); // cut off after a lead
    } else {
        EXPECT_EQ(ToNativePath(Utf8ToAnsi("/data/ソ/設定.ini")), "/data/ソ/設定.ini");
        EXPECT_EQ(FromNativePath("/data/ソ/設定.ini"), Utf8ToAnsi("/data/ソ/設定.ini"));
        EXPECT_THROW(FromNativePath("/data/\xFF"), EConvertError); // not UTF-8
        EXPECT_THROW(FromNativePath("/data/😀"), EConvertError);    // not in CP932
    }
    EXPECT_THROW(ToNativePath("/data/\x83"), EConvertError); // cut off after a lead byte
    // A system call that takes a C string would stop at the NUL and open "a", so the conversion
    // must refuse the name.
    EXPECT_THROW(ToNativePath(std::string("a\0b", 3)), EConvertError);
}

} // namespace

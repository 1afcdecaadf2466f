// TParameter: path properties on the host's conventions, typed values, list errors, Open.
#include "store/Param.h"

#include "platform/core/AppBase.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

using namespace std::string_literals;
using Lines = std::vector<std::string>;

namespace {

Lines LinesOf(const TParameter& P) {
    Lines out;
    for (int i = 0; i < P.GetCount(); ++i)
        out.emplace_back(P.Strings(i));
    return out;
}

// The exception's class and message; fails when nothing was raised.
template <class E> std::string MessageOf(const std::function<void()>& Action) {
    try {
        Action();
    } catch (const E& e) {
        return e.Message();
    }
    ADD_FAILURE() << "nothing raised";
    return {};
}

class TempFolder {
public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "param-XXXXXX");
        FPath = ::mkdtemp(pattern.data());
    }
    ~TempFolder() { std::filesystem::remove_all(FPath); }
    const std::string& Path() const { return FPath; }

private:
    std::string FPath;
};

// --- Paths ---------------------------------------------------------------------------------

struct PathCase {
    const char* What;
    std::function<void(TParameter&)> Steps;
    std::string Dir, FileName, FullName;
};

const PathCase PathCases[] = {
    {"new store has no paths", [](TParameter&) {}, "", "", ""},
    {"exe gives folder and ini", [](TParameter& P) { P.SetExeName("/opt/tools/Plimo"); },
     "/opt/tools", "Plimo.ini", "/opt/tools/Plimo.ini"},
    {"exe at the root", [](TParameter& P) { P.SetExeName("/Plimo"); }, "/", "Plimo.ini",
     "/Plimo.ini"},
    {"last extension goes", [](TParameter& P) { P.SetExeName("/a/my.app.exe"); }, "/a",
     "my.app.ini", "/a/my.app.ini"},
    {"exe without folder has no full name", [](TParameter& P) { P.SetExeName("Plimo"); }, "",
     "Plimo.ini", ""},
    {"dir set first stays",
     [](TParameter& P) {
         P.SetDir("/etc/conf/");
         P.SetExeName("/opt/tools/Plimo");
     },
     "/etc/conf/", "Plimo.ini", "/etc/conf/Plimo.ini"},
    {"empty dir and file name take the defaults again",
     [](TParameter& P) {
         P.SetExeName("/opt/tools/Plimo");
         P.SetDir("/x");
         P.SetFileName("y.ini");
         P.SetDir("");
         P.SetFileName("");
     },
     "/opt/tools", "Plimo.ini", "/opt/tools/Plimo.ini"},
    {"a later exe changes nothing",
     [](TParameter& P) {
         P.SetExeName("/a/x");
         P.SetExeName("/b/y");
     },
     "/a", "x.ini", "/a/x.ini"},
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
    EXPECT_EQ(p.GetDir(), GetParam().Dir);
    EXPECT_EQ(p.GetFileName(), GetParam().FileName);
    EXPECT_EQ(p.GetFullName(), GetParam().FullName);
}

INSTANTIATE_TEST_SUITE_P(Host, PathTest, ::testing::ValuesIn(PathCases));

// --- Typed values --------------------------------------------------------------------------

TEST(ParamText, EmptyTextKeepsItsEntryAsTheMarker) {
    TParameter p(nullptr);
    p.WriteText("Key", "");
    EXPECT_EQ(LinesOf(p), (Lines{"Key=\x1A"}));
    EXPECT_EQ(p.ReadText("Key"), "");
    p.WriteText("Key", "\x1A"); // the marker itself stores the same line
    EXPECT_EQ(LinesOf(p), (Lines{"Key=\x1A"}));
    std::string value = "old";
    EXPECT_TRUE(p.TryReadText("KEY", value));
    EXPECT_EQ(value, "");
    p.WriteText("Key", "\x1Ax");
    EXPECT_EQ(p.ReadText("Key"), "\x1Ax");
    EXPECT_TRUE(p.TryReadText("key", value));
    EXPECT_EQ(value, "\x1Ax");
    EXPECT_EQ(p.ReadFontStyles("Key"), TFontStyles{});
}

TEST(ParamText, WriteRewritesInPlaceInTheNewCase) {
    TParameter p(nullptr);
    p.Add("Header");
    p.Add("Left=3");
    p.Add("Top=4");
    p.WriteText("left", "5");
    EXPECT_EQ(LinesOf(p), (Lines{"Header", "left=5", "Top=4"}));
}

TEST(ParamText, NameHoldingEqualsAppendsEveryTime) {
    TParameter p(nullptr);
    p.WriteText("a=b", "1");
    p.WriteText("a=b", "2");
    EXPECT_EQ(LinesOf(p), (Lines{"a=b=1", "a=b=2"}));
    EXPECT_EQ(MessageOf<EValueName>([&] { p.ReadText("a=b"); }),
              "Name 'a=b' is not found in parameters.");
}

struct MissingCase {
    const char* What;
    Lines Content;
    std::string Name;
};

const MissingCase MissingCases[] = {
    {"no entry", {"Other=1"}, "Missing"},
    {"nothing after =", {"Key="}, "Key"},
    {"other line of the same text", {"Key"}, "Key"},
};

class MissingTest : public ::testing::TestWithParam<MissingCase> {};

TEST_P(MissingTest, EveryReadRaisesValueName) {
    TParameter p(nullptr);
    for (const auto& l : GetParam().Content)
        p.Add(l);
    const std::string& n = GetParam().Name;
    std::string expected = "Name '" + n + "' is not found in parameters.";
    EXPECT_EQ(MessageOf<EValueName>([&] { p.ReadText(n); }), expected);
    EXPECT_EQ(MessageOf<EValueName>([&] { p.ReadInteger(n); }), expected);
    EXPECT_EQ(MessageOf<EValueName>([&] { p.ReadFontStyles(n); }), expected);
    std::string value = "kept";
    EXPECT_FALSE(p.TryReadText(n, value));
    EXPECT_EQ(value, "kept");
    EXPECT_EQ(LinesOf(p), GetParam().Content);
}

INSTANTIATE_TEST_SUITE_P(Reads, MissingTest, ::testing::ValuesIn(MissingCases));

TEST(ParamInteger, WrittenInDecimalAndReadBack) {
    TParameter p(nullptr);
    for (std::int32_t v : {0, -1, 16711680, INT32_MIN, INT32_MAX}) {
        p.WriteInteger("N", v);
        EXPECT_EQ(p.ReadInteger("N"), v);
    }
    p.WriteInteger("N", -1);
    EXPECT_EQ(p.Strings(0), "N=-1");
}

TEST(ParamInteger, NonIntegersRaiseTheConversionError) {
    TParameter p(nullptr);
    p.WriteText("Empty", "");
    p.WriteText("Width", "abc");
    EXPECT_EQ(MessageOf<EConvertError>([&] { p.ReadInteger("Empty"); }),
              Utf8ToAnsi("'' は整数ではありません"));
    EXPECT_EQ(MessageOf<EConvertError>([&] { p.ReadInteger("Width"); }),
              Utf8ToAnsi("'abc' は整数ではありません"));
}

struct StyleCase {
    std::string Text;
    TFontStyles Styles;
};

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
        p.WriteText("S", c.Text);
        EXPECT_EQ(p.ReadFontStyles("S"), c.Styles) << c.Text;
    }
}

const StyleCase WriteStyleCases[] = {
    {"[]", {}},
    {"[fsItalic,fsStrikeOut]", {TFontStyle::fsStrikeOut, TFontStyle::fsItalic}},
    {"[fsBold,fsItalic,fsUnderline,fsStrikeOut]",
     {TFontStyle::fsStrikeOut, TFontStyle::fsUnderline, TFontStyle::fsItalic, TFontStyle::fsBold}},
};

TEST(ParamFontStyles, WrittenInFixedOrderAndReadBack) {
    TParameter p(nullptr);
    for (const auto& c : WriteStyleCases) {
        p.WriteFontStyles("S", c.Styles);
        EXPECT_EQ(p.Strings(0), "S=" + c.Text);
        EXPECT_EQ(p.ReadFontStyles("S"), c.Styles);
    }
}

// --- Refused lines and list errors ---------------------------------------------------------

TEST(ParamInvalid, LineBreakingBytesAreRefused) {
    TParameter p(nullptr);
    p.Add("K=1");
    const std::pair<std::string, std::string> writes[] = {
        {"a\rb", "1"},
        {"K", "x\ny"},
        {"K", "x\0y"s},
        {"a\0"s, "1"},
        {"K", "a long value\0with a NUL past its first words"s},
        {"A long name ending in CR\r", "1"}};
    for (const auto& w : writes) {
        EXPECT_EQ(MessageOf<EInvalidValue>([&] { p.WriteText(w.first, w.second); }),
                  "Name '" + w.first +
                      "' cannot be stored: its name or value holds CR, LF or NUL.");
    }
    const std::string line = "A line holding CR, LF or NUL cannot be stored.";
    EXPECT_EQ(MessageOf<EInvalidValue>([&] { p.Add("a\r\nb"); }), line);
    EXPECT_EQ(MessageOf<EInvalidValue>([&] { p.Insert(0, "a\0b"s); }), line);
    EXPECT_EQ(LinesOf(p), (Lines{"K=1"}));
}

TEST(ParamList, InsertAndDeleteBounds) {
    TParameter p(nullptr);
    p.Add("a");
    p.Insert(1, "b"); // at Count: appends
    p.Insert(0, "z");
    EXPECT_EQ(LinesOf(p), (Lines{"z", "a", "b"}));
    auto indexError = [](int i) {
        return Utf8ToAnsi("リストのインデックスが範囲を超えています (" + std::to_string(i) + ")");
    };
    EXPECT_EQ(MessageOf<EStringListError>([&] { p.Delete(3); }), indexError(3));
    EXPECT_EQ(MessageOf<EStringListError>([&] { p.Insert(4, "x"); }), indexError(4));
    EXPECT_EQ(MessageOf<EStringListError>([&] { p.Insert(-1, "x"); }), indexError(-1));
    EXPECT_EQ(LinesOf(p), (Lines{"z", "a", "b"}));
    p.Delete(0);
    p.Clear();
    EXPECT_EQ(p.GetCount(), 0);
}

// --- Files and Open ------------------------------------------------------------------------

TEST(ParamFile, WithoutFullNameLoadAndSaveDoNothing) {
    TempFolder dir;
    TParameter p(nullptr);
    p.SetFileName("x.ini"); // no Dir, so no full name
    p.Add("keep");
    p.Load();
    p.Save();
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
    std::ofstream(dir.Path() + "/P.ini", std::ios::binary); // zero bytes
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
    TParameter q(nullptr);
    q.SetDir(dir.Path());
    q.SetFileName("P.ini");
    q.Load();
    EXPECT_EQ(LinesOf(q), LinesOf(p));
    EXPECT_EQ(q.ReadText(Utf8ToAnsi("適当な文字")), Utf8ToAnsi("東京都特許許可局"));
    std::ifstream in(dir.Path() + "/P.ini", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(bytes, header + "\r\nLeft=193\r\n" + Utf8ToAnsi("適当な文字=東京都特許許可局") +
                         "\r\nEmpty=\x1A\r\nFontStyle=[fsBold,fsItalic]\r\n");
}

class TAppAt : public TCustomApplication {
public:
    explicit TAppAt(AnsiString Exe) : FExe(std::move(Exe)) {}
    AnsiString ExeName() const override { return FExe; }

private:
    AnsiString FExe;
};

TEST(ParamOpen, WithoutApplicationDoesNothing) {
    ASSERT_EQ(Application, nullptr);
    TParameter p(nullptr);
    p.Open();
    EXPECT_EQ(p.GetExeName(), "");
    EXPECT_EQ(p.GetFullName(), "");
}

TEST(ParamOpen, BindsToTheExecutableAndLoads) {
    TempFolder dir;
    std::ofstream(dir.Path() + "/App.ini", std::ios::binary) << "Left=1\r\n";
    TAppAt app(dir.Path() + "/App");
    TParameter p(nullptr);
    p.Open();
    EXPECT_EQ(p.GetExeName(), dir.Path() + "/App");
    EXPECT_EQ(p.GetFullName(), dir.Path() + "/App.ini");
    EXPECT_EQ(p.ReadInteger("Left"), 1);
}

TEST(ParamOpen, RealApplicationGivesThisExecutable) {
    TCustomApplication app;
    TParameter p(nullptr);
    p.Open();
    EXPECT_EQ(p.GetExeName(),
              FromNativePath(std::filesystem::read_symlink("/proc/self/exe").string()));
    EXPECT_EQ(p.GetFileName(), "store_tests.ini");
}

// --- Published class -----------------------------------------------------------------------

TEST(ParamClass, FormDescriptionSetsTheStringProperties) {
    const TClassInfo* info = FindClass("TParameter");
    ASSERT_NE(info, nullptr);
    TComponent owner(nullptr);
    auto* p = dynamic_cast<TParameter*>(info->Create(&owner));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->Owner(), &owner);
    TFormValue text;
    text.Kind = TFormValue::TKind::String;
    for (const char* name : {"Dir", "FileName", "ExeName"}) {
        text.Text = std::string("/v/") + name;
        info->FindProperty(name)->Write(*p, text, owner);
    }
    EXPECT_EQ(p->GetDir(), "/v/Dir");
    EXPECT_EQ(p->GetFileName(), "/v/FileName");
    EXPECT_EQ(p->GetExeName(), "/v/ExeName");
    TFormValue number;
    number.Line = 12;
    EXPECT_EQ(MessageOf<Exception>([&] { info->FindProperty("Dir")->Write(*p, number, owner); }),
              "Line 12: property Dir of TParameter takes a string.");
    EXPECT_EQ(info->FindProperty("FullName"), nullptr);
}

} // namespace

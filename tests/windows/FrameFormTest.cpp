// The real window over Win32 from its embedded description, run under Wine on a display:
// the designed components and values, the tab order, the title and the error box's text, and
// the seed, save and restore of its parameter file in a scratch folder.
#include "plimo/app/Frame.h"
#include "plimo/platform/core/SysUtils.h"
#include "plimo/platform/ui/Application.h"
#include "plimo/platform/ui/Register.h"
#include "plimo/platform/ui/internal/NativeWindows.h"

#include "common/TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace plimo;
using testfiles::ReadBytes;
using testfiles::TempFolder;
using testfiles::WriteBytes;

namespace {

std::vector<TErrorBox> Shown;
TErrorBoxAnswer Answer = TErrorBoxAnswer::Ok; // what the recorded box answers

class FrameFormTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        RegisterParamClasses();
        RegisterUiClasses();
        RegisterFrameClasses();
    }
    void SetUp() override {
        Shown.clear();
        Answer = TErrorBoxAnswer::Ok;
        TApplication::ShowErrorBox = [](const TErrorBox& Box) {
            Shown.push_back(Box);
            return Answer;
        };
    }

    // Creates FrameForm bound to the scratch folder, shows it as the loop would.
    void Start() {
        App.CreateForm(FrameForm, FrameFormDescription, "Frame.form");
        FrameForm->Parameter1->SetDir(FromNativePath(Dir.Path()));
        FrameForm->Show();
    }
    void Stop() {
        ASSERT_TRUE(FrameForm->Close());
        App.DestroyForm(FrameForm);
    }
    std::string Ini() const { return Dir.File(FileName()); }
    static std::string FileName() {
        return ToNativePath(DefaultFileName(TApplication::Current()->ExeName()));
    }
    // CP932 lines, each ended by CR LF, from UTF-8 lines.
    static std::string Lines(std::initializer_list<const char*> Utf8) {
        std::string bytes;
        for (const char* line : Utf8)
            bytes += Utf8ToAnsi(line) + "\r\n";
        return bytes;
    }
    static std::string Designed(const char* State = "0", const char* Text = "東京都特許許可局") {
        return Lines({"Plimo.exe 環境設定ファイル --- このファイルは、編集しないで下さい。",
                      "Left=193", "Top=126", "Width=465", "Height=355"}) +
               Utf8ToAnsi(std::string("WindowState=") + State) + "\r\n" +
               Utf8ToAnsi(std::string("適当な文字=") + Text) + "\r\n" +
               Lines({"FontName=ＭＳ Ｐ明朝", "FontSize=18", "FontStyle=[fsBold,fsItalic]",
                      "FontColor=16711680"});
    }

    int Argc = 1;
    char Name[16] = "frame_tests";
    char* Argv[2] = {Name, nullptr};
    TApplication App{Argc, Argv};
    TempFolder Dir;
};

TEST_F(FrameFormTest, TheDescriptionBuildsTheDesignedWindow) {
    App.CreateForm(FrameForm, FrameFormDescription, "Frame.form");
    EXPECT_EQ(FrameForm->GetCaption(), "FrameForm");
    EXPECT_EQ(FrameForm->GetBounds(), (TBounds{193, 126, 465, 355}));
    EXPECT_EQ(FrameForm->GetWindowState(), TWindowState::wsNormal);
    const TFont& f = FrameForm->Edit1->GetFont();
    EXPECT_EQ(f.GetName(), SJIS("ＭＳ Ｐ明朝"));
    EXPECT_EQ(f.GetSize(), 18);
    EXPECT_EQ(f.GetStyle(), (TFontStyles{TFontStyle::fsBold, TFontStyle::fsItalic}));
    EXPECT_EQ(f.GetColor(), clBlue);
    EXPECT_EQ(FrameForm->Edit1->GetText(), SJIS("東京都特許許可局"));
    EXPECT_EQ(FrameForm->Button1->GetCaption(), SJIS("フォント"));
    EXPECT_EQ(FrameForm->Button1->GetTabOrder(), 3);
    EXPECT_EQ(FrameForm->Label3->GetFocusControl(), FrameForm->Edit1);
    // The panels are empty until the window is shown.
    EXPECT_EQ(FrameForm->Panel1->GetCaption(), "");
    // The controls sit at their designed places (the labels size themselves to their fonts).
    EXPECT_EQ(FrameForm->Edit1->GetLeft(), 16);
    EXPECT_EQ(FrameForm->Edit1->GetTop(), 224);
    EXPECT_EQ(FrameForm->Button1->GetLeft(), 320);
}

// A screen reader meets the child windows in their order and names a text box by the caption
// right before it (Wine's accessibility makes no object of the text box to ask); Tab follows
// the same order.
TEST_F(FrameFormTest, EachCaptionComesRightBeforeTheControlItNames) {
    App.CreateForm(FrameForm, FrameFormDescription, "Frame.form");
    std::vector<HWND> order;
    for (HWND w = GetWindow(FrameForm->Native().Handle, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT))
        order.push_back(w);
    const auto at = [&](const TControl* C) {
        return std::find(order.begin(), order.end(), C->Native().Handle) - order.begin();
    };
    const struct {
        TControl* Label;
        TControl* Control;
    } pairs[] = {{FrameForm->Label1, FrameForm->Panel1},
                 {FrameForm->Label2, FrameForm->Panel2},
                 {FrameForm->Label3, FrameForm->Edit1}};
    for (const auto& p : pairs)
        EXPECT_EQ(at(p.Label) + 1, at(p.Control)) << p.Control->Name();
    EXPECT_LT(at(FrameForm->Edit1), at(FrameForm->Button1));
    EXPECT_EQ(order.size(), 9u);
}

// The scroll bars show while the client area is smaller than what the controls cover, and
// scroll the controls; grown again, the window shows them where they were designed.
// The windows take their fonts and places once the description is read: each holds its
// control's bounds and font, and a control added later takes both at once.
TEST_F(FrameFormTest, EachWindowHoldsItsControlsBoundsAndFont) {
    App.CreateForm(FrameForm, FrameFormDescription, "Frame.form");
    const HWND form = FrameForm->Native().Handle;
    const auto check = [&](const TControl& C) {
        RECT r;
        GetWindowRect(C.Native().Handle, &r);
        MapWindowPoints(nullptr, form, reinterpret_cast<POINT*>(&r), 2);
        EXPECT_EQ((TBounds{r.left, r.top, r.right - r.left, r.bottom - r.top}),
                  (TBounds{C.GetLeft(), C.GetTop(), C.GetWidth(), C.GetHeight()}))
            << C.Name();
        LOGFONTW shown{};
        auto font = reinterpret_cast<HFONT>(SendMessageW(C.Native().Handle, WM_GETFONT, 0, 0));
        ASSERT_TRUE(font && GetObjectW(font, sizeof shown, &shown)) << C.Name();
        const LOGFONTW wanted = native::ToLogFont(C.GetFont());
        EXPECT_EQ(std::wstring(shown.lfFaceName), std::wstring(wanted.lfFaceName)) << C.Name();
        EXPECT_EQ(shown.lfHeight, wanted.lfHeight) << C.Name();
        EXPECT_EQ(shown.lfWeight, wanted.lfWeight) << C.Name();
        EXPECT_EQ(shown.lfItalic, wanted.lfItalic) << C.Name();
    };
    for (const TControl* c : FrameForm->Controls())
        check(*c);
    auto* later = new TLabel(FrameForm);
    later->SetParentComponent(FrameForm);
    later->GetFont().SetSize(20);
    later->SetCaption("later");
    later->SetLeft(5);
    later->SetTop(7);
    check(*later);
}

TEST_F(FrameFormTest, ASmallWindowScrollsItsControls) {
    Start();
    const HWND form = FrameForm->Native().Handle, edit = FrameForm->Edit1->Native().Handle;
    const auto bars = [&] {
        const auto style = GetWindowLongPtrW(form, GWL_STYLE);
        return std::string(style & WS_HSCROLL ? "H" : "-") + (style & WS_VSCROLL ? "V" : "-");
    };
    const auto editTop = [&] {
        RECT r;
        GetWindowRect(edit, &r);
        MapWindowPoints(nullptr, form, reinterpret_cast<POINT*>(&r), 2);
        return r.top;
    };
    EXPECT_EQ(bars(), "--");
    EXPECT_EQ(editTop(), 224);

    struct {
        int Width, Height;
        const char* Bars;
    } sizes[] = {{300, 420, "H-"}, {520, 200, "-V"}, {300, 200, "HV"}, {465, 355, "--"}};
    for (const auto& c : sizes) {
        FrameForm->SetBounds({193, 126, c.Width, c.Height});
        EXPECT_EQ(bars(), c.Bars) << c.Width << " x " << c.Height;
    }

    FrameForm->SetBounds({193, 126, 300, 200});
    SendMessageW(form, WM_VSCROLL, SB_BOTTOM, 0);
    EXPECT_LT(editTop(), 224);
    EXPECT_EQ(FrameForm->Edit1->GetTop(), 224); // its bounds are the designed ones all the same
    FrameForm->SetBounds({193, 126, 465, 355});
    EXPECT_EQ(bars(), "--");
    EXPECT_EQ(editTop(), 224);

    FrameForm->SetAutoScroll(false);
    FrameForm->SetBounds({193, 126, 300, 200});
    EXPECT_EQ(bars(), "--");
    Stop();
}

TEST_F(FrameFormTest, TitleAndErrorTextFollowThePlatformsRules) {
    EXPECT_EQ(TApplication::TitleOf(SJIS("C:\\Tools\\PLIMO.EXE")), "Plimo");
    EXPECT_EQ(App.GetTitle(), "frame_tests");
    struct TCase {
        const char* Message;
        const char* Text;
    } cases[] = {
        {"Name 'Left' is not found in parameters", "Name 'Left' is not found in parameters."},
        {"done.", "done."},
        {"", ""},
        {"(why)", "(why)"}};
    for (const TCase& c : cases)
        EXPECT_EQ(App.ErrorBoxFor(c.Message).Text, c.Text) << c.Message;
    EXPECT_EQ(App.ErrorBoxFor("x").Title, "frame_tests");
}

TEST_F(FrameFormTest, AFirstRunSeedsAndTheCloseSavesTheDesignedWindowThenItComesBack) {
    Start();
    EXPECT_EQ(FrameForm->Panel2->GetCaption(), FromNativePath(Ini()));
    Stop();
    EXPECT_EQ(ReadBytes(Ini()), Designed());
    EXPECT_TRUE(Shown.empty());

    // Another text and state: restored, and saved as they are.
    WriteBytes(Ini(), Designed("2", "テスト"));
    Start();
    EXPECT_EQ(FrameForm->GetWindowState(), TWindowState::wsMaximized);
    EXPECT_EQ(FrameForm->Edit1->GetText(), SJIS("テスト"));
    Stop();
    EXPECT_EQ(ReadBytes(Ini()), Designed("2", "テスト"));
}

TEST_F(FrameFormTest, ABadValueCostsOnlyItselfAndTheErrorBoxSaysSo) {
    std::string bytes = Designed();
    bytes.replace(bytes.find("Width=465"), 9, "Width=abc");
    WriteBytes(Ini(), bytes);
    Start();
    ASSERT_EQ(Shown.size(), 1u);
    EXPECT_NE(Shown[0].Text.find("abc"), std::string::npos) << Shown[0].Text;
    EXPECT_EQ(Shown[0].Title, "frame_tests");
    EXPECT_EQ(FrameForm->GetBounds().Width, 465);
    EXPECT_EQ(FrameForm->GetBounds().Height, 355);
    Stop();
}

TEST_F(FrameFormTest, AReadOnlyFileRefusesTheCloseWithTheErrorBoxWhichMayCloseWithoutSaving) {
    Start();
    Stop();
    const std::string before = ReadBytes(Ini());
    ASSERT_TRUE(SetFileAttributesA(Ini().c_str(), FILE_ATTRIBUTE_READONLY));
    Start();
    FrameForm->SetWindowState(TWindowState::wsMaximized);
    EXPECT_FALSE(FrameForm->Close());
    ASSERT_EQ(Shown.size(), 1u);
    EXPECT_TRUE(Shown[0].OffersClose);
    EXPECT_NE(Shown[0].Detail.find(FileName()), std::string::npos) << Shown[0].Detail;
    EXPECT_EQ(ReadBytes(Ini()), before);

    // Closed without saving: the window goes and the file keeps its bytes.
    Answer = TErrorBoxAnswer::CloseWithoutSaving;
    Stop();
    EXPECT_EQ(Shown.size(), 2u);
    EXPECT_EQ(ReadBytes(Ini()), before);

    ASSERT_TRUE(SetFileAttributesA(Ini().c_str(), FILE_ATTRIBUTE_NORMAL));
    Start();
    FrameForm->SetWindowState(TWindowState::wsMaximized);
    Stop();
    EXPECT_EQ(ReadBytes(Ini()), Designed("2"));
}

} // namespace

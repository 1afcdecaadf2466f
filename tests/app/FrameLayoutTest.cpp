// The window as its description builds it, against the designed table.
#include "FrameFixture.h"

#include <QAccessible>
#include <QLineEdit>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

// A negative Height is the character height in pixels, which at 96 dpi is points * 96 / 72: 9
// points give -12, 12 give -16 and 18 give -24.
struct TFontRow {
    int Height;
    const char* Name;
    TColor Color;
    TFontStyles Style;
};
const TFontRow Gothic9{-12, "ＭＳ Ｐゴシック", clWindowText, {}};
const TFontRow Gothic12Bold{-16, "ＭＳ Ｐゴシック", clWindowText, {TFontStyle::fsBold}};
const TFontRow Gothic9Bold{-12, "ＭＳ Ｐゴシック", clWindowText, {TFontStyle::fsBold}};
const TFontRow Mincho18{-24, "ＭＳ Ｐ明朝", clBlue, {TFontStyle::fsBold, TFontStyle::fsItalic}};

struct TRow {
    const char* Name;
    const char* Class;
    int Left, Top, Width, Height;
    const char* Caption; // or the text box's text
    TFontRow Font;
    int TabOrder; // -1: none
};

// The rows stand in the same order as the Fields array of the test below, which pairs the two by
// position: a control added here needs its field at the same place there.
const TRow Table[] = {
    {"Label1", "TLabel", 16, 16, 243, 16, "アプリケーションの実行ファイル名", Gothic12Bold, -1},
    {"Label2", "TLabel", 16, 104, 316, 16, "アプリケーションのパラメータ保存ファイル名",
     Gothic12Bold, -1},
    {"Label3", "TLabel", 16, 192, 281, 16, "ここに適当な文字を書き込んで下さい。", Gothic12Bold,
     -1},
    {"Label4", "TLabel", 16, 280, 368, 12,
     "※ウィンドウの位置やサイズ、文字やフォントを適当に変更して終了すると", Gothic9, -1},
    {"Label5", "TLabel", 16, 296, 296, 12, "変更された内容がバラメータ保存ファイルに保存されます。",
     Gothic9, -1},
    {"Panel1", "TPanel", 16, 48, 425, 33, "", Gothic9, 0},
    {"Panel2", "TPanel", 16, 136, 425, 33, "", Gothic9, 1},
    {"Edit1", "TEdit", 16, 224, 425, 32, "東京都特許許可局", Mincho18, 2},
    {"Button1", "TButton", 320, 184, 75, 25, "フォント", Gothic9Bold, 3},
};

void ExpectFont(const TFont& F, const TFontRow& Row, const char* Name) {
    EXPECT_EQ(F.GetHeight(), Row.Height) << Name;
    EXPECT_EQ(F.GetName(), Utf8ToAnsi(Row.Name)) << Name;
    EXPECT_EQ(F.GetColor(), Row.Color) << Name;
    EXPECT_EQ(F.GetStyle(), Row.Style) << Name;
    EXPECT_EQ(F.GetCharset(), SHIFTJIS_CHARSET) << Name;
}

} // namespace

// The window is created but never shown, so its parameter file has not been opened: the controls
// still hold exactly what the description gave them.
TEST_F(FrameTest, TheDescriptionBuildsTheDesignedWindow) {
    CreateWindow();
    TFrameForm& F = *FrameForm;
    EXPECT_EQ(F.GetLeft(), 193);
    EXPECT_EQ(F.GetTop(), 126);
    EXPECT_EQ(F.GetWidth(), 465);
    EXPECT_EQ(F.GetHeight(), 355);
    EXPECT_EQ(F.GetCaption(), "FrameForm");
    EXPECT_EQ(F.GetColor(), clBtnFace);
    ExpectFont(F.GetFont(), Gothic9, "FrameForm");
    EXPECT_EQ(F.GetPixelsPerInch(), 96);
    EXPECT_EQ(F.GetTextHeight(), 12);
    EXPECT_TRUE(F.OnShow && F.OnCloseQuery);

    const TComponent* Fields[] = {F.Label1, F.Label2, F.Label3, F.Label4, F.Label5,
                                  F.Panel1, F.Panel2, F.Edit1,  F.Button1};
    int I = 0;
    for (const TRow& Row : Table) {
        // The cast gives null both for a name that is not found and for a component that is no
        // control, so the ASSERT has to come before C is used.
        const auto* C = dynamic_cast<const TControl*>(F.FindComponent(Row.Name));
        ASSERT_NE(C, nullptr) << Row.Name;
        EXPECT_EQ(C, Fields[I++]) << Row.Name << " is not in its published field";
        EXPECT_EQ(C->ClassInfo().Name(), Row.Class) << Row.Name;
        EXPECT_EQ(C->GetLeft(), Row.Left) << Row.Name;
        EXPECT_EQ(C->GetTop(), Row.Top) << Row.Name;
        EXPECT_EQ(C->GetWidth(), Row.Width) << Row.Name;
        EXPECT_EQ(C->GetHeight(), Row.Height) << Row.Name;
        const auto* Edit = dynamic_cast<const TEdit*>(C);
        // A text box keeps its words in its text, the other controls in their caption; the row's
        // Caption column serves both.
        EXPECT_EQ(Edit ? Edit->GetText() : C->GetCaption(), Utf8ToAnsi(Row.Caption)) << Row.Name;
        ExpectFont(C->GetFont(), Row.Font, Row.Name);
        if (Row.TabOrder >= 0) {
            EXPECT_EQ(C->GetTabOrder(), Row.TabOrder) << Row.Name;
        }
    }
    EXPECT_TRUE(F.Button1->OnClick);
    ExpectFont(F.FontDialog1->GetFont(), Gothic9, "FontDialog1");
    EXPECT_EQ(F.FontDialog1->GetMinFontSize(), 0);
    EXPECT_EQ(F.FontDialog1->GetMaxFontSize(), 0);
    EXPECT_EQ(F.Parameter1->GetCount(), 0);
    // CreateWindow has already set Dir, yet there is no full name: the file name is derived only
    // when the store is opened.
    EXPECT_EQ(F.Parameter1->GetFullName(), "");
}

TEST_F(FrameTest, TheTextBoxHasTheFocusWithItsTextSelectedAndTabGoesToTheButtonOnly) {
    StartWindow();
    QWidget* Edit = FrameForm->Edit1->Widget();
    QWidget* Button = FrameForm->Button1->Widget();
    EXPECT_EQ(FrameForm->Widget()->focusWidget(), Edit);
    EXPECT_EQ(static_cast<QLineEdit*>(Edit)->selectedText(), QString::fromUtf8("東京都特許許可局"));
    // Qt's focus chain is a ring that also holds widgets Tab does not stop at, so the walk skips
    // those without Qt::TabFocus. Starting from a widget that takes Tab, it ends there at the
    // latest.
    auto NextTabStop = [](QWidget* W) {
        do
            W = W->nextInFocusChain();
        while (!(W->focusPolicy() & Qt::TabFocus));
        return W;
    };
    // Edit1 leads to Button1 and Button1 back to Edit1, so the ring has no third stop: the panels
    // have tab orders 0 and 1 but are passed over.
    EXPECT_EQ(NextTabStop(Edit), Button);
    EXPECT_EQ(NextTabStop(Button), Edit);
}

// A screen reader reads each path with the caption over it, and the text with its own.
TEST_F(FrameTest, EachCaptionLabelsTheControlUnderIt) {
    StartWindow();
    const struct {
        TLabel* Label;
        TControl* Control;
    } Pairs[] = {{FrameForm->Label1, FrameForm->Panel1},
                 {FrameForm->Label2, FrameForm->Panel2},
                 {FrameForm->Label3, FrameForm->Edit1}};
    for (const auto& P : Pairs) {
        QAccessibleInterface* Control = QAccessible::queryAccessibleInterface(P.Control->Widget());
        ASSERT_TRUE(Control);
        std::vector<QObject*> Labels;
        for (const auto& R : Control->relations(QAccessible::Label))
            Labels.push_back(R.first->object());
        // The whole list is compared, so a second label on the same control fails as well as a
        // missing one.
        EXPECT_EQ(Labels, std::vector<QObject*>{P.Label->Widget()}) << P.Control->Name();
    }
    // These two explain the window as a whole; tied to a control, they would be read out as its
    // name.
    for (TLabel* Explanation : {FrameForm->Label4, FrameForm->Label5})
        EXPECT_EQ(Explanation->GetFocusControl(), nullptr);
}

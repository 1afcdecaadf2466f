// The font dialog, driven as a person would: its controls are found by name while it runs.
#include "UiTestMain.h"

#include "plimo/platform/core/SysUtils.h"
#include "plimo/platform/ui/Dialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Runs Act on the dialog once it is up, then Execute's answer.
bool RunDialog(TFontDialog& Dialog, std::function<void(QWidget&)> Act) {
    bool Acted = false;
    QTimer::singleShot(0, [&] {
        QWidget* Modal = QApplication::activeModalWidget();
        if (!Modal)
            return;
        Acted = true;
        Act(*Modal);
    });
    bool Confirmed = Dialog.Execute();
    EXPECT_TRUE(Acted) << "the dialog did not come up";
    return Confirmed;
}

TFont DesignedFont() {
    TFont F;
    F.SetName(Utf8ToAnsi("ＭＳ Ｐ明朝"));
    F.SetHeight(-24);
    F.SetStyle({TFontStyle::fsBold, TFontStyle::fsItalic});
    F.SetColor(clBlue);
    F.SetCharset(SHIFTJIS_CHARSET);
    return F;
}

} // namespace

TEST(FontDialog, ConfirmingGivesTheChoiceAndKeepsTheRest) {
    TFontDialog Dialog(nullptr);
    Dialog.SetFont(DesignedFont());
    bool Confirmed = RunDialog(Dialog, [](QWidget& D) {
        D.findChild<QCheckBox*>("StrikeOut")->setChecked(true);
        D.findChild<QComboBox*>("Size")->setCurrentText("12");
        QComboBox* Color = D.findChild<QComboBox*>("Color");
        Color->setCurrentIndex(Color->findText(QString::fromUtf8("赤")));
        D.findChild<QPushButton*>("OK")->click();
    });
    ASSERT_TRUE(Confirmed);
    const TFont& F = Dialog.GetFont();
    EXPECT_EQ(F.GetStyle(),
              TFontStyles({TFontStyle::fsBold, TFontStyle::fsItalic, TFontStyle::fsStrikeOut}));
    EXPECT_EQ(F.GetSize(), 12);
    EXPECT_EQ(F.GetColor(), clRed);
    EXPECT_EQ(F.GetName(), Utf8ToAnsi("ＭＳ Ｐ明朝")) << "a face the machine lacks stays chosen";
    EXPECT_EQ(F.GetCharset(), SHIFTJIS_CHARSET);
}

TEST(FontDialog, CancellingLeavesTheFontAsItWas) {
    TFontDialog Dialog(nullptr);
    Dialog.SetFont(DesignedFont());
    bool Confirmed = RunDialog(Dialog, [](QWidget& D) {
        D.findChild<QCheckBox*>("Underline")->setChecked(true);
        D.findChild<QPushButton*>("Cancel")->click();
    });
    EXPECT_FALSE(Confirmed);
    EXPECT_TRUE(Dialog.GetFont().SameAs(DesignedFont()));
}

TEST(FontDialog, AColourOutsideTheSixteenStaysUnlessAnotherIsChosen) {
    TFontDialog Dialog(nullptr);
    TFont F = DesignedFont();
    F.SetColor(clWindowText);
    Dialog.SetFont(F);
    ASSERT_TRUE(RunDialog(Dialog, [](QWidget& D) { D.findChild<QPushButton*>("OK")->click(); }));
    EXPECT_TRUE(Dialog.GetFont().SameAs(F));
}

// The error box: its title, the full-stop rule, and that exceptions from Qt's calls reach it.
#include "UiTestMain.h"

#include "plimo/platform/core/Exceptions.h"
#include "plimo/platform/core/Messages.h"
#include "plimo/platform/core/Text.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <vector>

using namespace plimo;

using uitest::App;
using uitest::Boxes;

TEST(ErrorBox, TitleIsTheExecutablesNameUpToItsFirstDotInLowerCaseAfterTheFirstLetter) {
    const struct {
        const char* ExeName;
        const char* Title;
    } Cases[] = {
        {"/opt/tools/Plimo", "Plimo"},
        {"/opt/tools/PLIMO.EXE", "Plimo"},
        {"/opt/tools/my.app.exe", "my"},
        {"/opt/tools/plimo", "plimo"},
        {"Plimo", "Plimo"},
        // ア is 0x83 0x41: its trail byte is an "A" and stays one.
        {"/opt/tools/アPLIMO.EXE", "アplimo"},
        {"/opt/tools/PアRAM", "Pアram"},
    };
    for (const auto& C : Cases)
        EXPECT_EQ(TApplication::TitleOf(Utf8ToAnsi(C.ExeName)), Utf8ToAnsi(C.Title)) << C.ExeName;
    EXPECT_EQ(App().GetTitle(), "ui_tests");
}

TEST(ErrorBox, AppendsAFullStopUnlessTheLastByteSortsAtOrBeforeIt) {
    const struct {
        const char* Message; // UTF-8
        const char* Shown;
    } Cases[] = {
        {"Name 'Left' is not found in parameters.", "Name 'Left' is not found in parameters."},
        {"'abc' は整数ではありません", "'abc' は整数ではありません."},
        {"closed)", "closed)"},
        {"stop!", "stop!"},
        {"trailing blank ", "trailing blank "},
        {"dash-", "dash-"},
        {"slash/", "slash/."},
        {"", ""},
    };
    for (const auto& C : Cases) {
        TErrorBox Box = App().ErrorBoxFor(Utf8ToAnsi(C.Message));
        EXPECT_EQ(Box.Text, C.Shown) << C.Message;
        EXPECT_EQ(Box.Title, "ui_tests");
    }
}

TEST(ErrorBox, AnExceptionRaisedInAClickIsReportedAndGoesNoFurther) {
    Boxes().clear();
    TButton Button(nullptr);
    Button.OnClick = [](TObject*) { throw EConvertError(Utf8ToAnsi("'x' は整数ではありません")); };
    static_cast<QPushButton*>(Button.Widget())->click();
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].Text, "'x' は整数ではありません.");

    Button.OnClick = [](TObject*) { throw std::runtime_error("not ours"); };
    Button.Click();
    ASSERT_EQ(Boxes().size(), 2u);
    EXPECT_EQ(Boxes()[1].Text, "not ours.");
}

TEST(ErrorBox, AQuotedValueShowsItsFirstWholeCharactersUpToABoundAndAnEllipsis) {
    const std::string A256(256, 'a');
    const std::string Kana = "あ"; // two bytes in CP932
    std::string Wide;              // 255 single bytes, then double-byte characters across 256
    Wide.assign(255, 'w');
    for (int I = 0; I < 200; ++I)
        Wide += Kana;
    const struct {
        const char* Name;
        std::string Value; // UTF-8
        std::string Shown; // the quoted part as the box shows it
    } Cases[] = {
        {"short", "abc", "abc"},
        {"at the bound", A256, A256},
        {"one byte over", A256 + "b", A256 + "…"},
        {"ten megabytes", std::string(10'000'000, 'x'), std::string(256, 'x') + "…"},
        {"a character across the bound", Wide, std::string(255, 'w') + "…"},
        {"quotes inside", A256 + "'x'", A256 + "…"},
    };
    for (const auto& C : Cases) {
        AnsiString Message = Format(SInvalidInteger(), {Utf8ToAnsi(C.Value)});
        TErrorBox Box = App().ErrorBoxFor(Message);
        ASSERT_LT(Box.Text.size(), 1000u) << C.Name; // keeps a failure's report short
        EXPECT_EQ(Box.Text, "'" + C.Shown + "' は整数ではありません.") << C.Name;
    }
    // A byte that is no CP932 (0x80) shows as U+FFFD; the rest of the message as written.
    AnsiString Odd = Format(SInvalidInteger(), {AnsiString("ab") + '\x80' + "cd"});
    EXPECT_EQ(App().ErrorBoxFor(Odd).Text,
              std::string("'ab") + "\xEF\xBF\xBD" + "cd' は整数ではありません.");
    // A lone quote has no value to cut.
    std::string Lone = "it's " + std::string(1000, 'z');
    EXPECT_EQ(App().ErrorBoxFor(Lone).Text, Lone + ".");
}

// The real box of a refused close: the message, the file and the reason under it, and the two
// choices, keeping the window open being what Enter and Escape choose.
TEST(ErrorBox, ARefusedCloseOffersToCloseWithoutSavingAndKeepsTheWindowOpenByDefault) {
    TErrorBox Box = App().ErrorBoxFor(std::make_exception_ptr(
        EFCreateError(Utf8ToAnsi("ファイル /ro/p.ini を作成できません"), "/ro/p.ini", EACCES)));
    EXPECT_EQ(Box.Text, "ファイル /ro/p.ini を作成できません.");
    EXPECT_EQ(Box.Detail, std::string("/ro/p.ini: ") + std::strerror(EACCES));
    Box.OffersClose = true;
    const struct {
        const char* Case;
        std::function<void(QMessageBox&)> Answer;
        TErrorBoxAnswer Expected;
    } Cases[] = {
        {"Enter", [](QMessageBox& B) { QTest::keyClick(&B, Qt::Key_Return); }, TErrorBoxAnswer::Ok},
        {"Escape", [](QMessageBox& B) { QTest::keyClick(&B, Qt::Key_Escape); },
         TErrorBoxAnswer::Ok},
        {"Alt+N", [](QMessageBox& B) { QTest::keyClick(&B, Qt::Key_N, Qt::AltModifier); },
         TErrorBoxAnswer::CloseWithoutSaving},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Case);
        bool Seen = false;
        QTimer Poll;
        QObject::connect(&Poll, &QTimer::timeout, [&] {
            auto* Dialog = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!Dialog || Seen)
                return;
            Seen = true;
            EXPECT_EQ(Dialog->text().toStdString(), Box.Text);
            EXPECT_EQ(Dialog->informativeText().toStdString(), Box.Detail);
            std::vector<std::string> Captions;
            for (QAbstractButton* B : Dialog->buttons())
                Captions.push_back(B->text().toStdString());
            EXPECT_EQ(Captions,
                      (std::vector<std::string>{KeepOpenCaption, CloseWithoutSavingCaption}));
            C.Answer(*Dialog);
        });
        Poll.start(10);
        EXPECT_EQ(uitest::RealErrorBox()(Box), C.Expected);
        EXPECT_TRUE(Seen);
    }
}

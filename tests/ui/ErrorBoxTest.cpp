// The error box: its title, the full-stop rule, and that exceptions from Qt's calls reach it.
#include "UiTestMain.h"

#include "plimo/platform/core/SysUtils.h"

#include <QPushButton>

#include <gtest/gtest.h>

#include <stdexcept>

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
    };
    for (const auto& C : Cases)
        EXPECT_EQ(TApplication::TitleOf(C.ExeName), C.Title) << C.ExeName;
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

// Typing into TEdit as a keyboard, an input method and the clipboard give text, under the
// offscreen platform.
#include "UiTestMain.h"

#include "platform/core/SysUtils.h"

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

using uitest::ProcessEvents;

namespace {

// A shown form with one text box that has the focus.
class EditInputTest : public ::testing::Test {
protected:
    void SetUp() override {
        Edit = new TEdit(&Form); // owned by the form
        Edit->SetParentComponent(&Form);
        Form.Show();
        ProcessEvents();
        Line().setFocus(Qt::TabFocusReason);
        ProcessEvents();
        ASSERT_TRUE(Line().hasFocus());
    }
    QLineEdit& Line() { return *static_cast<QLineEdit*>(Edit->Widget()); }
    bool NoteShown() {
        auto* Note = Line().findChild<QLabel*>("InputNote");
        return Note && Note->isVisible() && !Note->text().isEmpty();
    }

    TForm Form{nullptr};
    TEdit* Edit = nullptr;
};

} // namespace

TEST_F(EditInputTest, AltWithALetterTypesNothingWhileOtherKeysStillWork) {
    Line().clear();
    QTest::keyClick(&Line(), 'x');
    QTest::keyClick(&Line(), 's', Qt::AltModifier);
    QTest::keyClick(&Line(), 'X', Qt::AltModifier | Qt::ShiftModifier);
    EXPECT_EQ(Line().text(), "x");
    QTest::keyClick(&Line(), 'a', Qt::ControlModifier);
    EXPECT_EQ(Line().selectedText(), "x");
}

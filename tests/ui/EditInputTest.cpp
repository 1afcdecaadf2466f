// Typing into TEdit as a keyboard, an input method and the clipboard give text, under the
// offscreen platform.
#include "UiTestMain.h"

#include "plimo/platform/core/Text.h"

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

using namespace plimo;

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

TEST_F(EditInputTest, TypedTextIsTakenCharacterByCharacterAsTheCodePageHoldsIt) {
    enum class TWay { Commit, Paste };
    const struct {
        const char* Name;
        TWay Way;
        const char* Before;
        int Start, Length; // the selection (or the cursor) when the text comes
        const char* Given;
        const char* Shown;
        int Cursor;
        bool LeftOut;
    } Rows[] = {
        {"WaveDashAfterAWord", TWay::Commit, "", 0, 0, "じゅうじ〜", "じゅうじ～", 5, false},
        {"EveryLookAlike", TWay::Commit, "", 0, 0, "〜‖−¢£¬", "～∥－￠￡￢", 6, false},
        {"TimesWithAWaveDash", TWay::Commit, "", 0, 0, "10時〜12時", "10時～12時", 7, false},
        {"OverTheWholeSelection", TWay::Commit, "東京都特許許可局", 0, 8, "a〜", "a～", 2, false},
        {"AnEmojiAloneIsLeftOut", TWay::Commit, "", 0, 0, "東😀京", "東京", 2, true},
        {"AKanjiOutsideTheCodePage", TWay::Commit, "", 0, 0, "𠮷野家", "野家", 2, true},
        {"InTheMiddle", TWay::Commit, "東京", 1, 0, "😀都", "東都京", 2, true},
        {"APaste", TWay::Paste, "", 0, 0, "€10〜", "10～", 3, true},
        {"APasteThatFits", TWay::Paste, "x", 1, 0, "ソ表", "xソ表", 3, false},
    };
    for (const auto& Row : Rows) {
        SCOPED_TRACE(Row.Name);
        Edit->SetText(Utf8ToAnsi(Row.Before));
        Line().setSelection(Row.Start, Row.Length);
        if (Row.Length == 0)
            Line().setCursorPosition(Row.Start);
        const QString Given = QString::fromUtf8(Row.Given);
        if (Row.Way == TWay::Commit) {
            QInputMethodEvent Commit;
            Commit.setCommitString(Given);
            QApplication::sendEvent(&Line(), &Commit);
        } else {
            QApplication::clipboard()->setText(Given);
            Line().paste();
        }
        ProcessEvents();
        EXPECT_EQ(Line().text().toStdString(), Row.Shown);
        EXPECT_EQ(Line().cursorPosition(), Row.Cursor);
        // What is stored is what the box shows, byte for byte.
        EXPECT_EQ(Edit->GetText(), Utf8ToAnsi(Row.Shown));
        EXPECT_EQ(NoteShown(), Row.LeftOut);
        if (Row.Way == TWay::Commit) {
            // A commit is one step to undo, even when it was changed on its way in.
            Line().undo();
            EXPECT_EQ(Line().text().toStdString(), Row.Before);
        }
        Line().clearFocus(); // takes the note away
        Line().setFocus(Qt::TabFocusReason);
        EXPECT_FALSE(NoteShown());
    }
}

TEST_F(EditInputTest, ALongTextKeepsEverythingButWhatIsLeftOut) {
    // Parts that convert whole are kept whole, however the text is split to find the rest.
    const QString Half = QString::fromUtf8("東京都特許許可局").repeated(5000);
    Edit->SetText(FromQString(Half + Half));
    Line().setCursorPosition(static_cast<int>(Half.size()));
    QApplication::clipboard()->setText(QString::fromUtf8("a😀b〜😀😀c€"));
    Line().paste();
    ProcessEvents();
    const QString Shown = Half + QString::fromUtf8("ab～c") + Half;
    EXPECT_TRUE(Line().text() == Shown);
    EXPECT_EQ(Line().cursorPosition(), Half.size() + 4);
    EXPECT_EQ(Edit->GetText(), FromQString(Shown));
    EXPECT_TRUE(NoteShown());
}

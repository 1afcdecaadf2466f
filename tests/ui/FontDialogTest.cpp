// The font dialog, driven as a person would: its controls are found by name while it runs.
#include "UiTestMain.h"

#include "plimo/platform/core/Text.h"
#include "plimo/platform/ui/FontDialog.h"
#include "plimo/platform/ui/Forms.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFontDatabase>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>
#include <string_view>

using namespace plimo;

namespace {

// Runs Act on the dialog once it is up, then Execute's answer.
bool RunDialog(TFontDialog& Dialog, std::function<void(QWidget&)> Act) {
    // Stays false when no modal widget is up at the moment the timer fires, so a dialog that never
    // appears fails the test instead of passing with nothing done.
    bool Acted = false;
    // The timer has to be armed before Execute, which holds this function until the dialog closes.
    // A zero timeout fires as soon as the dialog's event loop runs, and the captured locals are
    // still alive then.
    QTimer::singleShot(0, [&] {
        QWidget* Modal = QApplication::activeModalWidget();
        if (!Modal)
            return;
        Acted = true;
        // Act must end by closing the dialog, by a button or the Return key, since nothing else
        // here does and Execute waits for it.
        Act(*Modal);
    });
    bool Confirmed = Dialog.Execute();
    EXPECT_TRUE(Acted) << "the dialog did not come up";
    return Confirmed;
}

// Builds an equal font on each call, so a test can set one and later compare the dialog's font
// with a second. Height -24 is 18 points at 96 dpi (24 * 72 / 96), the size the tests below expect
// when nothing is picked.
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
        // findText gives -1 for a name that is not listed, which would clear the choice; the
        // colour check after the dialog then fails.
        Color->setCurrentIndex(Color->findText(QString::fromUtf8("赤")));
        D.findChild<QPushButton*>("OK")->click();
    });
    ASSERT_TRUE(Confirmed);
    const TFont& F = Dialog.GetFont();
    // Bold and italic arrive with the designed font and only the strike-out is ticked here, so the
    // set shows that the dialog adds to the styles it was given instead of replacing them.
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
        // Gives Cancel a pending change to throw away; without it the comparison below would hold
        // for a dialog that ignores which button was pressed.
        D.findChild<QCheckBox*>("Underline")->setChecked(true);
        D.findChild<QPushButton*>("Cancel")->click();
    });
    EXPECT_FALSE(Confirmed);
    EXPECT_TRUE(Dialog.GetFont().SameAs(DesignedFont()));
}

TEST(FontDialog, AColourOutsideTheSixteenStaysUnlessAnotherIsChosen) {
    TFontDialog Dialog(nullptr);
    TFont F = DesignedFont();
    // A system colour, which the colour list has no entry for. Confirming without touching the
    // list must hand the same value back, not the nearest or first of the sixteen.
    F.SetColor(clWindowText);
    Dialog.SetFont(F);
    ASSERT_TRUE(RunDialog(Dialog, [](QWidget& D) { D.findChild<QPushButton*>("OK")->click(); }));
    EXPECT_TRUE(Dialog.GetFont().SameAs(F));
}

namespace {

QWidget& Field(QWidget& D, const char* Name) {
    return *D.findChild<QWidget*>(Name);
}

// Counts focus on W itself or on a widget inside it, and gives false when nothing in the
// application has the focus.
bool HasFocus(QWidget& W) {
    QWidget* Focus = QApplication::focusWidget();
    return Focus && (Focus == &W || W.isAncestorOf(Focus));
}

// Alt+Letter as the keyboard gives it to the focused widget, shortcuts first.
void AltKey(char Letter) {
    // The receiver is looked up at each press, because the shortcut before may have moved the
    // focus. Some widget must hold it, so call this only while the dialog is up.
    QTest::keyClick(QApplication::focusWidget(), Letter, Qt::AltModifier);
}

} // namespace

TEST(FontDialog, LabelShortcutsMoveTheFocusToTheirFieldsAndChangeNothing) {
    TFontDialog Dialog(nullptr);
    Dialog.SetFont(DesignedFont());
    bool Confirmed = RunDialog(Dialog, [](QWidget& D) {
        const struct {
            char Letter;
            const char* Field;
        } Shortcuts[] = {{'s', "Size"}, {'f', "Face"}, {'c', "Color"}, {'y', "Style"}};
        // The presses run in one dialog, each starting from the field the last one reached, so a
        // shortcut has to work from another field too.
        for (const auto& S : Shortcuts) {
            AltKey(S.Letter);
            EXPECT_TRUE(HasFocus(Field(D, S.Field))) << "Alt+" << S.Letter;
        }
        D.findChild<QPushButton*>("OK")->click();
    });
    ASSERT_TRUE(Confirmed);
    // A combo box can take a typed letter as a search and change its value, so reaching the right
    // field is not enough: the font must also come back untouched.
    EXPECT_TRUE(Dialog.GetFont().SameAs(DesignedFont()));
}

TEST(FontDialog, NoAltLetterPicksAValueInAnyField) {
    // Every letter but the shortcuts, which move the focus or tick a box by design; one
    // dialog a letter, as a list searches by all the letters typed in a short while.
    for (char Letter = 'a'; Letter <= 'z'; ++Letter) {
        // The shortcut test above covers s, f, c and y; k and u make up the rest of the letters
        // left out, and the other twenty each get a dialog.
        if (std::string_view("cfksuy").find(Letter) != std::string_view::npos)
            continue;
        TFontDialog Dialog(nullptr);
        Dialog.SetFont(DesignedFont());
        bool Confirmed = RunDialog(Dialog, [Letter](QWidget& D) {
            for (const char* Name : {"Face", "Style", "Size", "Color"}) {
                // Focus is set afresh for each field, so the letter is tried on all four wherever
                // the press before left the focus.
                Field(D, Name).setFocus(Qt::OtherFocusReason);
                AltKey(Letter);
            }
            D.findChild<QPushButton*>("OK")->click();
        });
        ASSERT_TRUE(Confirmed);
        EXPECT_TRUE(Dialog.GetFont().SameAs(DesignedFont()))
            << "Alt+" << Letter << " made it " << AnsiToUtf8(Dialog.GetFont().GetName());
    }
}

TEST(FontDialog, TheDesignedFacesAreAlwaysListedUnderPlainFamilyNames) {
    QString Other;
    // Qt writes a family as "Name [Foundry]" when several foundries offer that name. Skipping
    // those leaves a plain name to design with, the last one found.
    for (const QString& F : QFontDatabase::families())
        if (!F.contains('['))
            Other = F;
    ASSERT_FALSE(Other.isEmpty()) << "the machine has no fonts";
    TFontDialog Dialog(nullptr);
    TFont F = DesignedFont();
    // With a machine face as the designed one, the two Japanese faces cannot be in the list merely
    // because the font names them.
    F.SetName(FromQString(Other));
    Dialog.SetFont(F);
    bool Confirmed = RunDialog(Dialog, [](QWidget& D) {
        auto* Face = D.findChild<QComboBox*>("Face");
        QStringList Names;
        for (int I = 0; I < Face->count(); ++I)
            Names.append(Face->itemText(I));
        EXPECT_TRUE(Names.contains(QString::fromUtf8("ＭＳ Ｐ明朝")));
        EXPECT_TRUE(Names.contains(QString::fromUtf8("ＭＳ Ｐゴシック")));
        // removeDuplicates returns how many entries it dropped, so 0 means that each face is
        // listed once.
        EXPECT_EQ(Names.removeDuplicates(), 0);
        for (const QString& Name : Names)
            EXPECT_FALSE(Name.contains(QRegularExpression(" \\[.*\\]$"))) << Name.toStdString();
        Face->setCurrentText(QString::fromUtf8("ＭＳ Ｐゴシック"));
        D.findChild<QPushButton*>("OK")->click();
    });
    ASSERT_TRUE(Confirmed);
    EXPECT_EQ(Dialog.GetFont().GetName(), Utf8ToAnsi("ＭＳ Ｐゴシック"));
}

TEST(FontDialog, IsAsLargeAsItsFieldsNeedWhateverIsPicked) {
    TFontDialog Dialog(nullptr);
    Dialog.SetFont(DesignedFont());
    RunDialog(Dialog, [](QWidget& D) {
        auto* Face = D.findChild<QComboBox*>("Face");
        auto* Size = D.findChild<QComboBox*>("Size");
        auto* Sample = D.findChild<QLabel*>("Sample");
        QWidget* SampleBox = Sample->parentWidget();
        QWidget* Effects = D.findChild<QCheckBox*>("StrikeOut")->parentWidget();
        const QMargins Margins = D.layout()->contentsMargins();
        // No empty column or row: the fields span the width, the sample sits beside the
        // effects, and the buttons close the dialog.
        EXPECT_LE(D.width() - Size->geometry().right() - 1, Margins.right() + 1);
        EXPECT_EQ(SampleBox->geometry().top(), Effects->geometry().top());
        EXPECT_LE(SampleBox->geometry().bottom(), Effects->geometry().bottom() + 1);
        EXPECT_LE(D.height() -
                      D.findChild<QPushButton*>("OK")->parentWidget()->geometry().bottom() - 1,
                  Margins.bottom() + 2);

        D.findChild<QComboBox*>("Style")->setCurrentIndex(3); // bold italic: the widest
        // Taken after the widest style is set; every face and size picked below must leave the
        // dialog at exactly this size.
        const QSize Designed = D.size();
        QStyleOptionComboBox Option;
        Option.initFrom(Face);
        // The edit field is the part of the box that shows text, without arrow and frame, so each
        // face name is measured against the room it really has.
        const QRect Field = Face->style()->subControlRect(QStyle::CC_ComboBox, &Option,
                                                          QStyle::SC_ComboBoxEditField, Face);
        for (int I = 0; I < Face->count(); ++I) {
            EXPECT_LE(Face->fontMetrics().horizontalAdvance(Face->itemText(I)), Field.width())
                << "the face box cuts " << Face->itemText(I).toStdString();
            Face->setCurrentIndex(I);
            const std::string Name = Face->currentText().toStdString();
            for (const char* Points : {"18", "72"}) {
                Size->setCurrentText(Points);
                // Lets any layout work that the new face or size has queued run before the
                // dialog's size is read; otherwise a late resize would go unseen.
                uitest::ProcessEvents();
                EXPECT_EQ(D.size(), Designed) << Name << " at " << Points;
            }
        }
        // A common size shows whole in the designed faces; a larger one shows what fits.
        for (const char* Designed : {"ＭＳ Ｐ明朝", "ＭＳ Ｐゴシック"}) {
            Face->setCurrentText(QString::fromUtf8(Designed));
            Size->setCurrentText("18");
            uitest::ProcessEvents();
            // Metrics are built anew for each face, as a QFontMetrics keeps the font it was made
            // from and does not follow the label.
            QFontMetrics M(Sample->font());
            EXPECT_LE(M.boundingRect(Sample->text()).width(), Sample->contentsRect().width())
                << Designed;
            EXPECT_LE(M.height(), Sample->contentsRect().height()) << Designed;
        }
        D.findChild<QPushButton*>("Cancel")->click();
    });
}

TEST(FontDialog, IsADialogOfItsOwnersWindowEvenWhileAnotherIsActive) {
    TForm Form(nullptr);
    Form.Show();
    QWidget Other;
    Other.show();
    Other.activateWindow();
    uitest::ProcessEvents();
    // The test means something only while the owner's window is not the active one, so it stops
    // here if the activation did not take.
    ASSERT_EQ(QApplication::activeWindow(), &Other);
    auto* Dialog = new TFontDialog(&Form); // owned by the form
    RunDialog(*Dialog, [&Form](QWidget& D) {
        EXPECT_EQ(D.windowType(), Qt::Dialog);
        ASSERT_TRUE(D.windowHandle());
        EXPECT_EQ(D.windowHandle()->transientParent(), Form.Widget()->windowHandle());
        EXPECT_FALSE(D.windowFlags() &
                     (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
        // Equal minimum and maximum sizes fix the dialog's size.
        EXPECT_EQ(D.minimumSize(), D.maximumSize()) << "a size to maximise to";
        D.findChild<QPushButton*>("Cancel")->click();
    });
}

TEST(FontDialog, TheSizeBoxKeepsTheInputMethodOffAndTakesFullWidthDigits) {
    // Ways full-width digits still come: a paste, and a commit of an input method that
    // ignores the box's wish.
    const struct {
        const char* Way;
        std::function<void(QLineEdit&)> Give;
    } Ways[] = {{"paste",
                 [](QLineEdit& Box) {
                     // Overwrites the application's clipboard, which is shared by all tests in the
                     // process.
                     QApplication::clipboard()->setText(QString::fromUtf8("１２"));
                     Box.paste();
                 }},
                {"commit", [](QLineEdit& Box) {
                     QInputMethodEvent Commit;
                     Commit.setCommitString(QString::fromUtf8("１２"));
                     QApplication::sendEvent(&Box, &Commit);
                 }}};
    for (const auto& Way : Ways) {
        TFontDialog Dialog(nullptr);
        Dialog.SetFont(DesignedFont());
        bool Confirmed = RunDialog(Dialog, [&Way](QWidget& D) {
            AltKey('s');
            QObject* Focus = QGuiApplication::focusObject();
            ASSERT_TRUE(Focus);
            // Asks the focused object the way the platform's input method does; the event comes
            // back with the answers filled in, which are read from it below.
            QInputMethodQueryEvent Query(Qt::ImEnabled | Qt::ImHints);
            QApplication::sendEvent(Focus, &Query);
            EXPECT_FALSE(Query.value(Qt::ImEnabled).toBool()) << Way.Way;
            EXPECT_TRUE(
                Qt::InputMethodHints(Query.value(Qt::ImHints).toInt()).testFlag(Qt::ImhDigitsOnly))
                << Way.Way;
            QLineEdit& Box = *D.findChild<QComboBox*>("Size")->lineEdit();
            // Selecting the old size first makes the input replace it; without this the digits
            // would be added to the designed 18.
            Box.selectAll();
            Way.Give(Box);
            EXPECT_EQ(Box.text(), "12") << Way.Way;
            D.findChild<QPushButton*>("OK")->click();
        });
        ASSERT_TRUE(Confirmed);
        EXPECT_EQ(Dialog.GetFont().GetSize(), 12) << Way.Way;
    }
}

TEST(FontDialog, ASizeBoxLeftEmptyOrOutOfRangeKeepsTheSize) {
    for (const char* Typed : {"", "0", "2000"}) {
        TFontDialog Dialog(nullptr);
        Dialog.SetFont(DesignedFont());
        bool Confirmed = RunDialog(Dialog, [Typed](QWidget& D) {
            AltKey('s');
            QLineEdit& Box = *D.findChild<QComboBox*>("Size")->lineEdit();
            Box.selectAll();
            // Delete empties the box before typing, so the first case, which types nothing,
            // confirms with an empty box.
            QTest::keyClick(&Box, Qt::Key_Delete);
            QTest::keyClicks(&Box, Typed);
            QTest::keyClick(&Box, Qt::Key_Return); // confirms, as the dialog's default button
        });
        ASSERT_TRUE(Confirmed) << Typed;
        // 18 is the designed size, from height -24 at 96 dpi: none of the three entries may
        // replace it or keep the dialog from confirming.
        EXPECT_EQ(Dialog.GetFont().GetSize(), 18) << "typed '" << Typed << "'";
    }
}

// What a screen reader is told of a form, through Qt's accessibility interfaces offscreen:
// the window as a window, a panel's caption, a field named by its label.
#include "UiTestMain.h"

#include "plimo/platform/core/FormReader.h"
#include "plimo/platform/core/Text.h"

#include <QAccessible>
#include <QWidget>

#include <gtest/gtest.h>

#include <string>

using namespace plimo;

namespace {

// Builds a form from this one description and checks what Qt's accessibility interfaces report for
// its window, panel and edit field, and that a bad FocusControl makes the read fail. Each test
// reads a form of its own, and the last one alters a copy of the text first. Label1 refers to
// Edit1, which is described further down, so the reader has to resolve that name after it has met
// the label.
const char* const Described = R"(object F: TForm
  Left = 100
  Top = 80
  Width = 300
  Height = 200
  Caption = 'FrameForm'
  object Label1: TLabel
    Left = 8
    Top = 8
    Caption = 'ここに書いて下さい。'
    FocusControl = Edit1
  end
  object Panel1: TPanel
    Left = 8
    Top = 40
    Width = 200
    Height = 33
    BevelOuter = bvLowered
  end
  object Edit1: TEdit
    Left = 8
    Top = 80
    Width = 120
    Text = '東京'
  end
end
)";

// Goes from the name in the description to the control, then to its Qt widget and that widget's
// interface. Qt owns the interface, so callers must not delete it.
QAccessibleInterface& Of(TComponent& Form, const char* Name) {
    auto* Control = dynamic_cast<TControl*>(Form.FindComponent(Name));
    EXPECT_TRUE(Control) << Name;
    QAccessibleInterface* I = QAccessible::queryAccessibleInterface(Control->Widget());
    EXPECT_TRUE(I) << Name;
    return *I;
}

std::string Utf8(const QString& S) {
    return S.toStdString();
}

} // namespace

TEST(Accessible, TheWindowIsAWindowNamedByItsCaption) {
    TForm Form(nullptr);
    ReadComponent(Form, Described, "test.form");
    Form.Show();
    uitest::ProcessEvents();
    QAccessibleInterface* Window = QAccessible::queryAccessibleInterface(Form.Widget());
    ASSERT_TRUE(Window);
    EXPECT_EQ(Window->role(), QAccessible::Window);
    EXPECT_EQ(Utf8(Window->text(QAccessible::Name)), "FrameForm");
}

TEST(Accessible, APanelReadsItsCaptionAsNameAndText) {
    TForm Form(nullptr);
    ReadComponent(Form, Described, "test.form");
    auto& Panel = dynamic_cast<TPanel&>(*Form.FindComponent("Panel1"));
    Form.Show();
    // The empty caption comes last, so it also shows that the name and text of the caption before
    // it are gone.
    for (const char* Caption : {"/opt/tools/Plimo", "/opt/tools/Plimo.ini", ""}) {
        Panel.SetCaption(Utf8ToAnsi(Caption));
        QAccessibleInterface& I = Of(Form, "Panel1");
        EXPECT_EQ(I.role(), QAccessible::StaticText);
        EXPECT_EQ(Utf8(I.text(QAccessible::Name)), Caption);
        QAccessibleTextInterface* Text = I.textInterface();
        ASSERT_TRUE(Text);
        // Counting bytes works here because the captions are ASCII: the first has 16 bytes and 16
        // characters. A Japanese caption would have more UTF-8 bytes than characters.
        EXPECT_EQ(Text->characterCount(), static_cast<int>(std::string(Caption).size()));
        EXPECT_EQ(Utf8(Text->text(0, Text->characterCount())), Caption);
        EXPECT_EQ(Utf8(Text->text(-5, 1000)), Caption) << "offsets out of range are clamped";
    }
    // Where a character is drawn, as a reader's magnifier or review cursor asks: the first one
    // of a caption centred in the panel, and back.
    Panel.SetCaption("abc");
    uitest::ProcessEvents();
    QAccessibleTextInterface& Text = *Of(Form, "Panel1").textInterface();
    const QRect First = Text.characterRect(0);
    ASSERT_FALSE(First.isEmpty());
    EXPECT_EQ(Text.offsetAtPoint(First.center()), 0);
    // The characters of abc are at 0 to 2; offset 3 is just past the end and has no rectangle.
    EXPECT_TRUE(Text.characterRect(3).isEmpty());
}

TEST(Accessible, ALabelNamesItsFocusControl) {
    TForm Form(nullptr);
    ReadComponent(Form, Described, "test.form");
    auto& Label = dynamic_cast<TLabel&>(*Form.FindComponent("Label1"));
    auto* Edit = dynamic_cast<TEdit*>(Form.FindComponent("Edit1"));
    EXPECT_EQ(Label.GetFocusControl(), Edit) << "named before it was created";
    QAccessibleInterface& Field = Of(Form, "Edit1");
    EXPECT_EQ(Field.role(), QAccessible::EditableText);
    // The field's name is the label's caption, while its own text is reported as the value.
    EXPECT_EQ(Utf8(Field.text(QAccessible::Name)), "ここに書いて下さい。");
    EXPECT_EQ(Utf8(Field.text(QAccessible::Value)), "東京");
    auto Labels = Field.relations(QAccessible::Label);
    ASSERT_EQ(Labels.size(), 1);
    // Each relation pairs an interface with its kind; the one found must lead back to the widget
    // of the label that gave the name.
    EXPECT_EQ(Labels[0].first->object(), Label.Widget());

    delete Edit; // owned by the form, which forgets it
    // The label has to drop its pointer as well, or it would be left pointing at the deleted edit
    // field.
    EXPECT_EQ(Label.GetFocusControl(), nullptr);
}

TEST(Accessible, AFocusControlThatIsNoOtherControlFailsTheRead) {
    // Edit9 is nowhere in the description, Label1 is the label itself, and F is the form rather
    // than a control on it.
    for (const char* Named : {"Edit9", "Label1", "F"}) {
        std::string Description = Described;
        // 20 is the length of the text replaced, 12 for FocusControl, 3 for the equals sign with
        // its blanks and 5 for Edit1; it must change along with that line.
        Description.replace(Description.find("FocusControl = Edit1"), 20,
                            std::string("FocusControl = ") + Named);
        TForm Form(nullptr);
        try {
            ReadComponent(Form, Description, "test.form");
            ADD_FAILURE() << Named << " was taken";
        } catch (const Exception& E) {
            // The message has to give both the refused name and the label that asked for it, so
            // the faulty entry can be found.
            EXPECT_NE(E.Message().find(Named), std::string::npos) << E.Message();
            EXPECT_NE(E.Message().find("Label1"), std::string::npos) << E.Message();
        }
    }
}

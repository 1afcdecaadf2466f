// Every text the platform shows is plain text: a value from a file that looks like markup is
// shown as it stands, and nothing it names is ever opened.
#include "UiTestMain.h"

#include "plimo/platform/core/Messages.h"
#include "plimo/platform/core/Text.h"
#include "plimo/platform/ui/Controls.h"

#include <QLabel>
#include <QWidget>

#include <gtest/gtest.h>

using namespace plimo;

namespace {

// Values that rich text would act on; FIFO stands for the trap's path.
const char* const MarkupValues[] = {
    "<img src=FIFO>",
    "<h1>見出し</h1>",
    "<b>太字</b>&amp;",
};

std::string WithTrap(std::string Value, const uitest::TFifoTrap& Trap) {
    std::size_t At = Value.find("FIFO");
    if (At != std::string::npos)
        Value.replace(At, 4, Trap.Path());
    return Value;
}

} // namespace

TEST(PlainText, TheErrorBoxShowsAQuotedValueAsItStands) {
    uitest::TScratchDir Dir;
    uitest::TFifoTrap Trap(Dir.Path() + "/fifo");
    for (const char* Raw : MarkupValues) {
        std::string Value = WithTrap(Raw, Trap);
        TErrorBox Box = uitest::App().ErrorBoxFor(Format(SInvalidInteger(), {Utf8ToAnsi(Value)}));
        QString Shown;
        int Height = 0, LineHeight = 0;
        bool Answered = uitest::AnswerModal([&] { uitest::RealErrorBox()(Box); },
                                            [&](QWidget& Dialog) {
                                                auto* Label =
                                                    Dialog.findChild<QLabel*>("qt_msgbox_label");
                                                ASSERT_NE(Label, nullptr);
                                                Shown = Label->text();
                                                Height = Label->sizeHint().height();
                                                LineHeight = Label->fontMetrics().height();
                                            });
        ASSERT_TRUE(Answered) << Raw;
        EXPECT_EQ(Shown.toStdString(), "'" + Value + "' は整数ではありません.") << Raw;
        // One line of the box's own font: no heading, no picture.
        EXPECT_LT(Height, 2 * LineHeight) << Raw;
    }
    EXPECT_FALSE(Trap.Opened()) << "the box read the file that <img src> named";
}

TEST(PlainText, LabelsPanelsButtonsAndTheEditBoxDrawTheirTextAsItStands) {
    uitest::TScratchDir Dir;
    uitest::TFifoTrap Trap(Dir.Path() + "/fifo");
    TLabel Label(nullptr);
    TPanel Panel(nullptr);
    TButton Button(nullptr);
    TEdit Edit(nullptr);
    for (const char* Raw : MarkupValues) {
        AnsiString Value = Utf8ToAnsi(WithTrap(Raw, Trap));
        Label.SetCaption(Value);
        Panel.SetCaption(Value);
        Button.SetCaption(Value);
        Edit.SetText(Value);
        for (TControl* C : {static_cast<TControl*>(&Label), static_cast<TControl*>(&Panel),
                            static_cast<TControl*>(&Button), static_cast<TControl*>(&Edit)}) {
            C->Widget()->resize(400, 40);
            C->Widget()->grab(); // paints it
        }
        EXPECT_EQ(Edit.GetText(), Value);
    }
    EXPECT_FALSE(Trap.Opened()) << "a control read the file that <img src> named";
}

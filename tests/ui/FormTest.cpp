// TForm and its controls, read from descriptions and driven under the offscreen platform,
// whose frames are 2 pixels on every side.
#include "UiTestMain.h"

#include "plimo/platform/core/FormReader.h"
#include "plimo/platform/core/Text.h"

#include <QCoreApplication>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

using namespace plimo;

using uitest::Boxes;
using uitest::ProcessEvents;

namespace {

// A form with handlers to bind by name; each records that it ran.
class TTestForm : public TForm {
public:
    using TForm::TForm;
    static const TClassInfo& StaticClassInfo() {
        // Made on first use, so it is ready when Registered is initialised before main runs. The
        // link to TForm's info makes the class a descendant of it.
        static const TClassInfo Info("TTestForm", &TForm::StaticClassInfo(), nullptr, {});
        return Info;
    }
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
    // Maps a handler name from a description to a callable. The std::any holds the exact event
    // type, so a handler bound to an event of another type can be told apart, and an empty result
    // means that the name is unknown.
    std::any MethodAddress(std::string_view Name) override {
        if (Name == "Shown")
            return TNotifyEvent([this](TObject*) {
                // Counted before the possible throw, so a run that fails still counts as one.
                ++ShowCount;
                StateAtShow = GetWindowState();
                if (RaiseInShow)
                    throw Exception("show failed");
            });
        if (Name == "Query")
            return TCloseQueryEvent([this](TObject*, bool& CanClose) {
                ++QueryCount;
                // Throws before CanClose is written, so a refusal in that case comes from the
                // error and not from AgreeToClose.
                if (RaiseInQuery)
                    throw Exception("save failed");
                CanClose = AgreeToClose;
            });
        return {};
    }
    int ShowCount = 0;
    int QueryCount = 0;
    TWindowState StateAtShow = TWindowState::wsNormal;
    bool RaiseInShow = false;
    bool RaiseInQuery = false;
    bool AgreeToClose = true;
};

// The comma expression registers the class as a side effect of initialising the flag, before any
// test reads a description that names TTestForm.
const bool Registered = (RegisterClass(TTestForm::StaticClassInfo()), true);

// Its face at height -12 measures the designed 12 at 96 dpi, so nothing is rescaled and the
// numbers here can be compared directly. Edit1 comes first in the text but has the later TabOrder,
// which keeps tab order and reading order apart.
const char* const PlainForm = R"(object F: TTestForm
  Left = 100
  Top = 80
  Width = 300
  Height = 200
  Caption = 'テスト'
  Font.Height = -12
  Font.Name = 'ＭＳ Ｐゴシック'
  PixelsPerInch = 96
  TextHeight = 12
  OnShow = Shown
  OnCloseQuery = Query
  object Edit1: TEdit
    Left = 8
    Top = 8
    Width = 120
    TabOrder = 1
    Text = 'abc'
  end
  object Panel1: TPanel
    Left = 8
    Top = 60
    Width = 200
    Height = 33
    TabOrder = 0
  end
  object Button1: TButton
    Left = 8
    Top = 100
    Width = 75
    Height = 25
    Caption = 'OK'
    TabOrder = 0
  end
end
)";

// Reads a new form that has no owner, so the caller's pointer is what frees it. If the read
// throws, the form is released and the exception goes on to the test.
std::unique_ptr<TTestForm> ReadForm(std::string_view Description) {
    (void)Registered;
    auto Form = std::make_unique<TTestForm>(nullptr);
    ReadComponent(*Form, Description, "test.form");
    return Form;
}

// Gives null both for an unknown name and for a component of another type.
template <class T> T* Find(TForm& Form, std::string_view Name) {
    return dynamic_cast<T*>(Form.FindComponent(Name));
}

class FormTest : public ::testing::Test {
protected:
    // The message boxes are recorded in a list shared by all tests, so it is emptied before each.
    // Form is built earlier, with the fixture, so the read is already over at this point.
    void SetUp() override { Boxes().clear(); }
    std::unique_ptr<TTestForm> Form = ReadForm(PlainForm);
    QWidget& Window() { return *Form->Widget(); }
};

} // namespace

TEST_F(FormTest, BoundsAreTheOuterFrameBeforeAndAfterShowing) {
    EXPECT_EQ(Form->GetLeft(), 100);
    EXPECT_EQ(Form->GetWidth(), 300);
    Form->Show();
    ProcessEvents();
    EXPECT_EQ(Window().frameGeometry(), QRect(100, 80, 300, 200));
    // Two pixels of frame on each side: 100 + 2, 80 + 2, 300 - 4 and 200 - 4.
    EXPECT_EQ(Window().geometry(), QRect(102, 82, 296, 196));
    EXPECT_EQ(Form->GetLeft(), 100);
    EXPECT_EQ(Form->GetTop(), 80);
    EXPECT_EQ(Form->GetWidth(), 300);
    EXPECT_EQ(Form->GetHeight(), 200);

    // Each bound alone, the others staying where they are.
    Form->SetLeft(150);
    Form->SetTop(90);
    Form->SetWidth(320);
    Form->SetHeight(240);
    ProcessEvents();
    EXPECT_EQ(Window().frameGeometry(), QRect(150, 90, 320, 240));
}

TEST_F(FormTest, OnShowRunsOnceWhenFirstVisibleAndAnErrorInItLeavesTheWindowShown) {
    Form->RaiseInShow = true;
    Form->Show();
    ProcessEvents();
    EXPECT_EQ(Form->ShowCount, 1);
    EXPECT_TRUE(Window().isVisible());
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].Text, "show failed.");
    // Hidden through Qt, then shown again by the form: the count must stay at 1, as OnShow belongs
    // to the first showing, even though that run failed.
    Window().hide();
    Form->Show();
    EXPECT_EQ(Form->ShowCount, 1);
}

TEST_F(FormTest, MaximiseAndRestoreSetWindowStateWhileMinimisingLeavesIt) {
    Form->Show();
    ProcessEvents();
    Window().showMaximized();
    ProcessEvents();
    EXPECT_EQ(Form->GetWindowState(), TWindowState::wsMaximized);
    Window().showMinimized(); // the minimise button
    ProcessEvents();
    // Minimising does not overwrite the state, so the form still reports the one it had before.
    EXPECT_EQ(Form->GetWindowState(), TWindowState::wsMaximized);
    Window().showNormal();
    ProcessEvents();
    EXPECT_EQ(Form->GetWindowState(), TWindowState::wsNormal);
    // Having been maximised and minimised must not replace the normal bounds that the description
    // gave.
    EXPECT_EQ(Window().frameGeometry(), QRect(100, 80, 300, 200));
}

TEST_F(FormTest, ShownMaximisedRunsOnShowInThatState) {
    Form->SetWindowState(TWindowState::wsMaximized);
    Form->Show();
    ProcessEvents();
    // The state is recorded inside the handler, which shows that the form is already maximised
    // when OnShow runs and not only afterwards.
    EXPECT_EQ(Form->StateAtShow, TWindowState::wsMaximized);
    EXPECT_TRUE(Window().isMaximized());
}

TEST_F(FormTest, ShownMinimisedRunsOnShowOnlyWhenFirstRestored) {
    Form->SetWindowState(TWindowState::wsMinimized);
    Form->Show();
    ProcessEvents();
    // A minimised form has not been seen yet, so OnShow is held back until the window is first
    // restored.
    EXPECT_EQ(Form->ShowCount, 0);
    EXPECT_TRUE(Window().isMinimized());
    Window().showNormal(); // the user restores the application
    ProcessEvents();
    EXPECT_EQ(Form->ShowCount, 1);
    EXPECT_EQ(Form->StateAtShow, TWindowState::wsNormal);
}

TEST_F(FormTest, CloseQueryDecidesAndAnErrorInItRefusesTheClose) {
    Form->Show();
    Form->AgreeToClose = false;
    EXPECT_FALSE(Form->Close());
    EXPECT_TRUE(Window().isVisible());

    Form->AgreeToClose = true;
    // AgreeToClose is true at this point, so only the error can be what refuses the close.
    Form->RaiseInQuery = true;
    EXPECT_FALSE(Form->Close());
    EXPECT_TRUE(Window().isVisible());
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].Text, "save failed.");

    Form->RaiseInQuery = false;
    EXPECT_TRUE(Form->Close());
    EXPECT_FALSE(Window().isVisible());
    // One query for each Close: the refusal, the error and the consent.
    EXPECT_EQ(Form->QueryCount, 3);
}

TEST_F(FormTest, SessionQueryShowsErrorsOnlyWhenTheSessionAllowsAndRefusesOnThem) {
    // The last two rows differ only in MayShow. The error refuses the end of the session in both,
    // but its message box appears only where the session allows one.
    const struct {
        bool Agree, Raise, MayShow;
        bool Answer;
        std::size_t BoxesShown;
    } Cases[] = {
        {true, false, true, true, 0},
        {false, false, true, false, 0},
        {true, true, true, false, 1},
        {true, true, false, false, 0},
    };
    for (const auto& C : Cases) {
        Boxes().clear();
        Form->AgreeToClose = C.Agree;
        Form->RaiseInQuery = C.Raise;
        int Asked = 0;
        // The callback stands for the session's permission to interact. Counting its calls shows
        // that a query which answers without an error never asks for it.
        bool Answer = Form->SessionCloseQuery([&] {
            ++Asked;
            return C.MayShow;
        });
        EXPECT_EQ(Answer, C.Answer);
        EXPECT_EQ(Boxes().size(), C.BoxesShown);
        EXPECT_EQ(Asked, C.Raise ? 1 : 0) << "asks for interaction only to show an error";
    }
}

TEST_F(FormTest, TabOrderFollowsTabOrderAndPanelsAreNoTabStops) {
    auto* Edit = Find<TEdit>(*Form, "Edit1");
    auto* Button = Find<TButton>(*Form, "Button1");
    auto* Panel = Find<TPanel>(*Form, "Panel1");
    EXPECT_EQ(Panel->Widget()->focusPolicy(), Qt::NoFocus);
    Form->Show();
    ProcessEvents();
    // Button1 (TabOrder 0) comes first, so it has the focus; Tab goes on to Edit1.
    EXPECT_EQ(Window().focusWidget(), Button->Widget());
    // The focus chain is a ring of all the window's widgets, including ones that Tab skips. The
    // step comes before the test, so the search starts past W, and it ends at W itself if there is
    // no other stop.
    auto NextTabStop = [](QWidget* W) {
        do
            W = W->nextInFocusChain();
        while (!(W->focusPolicy() & Qt::TabFocus));
        return W;
    };
    EXPECT_EQ(NextTabStop(Button->Widget()), Edit->Widget());
    // Going on from Edit1 wraps round to the button, so these two are the only tab stops and the
    // panel is not among them.
    EXPECT_EQ(NextTabStop(Edit->Widget()), Button->Widget());
}

TEST_F(FormTest, EditSelectsAllOnFocusAndRefusesWhatTheCodePageCannotHold) {
    auto* Edit = Find<TEdit>(*Form, "Edit1");
    auto* Line = static_cast<QLineEdit*>(Edit->Widget());
    Form->Show();
    ProcessEvents();
    Line->setFocus(Qt::TabFocusReason);
    ProcessEvents();
    EXPECT_EQ(Line->selectedText(), "abc");

    // Emptied first, then filled by separate inserts, so each refused character must leave the
    // accepted text before it in place.
    Line->setText("");
    Line->insert(QString::fromUtf8("東京"));
    Line->insert(QString::fromUtf8("€")); // CP932 has no euro sign
    Line->insert(QString::fromUtf8("😀"));
    EXPECT_EQ(Edit->GetText(), Utf8ToAnsi("東京"));
}

TEST_F(FormTest, EditHeightFollowsItsFontAndLabelsFitTheirCaptions) {
    auto* Edit = Find<TEdit>(*Form, "Edit1");
    // The box adds 8 to its text height: 12 + 8 = 20 as described, and 24 + 8 = 32 after the font
    // is changed below.
    EXPECT_EQ(Edit->GetHeight(), TextHeightOf(Edit->GetFont()) + 8);
    Edit->GetFont().SetHeight(-24);
    EXPECT_EQ(Edit->GetHeight(), 32) << "Ume P Gothic measures 24 at height -24";

    TLabel Label(Form.get());
    Label.SetParentComponent(Form.get());
    Label.SetCaption(Utf8ToAnsi("ラベル"));
    EXPECT_EQ(Label.GetWidth(), TextWidthOf(Label.GetFont(), QString::fromUtf8("ラベル")));
    // With no font of its own, the label takes the form's, which measures 12 at height -12.
    EXPECT_EQ(Label.GetHeight(), 12);
}

TEST(FormHandlers, AMissingOrMistypedHandlerFailsNamingItAndItsLine) {
    // The first name does not exist. The second does, but as a close query handler, whose type
    // does not match OnShow. Both must fail while reading and not when the event fires.
    const struct {
        const char* Line;
        const char* Named;
    } Cases[] = {
        {"  OnShow = Missing", "Missing"},
        {"  OnShow = Query", "Query"},
    };
    for (const auto& C : Cases) {
        std::string Description = std::string("object F: TTestForm\n") + C.Line + "\nend\n";
        try {
            ReadForm(Description);
            ADD_FAILURE() << C.Line << " was accepted";
        } catch (const EReadError& E) {
            EXPECT_NE(E.Message().find("line 2"), std::string::npos) << E.Message();
            EXPECT_NE(E.Message().find(C.Named), std::string::npos) << E.Message();
        }
    }
}

TEST_F(FormTest, ScrollBarsShowWhileTheClientAreaIsSmallerThanItsControls) {
    auto* Area = Window().findChild<QScrollArea*>();
    ASSERT_NE(Area, nullptr);
    Form->Show();
    ProcessEvents();
    // The controls reach 208 across (8 + 200, the panel) and 125 down (100 + 25, the button), well
    // inside the client area of 296 by 196. At 150 by 100 the area is smaller both ways, so both
    // bars must appear.
    EXPECT_FALSE(Area->horizontalScrollBar()->isVisible());
    EXPECT_FALSE(Area->verticalScrollBar()->isVisible());
    Form->SetWidth(150);
    Form->SetHeight(100);
    ProcessEvents();
    EXPECT_TRUE(Area->horizontalScrollBar()->isVisible());
    EXPECT_TRUE(Area->verticalScrollBar()->isVisible());
    Form->SetWidth(300);
    Form->SetHeight(200);
    ProcessEvents();
    EXPECT_FALSE(Area->horizontalScrollBar()->isVisible());
}

TEST_F(FormTest, EditSelectsOnEnteringButNotOnComingBackWithItsWindowOrWithoutAutoSelect) {
    auto* Edit = Find<TEdit>(*Form, "Edit1");
    auto* Line = static_cast<QLineEdit*>(Edit->Widget());
    Form->Show();
    ProcessEvents();
    Line->setFocus(Qt::TabFocusReason);
    // A partial selection, "b" out of "abc", that selecting everything on focus would visibly
    // destroy.
    Line->setSelection(1, 1);
    // The reason tells a window losing and regaining activity from the user entering the box. The
    // events are sent straight to the line edit, so no real window has to be activated.
    QFocusEvent Out(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
    QFocusEvent In(QEvent::FocusIn, Qt::ActiveWindowFocusReason);
    QCoreApplication::sendEvent(Line, &Out);
    QCoreApplication::sendEvent(Line, &In);
    EXPECT_EQ(Line->selectedText(), "b");

    Edit->SetAutoSelect(false);
    Line->deselect();
    QFocusEvent Tabbed(QEvent::FocusIn, Qt::OtherFocusReason);
    QCoreApplication::sendEvent(Line, &Tabbed);
    EXPECT_EQ(Line->selectedText(), "");
}

TEST(BoundsInReach, KeepsBoundsWithTheTitleBarOnAWorkAreaAndBringsTheOthersOntoTheNearest) {
    const std::vector<TBounds> One{{0, 0, 1280, 1000}};                        // a panel below
    const std::vector<TBounds> Two{{0, 0, 1280, 1000}, {1280, 0, 1920, 1080}}; // side by side
    const struct {
        const char* Case;
        // A reference, so most rows share the two vectors above. The {} in the last row makes a
        // temporary that lives as long as Cases, because the array is brace-initialised.
        const std::vector<TBounds>& Areas;
        // Stored bounds move only as far as needed. At left 1250 just 30 pixels are on the
        // 1280-wide screen, so the window goes to 1280 - 465 = 815, while at left 1000 there are
        // 280 and it stays. Below the bottom, the top becomes 1000 - 355 = 645, and on the second
        // monitor the left limit is 1280 + 1920 - 465 = 2735. A width or height is cut only when
        // it exceeds the area.
        TBounds Stored, Reached;
    } Cases[] = {
        {"on the screen", One, {193, 126, 465, 355}, {193, 126, 465, 355}},
        {"partly off the right edge, title bar in reach",
         One,
         {1000, 300, 465, 355},
         {1000, 300, 465, 355}},
        {"a sliver of title bar on the screen", One, {1250, 300, 465, 355}, {815, 300, 465, 355}},
        {"title bar above the top", One, {300, -10, 465, 355}, {300, 0, 465, 355}},
        {"title bar below the bottom", One, {300, 990, 465, 355}, {300, 645, 465, 355}},
        {"beyond the bottom right", One, {5000, 3000, 465, 355}, {815, 645, 465, 355}},
        {"beyond the top left", One, {-2000, -1500, 465, 355}, {0, 0, 465, 355}},
        {"larger than the screen", One, {100, 100, 3000, 2000}, {0, 0, 1280, 1000}},
        {"at the 16-bit limits", One, {32767, -32767, 32767, 32767}, {0, 0, 1280, 1000}},
        {"on the second monitor", Two, {1500, 200, 465, 355}, {1500, 200, 465, 355}},
        {"across both, title bar on the first", Two, {1200, 200, 465, 355}, {1200, 200, 465, 355}},
        {"below the shorter monitor: onto it, the nearer",
         Two,
         {300, 1030, 465, 355},
         {300, 645, 465, 355}},
        {"far right of both: onto the second", Two, {9000, 100, 465, 355}, {2735, 100, 465, 355}},
        {"across both, too wide for the first", Two, {0, 0, 1600, 900}, {0, 0, 1600, 900}},
        {"wider than either: onto the first its title bar is on",
         Two,
         {0, 0, 3400, 900},
         {0, 0, 1280, 900}},
        {"no work areas known", {}, {5000, 3000, 465, 355}, {5000, 3000, 465, 355}},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Case);
        const TBounds R = BoundsInReach(C.Stored, C.Areas);
        // Compared as QRect, which checks all four numbers at once and prints both sides on
        // failure.
        EXPECT_EQ(QRect(R.Left, R.Top, R.Width, R.Height),
                  QRect(C.Reached.Left, C.Reached.Top, C.Reached.Width, C.Reached.Height));
    }
}

TEST_F(FormTest, BoundsOutOfReachComeOntoTheScreenWhenFirstShownAndLaterOnesAreTaken) {
    Form->SetLeft(5000);
    EXPECT_EQ(Form->GetLeft(), 5000) << "hidden, the form keeps what it is given";
    Form->Show();
    ProcessEvents();
    // Showing moves the form left until its right edge meets the screen's, 1280 - 300 = 980; the
    // top was in reach and stays at 80.
    EXPECT_EQ(Window().frameGeometry(), QRect(980, 80, 300, 200));
    EXPECT_EQ(Form->GetLeft(), 980);
    // The correction belongs to the first showing. Once visible, the form takes the same value as
    // given, even though it lies off the screen.
    Form->SetLeft(5000);
    ProcessEvents();
    EXPECT_EQ(Form->GetLeft(), 5000);
}

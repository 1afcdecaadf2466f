// Every enumeration and set property of the window's classes, read from a description: any
// letter case names a member, and an unknown name is refused with its line and itself.
#include "UiTestMain.h"

#include "plimo/platform/core/FormReader.h"
#include "plimo/platform/ui/FontDialog.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace plimo;

namespace {

// One property line, the class it is written in, and the check made on the component after
// reading.
struct TIdentCase {
    const char* Name;
    const char* Class; // "TForm": the property is the form's own
    const char* Line;  // "Property = value"
    std::function<bool(TComponent&)> Holds;
};

// Wraps a check on a T as one on any component, so that checks for different classes fit in one
// table. The cast is to a reference, so a component of another class throws std::bad_cast instead
// of passing. T has to be named by the caller, since it cannot be deduced from a lambda.
template <class T> std::function<bool(TComponent&)> Of(std::function<bool(T&)> Check) {
    return [Check](TComponent& C) { return Check(dynamic_cast<T&>(C)); };
}

// Writes the smallest description that holds the line: in the form itself, or in a single child
// named C. That nesting decides the line number an error reports, 2 or 3, which the refusal test
// below relies on.
std::string Description(const TIdentCase& C) {
    if (std::string(C.Class) == "TForm")
        return std::string("object F: TForm\n  ") + C.Line + "\nend\n"; // the value on line 2
    return std::string("object F: TForm\n  object C: ") + C.Class + "\n    " + C.Line +
           "\n  end\nend\n"; // the value on line 3
}

// The component that Description put the line in. The child is dereferenced unchecked, so this may
// be called only after the description has been read without error.
TComponent& Target(TForm& Form, const TIdentCase& C) {
    return std::string(C.Class) == "TForm" ? Form : *Form.FindComponent("C");
}

// Each row spells a value in a case other than its usual one and checks that the property took it.
// For OldCreateOrder and Device the check is simply true: there, being read without an error is
// the whole test.
TEST(Identifiers, AnyLetterCaseNamesAMember) {
    // Built once and copied into the FontStyle check by its [=] capture.
    const TFontStyles BoldStrikeOut{TFontStyle::fsBold, TFontStyle::fsStrikeOut};
    const TIdentCase Cases[] = {
        {"WindowState", "TForm", "WindowState = wsmaximized",
         Of<TForm>([](TForm& F) { return F.GetWindowState() == TWindowState::wsMaximized; })},
        {"Scaled", "TForm", "Scaled = FALSE", Of<TForm>([](TForm& F) { return !F.GetScaled(); })},
        {"AutoScroll", "TForm", "AutoScroll = false",
         Of<TForm>([](TForm& F) { return !F.GetAutoScroll(); })},
        {"OldCreateOrder", "TForm", "OldCreateOrder = TRUE", [](TComponent&) { return true; }},
        {"FormColor", "TForm", "Color = CLWINDOW",
         Of<TForm>([](TForm& F) { return F.GetColor() == clWindow; })},
        {"BevelOuter", "TPanel", "BevelOuter = BVLOWERED",
         Of<TPanel>([](TPanel& P) { return P.GetBevelOuter() == TBevelCut::bvLowered; })},
        {"ParentFont", "TPanel", "ParentFont = False",
         Of<TPanel>([](TPanel& P) { return !P.GetParentFont(); })},
        {"FontStyle", "TLabel", "Font.Style = [FSBOLD, fsstrikeout]",
         Of<TLabel>([=](TLabel& L) { return L.GetFont().GetStyle() == BoldStrikeOut; })},
        {"FontColor", "TLabel", "Font.Color = clblue",
         Of<TLabel>([](TLabel& L) { return L.GetFont().GetColor() == clBlue; })},
        {"FontCharset", "TLabel", "Font.Charset = shiftjis_charset",
         Of<TLabel>([](TLabel& L) { return L.GetFont().GetCharset() == SHIFTJIS_CHARSET; })},
        {"LabelAutoSize", "TLabel", "AutoSize = FALSE",
         Of<TLabel>([](TLabel& L) { return !L.GetAutoSize(); })},
        {"EditAutoSize", "TEdit", "AutoSize = fAlSe",
         Of<TEdit>([](TEdit& E) { return !E.GetAutoSize(); })},
        {"AutoSelect", "TEdit", "AutoSelect = FALSE",
         Of<TEdit>([](TEdit& E) { return !E.GetAutoSelect(); })},
        {"Options", "TFontDialog", "Options = [FDEFFECTS]",
         Of<TFontDialog>([](TFontDialog& D) { return D.GetEffects(); })},
        {"NoOptions", "TFontDialog", "Options = []",
         Of<TFontDialog>([](TFontDialog& D) { return !D.GetEffects(); })},
        {"Device", "TFontDialog", "Device = FDPRINTER", [](TComponent&) { return true; }},
        {"DialogFontStyle", "TFontDialog", "Font.Style = [FsItalic]",
         Of<TFontDialog>([](TFontDialog& D) {
             return D.GetFont().GetStyle() == TFontStyles{TFontStyle::fsItalic};
         })},
    };
    for (const TIdentCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        // A new form for each row, so no value carries over from the row before.
        TForm Form(nullptr);
        try {
            ReadComponent(Form, Description(C), "test.form");
        } catch (const Exception& E) {
            // Reports the failure and goes on, so one refused name does not hide the results of
            // the rows after it.
            ADD_FAILURE() << E.Message();
            continue;
        }
        EXPECT_TRUE(C.Holds(Target(Form, C)));
    }
}

TEST(Identifiers, AnUnknownNameIsRefusedWithItsLineAndItself) {
    const struct {
        const char* Class;
        const char* Line;
        // The start of the expected message, after the file name. Rows that end at a colon check
        // only the line, the property and the class, and leave the rest of the wording open.
        std::string Says;
    } Cases[] = {
        {"TForm", "WindowState = wsMaximised",
         "line 2: property 'WindowState' of TForm: Invalid property value 'wsMaximised': "
         "wsNormal, wsMinimized or wsMaximized expected"},
        {"TForm", "Scaled = Yes", "line 2: property 'Scaled' of TForm: "},
        {"TForm", "Color = clBtnFac", "line 2: property 'Color' of TForm: "},
        {"TPanel", "BevelOuter = bvSunken",
         "line 3: property 'BevelOuter' of TPanel: Invalid property value 'bvSunken': bvNone, "
         "bvLowered, bvRaised or bvSpace expected"},
        {"TLabel", "Font.Style = [fsBold, fsHeavy]",
         "line 3: property 'Font.Style' of TLabel: Invalid property value 'fsHeavy': "},
        {"TLabel", "Font.Charset = KLINGON_CHARSET", "line 3: property 'Font.Charset' of TLabel: "},
        {"TFontDialog", "Options = [fdEffects, fdEffectz]",
         "line 3: property 'Options' of TFontDialog: Invalid property value 'fdEffectz': "
         "fdEffects expected"},
        {"TFontDialog", "Device = fdPlotter",
         "line 3: property 'Device' of TFontDialog: Invalid property value 'fdPlotter': "
         "fdScreen, fdPrinter or fdBoth expected"},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Line);
        TForm Form(nullptr);
        try {
            // Description reads only Class and Line, so the case name is left empty and Holds
            // unset; nothing here calls it.
            ReadComponent(Form, Description({"", C.Class, C.Line, {}}), "test.form");
            ADD_FAILURE() << "accepted";
        } catch (const EReadError& E) {
            EXPECT_EQ(E.Message().rfind("test.form " + C.Says, 0), 0u) << E.Message();
        }
    }
}

TEST(Identifiers, AHostileNameIsCutInTheMessage) {
    TForm Form(nullptr);
    // A name of 100000 letters, which would make the message just as long if it were quoted whole.
    const std::string Long(100000, 'w');
    try {
        ReadComponent(Form, "object F: TForm\n  WindowState = " + Long + "\nend\n", "test.form");
        FAIL() << "accepted";
    } catch (const EReadError& E) {
        // Fewer than 300 characters for the whole message, file name and line included. The
        // failure text is cut as well, so a failing run does not print the full name.
        EXPECT_LT(E.Message().size(), 300u) << E.Message().substr(0, 300);
    }
}

} // namespace

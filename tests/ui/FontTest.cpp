// Fonts, colours and the platform's scaling of a form whose font or screen differs from design.
#include "UiTestMain.h"

#include "plimo/platform/core/Exceptions.h"
#include "plimo/platform/core/FormReader.h"
#include "plimo/platform/core/Text.h"

#include <QApplication>
#include <QImage>
#include <QPalette>
#include <QPixmap>

#include <gtest/gtest.h>

#include <limits>
#include <string>

using namespace plimo;

TEST(Font, SizeInPointsFollowsHeightAtTheScreensPixelsPerInch) {
    // The pairs below hold at 96 dpi only: points are the negated height * 72 / 96, rounded.
    // Height -13 gives 9.75, so 10 points, and 10 points give 13.33, so -13 again.
    ASSERT_EQ(Screen->PixelsPerInch(), 96);
    const struct { int Height, Size; } Cases[] = {{-12, 9}, {-16, 12}, {-24, 18}, {-13, 10}};
    for (const auto& C : Cases) {
        TFont F;
        F.SetHeight(C.Height);
        EXPECT_EQ(F.GetSize(), C.Size) << C.Height;
        F.SetSize(C.Size);
        EXPECT_EQ(F.GetHeight(), C.Height);
    }
}

TEST(Font, SizesAtTheIntegerLimitsComeBackAsSetOrAreRefused) {
    ASSERT_EQ(Screen->PixelsPerInch(), 96);
    constexpr int Min = std::numeric_limits<int>::min(), Max = std::numeric_limits<int>::max();
    // Height is -Size * 96 / 72, so the limits are not symmetric. 1610612736 gives -2147483648,
    // the lowest int, while its negative would need 2147483648, one beyond the highest;
    // -1610612735 gives 2147483646.67, which rounds to the highest int and is kept.
    const struct {
        int Size;
        bool Kept; // else refused: its height at 96 dpi is beyond an int
    } Cases[] = {
        {Min, false}, {-1610612736, false}, {-1610612735, true}, {-1, true},          {0, true},
        {1, true},    {18, true},           {1610612736, true},  {1610612737, false}, {Max, false},
    };
    for (const auto& C : Cases) {
        TFont F;
        // A known starting size, so that a refused SetSize can be seen to leave the font as it
        // was.
        F.SetSize(18);
        if (C.Kept) {
            F.SetSize(C.Size);
            EXPECT_EQ(F.GetSize(), C.Size);
        } else {
            // Caught by hand instead of with EXPECT_THROW because the message is checked too. It
            // is in the platform's code page, so the expected text is converted before the
            // comparison.
            try {
                F.SetSize(C.Size);
                ADD_FAILURE() << C.Size << " was taken";
            } catch (const EConvertError& E) {
                EXPECT_EQ(E.Message(),
                          Utf8ToAnsi("'" + std::to_string(C.Size) + "' は整数ではありません"));
            }
            EXPECT_EQ(F.GetSize(), 18) << C.Size;
        }
        // Drawn at a size Qt takes, whatever the height.
        EXPECT_GT(ToQFont(F).pixelSize(), 0) << C.Size;
        // The result is not checked: measuring has only to come through without throwing at these
        // extreme heights.
        TextHeightOf(F);
    }
    for (int Height : {Min, Max}) {
        TFont F;
        F.SetHeight(Height);
        // The same sum the other way, with the sign turned: the lowest int * 3 / 4 is exactly
        // 1610612736 points, and the highest gives 1610612735.25, rounded to -1610612735.
        EXPECT_EQ(F.GetSize(), Height == Min ? 1610612736 : -1610612735);
        EXPECT_GT(ToQFont(F).pixelSize(), 0) << Height;
    }
}

TEST(Font, AssignCopiesEveryAttributeAndAnEmptyFaceNameIsIgnored) {
    TFont Source;
    Source.SetName(Utf8ToAnsi("ＭＳ Ｐ明朝"));
    Source.SetHeight(-24);
    Source.SetStyle({TFontStyle::fsBold, TFontStyle::fsStrikeOut});
    Source.SetColor(clBlue);
    Source.SetCharset(SHIFTJIS_CHARSET);
    int Changes = 0;
    TFont Target;
    Target.OnChange = [&] { ++Changes; };
    Target.Assign(Source);
    EXPECT_TRUE(Target.SameAs(Source));
    // Five attributes differ from a new font's or may do so, yet Assign reports them as one
    // change; a listener would otherwise see half-copied fonts.
    EXPECT_EQ(Changes, 1);
    Target.SetName("");
    EXPECT_EQ(Target.GetName(), Utf8ToAnsi("ＭＳ Ｐ明朝"));
}

TEST(Font, JapaneseFacesAreDrawnWithTheirStandInsUnderTheirOwnNames) {
    TFont F;
    F.SetName(Utf8ToAnsi("ＭＳ Ｐ明朝"));
    EXPECT_EQ(ToQFont(F).families().value(0), "Ume P Mincho");
    EXPECT_EQ(F.GetName(), Utf8ToAnsi("ＭＳ Ｐ明朝"));
    F.SetName(Utf8ToAnsi("ＭＳ Ｐゴシック"));
    EXPECT_EQ(ToQFont(F).families().value(0), "Ume P Gothic");
    // Measured as the original face, so the designed window is not rescaled.
    F.SetHeight(-12);
    // This is the TextHeight that the forms in these tests are designed with, so a form in this
    // face scales by 12 / 12.
    EXPECT_EQ(TextHeightOf(F), 12);
}

TEST(Color, PlainColoursAreBGRAndSystemColoursComeFromThePalette) {
    EXPECT_EQ(ToQColor(clBlue), QColor(0, 0, 255));
    // The lowest byte is red: 0x00336699 holds 0x99 red, 0x66 green and 0x33 blue, the reverse of
    // the order QColor takes.
    EXPECT_EQ(ToQColor(0x00336699), QColor(0x99, 0x66, 0x33));
    QPalette P = QApplication::palette();
    // The Active group is asked for by name, so the expected colour does not depend on whether a
    // window is active during the test.
    EXPECT_EQ(ToQColor(clBtnFace), P.color(QPalette::Active, QPalette::Button));
    EXPECT_EQ(ToQColor(clWindowText), P.color(QPalette::Active, QPalette::WindowText));
    // A system colour has the top bit set and an index in the low byte, here 0x0F, unlike a plain
    // colour such as clBlue, whose top byte is 0.
    EXPECT_EQ(IdentToColor("clBtnFace"), static_cast<TColor>(0x8000000F));
    EXPECT_EQ(IdentToColor("clWindowText"), static_cast<TColor>(0x80000008));
    EXPECT_EQ(IdentToColor("clBlue"), 0x00FF0000);
}

namespace {

// Describes a form designed at the given dpi with text 12 high. The label has its own font, so
// that scaling of fonts a control does not share with the form can be seen. Face goes between
// quotes as it is and must not contain one.
std::string ScaledForm(std::string_view Face, int PixelsPerInch) {
    return "object F: TForm\n"
           "  Width = 300\n"
           "  Height = 200\n"
           "  Font.Height = -12\n"
           "  Font.Name = '" +
           std::string(Face) +
           "'\n"
           "  PixelsPerInch = " +
           std::to_string(PixelsPerInch) +
           "\n"
           "  TextHeight = 12\n"
           "  object Panel1: TPanel\n"
           "    Left = 16\n"
           "    Top = 48\n"
           "    Width = 425\n"
           "    Height = 33\n"
           "  end\n"
           "  object Label1: TLabel\n"
           "    Caption = 'x'\n"
           "    Font.Height = -16\n"
           "    ParentFont = False\n"
           "  end\n"
           "end\n";
}

} // namespace

TEST(Scaling, ControlsAndOwnFontsRescaleWhenTheFormFontMeasuresOtherThanDesigned) {
    TFont Probe;
    Probe.SetName("DejaVu Sans");
    const int Measured = TextHeightOf(Probe);
    // With a measure of 12 each factor below would be 1 and the test could not tell scaling from
    // doing nothing.
    ASSERT_NE(Measured, 12) << "the test needs a face that measures other than 12";

    TForm Form(nullptr);
    ReadComponent(Form, ScaledForm("DejaVu Sans", 96));
    auto* Panel = dynamic_cast<TPanel*>(Form.FindComponent("Panel1"));
    auto* Label = dynamic_cast<TLabel*>(Form.FindComponent("Label1"));
    // Bounds scale by measured over designed text height. If the face measured 14, Left would be
    // 16 * 14 / 12 = 18.67, so 19, and the label's height -16 would become -19.
    EXPECT_EQ(Panel->GetLeft(), MulDiv(16, Measured, 12));
    EXPECT_EQ(Panel->GetTop(), MulDiv(48, Measured, 12));
    EXPECT_EQ(Panel->GetWidth(), MulDiv(425, Measured, 12));
    EXPECT_EQ(Panel->GetHeight(), MulDiv(33, Measured, 12));
    EXPECT_EQ(Label->GetFont().GetHeight(), MulDiv(-16, Measured, 12));
    EXPECT_EQ(Form.GetWidth(), MulDiv(300, Measured, 12));
    EXPECT_EQ(Form.GetTextHeight(), Measured);
    EXPECT_EQ(Form.GetFont().GetHeight(), -12) << "the form's font follows the screen only";
}

TEST(Scaling, NothingChangesWhenTheFontMeasuresAsDesigned) {
    TForm Form(nullptr);
    ReadComponent(Form, ScaledForm("ＭＳ Ｐゴシック", 96));
    auto* Panel = dynamic_cast<TPanel*>(Form.FindComponent("Panel1"));
    // The factor is 12 / 12, so the widget has the very numbers of the description, with no
    // rounding drift.
    EXPECT_EQ(Panel->Widget()->geometry(), QRect(16, 48, 425, 33));
    EXPECT_EQ(Form.GetWidth(), 300);
}

TEST(Scaling, FontsRescaleWhenTheScreensPixelsPerInchDifferFromDesign) {
    // Designed at 120 dpi, shown at 96: -12 becomes -10, which measures 10, so the controls
    // follow by 10 / 12.
    TForm Form(nullptr);
    ReadComponent(Form, ScaledForm("ＭＳ Ｐゴシック", 120));
    auto* Panel = dynamic_cast<TPanel*>(Form.FindComponent("Panel1"));
    // -12 * 96 / 120 is -9.6, rounded to -10. Here the form's own font changes, unlike in the test
    // with the wider face, where the dpi agreed.
    EXPECT_EQ(Form.GetFont().GetHeight(), -10);
    EXPECT_EQ(Form.GetPixelsPerInch(), 96);
    int Measured = TextHeightOf(Form.GetFont());
    // With a measure of 10 the width is 425 * 10 / 12 = 354.17, so 354.
    EXPECT_EQ(Panel->GetWidth(), MulDiv(425, Measured, 12));
}

// Fonts from a description take effect once it is read (not line by line), also when the read
// fails after the form's own lines; one set in code takes effect at once.
TEST(Font, ADescriptionsFontsShowOnceReadAndAFailedReadKeepsTheFormsOwn) {
    TForm Form(nullptr);
    ReadComponent(Form, "object F: TForm\n"
                        "  Font.Height = -16\n"
                        "  object Label1: TLabel\n"
                        "    Caption = 'x'\n"
                        "    Font.Name = 'ＭＳ Ｐ明朝'\n"
                        "    Font.Style = [fsBold]\n"
                        "  end\n"
                        "  object Edit1: TEdit\n"
                        "    Height = 40\n"
                        "    Font.Height = -24\n"
                        "  end\n"
                        "end\n");
    auto* Label = dynamic_cast<TLabel*>(Form.FindComponent("Label1"));
    auto* Edit = dynamic_cast<TEdit*>(Form.FindComponent("Edit1"));
    EXPECT_EQ(Label->Widget()->font(), ToQFont(Label->GetFont()));
    // The label's lines give only a face and a style; the 16 pixels come from the form's font,
    // whose height it did not override.
    EXPECT_EQ(Label->Widget()->font().pixelSize(), 16);
    EXPECT_EQ(Label->GetWidth(), TextWidthOf(Label->GetFont(), QStringLiteral("x")));
    EXPECT_EQ(Label->GetHeight(), TextHeightOf(Label->GetFont()));
    EXPECT_EQ(Edit->Widget()->font().pixelSize(), 24);
    // Text 24 high plus 8 for the box. The Height line comes before the Font line, so this also
    // shows that the later font decides.
    EXPECT_EQ(Edit->GetHeight(), 32) << "sized by its font, not by the Height line";
    EXPECT_EQ(Form.Widget()->font().pixelSize(), 16);

    TForm Broken(nullptr);
    EXPECT_THROW(ReadComponent(Broken, "object F: TForm\n"
                                       "  Font.Height = -20\n"
                                       "  object X: TNoSuchClass\n"
                                       "  end\n"
                                       "end\n"),
                 EReadError);
    // The unknown class stops the read after the form's font line, and that font must still have
    // reached the widget.
    EXPECT_EQ(Broken.Widget()->font().pixelSize(), 20);

    // The failed read must not leave Broken counted as loading, or the label's font would wait
    // instead of showing at once.
    TLabel InCode(&Broken);
    InCode.SetParentComponent(&Broken);
    InCode.GetFont().SetHeight(-24);
    EXPECT_EQ(InCode.Widget()->font().pixelSize(), 24);
    EXPECT_EQ(InCode.GetHeight(), TextHeightOf(InCode.GetFont()));

    // Made in code while its owner is read: shown once the owner's reading ends.
    TForm Reading(nullptr);
    // Stands for a read in progress: the label is made while its owner is loading, and its font
    // and size are checked only after the flag is cleared.
    Reading.SetLoading(true);
    TLabel Made(&Reading);
    Made.SetCaption("y");
    Reading.SetLoading(false);
    EXPECT_EQ(Made.Widget()->font(), ToQFont(Made.GetFont()));
    EXPECT_EQ(Made.GetWidth(), TextWidthOf(Made.GetFont(), QStringLiteral("y")));
    EXPECT_EQ(Made.GetHeight(), TextHeightOf(Made.GetFont()));
}

namespace {
// The ink of a one-stroke text in a text box: the stroke's thickness at its middle, its length.
struct TStroke {
    int Thickness = 0, Length = 0;
};
// Scans the grabbed box, leaving out a 3-pixel border so that the frame is not taken for ink. It
// fits a single horizontal stroke only, as Left and Right span all the ink found.
TStroke StrokeIn(TEdit& Edit) {
    QImage Image = Edit.Widget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    auto Ink = [&](int X, int Y) { return qGray(Image.pixel(X, Y)) < 160; };
    int Left = Image.width(), Right = -1;
    for (int Y = 3; Y < Image.height() - 3; ++Y)
        for (int X = 3; X < Image.width() - 3; ++X)
            if (Ink(X, Y))
                Left = std::min(Left, X), Right = std::max(Right, X);
    TStroke S;
    // Ink from column 5 to 26 gives a length of 22. With no ink, Left is still the width and Right
    // -1, so the length is negative and the caller's check for a drawn stroke fails.
    S.Length = Right - Left + 1;
    for (int Y = 3; Y < Image.height() - 3; ++Y)
        S.Thickness += Ink((Left + Right) / 2, Y);
    return S;
}
} // namespace

// A bold that the face lacks is struck twice a pixel apart, as the platform draws it: a Mincho
// keeps its thin horizontals (the toolkit's own bold thickens them and reads as a Gothic), and
// the box keeps the height of its font.
TEST(Font, ABoldTheFaceLacksIsStruckTwiceAPixelApartAndKeepsThinStrokesThin) {
    TForm Form(nullptr);
    TEdit Edit(&Form);
    Edit.SetParentComponent(&Form);
    Edit.SetWidth(200);
    // This character is a single horizontal stroke, so its thickness and length can be read
    // straight from the pixels.
    Edit.SetText(Utf8ToAnsi("一"));
    Edit.GetFont().SetName(Utf8ToAnsi("ＭＳ Ｐ明朝"));
    Edit.GetFont().SetHeight(-24);
    Edit.GetFont().SetColor(clBlack);
    TStroke Regular = StrokeIn(Edit);
    ASSERT_GT(Regular.Length, 10) << "the stroke is not drawn";
    Edit.GetFont().SetStyle(TFontStyles{TFontStyle::fsBold});
    TStroke Bold = StrokeIn(Edit);
    // The second strike is moved sideways, along the stroke: it becomes one pixel longer and no
    // thicker.
    EXPECT_EQ(Bold.Thickness, Regular.Thickness);
    EXPECT_EQ(Bold.Length, Regular.Length + 1);

    Edit.GetFont().SetStyle(TFontStyles{TFontStyle::fsBold, TFontStyle::fsItalic});
    EXPECT_EQ(Edit.GetHeight(), 32);
    Edit.GetFont().SetName(Utf8ToAnsi("ＭＳ Ｐゴシック"));
    // Plain style on the other face must also remove whatever effect the struck bold had put on
    // the widget.
    Edit.GetFont().SetStyle(TFontStyles{});
    EXPECT_EQ(Edit.Widget()->graphicsEffect(), nullptr) << "a face's own weight is drawn as is";
}

/*
 * Shows a modal font chooser built from Qt widgets and describes the component to the property
 * system by name. Execute fills the controls from FFont, and one lambda, Chosen, turns their state
 * back into a font, both for the live sample and for the final result. FFont is written only after
 * the dialog is accepted, so cancelling leaves it as it was. The class table at the end maps
 * property names to setters, through which the size limits and the effects switch that Execute
 * reads can be set.
 */
#include "plimo/platform/ui/Dialogs.h"

#include "plimo/platform/ui/Controls.h"
#include "plimo/platform/ui/Published.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QIntValidator>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace published;

namespace {

// The face names shown: the machine's families, with the font's own name kept first when the
// machine lacks it (it is drawn with its stand-in).
QStringList Faces(const QString& Current) {
    QStringList Families = QFontDatabase::families(QFontDatabase::Japanese);
    for (const QString& F : QFontDatabase::families())
        if (!Families.contains(F))
            Families.append(F);
    Families.sort(Qt::CaseInsensitive);
    // This has to follow the sort, or the missing name would move to its alphabetical place. It
    // must be in the list at all because Face is not editable: setCurrentText there selects only
    // an existing item, so without it another face would stay selected and OK would change the
    // font's name.
    if (!Current.isEmpty() && !Families.contains(Current))
        Families.prepend(Current);
    return Families;
}

// Only suggestions: Size is editable, so 13 can be typed although it is not listed.
constexpr int StandardSizes[] = {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72};

} // namespace

TFontDialog::TFontDialog(TComponent* AOwner) : TComponent(AOwner) {}

// Returns true only when the choice was accepted and stored. The dialog lives on the stack and
// owns its controls, so they can still be read after exec() returns and go when this function
// ends.
bool TFontDialog::Execute() {
    QDialog Dialog(QApplication::activeWindow());
    Dialog.setObjectName("FontDialog");
    Dialog.setWindowTitle(QStringLiteral("フォント"));
    Dialog.setModal(true);

    auto* Face = new QComboBox(&Dialog);
    Face->setObjectName("Face");
    QString CurrentFace = ToQString(FFont.GetName());
    Face->addItems(Faces(CurrentFace));
    Face->setCurrentText(CurrentFace);

    auto* Style = new QComboBox(&Dialog);
    Style->setObjectName("Style");
    Style->addItems({QStringLiteral("標準"), QStringLiteral("斜体"), QStringLiteral("太字"),
                     QStringLiteral("太字 斜体")});
    TFontStyles S = FFont.GetStyle();
    // The index is 2 for bold plus 1 for italic, so the order of the items above matters: bold
    // italic gives 3, the last one. Chosen decodes it the same way.
    Style->setCurrentIndex((S.Contains(TFontStyle::fsBold) ? 2 : 0) +
                           (S.Contains(TFontStyle::fsItalic) ? 1 : 0));

    auto* Size = new QComboBox(&Dialog);
    Size->setObjectName("Size");
    Size->setEditable(true);
    // A limit of zero or below counts as not set; with neither set the range is 1 to 1638.
    int MinSize = FMinFontSize > 0 ? FMinFontSize : 1;
    int MaxSize = FMaxFontSize > 0 ? FMaxFontSize : 1638;
    // The validator still lets unfinished text stand while typing, such as an empty field, or "1"
    // when the minimum is 10. Chosen therefore checks the range again.
    Size->setValidator(new QIntValidator(MinSize, MaxSize, Size));
    for (int Points : StandardSizes)
        if (Points >= MinSize && Points <= MaxSize)
            Size->addItem(QString::number(Points));
    Size->setCurrentText(QString::number(FFont.GetSize()));

    auto* Effects = new QGroupBox(QStringLiteral("文字飾り"), &Dialog);
    auto* StrikeOut = new QCheckBox(QStringLiteral("取り消し線(&K)"), Effects);
    StrikeOut->setObjectName("StrikeOut");
    StrikeOut->setChecked(S.Contains(TFontStyle::fsStrikeOut));
    auto* Underline = new QCheckBox(QStringLiteral("下線(&U)"), Effects);
    Underline->setObjectName("Underline");
    Underline->setChecked(S.Contains(TFontStyle::fsUnderline));
    auto* Color = new QComboBox(Effects);
    Color->setObjectName("Color");
    for (const TNamedColor& C : BasicColors()) {
        QPixmap Swatch(16, 12);
        Swatch.fill(ToQColor(C.Color));
        Color->addItem(QIcon(Swatch), QString::fromUtf8(C.Label.data(), C.Label.size()),
                       QVariant(static_cast<int>(C.Color)));
    }
    // The item data is the colour's integer value, which Chosen casts back to TColor. findData
    // gives -1 when the font's colour is not in the list.
    int ColorIndex = Color->findData(QVariant(static_cast<int>(FFont.GetColor())));
    if (ColorIndex < 0) {
        // A colour outside the sixteen (a system colour, say) stays unless another is chosen.
        QPixmap Swatch(16, 12);
        Swatch.fill(ToQColor(FFont.GetColor()));
        Color->addItem(QIcon(Swatch), QStringLiteral("カスタム"),
                       QVariant(static_cast<int>(FFont.GetColor())));
        ColorIndex = Color->count() - 1;
    }
    Color->setCurrentIndex(ColorIndex);
    auto* EffectsLayout = new QVBoxLayout(Effects);
    EffectsLayout->addWidget(StrikeOut);
    EffectsLayout->addWidget(Underline);
    EffectsLayout->addWidget(new QLabel(QStringLiteral("色(&C):"), Effects));
    EffectsLayout->addWidget(Color);
    // Hidden, the controls still hold the font's own strike-out, underline and colour, so Chosen
    // passes these through unchanged.
    Effects->setVisible(FEffects);

    auto* SampleBox = new QGroupBox(QStringLiteral("サンプル"), &Dialog);
    auto* Sample = new QLabel(QStringLiteral("Aaあぁアァ亜宇"), SampleBox);
    Sample->setObjectName("Sample");
    Sample->setAlignment(Qt::AlignCenter);
    Sample->setMinimumSize(200, 60);
    (new QVBoxLayout(SampleBox))->addWidget(Sample);

    auto* Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &Dialog);
    Buttons->button(QDialogButtonBox::Ok)->setObjectName("OK");
    Buttons->button(QDialogButtonBox::Cancel)->setObjectName("Cancel");
    Buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("キャンセル"));
    QObject::connect(Buttons, &QDialogButtonBox::accepted, &Dialog, &QDialog::accept);
    QObject::connect(Buttons, &QDialogButtonBox::rejected, &Dialog, &QDialog::reject);

    auto* Grid = new QGridLayout(&Dialog);
    Grid->addWidget(new QLabel(QStringLiteral("フォント名(&F):"), &Dialog), 0, 0);
    Grid->addWidget(new QLabel(QStringLiteral("スタイル(&Y):"), &Dialog), 0, 1);
    Grid->addWidget(new QLabel(QStringLiteral("サイズ(&S):"), &Dialog), 0, 2);
    Grid->addWidget(Face, 1, 0);
    Grid->addWidget(Style, 1, 1);
    Grid->addWidget(Size, 1, 2);
    Grid->addWidget(Effects, 2, 0);
    Grid->addWidget(SampleBox, 2, 1, 1, 2);
    Grid->addWidget(Buttons, 3, 0, 1, 3);

    // The choice as a font, from the dialog's controls.
    auto Chosen = [&] {
        // Starting from a copy of FFont means that whatever the controls cannot supply keeps its
        // present value.
        TFont F(FFont);
        QByteArray FaceUtf8 = Face->currentText().toUtf8();
        // A face name that fails this check is not converted, and the copy keeps its old name.
        if (CanHoldInAnsi(FaceUtf8.toStdString()))
            F.SetName(FromQString(Face->currentText()));
        bool Ok = false;
        int Points = Size->currentText().toInt(&Ok);
        // Empty or out-of-range text leaves the size alone: with a minimum of 10, a passing "1" on
        // the way to "12" does not shrink the sample.
        if (Ok && Points >= MinSize && Points <= MaxSize)
            F.SetSize(Points);
        // Built from an empty set, not from the font's styles, so that clearing a box really
        // removes its style.
        TFontStyles Styles;
        if (Style->currentIndex() >= 2)
            Styles.Include(TFontStyle::fsBold);
        if (Style->currentIndex() % 2 == 1)
            Styles.Include(TFontStyle::fsItalic);
        if (StrikeOut->isChecked())
            Styles.Include(TFontStyle::fsStrikeOut);
        if (Underline->isChecked())
            Styles.Include(TFontStyle::fsUnderline);
        F.SetStyle(Styles);
        F.SetColor(static_cast<TColor>(Color->currentData().toInt()));
        return F;
    };
    auto ShowSample = [&] {
        // Runs inside Qt's signal delivery, which exceptions must not cross; Dispatch catches and
        // reports them.
        Dispatch([&] {
            TFont F = Chosen();
            Sample->setFont(ToQFont(F));
            // A QFont carries no colour, so the text colour goes in through the label's palette.
            QPalette P = Sample->palette();
            P.setColor(QPalette::WindowText, ToQColor(F.GetColor()));
            Sample->setPalette(P);
        });
    };
    // Connected only after the controls are filled, so the setup above triggers no updates; the
    // direct call below draws the first sample.
    QObject::connect(Face, &QComboBox::currentTextChanged, &Dialog, ShowSample);
    QObject::connect(Style, &QComboBox::currentIndexChanged, &Dialog, ShowSample);
    QObject::connect(Size, &QComboBox::currentTextChanged, &Dialog, ShowSample);
    QObject::connect(StrikeOut, &QCheckBox::toggled, &Dialog, ShowSample);
    QObject::connect(Underline, &QCheckBox::toggled, &Dialog, ShowSample);
    QObject::connect(Color, &QComboBox::currentIndexChanged, &Dialog, ShowSample);
    ShowSample();

    if (Dialog.exec() != QDialog::Accepted)
        return false;
    // Outside Dispatch, so an exception here reaches the caller of Execute.
    FFont.Assign(Chosen());
    return true;
}

// The table is built once, on the first call, and shared afterwards. Font properties are appended
// to the ones listed here.
const TClassInfo& TFontDialog::StaticClassInfo() {
    static const TClassInfo Info(
        "TFontDialog", &TComponent::StaticClassInfo(),
        [](TComponent* Owner) -> TComponent* { return new TFontDialog(Owner); },
        std::vector<TPropInfo>{
            {"MinFontSize", [](TComponent& I, const TFormValue& V,
                               TComponent&) { As<TFontDialog>(I).SetMinFontSize(Integer(V)); }},
            {"MaxFontSize", [](TComponent& I, const TFormValue& V,
                               TComponent&) { As<TFontDialog>(I).SetMaxFontSize(Integer(V)); }},
            {"Options",
             [](TComponent& I, const TFormValue& V, TComponent&) {
                 if (V.Kind != TFormValue::TKind::Set)
                     Fail("a set of options");
                 // The set replaces the earlier setting as a whole: without fdEffects in it, even
                 // when empty, the effects are turned off. Other options are accepted and have no
                 // effect.
                 bool Effects = false;
                 for (const AnsiString& Item : V.Items)
                     if (Item == "fdEffects")
                         Effects = true;
                 As<TFontDialog>(I).SetEffects(Effects);
             }},
            {"Device",
             [](TComponent&, const TFormValue& V, TComponent&) {
                 // The value is checked but not stored, so the device named makes no difference to
                 // the dialog.
                 const AnsiString& D = Ident(V);
                 if (D != "fdScreen" && D != "fdPrinter" && D != "fdBoth")
                     Fail("fdScreen, fdPrinter or fdBoth");
             }},
        } + FontProperties<TFontDialog>());
    return Info;
}

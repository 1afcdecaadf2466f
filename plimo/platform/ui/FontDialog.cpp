#include "plimo/platform/ui/FontDialog.h"

#include "plimo/platform/ui/Controls.h"
#include "plimo/platform/ui/ErrorBox.h"
#include "plimo/platform/ui/GraphicsValues.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <algorithm>

namespace plimo {

using namespace published;

namespace {

constexpr int StandardSizes[] = {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72};

const QString SampleText = QStringLiteral("Aaあぁアァ亜宇");
// The size that the sample box has room for.
constexpr int SampleRoomPoints = 18;

// Qt names a family that several foundries ship "Family [Foundry]"; the family alone is what
// a font is asked for by.
QString PlainFamily(const QString& Family) {
    static const QRegularExpression Foundry(QStringLiteral(" \\[[^\\]]*\\]$"));
    QString Plain = Family;
    Plain.remove(Foundry);
    return Plain;
}

// The designed faces first, then the font's own face when it is neither designed nor on the
// machine, then the machine's families. A name the code page cannot hold could not be stored.
QStringList Faces(const QString& Current) {
    QStringList Machine;
    for (const QString& F : QFontDatabase::families()) {
        QString Plain = PlainFamily(F);
        QByteArray Utf8 = Plain.toUtf8();
        if (!Machine.contains(Plain) &&
            CanHoldInAnsi(
                std::string_view(Utf8.constData(), static_cast<std::size_t>(Utf8.size()))))
            Machine.append(Plain);
    }
    Machine.sort(Qt::CaseInsensitive);
    QStringList Result;
    for (const TFaceStandIn& F : FaceStandIns)
        if (F.Designed)
            Result.append(QString::fromUtf8(F.Face));
    if (!Current.isEmpty() && !Result.contains(Current) && !Machine.contains(Current))
        Result.append(Current);
    for (const QString& F : Machine)
        if (!Result.contains(F))
            Result.append(F);
    return Result;
}

// Alt with a character picks nothing and types nothing: a label's shortcut has had its turn
// before the key reaches a field, and a list would otherwise jump to a face by that letter.
class TAltCharacterFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject*, QEvent* Event) override {
        return Event->type() == QEvent::KeyPress && IsAltCharacter(*static_cast<QKeyEvent*>(Event));
    }
};

// Sizes as digits; full-width digits, as a paste or an input method may give them, count too.
class TSizeValidator : public QIntValidator {
public:
    using QIntValidator::QIntValidator;
    State validate(QString& Input, int& Pos) const override {
        for (QChar& C : Input)
            if (C.unicode() >= 0xFF10 && C.unicode() <= 0xFF19)
                C = QChar(u'0' + (C.unicode() - 0xFF10));
        return QIntValidator::validate(Input, Pos);
    }
};

// Digits need no composing: with the input method on, 12 would come as full-width １２. A
// line edit answers the input method's question itself, whatever its attribute says.
class TDigitsEdit : public QLineEdit {
public:
    using QLineEdit::QLineEdit;
    QVariant inputMethodQuery(Qt::InputMethodQuery Query) const override {
        return Query == Qt::ImEnabled ? QVariant(false) : QLineEdit::inputMethodQuery(Query);
    }
};

// The dialog's window: built from the font it starts with, it gives the font chosen.
class TFontDialogWindow : public QDialog {
public:
    TFontDialogWindow(QWidget* Parent, const TFont& Font, int MinSize, int MaxSize, bool Effects)
        : QDialog(Parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                              Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
          FFont(Font), FMinSize(MinSize), FMaxSize(MaxSize) {
        setObjectName("FontDialog");
        setWindowTitle(QStringLiteral("フォント"));
        setModal(true);
        BuildFaces();
        BuildStyles();
        BuildSizes();
        BuildEffects(Effects);
        BuildSample();
        BuildButtons();
        LayOut(Effects);
        WatchChanges();
        ShowSample();
        // Nothing the user picks may resize the dialog under the mouse.
        setFixedSize(sizeHint());
    }

    TFont Chosen() const;

private:
    void BuildFaces();
    void BuildStyles();
    void BuildSizes();
    void BuildEffects(bool Visible);
    void BuildSample();
    void BuildButtons();
    void LayOut(bool Effects);
    void WatchChanges();
    void ShowSample();
    QLabel* FieldLabel(const QString& Text, QWidget* Field);
    void NoAltCharacters(QComboBox* Box);

    TFont FFont;
    int FMinSize;
    int FMaxSize;
    TAltCharacterFilter FAltFilter; // the fields outlive it: Qt drops a filter once it goes
    QComboBox* FFace = nullptr;
    QComboBox* FStyle = nullptr;
    QComboBox* FSize = nullptr;
    QGroupBox* FEffects = nullptr;
    QCheckBox* FStrikeOut = nullptr;
    QCheckBox* FUnderline = nullptr;
    QComboBox* FColor = nullptr;
    QGroupBox* FSampleBox = nullptr;
    QLabel* FSample = nullptr;
    QDialogButtonBox* FButtons = nullptr;
};

QLabel* TFontDialogWindow::FieldLabel(const QString& Text, QWidget* Field) {
    auto* Label = new QLabel(Text, this);
    Label->setTextFormat(Qt::PlainText);
    Label->setBuddy(Field);
    return Label;
}

void TFontDialogWindow::NoAltCharacters(QComboBox* Box) {
    Box->installEventFilter(&FAltFilter);
    Box->view()->installEventFilter(&FAltFilter);
    if (Box->lineEdit())
        Box->lineEdit()->installEventFilter(&FAltFilter);
}

void TFontDialogWindow::BuildFaces() {
    FFace = new QComboBox(this);
    FFace->setObjectName("Face");
    QString Current = ToQString(FFont.GetName());
    FFace->addItems(Faces(Current));
    FFace->setCurrentText(Current);
    // As wide as the longest name from the start, so that no choice widens it.
    FFace->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    NoAltCharacters(FFace);
}

void TFontDialogWindow::BuildStyles() {
    FStyle = new QComboBox(this);
    FStyle->setObjectName("Style");
    FStyle->addItems({QStringLiteral("標準"), QStringLiteral("斜体"), QStringLiteral("太字"),
                      QStringLiteral("太字 斜体")});
    TFontStyles S = FFont.GetStyle();
    FStyle->setCurrentIndex((S.Contains(TFontStyle::fsBold) ? 2 : 0) +
                            (S.Contains(TFontStyle::fsItalic) ? 1 : 0));
    NoAltCharacters(FStyle);
}

void TFontDialogWindow::BuildSizes() {
    FSize = new QComboBox(this);
    FSize->setObjectName("Size");
    FSize->setLineEdit(new TDigitsEdit(FSize));
    // After the line edit is set, which turns the input method on for the box.
    for (QWidget* W : {static_cast<QWidget*>(FSize), static_cast<QWidget*>(FSize->lineEdit())}) {
        W->setAttribute(Qt::WA_InputMethodEnabled, false);
        W->setInputMethodHints(Qt::ImhDigitsOnly);
    }
    FSize->setInsertPolicy(QComboBox::NoInsert);
    FSize->setValidator(new TSizeValidator(FMinSize, FMaxSize, FSize));
    for (int Points : StandardSizes)
        if (Points >= FMinSize && Points <= FMaxSize)
            FSize->addItem(QString::number(Points));
    FSize->setCurrentText(QString::number(FFont.GetSize()));
    NoAltCharacters(FSize);
}

void TFontDialogWindow::BuildEffects(bool Visible) {
    FEffects = new QGroupBox(QStringLiteral("文字飾り"), this);
    TFontStyles S = FFont.GetStyle();
    FStrikeOut = new QCheckBox(QStringLiteral("取り消し線(&K)"), FEffects);
    FStrikeOut->setObjectName("StrikeOut");
    FStrikeOut->setChecked(S.Contains(TFontStyle::fsStrikeOut));
    FUnderline = new QCheckBox(QStringLiteral("下線(&U)"), FEffects);
    FUnderline->setObjectName("Underline");
    FUnderline->setChecked(S.Contains(TFontStyle::fsUnderline));

    FColor = new QComboBox(FEffects);
    FColor->setObjectName("Color");
    auto AddColor = [this](TColor Color, const QString& Label) {
        QPixmap Swatch(16, 12);
        Swatch.fill(ToQColor(Color));
        FColor->addItem(QIcon(Swatch), Label, QVariant(static_cast<int>(Color)));
    };
    for (const TNamedColor& C : BasicColors())
        AddColor(C.Color,
                 QString::fromUtf8(C.Label.data(), static_cast<qsizetype>(C.Label.size())));
    int Index = FColor->findData(QVariant(static_cast<int>(FFont.GetColor())));
    if (Index < 0) {
        // A colour outside the sixteen (a system colour, say) stays unless another is chosen.
        AddColor(FFont.GetColor(), QStringLiteral("カスタム"));
        Index = FColor->count() - 1;
    }
    FColor->setCurrentIndex(Index);
    NoAltCharacters(FColor);

    auto* Layout = new QVBoxLayout(FEffects);
    Layout->addWidget(FStrikeOut);
    Layout->addWidget(FUnderline);
    auto* ColorLabel = new QLabel(QStringLiteral("色(&C):"), FEffects);
    ColorLabel->setTextFormat(Qt::PlainText);
    ColorLabel->setBuddy(FColor);
    Layout->addWidget(ColorLabel);
    Layout->addWidget(FColor);
    FEffects->setVisible(Visible);
}

void TFontDialogWindow::BuildSample() {
    FSampleBox = new QGroupBox(QStringLiteral("サンプル"), this);
    FSample = new QLabel(SampleText, FSampleBox);
    FSample->setObjectName("Sample");
    FSample->setTextFormat(Qt::PlainText);
    FSample->setAlignment(Qt::AlignCenter);
    // The box takes the room beside the effects and shows what fits of a larger size, centred,
    // as a desktop's font dialog does: its font never resizes the dialog. At least the common
    // sizes up to 18 points show whole in the designed faces.
    FSample->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    TFont Room(FFont);
    Room.SetSize(SampleRoomPoints);
    Room.SetStyle({TFontStyle::fsBold, TFontStyle::fsItalic});
    QSize Least;
    for (const TFaceStandIn& F : FaceStandIns) {
        if (!F.Designed)
            continue;
        Room.SetName(Utf8ToAnsi(F.Face));
        QFontMetrics M(ToQFont(Room));
        Least = Least.expandedTo(QSize(M.boundingRect(SampleText).width(), M.height()));
    }
    FSample->setMinimumSize(Least + QSize(Least.height(), Least.height() / 2));
    (new QVBoxLayout(FSampleBox))->addWidget(FSample);
}

void TFontDialogWindow::BuildButtons() {
    FButtons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    FButtons->button(QDialogButtonBox::Ok)->setObjectName("OK");
    FButtons->button(QDialogButtonBox::Cancel)->setObjectName("Cancel");
    FButtons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("キャンセル"));
    connect(FButtons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(FButtons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void TFontDialogWindow::LayOut(bool Effects) {
    auto* Grid = new QGridLayout(this);
    Grid->addWidget(FieldLabel(QStringLiteral("フォント名(&F):"), FFace), 0, 0);
    Grid->addWidget(FieldLabel(QStringLiteral("スタイル(&Y):"), FStyle), 0, 1);
    Grid->addWidget(FieldLabel(QStringLiteral("サイズ(&S):"), FSize), 0, 2);
    Grid->addWidget(FFace, 1, 0);
    Grid->addWidget(FStyle, 1, 1);
    Grid->addWidget(FSize, 1, 2);
    // The sample beside the effects, or in their place when they are not offered.
    if (Effects) {
        Grid->addWidget(FEffects, 2, 0);
        Grid->addWidget(FSampleBox, 2, 1, 1, 2);
    } else {
        Grid->addWidget(FSampleBox, 2, 0, 1, 3);
    }
    Grid->addWidget(FButtons, 3, 0, 1, 3);
}

void TFontDialogWindow::WatchChanges() {
    auto Show = [this] { ShowSample(); };
    connect(FFace, &QComboBox::currentTextChanged, this, Show);
    connect(FStyle, &QComboBox::currentIndexChanged, this, Show);
    connect(FSize, &QComboBox::currentTextChanged, this, Show);
    connect(FStrikeOut, &QCheckBox::toggled, this, Show);
    connect(FUnderline, &QCheckBox::toggled, this, Show);
    connect(FColor, &QComboBox::currentIndexChanged, this, Show);
}

void TFontDialogWindow::ShowSample() {
    RunHandler([this] {
        TFont F = Chosen();
        FSample->setFont(ToQFont(F));
        QPalette P = FSample->palette();
        P.setColor(QPalette::WindowText, ToQColor(F.GetColor()));
        FSample->setPalette(P);
    });
}

TFont TFontDialogWindow::Chosen() const {
    TFont F(FFont);
    QByteArray FaceUtf8 = FFace->currentText().toUtf8();
    if (CanHoldInAnsi(FaceUtf8.toStdString()))
        F.SetName(FromQString(FFace->currentText()));
    bool Ok = false;
    int Points = FSize->currentText().toInt(&Ok);
    if (Ok && Points >= FMinSize && Points <= FMaxSize)
        F.SetSize(Points);
    TFontStyles Styles;
    if (FStyle->currentIndex() >= 2)
        Styles.Include(TFontStyle::fsBold);
    if (FStyle->currentIndex() % 2 == 1)
        Styles.Include(TFontStyle::fsItalic);
    if (FStrikeOut->isChecked())
        Styles.Include(TFontStyle::fsStrikeOut);
    if (FUnderline->isChecked())
        Styles.Include(TFontStyle::fsUnderline);
    F.SetStyle(Styles);
    F.SetColor(static_cast<TColor>(FColor->currentData().toInt()));
    return F;
}

// The window of the nearest owner that has one, so that the dialog is that window's dialog
// even when another program is active; else the active window.
QWidget* OwnerWindow(const TComponent* Owner) {
    for (; Owner; Owner = Owner->Owner())
        if (auto* Control = dynamic_cast<const TControl*>(Owner); Control && Control->Widget())
            return Control->Widget()->window();
    return QApplication::activeWindow();
}

} // namespace

TFontDialog::TFontDialog(TComponent* AOwner) : TComponent(AOwner) {}

bool TFontDialog::Execute() {
    TFontDialogWindow Dialog(OwnerWindow(Owner()), FFont, FMinFontSize > 0 ? FMinFontSize : 1,
                             FMaxFontSize > 0 ? FMaxFontSize : 1638, FEffects);
    if (Dialog.exec() != QDialog::Accepted)
        return false;
    FFont.Assign(Dialog.Chosen());
    return true;
}

const TClassInfo& TFontDialog::StaticClassInfo() {
    enum class TOption { fdEffects };
    static constexpr TIdentValue<TOption> Options[] = {{"fdEffects", TOption::fdEffects}};
    // The dialog shows on the screen whatever the description asks; the value is checked only.
    enum class TDevice { fdScreen, fdPrinter, fdBoth };
    static constexpr TIdentValue<TDevice> Devices[] = {{"fdScreen", TDevice::fdScreen},
                                                       {"fdPrinter", TDevice::fdPrinter},
                                                       {"fdBoth", TDevice::fdBoth}};
    static const TClassInfo Info(
        "TFontDialog", &TComponent::StaticClassInfo(),
        [](TComponent* Owner) -> TComponent* { return new TFontDialog(Owner); },
        std::vector<TPropInfo>{
            Prop<&TFontDialog::SetMinFontSize>("MinFontSize", Integer),
            Prop<&TFontDialog::SetMaxFontSize>("MaxFontSize", Integer),
            Prop<&TFontDialog::SetEffects>("Options",
                                           [](const TFormValue& V) {
                                               std::vector<TOption> Set =
                                                   SetValues(V, Options, "a set of options");
                                               return std::find(Set.begin(), Set.end(),
                                                                TOption::fdEffects) != Set.end();
                                           }),
            {"Device",
             [](TComponent&, const TFormValue& V, TComponent&) { IdentValue(V, Devices); }},
        } + FontProperties<TFontDialog>());
    return Info;
}

} // namespace plimo

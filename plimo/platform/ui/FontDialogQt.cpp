#include "plimo/platform/ui/FontDialog.h"

#include "plimo/platform/ui/X11Window.h"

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
#include <QWidget>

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
    static const QRegularExpression foundry(QStringLiteral(" \\[[^\\]]*\\]$"));
    QString plain = Family;
    plain.remove(foundry);
    return plain;
}

// The designed faces first, then the font's own face when it is neither designed nor on the
// machine, then the machine's families. A name the code page cannot hold could not be stored.
QStringList Faces(const QString& Current) {
    QStringList machine;
    for (const QString& f : QFontDatabase::families()) {
        QString plain = PlainFamily(f);
        QByteArray utf8 = plain.toUtf8();
        if (!machine.contains(plain) &&
            CanHoldInAnsi(
                std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size()))))
            machine.append(plain);
    }
    machine.sort(Qt::CaseInsensitive);
    QStringList result;
    for (const TFaceStandIn& f : FaceStandIns)
        if (f.Designed)
            result.append(QString::fromUtf8(f.Face));
    if (!Current.isEmpty() && !result.contains(Current) && !machine.contains(Current))
        result.append(Current);
    for (const QString& f : machine)
        if (!result.contains(f))
            result.append(f);
    return result;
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
        for (QChar& c : Input)
            if (c.unicode() >= 0xFF10 && c.unicode() <= 0xFF19)
                c = QChar(u'0' + (c.unicode() - 0xFF10));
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
    auto* label = new QLabel(Text, this);
    label->setTextFormat(Qt::PlainText);
    label->setBuddy(Field);
    return label;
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
    QString current = ToQString(FFont.GetName());
    FFace->addItems(Faces(current));
    FFace->setCurrentText(current);
    // As wide as the longest name from the start, so that no choice widens it.
    FFace->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    NoAltCharacters(FFace);
}

void TFontDialogWindow::BuildStyles() {
    FStyle = new QComboBox(this);
    FStyle->setObjectName("Style");
    FStyle->addItems({QStringLiteral("標準"), QStringLiteral("斜体"), QStringLiteral("太字"),
                      QStringLiteral("太字 斜体")});
    TFontStyles s = FFont.GetStyle();
    FStyle->setCurrentIndex((s.Contains(TFontStyle::fsBold) ? 2 : 0) +
                            (s.Contains(TFontStyle::fsItalic) ? 1 : 0));
    NoAltCharacters(FStyle);
}

void TFontDialogWindow::BuildSizes() {
    FSize = new QComboBox(this);
    FSize->setObjectName("Size");
    FSize->setLineEdit(new TDigitsEdit(FSize));
    // After the line edit is set, which turns the input method on for the box.
    for (QWidget* w : {static_cast<QWidget*>(FSize), static_cast<QWidget*>(FSize->lineEdit())}) {
        w->setAttribute(Qt::WA_InputMethodEnabled, false);
        w->setInputMethodHints(Qt::ImhDigitsOnly);
    }
    FSize->setInsertPolicy(QComboBox::NoInsert);
    FSize->setValidator(new TSizeValidator(FMinSize, FMaxSize, FSize));
    for (int points : StandardSizes)
        if (points >= FMinSize && points <= FMaxSize)
            FSize->addItem(QString::number(points));
    FSize->setCurrentText(QString::number(FFont.GetSize()));
    NoAltCharacters(FSize);
}

void TFontDialogWindow::BuildEffects(bool Visible) {
    FEffects = new QGroupBox(QStringLiteral("文字飾り"), this);
    TFontStyles s = FFont.GetStyle();
    FStrikeOut = new QCheckBox(QStringLiteral("取り消し線(&K)"), FEffects);
    FStrikeOut->setObjectName("StrikeOut");
    FStrikeOut->setChecked(s.Contains(TFontStyle::fsStrikeOut));
    FUnderline = new QCheckBox(QStringLiteral("下線(&U)"), FEffects);
    FUnderline->setObjectName("Underline");
    FUnderline->setChecked(s.Contains(TFontStyle::fsUnderline));

    FColor = new QComboBox(FEffects);
    FColor->setObjectName("Color");
    auto addColor = [this](TColor Color, const QString& Label) {
        QPixmap swatch(16, 12);
        swatch.fill(ToQColor(Color));
        FColor->addItem(QIcon(swatch), Label, QVariant(static_cast<int>(Color)));
    };
    for (const TNamedColor& c : BasicColors())
        addColor(c.Color,
                 QString::fromUtf8(c.Label.data(), static_cast<qsizetype>(c.Label.size())));
    int index = FColor->findData(QVariant(static_cast<int>(FFont.GetColor())));
    if (index < 0) {
        // A colour outside the sixteen (a system colour, say) stays unless another is chosen.
        addColor(FFont.GetColor(), QStringLiteral("カスタム"));
        index = FColor->count() - 1;
    }
    FColor->setCurrentIndex(index);
    NoAltCharacters(FColor);

    auto* layout = new QVBoxLayout(FEffects);
    layout->addWidget(FStrikeOut);
    layout->addWidget(FUnderline);
    auto* colorLabel = new QLabel(QStringLiteral("色(&C):"), FEffects);
    colorLabel->setTextFormat(Qt::PlainText);
    colorLabel->setBuddy(FColor);
    layout->addWidget(colorLabel);
    layout->addWidget(FColor);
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
    TFont room(FFont);
    room.SetSize(SampleRoomPoints);
    room.SetStyle({TFontStyle::fsBold, TFontStyle::fsItalic});
    QSize least;
    for (const TFaceStandIn& f : FaceStandIns) {
        if (!f.Designed)
            continue;
        room.SetName(Utf8ToAnsi(f.Face));
        QFontMetrics m(ToQFont(room));
        least = least.expandedTo(QSize(m.boundingRect(SampleText).width(), m.height()));
    }
    FSample->setMinimumSize(least + QSize(least.height(), least.height() / 2));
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
    auto* grid = new QGridLayout(this);
    grid->addWidget(FieldLabel(QStringLiteral("フォント名(&F):"), FFace), 0, 0);
    grid->addWidget(FieldLabel(QStringLiteral("スタイル(&Y):"), FStyle), 0, 1);
    grid->addWidget(FieldLabel(QStringLiteral("サイズ(&S):"), FSize), 0, 2);
    grid->addWidget(FFace, 1, 0);
    grid->addWidget(FStyle, 1, 1);
    grid->addWidget(FSize, 1, 2);
    // The sample beside the effects, or in their place when they are not offered.
    if (Effects) {
        grid->addWidget(FEffects, 2, 0);
        grid->addWidget(FSampleBox, 2, 1, 1, 2);
    } else {
        grid->addWidget(FSampleBox, 2, 0, 1, 3);
    }
    grid->addWidget(FButtons, 3, 0, 1, 3);
}

void TFontDialogWindow::WatchChanges() {
    auto show = [this] { ShowSample(); };
    connect(FFace, &QComboBox::currentTextChanged, this, show);
    connect(FStyle, &QComboBox::currentIndexChanged, this, show);
    connect(FSize, &QComboBox::currentTextChanged, this, show);
    connect(FStrikeOut, &QCheckBox::toggled, this, show);
    connect(FUnderline, &QCheckBox::toggled, this, show);
    connect(FColor, &QComboBox::currentIndexChanged, this, show);
}

void TFontDialogWindow::ShowSample() {
    RunHandler([this] {
        TFont f = Chosen();
        FSample->setFont(ToQFont(f));
        QPalette p = FSample->palette();
        p.setColor(QPalette::WindowText, ToQColor(f.GetColor()));
        FSample->setPalette(p);
    });
}

TFont TFontDialogWindow::Chosen() const {
    TFont f(FFont);
    QByteArray faceUtf8 = FFace->currentText().toUtf8();
    if (CanHoldInAnsi(faceUtf8.toStdString()))
        f.SetName(FromQString(FFace->currentText()));
    bool ok = false;
    int points = FSize->currentText().toInt(&ok);
    if (ok && points >= FMinSize && points <= FMaxSize)
        f.SetSize(points);
    TFontStyles styles;
    if (FStyle->currentIndex() >= 2)
        styles.Include(TFontStyle::fsBold);
    if (FStyle->currentIndex() % 2 == 1)
        styles.Include(TFontStyle::fsItalic);
    if (FStrikeOut->isChecked())
        styles.Include(TFontStyle::fsStrikeOut);
    if (FUnderline->isChecked())
        styles.Include(TFontStyle::fsUnderline);
    f.SetStyle(styles);
    f.SetColor(static_cast<TColor>(FColor->currentData().toInt()));
    return f;
}

// The window of the nearest owner that has one, so that the dialog is that window's dialog
// even when another program is active; else the active window.
QWidget* OwnerWindow(const TComponent* Owner) {
    for (; Owner; Owner = Owner->Owner())
        if (auto* control = dynamic_cast<const TControl*>(Owner); control && control->Widget())
            return control->Widget()->window();
    return QApplication::activeWindow();
}

} // namespace

bool TFontDialog::Execute() {
    TFontDialogWindow dialog(OwnerWindow(Owner()), FFont, FMinFontSize > 0 ? FMinFontSize : 1,
                             FMaxFontSize > 0 ? FMaxFontSize : 1638, FEffects);
    OfferCloseAlone(dialog);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    FFont.Assign(dialog.Chosen());
    return true;
}

} // namespace plimo

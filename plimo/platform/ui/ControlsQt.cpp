// The controls over Qt Widgets.
#include "plimo/platform/ui/Controls.h"

#include "plimo/platform/core/SysUtils.h"
#include "plimo/platform/ui/EditWidget.h"
#include "plimo/platform/ui/ErrorBox.h"
#include "plimo/platform/ui/GraphicsValues.h"
#include "plimo/platform/ui/Widgets.h"

#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include <algorithm>
#include <limits>

namespace plimo {

using namespace published;

namespace {

const char* const ControlProperty = "plimoControl";

void SetTextColors(QWidget& W, const QColor& C) {
    QPalette p = W.palette();
    p.setColor(QPalette::WindowText, C);
    p.setColor(QPalette::Text, C);
    p.setColor(QPalette::ButtonText, C);
    W.setPalette(p);
}

} // namespace

bool IsAltCharacter(const QKeyEvent& Event) noexcept {
    Qt::KeyboardModifiers m = Event.modifiers();
    return m.testFlag(Qt::AltModifier) && !m.testFlag(Qt::ControlModifier) &&
           !Event.text().isEmpty() && Event.text().at(0).isPrint();
}

// A control's widget, and the one its children go in when that is another (a form's client).
class TNativeControl : public QPointer<QWidget> {
public:
    using QPointer<QWidget>::operator=;
    QPointer<QWidget> Client;
};

// TControl

TNativeControl* TControl::NewNative() {
    return new TNativeControl;
}

void TControl::TNativeDelete::operator()(TNativeControl* Native) const noexcept {
    delete Native;
}

TControl::~TControl() {
    FFont.OnChange = nullptr;
    // A parent widget that went first has taken ours with it.
    delete FNative.data();
}

QWidget* TControl::Widget() const noexcept {
    return FNative.data();
}

QWidget* TControl::ClientWidget() const noexcept {
    return FNative.Client ? FNative.Client.data() : FNative.data();
}

void TControl::SetWidget(QWidget* W, QWidget* Client) {
    FNative = W;
    FNative.Client = Client;
    W->setProperty(ControlProperty, QVariant::fromValue(static_cast<void*>(this)));
    // Made while its owner is read (by the form reader, which then reads this one too): its
    // font is shown and measured once, when reading ends, not first with the default one.
    auto* owner = dynamic_cast<TControl*>(Owner());
    if (owner && owner->Loading())
        FFontPending = true;
    else
        FontChanged();
    ColorChanged();
}

int TControl::GetLeft() const {
    return FNative ? FNative->x() : 0;
}
int TControl::GetTop() const {
    return FNative ? FNative->y() : 0;
}
int TControl::GetWidth() const {
    return FNative ? FNative->width() : 0;
}
int TControl::GetHeight() const {
    return FNative ? FNative->height() : 0;
}

void TControl::SetLeft(int Value) {
    if (FNative)
        FNative->move(Value, FNative->y());
}
void TControl::SetTop(int Value) {
    if (FNative)
        FNative->move(FNative->x(), Value);
}
void TControl::SetWidth(int Value) {
    if (FNative)
        FNative->resize(std::max(0, Value), FNative->height());
}
void TControl::SetHeight(int Value) {
    if (FNative)
        FNative->resize(FNative->width(), std::max(0, Value));
}

void TControl::SetParentComponent(TComponent* Parent) {
    TControl* p = dynamic_cast<TControl*>(Parent);
    if (!p || !FNative || !p->ClientWidget())
        return;
    FParent = p;
    FNative->setParent(p->ClientWidget());
    FNative->show();
    if (FParentFont)
        ParentFontChanged(p->GetFont());
}

void TControl::PlaceAt(int Left, int Top, int Width, int Height) {
    if (FNative)
        FNative->setGeometry(Left, Top, Width, Height);
}

std::vector<TControl*> TControl::Controls() const {
    std::vector<TControl*> result;
    QWidget* client = ClientWidget();
    if (!client)
        return result;
    for (QWidget* w : client->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        QVariant v = w->property(ControlProperty);
        if (v.isValid())
            result.push_back(static_cast<TControl*>(v.value<void*>()));
    }
    return result;
}

// A text box takes its own face at once: the bold one first would be laid out for nothing.
void TControl::ShowFont() {
    if (!FNative)
        return;
    if (dynamic_cast<TEdit*>(this))
        ShowTextFont(*FNative, FFont);
    else
        FNative->setFont(ToQFont(FFont));
    SetTextColors(*FNative, ToQColor(FFont.GetColor()));
}

void TControl::ColorChanged() {
    if (!FNative || !FOwnColor)
        return;
    QPalette p = FNative->palette();
    p.setColor(QPalette::Window, ToQColor(FColor));
    FNative->setPalette(p);
    FNative->setAutoFillBackground(true);
}

// TLabel

TLabel::TLabel(TComponent* AOwner) : TControl(AOwner) {
    auto* w = new QLabel; // owned by the control, then by its parent widget
    w->setTextFormat(Qt::PlainText);
    w->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    w->setFocusPolicy(Qt::NoFocus);
    SetWidget(w);
}

TControl* TLabel::GetFocusControl() const {
    QWidget* buddy = static_cast<QLabel*>(Widget())->buddy();
    QVariant v = buddy ? buddy->property(ControlProperty) : QVariant();
    return v.isValid() ? static_cast<TControl*>(v.value<void*>()) : nullptr;
}

void TLabel::SetFocusControl(TControl* Value) {
    static_cast<QLabel*>(Widget())->setBuddy(Value ? Value->Widget() : nullptr);
}

void TLabel::CaptionChanged() {
    if (auto* w = static_cast<QLabel*>(Widget()))
        w->setText(ToQString(GetCaption()));
}

void TLabel::AdjustSize() {
    QWidget* w = Widget();
    if (!FAutoSize || !w || Loading())
        return;
    w->resize(TextSizeOf(GetFont(), ToQString(GetCaption())));
}

// TPanel

TPanel::TPanel(TComponent* AOwner) : TControl(AOwner) {
    auto* w = new TPanelWidget; // owned by the control, then by its parent widget
    w->setFocusPolicy(Qt::NoFocus);
    SetWidget(w);
    SetBevelOuter(TBevelCut::bvRaised);
}

void TPanel::SetBevelOuter(TBevelCut Value) {
    FBevelOuter = Value;
    auto* w = static_cast<QFrame*>(Widget());
    switch (Value) {
    case TBevelCut::bvNone:
    case TBevelCut::bvSpace:
        w->setFrameStyle(QFrame::NoFrame);
        break;
    case TBevelCut::bvLowered:
        w->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        break;
    case TBevelCut::bvRaised:
        w->setFrameStyle(QFrame::Panel | QFrame::Raised);
        break;
    }
    w->setLineWidth(1);
}

void TPanel::CaptionChanged() {
    static_cast<TPanelWidget*>(Widget())->SetCaption(ToQString(GetCaption()));
}

// TEdit

TEdit::TEdit(TComponent* AOwner) : TControl(AOwner) {
    auto* w = new TEditWidget; // owned by the control, then by its parent widget
    // Qt's default of 32767 characters would cut a longer stored text without a word.
    w->setMaxLength(std::numeric_limits<int>::max());
    w->setFocusPolicy(Qt::StrongFocus);
    SetWidget(w);
    SetColor(clWindow);
}

AnsiString TEdit::GetText() const {
    return FromQString(static_cast<QLineEdit*>(Widget())->text());
}

void TEdit::SetText(const AnsiString& Value) {
    static_cast<QLineEdit*>(Widget())->setText(ToQString(Value));
}

void TEdit::SetAutoSelect(bool Value) {
    FAutoSelect = Value;
    static_cast<TEditWidget*>(Widget())->AutoSelect = Value;
}

// ShowFont gives the box its text face.
void TEdit::FontChanged() {
    TControl::FontChanged();
}

void TEdit::ColorChanged() {
    QWidget* w = Widget();
    if (!w)
        return;
    QPalette p = w->palette();
    p.setColor(QPalette::Base, ToQColor(GetColor()));
    w->setPalette(p);
}

void TEdit::AdjustSize() {
    QWidget* w = Widget();
    if (!FAutoSize || !w || Loading())
        return;
    w->resize(w->width(), TextHeightOf(GetFont()) + 8);
}

// TButton

TButton::TButton(TComponent* AOwner) : TControl(AOwner) {
    auto* w = new QPushButton; // owned by the control, then by its parent widget
    w->setFocusPolicy(Qt::StrongFocus);
    w->setAutoDefault(false);
    QObject::connect(w, &QPushButton::clicked, w, [this] { Click(); });
    SetWidget(w);
}

void TButton::CaptionChanged() {
    static_cast<QPushButton*>(Widget())->setText(ToQString(GetCaption()));
}

} // namespace plimo

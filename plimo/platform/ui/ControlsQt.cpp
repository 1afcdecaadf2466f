// The controls over Qt Widgets.
#include "plimo/platform/ui/Controls.h"

#include "plimo/platform/core/SysUtils.h"
#include "plimo/platform/ui/ErrorBox.h"
#include "plimo/platform/ui/GraphicsValues.h"
#include "plimo/platform/ui/Widgets.h"

#include <QApplication>
#include <QFocusEvent>
#include <QFrame>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QValidator>
#include <QWidget>

#include <algorithm>
#include <limits>
#include <utility>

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

bool HeldInAnsi(QStringView S) {
    QByteArray utf8 = S.toUtf8();
    return CanHoldInAnsi(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}

// Appends the characters of S[From, To) that the code page holds to Held, halving the range
// until each part converts whole, so that one character left out of a long text costs a few
// conversions, not one a character. Pos, an index into S, follows into Held.
void AppendHeld(const QString& S, qsizetype From, qsizetype To, QString& Held, bool& LeftOut,
                int OldPos, int& NewPos) {
    if (From >= To)
        return;
    QStringView part = QStringView(S).sliced(From, To - From);
    if (HeldInAnsi(part)) {
        Held += part;
        return;
    }
    qsizetype one =
        S[From].isHighSurrogate() && To - From >= 2 && S[From + 1].isLowSurrogate() ? 2 : 1;
    if (To - From <= one) {
        LeftOut = true;
        if (From < OldPos)
            NewPos -= static_cast<int>(std::min<qsizetype>(one, OldPos - From));
        return;
    }
    qsizetype mid = From + (To - From) / 2;
    if (S[mid].isLowSurrogate() && S[mid - 1].isHighSurrogate())
        ++mid; // a pair stays whole
    AppendHeld(S, From, mid, Held, LeftOut, OldPos, NewPos);
    AppendHeld(S, mid, To, Held, LeftOut, OldPos, NewPos);
}

// S as the code page holds it, taken character by character, since one character would
// otherwise cost a whole commit of an input method: a look-alike becomes the code page's own
// character, one that the code page cannot hold is left out. Pos, an index into S, follows.
QString HeldText(const QString& S, bool& LeftOut, int* Pos = nullptr) {
    LeftOut = false;
    if (HeldInAnsi(S))
        return S;
    QString mapped = S;
    for (QChar& c : mapped) // every look-alike is one UTF-16 unit, as its CP932 character
        c = QChar(static_cast<char16_t>(AnsiLookAlike(c.unicode())));
    QString held;
    int newPos = Pos ? *Pos : 0;
    AppendHeld(mapped, 0, mapped.size(), held, LeftOut, Pos ? *Pos : 0, newPos);
    if (Pos)
        *Pos = newPos;
    return held;
}

// Whatever reaches the text by a way other than an input method's commit (a paste, a drop, a
// key) is taken as the code page holds it too.
class TCodePageValidator : public QValidator {
public:
    TCodePageValidator(QObject* Parent, std::function<void()> OnLeftOut)
        : QValidator(Parent), FOnLeftOut(std::move(OnLeftOut)) {}

    State validate(QString& Input, int& Pos) const override {
        bool leftOut = false;
        Input = HeldText(Input, leftOut, &Pos);
        if (leftOut && FOnLeftOut)
            FOnLeftOut();
        return Acceptable;
    }

private:
    std::function<void()> FOnLeftOut;
};

class TEditWidget : public QLineEdit {
public:
    bool AutoSelect = true;

    TEditWidget() {
        setValidator(new TCodePageValidator(this, [this] { LeftOut(); }));
        FNoteTimer.setSingleShot(true);
        FNoteTimer.setInterval(4000);
        QObject::connect(&FNoteTimer, &QTimer::timeout, this, [this] { HideNote(); });
    }

protected:
    void keyPressEvent(QKeyEvent* Event) override {
        if (IsAltCharacter(*Event)) {
            Event->ignore();
            return;
        }
        QLineEdit::keyPressEvent(Event);
    }
    // A commit is taken as the code page holds it before the box sees it: a change made by the
    // validator would reset the input method, losing a composition that came with the commit,
    // and the box's undo history.
    void inputMethodEvent(QInputMethodEvent* Event) override {
        bool left = false;
        QString commit = HeldText(Event->commitString(), left);
        if (commit == Event->commitString()) {
            QLineEdit::inputMethodEvent(Event);
            return;
        }
        QInputMethodEvent held(Event->preeditString(), Event->attributes());
        held.setCommitString(commit, Event->replacementStart(), Event->replacementLength());
        QLineEdit::inputMethodEvent(&held);
        if (left)
            LeftOut();
    }
    // Entering the box selects; coming back with its window (or from a menu) does not, so a
    // selection survives switching to another program and back.
    void focusInEvent(QFocusEvent* Event) override {
        QLineEdit::focusInEvent(Event);
        bool returning = FLeftWithWindow && (Event->reason() == Qt::ActiveWindowFocusReason ||
                                             Event->reason() == Qt::PopupFocusReason);
        FLeftWithWindow = false;
        if (AutoSelect && Event->reason() != Qt::MouseFocusReason && !returning)
            selectAll();
    }
    void focusOutEvent(QFocusEvent* Event) override {
        FLeftWithWindow = Event->reason() == Qt::ActiveWindowFocusReason ||
                          Event->reason() == Qt::PopupFocusReason;
        HideNote();
        QLineEdit::focusOutEvent(Event);
    }
    void hideEvent(QHideEvent* Event) override {
        HideNote();
        QLineEdit::hideEvent(Event);
    }

private:
    void LeftOut() {
        // Once the edit that left it out has finished.
        QMetaObject::invokeMethod(
            this, [this] { ReportLeftOut(); }, Qt::QueuedConnection);
    }
    // A beep and a note under the box that goes by itself: nothing to dismiss mid-typing.
    void ReportLeftOut() {
        QApplication::beep();
        if (!isVisible())
            return;
        if (!FNote) {
            FNote = new QLabel(this, Qt::ToolTip); // owned by the box
            FNote->setObjectName("InputNote");
            FNote->setTextFormat(Qt::PlainText);
            FNote->setText(QStringLiteral("使えない文字を除きました。"));
            // Untitled, it would bear the application's title, as the error box does.
            FNote->setWindowTitle(FNote->text());
            FNote->setFrameStyle(QFrame::Box | QFrame::Plain);
            FNote->setMargin(3);
            FNote->setForegroundRole(QPalette::ToolTipText);
            FNote->setBackgroundRole(QPalette::ToolTipBase);
            FNote->setAutoFillBackground(true);
        }
        FNote->adjustSize();
        FNote->move(mapToGlobal(QPoint(0, height())));
        FNote->show();
        FNoteTimer.start();
    }
    void HideNote() {
        FNoteTimer.stop();
        if (FNote)
            FNote->hide();
    }

    bool FLeftWithWindow = false;
    QLabel* FNote = nullptr;
    QTimer FNoteTimer;
};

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

TControl::TControl(TComponent* AOwner)
    : TComponent(AOwner), FNativeHolder(std::make_unique<TNativeControl>()),
      FNative(*FNativeHolder) {
    FFont.OnChange = [this] {
        if (!FInheritingFont)
            FParentFont = false;
        FontChanged();
    };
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

void TControl::ChangeScale(int M, int D) {
    if (FNative)
        FNative->setGeometry(MulDiv(GetLeft(), M, D), MulDiv(GetTop(), M, D),
                             MulDiv(GetWidth(), M, D), MulDiv(GetHeight(), M, D));
    if (!FParentFont)
        FFont.SetHeight(MulDiv(FFont.GetHeight(), M, D));
    for (TControl* c : Controls())
        c->ChangeScale(M, D);
    AdjustSize();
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

// While the description is read, each Font.* line would match and measure a font the window
// never shows; the font is applied once, when loading ends.
void TControl::FontChanged() {
    if (Loading()) {
        FFontPending = true;
        for (TControl* c : Controls())
            if (c->FParentFont)
                c->ParentFontChanged(FFont);
        return;
    }
    if (FNative) {
        FNative->setFont(ToQFont(FFont));
        SetTextColors(*FNative, ToQColor(FFont.GetColor()));
    }
    for (TControl* c : Controls())
        if (c->FParentFont)
            c->ParentFontChanged(FFont);
    AdjustSize();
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
    w->resize(TextWidthOf(GetFont(), ToQString(GetCaption())), TextHeightOf(GetFont()));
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

void TEdit::FontChanged() {
    TControl::FontChanged();
    if (Widget() && !Loading())
        ShowTextFont(*Widget(), GetFont());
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

// The edit box's widget, which takes only what the code page holds: an input method's commit, a
// paste, a drop or a key each as the code page holds it, with a short note under the box when
// something was left out.
#include "plimo/platform/ui/EditWidget.h"

#include "plimo/platform/core/SysUtils.h"
#include "plimo/platform/ui/Controls.h"

#include <QApplication>
#include <QFocusEvent>
#include <QFrame>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QValidator>

#include <algorithm>
#include <functional>
#include <utility>

namespace plimo {

namespace {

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

} // namespace

TEditWidget::TEditWidget() {
    setValidator(new TCodePageValidator(this, [this] { LeftOut(); }));
    FNoteTimer.setSingleShot(true);
    FNoteTimer.setInterval(4000);
    QObject::connect(&FNoteTimer, &QTimer::timeout, this, [this] { HideNote(); });
}

void TEditWidget::keyPressEvent(QKeyEvent* Event) {
    if (IsAltCharacter(*Event)) {
        Event->ignore();
        return;
    }
    QLineEdit::keyPressEvent(Event);
}

// A commit is taken as the code page holds it before the box sees it: a change made by the
// validator would reset the input method, losing a composition that came with the commit,
// and the box's undo history.
void TEditWidget::inputMethodEvent(QInputMethodEvent* Event) {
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
void TEditWidget::focusInEvent(QFocusEvent* Event) {
    QLineEdit::focusInEvent(Event);
    bool returning = FLeftWithWindow && (Event->reason() == Qt::ActiveWindowFocusReason ||
                                         Event->reason() == Qt::PopupFocusReason);
    FLeftWithWindow = false;
    if (AutoSelect && Event->reason() != Qt::MouseFocusReason && !returning)
        selectAll();
}

void TEditWidget::focusOutEvent(QFocusEvent* Event) {
    FLeftWithWindow =
        Event->reason() == Qt::ActiveWindowFocusReason || Event->reason() == Qt::PopupFocusReason;
    HideNote();
    QLineEdit::focusOutEvent(Event);
}

void TEditWidget::hideEvent(QHideEvent* Event) {
    HideNote();
    QLineEdit::hideEvent(Event);
}

void TEditWidget::LeftOut() {
    // Once the edit that left it out has finished.
    QMetaObject::invokeMethod(
        this, [this] { ReportLeftOut(); }, Qt::QueuedConnection);
}

// A beep and a note under the box that goes by itself: nothing to dismiss mid-typing.
void TEditWidget::ReportLeftOut() {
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

void TEditWidget::HideNote() {
    FNoteTimer.stop();
    if (FNote)
        FNote->hide();
}

} // namespace plimo

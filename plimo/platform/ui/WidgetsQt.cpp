/*
 * Gives two Qt widgets an identity that screen readers can use, and paints a panel's caption.
 * Constructing either widget installs one accessibility factory, which Qt then asks for an
 * object's interface. The panel's interface keeps no copy of the caption: it reads the text and
 * the character rectangles from the widget at each call. Painting and rectangles both start from
 * contentsRect and the widget's font, so a change to how one places the text must be matched in
 * the other.
 */
#include "plimo/platform/ui/Widgets.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPainter>
#include <QStyle>

#include <algorithm>

namespace plimo {

namespace {

// A panel's caption as a static text: its name (unless one was set) and its text, which has
// no cursor and nothing to select.
class TPanelAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit TPanelAccessible(TPanelWidget* Panel)
        : QAccessibleWidget(Panel, QAccessible::StaticText) {}

    // QAccessibleWidget does not offer the text interface by itself. The cast must happen here,
    // while the type is known: it moves the pointer to the second base, which a void pointer
    // cannot do later.
    void* interface_cast(QAccessible::InterfaceType Type) override {
        if (Type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(Type);
    }
    QString text(QAccessible::Text Type) const override {
        if (Type == QAccessible::Name && widget()->accessibleName().isEmpty())
            return Panel().Caption();
        return QAccessibleWidget::text(Type);
    }

    QString text(int Start, int End) const override {
        // Start is clamped first because it is then the lower bound for End, and std::clamp needs
        // its bounds in order. With five characters, text(3, 99) gives the last two and text(4, 2)
        // an empty string.
        const int count = characterCount();
        Start = std::clamp(Start, 0, count);
        End = std::clamp(End, Start, count);
        return Panel().Caption().mid(Start, End - Start);
    }
    // Counts UTF-16 units, as the offsets do, so a character outside the basic plane takes two.
    int characterCount() const override { return static_cast<int>(Panel().Caption().size()); }
    QRect characterRect(int Offset) const override {
        const QRect r = Panel().CharacterRect(Offset);
        return r.isEmpty() ? QRect() : QRect(Panel().mapToGlobal(r.topLeft()), r.size());
    }
    int offsetAtPoint(const QPoint& Point) const override {
        const QPoint local = Panel().mapFromGlobal(Point);
        // Tests the clipped rectangles, so a point over a hidden part of the caption gives -1.
        for (int i = 0; i < characterCount(); ++i)
            if (Panel().CharacterRect(i).contains(local))
                return i;
        return -1;
    }
    QString attributes(int, int* Start, int* End) const override {
        *Start = 0;
        *End = characterCount();
        return {};
    }
    void selection(int, int* Start, int* End) const override { *Start = *End = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    void scrollToSubstring(int, int) override {}

private:
    const TPanelWidget& Panel() const { return *static_cast<const TPanelWidget*>(widget()); }
};

// Our widgets' interfaces. A cast fails once Qt's own destructor runs, so no interface is made
// for a widget that is going away.
QAccessibleInterface* AccessibleOf(const QString&, QObject* Object) {
    if (auto* panel = dynamic_cast<TPanelWidget*>(Object))
        return new TPanelAccessible(panel);
    if (auto* window = dynamic_cast<TWindowWidget*>(Object))
        return new QAccessibleWidget(window, QAccessible::Window);
    // Null passes the object on to the factories installed earlier.
    return nullptr;
}

// Once a widget exists, so after the application installed Qt's own: the factory installed
// last is asked first.
void InstallAccessibleFactory() {
    static const bool installed = [] {
        QAccessible::installFactory(AccessibleOf);
        return true;
    }();
    static_cast<void>(installed);
}

} // namespace

TWindowWidget::TWindowWidget(QWidget* Parent) : QWidget(Parent) {
    InstallAccessibleFactory();
}

TPanelWidget::TPanelWidget() {
    InstallAccessibleFactory();
}

void TPanelWidget::SetCaption(const QString& Value) {
    if (Value == FCaption)
        return;
    // Kept because the text event below reports the replaced text along with the new one.
    const QString old = FCaption;
    FCaption = Value;
    update();
    // The events follow the assignment, since a reader that asks again on hearing them must get
    // the new caption.
    QAccessibleEvent name(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&name);
    QAccessibleTextUpdateEvent text(this, 0, old, FCaption);
    QAccessible::updateAccessibility(&text);
}

QRect TPanelWidget::CaptionRect() const {
    const QFontMetrics m = fontMetrics();
    // A caption wider than the inner area sticks out on both sides: 140 pixels centred in 100
    // starting at x = 2 begin at -18.
    return QStyle::alignedRect(layoutDirection(), Qt::AlignCenter,
                               QSize(m.horizontalAdvance(FCaption), m.height()), contentsRect());
}

QRect TPanelWidget::CharacterRect(int Offset) const {
    if (Offset < 0 || Offset >= FCaption.size())
        return {};
    const QFontMetrics m = fontMetrics();
    const QRect caption = CaptionRect();
    // The left edge is the width of the text before the character: with the caption at x = 20 and
    // 13 pixels before Offset, it is 33.
    const QRect character(caption.x() + m.horizontalAdvance(FCaption.left(Offset)), caption.y(),
                          m.horizontalAdvance(FCaption.mid(Offset, 1)), caption.height());
    return character & contentsRect(); // what the clip leaves of it
}

void TPanelWidget::paintEvent(QPaintEvent* Event) {
    QFrame::paintEvent(Event);
    if (FCaption.isEmpty())
        return;
    QPainter painter(this);
    const QRect inner = contentsRect();
    painter.setClipRect(inner);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(inner, Qt::AlignCenter | Qt::TextSingleLine, FCaption);
}

} // namespace plimo

// The platform's own Qt widgets that screen readers would misread as Qt reads them: a form's
// window (Qt reads a plain top-level widget as a filler, not as a window) and a panel (Qt reads
// a frame as a border, without the caption it paints).
#pragma once

#include <QFrame>
#include <QString>
#include <QWidget>

namespace plimo {

// A form's top-level widget: read as a window (AT-SPI's frame) named by its title.
class TWindowWidget : public QWidget {
public:
    explicit TWindowWidget(QWidget* Parent = nullptr);
};

// A bevelled area that paints its caption centred and clipped to the bevel's inner area; read
// as a static text whose name and text are the caption.
class TPanelWidget : public QFrame {
public:
    TPanelWidget();
    const QString& Caption() const noexcept { return FCaption; }
    // Shows Value and tells screen readers that the name and the text changed.
    void SetCaption(const QString& Value);
    // Where the caption's character at Offset is drawn, in the widget's coordinates; empty
    // outside the caption.
    QRect CharacterRect(int Offset) const;

protected:
    void paintEvent(QPaintEvent* Event) override;

private:
    // Where the whole caption is drawn, in the widget's coordinates.
    QRect CaptionRect() const;

    QString FCaption;
};

} // namespace plimo

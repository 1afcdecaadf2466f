// The edit box's Qt widget: it takes only what the code page holds, however the text comes,
// and selects its text on entering as a native field does.
#pragma once

#include <QLineEdit>
#include <QTimer>

class QLabel;

namespace plimo {

class TEditWidget : public QLineEdit {
public:
    bool AutoSelect = true;

    TEditWidget();

protected:
    void keyPressEvent(QKeyEvent* Event) override;
    void inputMethodEvent(QInputMethodEvent* Event) override;
    void focusInEvent(QFocusEvent* Event) override;
    void focusOutEvent(QFocusEvent* Event) override;
    void hideEvent(QHideEvent* Event) override;

private:
    void LeftOut();
    void ReportLeftOut();
    void HideNote();

    bool FLeftWithWindow = false;
    QLabel* FNote = nullptr;
    QTimer FNoteTimer;
};

} // namespace plimo

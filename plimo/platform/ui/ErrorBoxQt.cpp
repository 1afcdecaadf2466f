// The error box over Qt: a QMessageBox.
#include "plimo/platform/ui/Application.h"
#include "plimo/platform/ui/internal/Native.h"

#include <QMessageBox>
#include <QString>
#include <QWidget>

namespace plimo::native {

void ShowErrorBox(const TErrorBox& Box) {
    // A dialog of the main window, as window managers expect of a modal box: transient for it,
    // also before it is first shown, which takes its native window.
    QWidget* owner = nullptr;
    const TApplication* app = TApplication::Current();
    if (app && app->MainForm() && app->MainForm()->Widget()) {
        owner = app->MainForm()->Widget();
        owner->winId();
    }
    QMessageBox messageBox(QMessageBox::Critical, QString::fromStdString(Box.Title),
                           QString::fromStdString(Box.Text), QMessageBox::Ok, owner);
    // The text quotes values from files: as rich text, <img src=...> would read what it names.
    messageBox.setTextFormat(Qt::PlainText);
    messageBox.exec();
}

} // namespace plimo::native

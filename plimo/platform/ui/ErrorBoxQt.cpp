// The error box over Qt: a QMessageBox.
#include "plimo/platform/ui/Application.h"
#include "plimo/platform/ui/internal/Native.h"

#include <QMessageBox>
#include <QPushButton>
#include <QString>
#include <QWidget>

namespace plimo::native {

TErrorBoxAnswer ShowErrorBox(const TErrorBox& Box) {
    // A dialog of the main window, as window managers expect of a modal box: transient for it,
    // also before it is first shown, which takes its native window.
    QWidget* owner = nullptr;
    const TApplication* app = TApplication::Current();
    if (app && app->MainForm() && app->MainForm()->Widget()) {
        owner = app->MainForm()->Widget();
        owner->winId();
    }
    QMessageBox messageBox(QMessageBox::Critical, QString::fromStdString(Box.Title),
                           QString::fromStdString(Box.Text), QMessageBox::NoButton, owner);
    // The text quotes values from files: as rich text, <img src=...> would read what it names.
    messageBox.setTextFormat(Qt::PlainText);
    messageBox.setInformativeText(QString::fromStdString(Box.Detail));
    QAbstractButton* closeButton = nullptr;
    if (Box.OffersClose) {
        // Keeping the window open loses nothing: it is what Enter and Escape choose.
        QPushButton* keep =
            messageBox.addButton(QString::fromUtf8(KeepOpenCaption), QMessageBox::RejectRole);
        closeButton = messageBox.addButton(QString::fromUtf8(CloseWithoutSavingCaption),
                                           QMessageBox::DestructiveRole);
        messageBox.setDefaultButton(keep);
        messageBox.setEscapeButton(keep);
    } else {
        messageBox.setStandardButtons(QMessageBox::Ok);
    }
    messageBox.exec();
    return closeButton && messageBox.clickedButton() == closeButton
               ? TErrorBoxAnswer::CloseWithoutSaving
               : TErrorBoxAnswer::Ok;
}

} // namespace plimo::native

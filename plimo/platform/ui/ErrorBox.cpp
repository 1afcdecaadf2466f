// RunHandler and the error box: TApplication declares the box's contents and its hook, which
// are defined here.
#include "plimo/platform/ui/ErrorBox.h"

#include "plimo/platform/ui/Application.h"

#include <QMessageBox>
#include <QString>

#include <cstdio>

namespace plimo {

bool RunHandler(const std::function<void()>& Body) noexcept {
    try {
        Body();
        return true;
    } catch (...) {
        if (TApplication* App = TApplication::Current()) {
            App->HandleException(std::current_exception());
        } else {
            try {
                throw;
            } catch (const std::exception& E) {
                std::fprintf(stderr, "%s\n", E.what());
            } catch (...) {
                std::fprintf(stderr, "unknown exception\n");
            }
        }
        return false;
    }
}

std::string ShownText(const AnsiString& Ansi) {
    try {
        return AnsiToUtf8(Ansi);
    } catch (...) {
        // Not CP932 after all: show what can be shown rather than nothing.
        return QString::fromLatin1(Ansi.data(), static_cast<qsizetype>(Ansi.size())).toStdString();
    }
}

namespace {

// A value quoted from a file may be megabytes long, and the box lays out all it is given: the
// text between the message's first and last "'" keeps its first bytes, whole characters only,
// and "…". A quote is never part of a double-byte character.
AnsiString ShortenQuoted(const AnsiString& Message) {
    constexpr std::size_t Keep = 256;
    std::size_t Open = Message.find('\'');
    std::size_t Close = Message.rfind('\'');
    if (Open == std::string::npos || Close - Open <= Keep + 1)
        return Message;
    std::string_view Value(Message.data() + Open + 1, Close - Open - 1);
    std::size_t Cut = ByteType(Value, Keep) == TMbcsByteType::mbTrailByte ? Keep - 1 : Keep;
    return Message.substr(0, Open + 1 + Cut) + SJIS("…") + Message.substr(Close);
}

} // namespace

std::function<void(const TErrorBox&)> TApplication::ShowErrorBox = [](const TErrorBox& Box) {
    // A dialog of the main window, as window managers expect of a modal box: transient for it,
    // also before it is first shown, which takes its native window.
    QWidget* Owner = nullptr;
    const TApplication* App = TApplication::Current();
    if (App && App->MainForm() && App->MainForm()->Widget()) {
        Owner = App->MainForm()->Widget();
        Owner->winId();
    }
    QMessageBox MessageBox(QMessageBox::Critical, QString::fromStdString(Box.Title),
                           QString::fromStdString(Box.Text), QMessageBox::Ok, Owner);
    // The text quotes values from files: as rich text, <img src=...> would read what it names.
    MessageBox.setTextFormat(Qt::PlainText);
    MessageBox.exec();
};

TErrorBox TApplication::ErrorBoxFor(const AnsiString& Message) const {
    AnsiString Text = ShortenQuoted(Message);
    if (!Text.empty() && static_cast<unsigned char>(Text.back()) > '.')
        Text += '.';
    return {ShownText(FTitle), ShownText(Text)};
}

void TApplication::HandleException(std::exception_ptr E) noexcept {
    try {
        AnsiString Message;
        try {
            std::rethrow_exception(E);
        } catch (const Exception& Error) {
            Message = Error.Message();
        } catch (const std::exception& Error) {
            Message = Error.what();
        } catch (...) {
            Message = "Unknown exception";
        }
        TErrorBox Box = ErrorBoxFor(Message);
        if (ShowErrorBox)
            ShowErrorBox(Box);
    } catch (...) {
        std::fprintf(stderr, "the error box could not be shown\n");
    }
}

} // namespace plimo

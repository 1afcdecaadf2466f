// RunHandler and the error box: TApplication declares the box's contents and its hook, which
// are defined here; the platform's side shows the box.
#include "plimo/platform/ui/ErrorBox.h"

#include "plimo/platform/ui/Application.h"
#include "plimo/platform/ui/internal/Native.h"

#include <cstdio>

namespace plimo {

bool RunHandler(const std::function<void()>& Body) noexcept {
    try {
        Body();
        return true;
    } catch (...) {
        if (TApplication* app = TApplication::Current()) {
            app->HandleException(std::current_exception());
        } else {
            try {
                throw;
            } catch (const std::exception& e) {
                std::fprintf(stderr, "%s\n", e.what());
            } catch (...) {
                std::fprintf(stderr, "unknown exception\n");
            }
        }
        return false;
    }
}

namespace {

// A value quoted from a file may be megabytes long, and the box lays out all it is given: the
// text between the message's first and last "'" keeps its first bytes, whole characters only,
// and "…". A quote is never part of a double-byte character.
AnsiString ShortenQuoted(const AnsiString& Message) {
    constexpr std::size_t keep = 256;
    std::size_t open = Message.find('\'');
    std::size_t close = Message.rfind('\'');
    if (open == std::string::npos || close - open <= keep + 1)
        return Message;
    std::string_view value(Message.data() + open + 1, close - open - 1);
    std::size_t cut = ByteType(value, keep) == TMbcsByteType::mbTrailByte ? keep - 1 : keep;
    return Message.substr(0, open + 1 + cut) + SJIS("…") + Message.substr(close);
}

} // namespace

std::function<void(const TErrorBox&)> TApplication::ShowErrorBox = native::ShowErrorBox;

TErrorBox TApplication::ErrorBoxFor(const AnsiString& Message) const {
    AnsiString text = ShortenQuoted(Message);
    if (!text.empty() && static_cast<unsigned char>(text.back()) > '.')
        text += '.';
    return {AnsiToUtf8Shown(FTitle), AnsiToUtf8Shown(text)};
}

void TApplication::HandleException(std::exception_ptr E) noexcept {
    try {
        AnsiString message;
        try {
            std::rethrow_exception(E);
        } catch (const Exception& error) {
            message = error.Message();
        } catch (const std::exception& error) {
            message = error.what();
        } catch (...) {
            message = "Unknown exception";
        }
        TErrorBox box = ErrorBoxFor(message);
        if (ShowErrorBox)
            ShowErrorBox(box);
    } catch (...) {
        std::fprintf(stderr, "the error box could not be shown\n");
    }
}

} // namespace plimo

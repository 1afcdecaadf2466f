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

const char* const KeepOpenCaption = "開いたままにする(&K)";
const char* const CloseWithoutSavingCaption = "保存せずに閉じる(&N)";

std::function<TErrorBoxAnswer(const TErrorBox&)> TApplication::ShowErrorBox = native::ShowErrorBox;

TErrorBox TApplication::ErrorBoxFor(const AnsiString& Message) const {
    AnsiString text = ShortenQuoted(Message);
    if (!text.empty() && static_cast<unsigned char>(text.back()) > '.')
        text += '.';
    TErrorBox box;
    box.Title = AnsiToUtf8Shown(FTitle);
    box.Text = AnsiToUtf8Shown(text);
    return box;
}

TErrorBox TApplication::ErrorBoxFor(std::exception_ptr E) const {
    try {
        std::rethrow_exception(E);
    } catch (const EStreamError& error) {
        TErrorBox box = ErrorBoxFor(error.Message());
        if (!error.FileName().empty())
            box.Detail = AnsiToUtf8Shown(error.FileName());
        if (std::string reason = error.Reason(); !reason.empty())
            box.Detail += (box.Detail.empty() ? "" : ": ") + reason;
        return box;
    } catch (const Exception& error) {
        return ErrorBoxFor(error.Message());
    } catch (const std::exception& error) {
        return ErrorBoxFor(AnsiString(error.what()));
    } catch (...) {
        return ErrorBoxFor(AnsiString("Unknown exception"));
    }
}

TErrorBoxAnswer TApplication::HandleException(std::exception_ptr E, bool OffersClose) noexcept {
    try {
        TErrorBox box = ErrorBoxFor(E);
        box.OffersClose = OffersClose;
        if (ShowErrorBox)
            return ShowErrorBox(box);
    } catch (...) {
        std::fprintf(stderr, "the error box could not be shown\n");
    }
    return TErrorBoxAnswer::Ok;
}

} // namespace plimo

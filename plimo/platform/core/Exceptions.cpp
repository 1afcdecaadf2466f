#include "plimo/platform/core/Exceptions.h"

#include "plimo/platform/core/SysUtils.h"
#include "plimo/platform/core/internal/Native.h"

#include <cstring>
#include <string>

namespace plimo {

namespace {

bool IsAscii(std::string_view S) noexcept {
    for (char c : S)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

// The system's reason, in English words, with who owns the file where that is the reason.
std::string Reason(std::string_view FileName, int ErrorCode) {
    std::string reason = native::ErrorReasonInEnglish(ErrorCode);
    std::string owner = native::OwnershipReason(FileName, ErrorCode);
    return owner.empty() ? reason : owner + " (" + reason + ")";
}

// what() of the platform's own stream errors, in English; empty for any other message.
std::string StreamWhat(std::string_view Message, std::string_view FileName, int ErrorCode) {
    const char* doing = nullptr;
    if (Message == SWriteError())
        doing = "Cannot write the file ";
    else if (Message == Format(SFCreateError(), {FileName}))
        doing = "Cannot create the file ";
    else if (Message == Format(SFOpenError(), {FileName}))
        doing = "Cannot open the file ";
    if (!doing)
        return {};
    std::string what = doing;
    what.append(FileName.empty() ? std::string("(no name)") : AnsiToUtf8Shown(FileName));
    if (ErrorCode != 0 && ErrorCode == native::BusyError() && Message != SWriteError())
        what.append(": other programs kept changing it while it was read");
    else if (ErrorCode != 0)
        what.append(": ").append(Reason(FileName, ErrorCode));
    return what.append(".");
}

std::string StreamDetail(std::string_view Message, std::string_view FileName, int ErrorCode) {
    std::string detail;
    // Both are still CP932 here, so a name already in the message is found and not shown twice.
    if (!FileName.empty() && Message.find(FileName) == std::string_view::npos)
        detail.append(": ").append(AnsiToUtf8Shown(FileName));
    if (ErrorCode != 0)
        detail.append(": ").append(native::ErrorReason(ErrorCode));
    return detail;
}

// In English for the platform's own messages, which are Japanese; any other message as it is,
// with the file where it does not name it and the system's reason.
TWhat StreamWhatOf(const AnsiString& Message, std::string_view FileName, int ErrorCode) {
    try {
        if (std::string what = StreamWhat(Message, FileName, ErrorCode); !what.empty())
            return {std::move(what)};
    } catch (const EConvertError&) {
        // no converter for the messages: as below
    }
    std::string what = IsAscii(Message) ? Message : AnsiToUtf8Shown(Message);
    return {what.append(StreamDetail(Message, FileName, ErrorCode))};
}

} // namespace

Exception::Exception(AnsiString Message) : FMessage(std::move(Message)) {
    if (!IsAscii(FMessage))
        FUtf8 = AnsiToUtf8Shown(FMessage);
}

Exception::Exception(AnsiString Message, TWhat What)
    : FMessage(std::move(Message)), FUtf8(std::move(What.Utf8)) {
    if (FUtf8.empty() && !IsAscii(FMessage))
        FUtf8 = AnsiToUtf8Shown(FMessage);
}

Exception::Exception(AnsiString Message, std::string_view Detail) : Exception(std::move(Message)) {
    if (Detail.empty())
        return;
    // An ASCII message left FUtf8 empty; without this copy what() would show the detail alone.
    if (FUtf8.empty())
        FUtf8 = FMessage;
    FUtf8.append(Detail);
}

const char* Exception::what() const noexcept {
    return FUtf8.empty() ? FMessage.c_str() : FUtf8.c_str();
}

int FileBusyErrorCode() noexcept {
    return native::BusyError();
}

EStreamError::EStreamError(AnsiString Message) : Exception(std::move(Message)) {}

EStreamError::EStreamError(AnsiString Message, AnsiString FileName, int ErrorCode)
    : Exception(Message, StreamWhatOf(Message, FileName, ErrorCode)),
      FFileName(std::move(FileName)), FErrorCode(ErrorCode) {}

EStreamError::EStreamError(AnsiString Message, AnsiString FileName, int ErrorCode, TWhat What)
    : Exception(std::move(Message), std::move(What)), FFileName(std::move(FileName)),
      FErrorCode(ErrorCode) {}

std::string EStreamError::Reason() const {
    return FErrorCode == 0 ? std::string() : native::UserErrorReason(FErrorCode);
}

} // namespace plimo

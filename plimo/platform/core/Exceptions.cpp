#include "plimo/platform/core/Exceptions.h"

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

std::string StreamDetail(std::string_view Message, std::string_view FileName, int ErrorCode) {
    std::string detail;
    if (!FileName.empty() && Message.find(FileName) == std::string_view::npos)
        detail.append(": ").append(AnsiToUtf8Shown(FileName));
    if (ErrorCode != 0)
        detail.append(": ").append(native::ErrorReason(ErrorCode));
    return detail;
}

} // namespace

Exception::Exception(AnsiString Message) : FMessage(std::move(Message)) {
    if (!IsAscii(FMessage))
        FUtf8 = AnsiToUtf8Shown(FMessage);
}

Exception::Exception(AnsiString Message, std::string_view Detail) : Exception(std::move(Message)) {
    if (Detail.empty())
        return;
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
    : Exception(Message, StreamDetail(Message, FileName, ErrorCode)),
      FFileName(std::move(FileName)), FErrorCode(ErrorCode) {}

std::string EStreamError::Reason() const {
    return FErrorCode == 0 ? std::string() : native::UserErrorReason(FErrorCode);
}

} // namespace plimo

#include "plimo/platform/core/Exceptions.h"

namespace plimo {

namespace {

bool IsAscii(std::string_view S) noexcept {
    for (char c : S)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

} // namespace

Exception::Exception(AnsiString Message) : FMessage(std::move(Message)) {
    if (!IsAscii(FMessage))
        FUtf8 = AnsiToUtf8Shown(FMessage);
}

const char* Exception::what() const noexcept {
    return FUtf8.empty() ? FMessage.c_str() : FUtf8.c_str();
}

} // namespace plimo

// The Exception family: every error the platform and the store raise, its message in CP932.
#pragma once

#include "plimo/platform/core/Text.h"

#include <exception>
#include <string>

namespace plimo {

// Message() is the text in CP932, as the store's callers show it; what() is the same text in
// UTF-8, for a terminal or a log.
class PLIMO_API Exception : public std::exception {
public:
    explicit Exception(AnsiString Message);
    const AnsiString& Message() const noexcept { return FMessage; }
    const char* what() const noexcept override;

private:
    AnsiString FMessage;
    std::string FUtf8; // empty when the message is plain ASCII, which reads the same
};

class PLIMO_API EConvertError : public Exception {
    using Exception::Exception;
};
class PLIMO_API EStringListError : public Exception {
    using Exception::Exception;
};
class PLIMO_API EStreamError : public Exception {
    using Exception::Exception;
};
class PLIMO_API EFOpenError : public EStreamError {
    using EStreamError::EStreamError;
};
class PLIMO_API EFCreateError : public EStreamError {
    using EStreamError::EStreamError;
};
class PLIMO_API EWriteError : public EStreamError {
    using EStreamError::EStreamError;
};

} // namespace plimo

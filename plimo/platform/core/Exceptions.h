// The Exception family: every error the platform and the store raise, its message in CP932.
#pragma once

#include "plimo/platform/core/Text.h"

#include <exception>
#include <string>
#include <string_view>

namespace plimo {

// The whole of an exception's what(), in UTF-8 and in English: for a message that does not say
// enough (which character, which entry, which file) or that is not in English.
struct TWhat {
    std::string Utf8;
};

// Message() is the text in CP932, as the store's callers show it; what() is a text in UTF-8,
// for a terminal or a log: the same text, or, where the error knows more, one in English that
// says it (the file and the system's reason, the entry, the character and where it stands).
// Copies are independent: an exception may be rethrown on another thread.
class PLIMO_API Exception : public std::exception {
public:
    explicit Exception(AnsiString Message);
    // Message() as given, what() What alone.
    Exception(AnsiString Message, TWhat What);
    const AnsiString& Message() const noexcept { return FMessage; }
    const char* what() const noexcept override;

protected:
    // Detail, in UTF-8, follows the message in what() alone.
    Exception(AnsiString Message, std::string_view Detail);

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
// A file that could not be read or written. Message() is the text the window shows; what() says
// it in English with the file and the system's reason in words, as in
// "Cannot create the file /data/ro.ini: Permission denied." or
// "Cannot write the file /data/p.ini: No space left on device." (and, for a file of another
// user's that a save may not replace, whose it is).
class PLIMO_API EStreamError : public Exception {
public:
    // FileName in CP932; ErrorCode the system's error number (errno; on Windows the code of
    // GetLastError), 0 when there is none.
    EStreamError(AnsiString Message, AnsiString FileName, int ErrorCode);
    // A message alone: no file, ErrorCode() 0.
    explicit EStreamError(AnsiString Message);
    // As the first, with what() What alone.
    EStreamError(AnsiString Message, AnsiString FileName, int ErrorCode, TWhat What);

    // The file, in CP932; empty when the error names none.
    const AnsiString& FileName() const noexcept { return FFileName; }
    // The system's error number (ENOENT, EACCES, ENOSPC, ...; ERROR_PATH_NOT_FOUND and the like
    // on Windows), 0 when there is none.
    int ErrorCode() const noexcept { return FErrorCode; }
    // The system's reason for ErrorCode() in UTF-8, in the user's language where the system has
    // texts in it (what() gives the process locale's); empty when ErrorCode() is 0.
    std::string Reason() const;

private:
    AnsiString FFileName;
    int FErrorCode = 0;
};
// A file that exists but cannot be read.
class PLIMO_API EFOpenError : public EStreamError {
    using EStreamError::EStreamError;
};
// The ErrorCode() of an EFOpenError for a file that other programs kept changing for as long as
// a load tried to read it whole: EAGAIN on Linux, ERROR_BUSY on Windows.
PLIMO_API int FileBusyErrorCode() noexcept;
// A file that cannot be created or put in place.
class PLIMO_API EFCreateError : public EStreamError {
    using EStreamError::EStreamError;
};
// A write or a flush that failed.
class PLIMO_API EWriteError : public EStreamError {
    using EStreamError::EStreamError;
};

} // namespace plimo

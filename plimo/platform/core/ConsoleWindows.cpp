// The command line and the console on Windows: the wide command line, and the console's wide
// calls, so that no character goes through a code page that cannot hold it.
#include "plimo/platform/core/Console.h"

#include "plimo/platform/core/Exceptions.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include <windows.h>

#include <shellapi.h>

namespace plimo {

namespace {

std::wstring Wide(UINT CodePage, std::string_view Text) {
    if (Text.empty())
        return {};
    const int size = static_cast<int>(Text.size());
    const int length = ::MultiByteToWideChar(CodePage, 0, Text.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length > 0 ? length : 0), L'\0');
    if (length > 0)
        ::MultiByteToWideChar(CodePage, 0, Text.data(), size, wide.data(), length);
    return wide;
}

// The argument as UTF-8, so that a character CP932 cannot hold is named as on Linux.
std::string Utf8(const wchar_t* Wide) {
    const int length = ::WideCharToMultiByte(CP_UTF8, 0, Wide, -1, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(length > 0 ? length : 1), '\0');
    if (length > 0)
        ::WideCharToMultiByte(CP_UTF8, 0, Wide, -1, utf8.data(), length, nullptr, nullptr);
    utf8.pop_back(); // the NUL
    return utf8;
}

bool WriteAll(HANDLE To, std::string_view Bytes) {
    while (!Bytes.empty()) {
        DWORD written = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(Bytes.size(), 1u << 20));
        if (!::WriteFile(To, Bytes.data(), chunk, &written, nullptr) || written == 0)
            return false;
        Bytes.remove_prefix(written);
    }
    return true;
}

bool Write(TConsoleStream Stream, UINT CodePage, std::string_view Text) {
    std::FILE* file = Stream == TConsoleStream::Output ? stdout : stderr;
    std::fflush(file); // what printf wrote before comes first
    HANDLE to =
        ::GetStdHandle(Stream == TConsoleStream::Output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
    if (to == nullptr || to == INVALID_HANDLE_VALUE)
        return false;
    DWORD mode = 0;
    if (::GetConsoleMode(to, &mode)) {
        const std::wstring wide = Wide(CodePage, Text);
        for (std::size_t at = 0; at < wide.size();) {
            DWORD written = 0;
            const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(wide.size() - at, 8192));
            if (!::WriteConsoleW(to, wide.data() + at, chunk, &written, nullptr) || written == 0)
                return false;
            at += written;
        }
        return true;
    }
    if (CodePage == 932)
        return WriteAll(to, Text);
    // Redirected: in the code page the system's programs read, "?" where it has no code.
    const std::wstring wide = Wide(CodePage, Text);
    std::string bytes;
    if (!wide.empty()) {
        const int n = static_cast<int>(wide.size());
        const int length =
            ::WideCharToMultiByte(932, 0, wide.data(), n, nullptr, 0, nullptr, nullptr);
        bytes.resize(static_cast<std::size_t>(length > 0 ? length : 0));
        if (length > 0)
            ::WideCharToMultiByte(932, 0, wide.data(), n, bytes.data(), length, nullptr, nullptr);
    }
    return WriteAll(to, bytes);
}

} // namespace

std::vector<AnsiString> CommandLineArguments(int, const char* const*) {
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (!wide)
        throw EConvertError("The command line cannot be read.");
    std::vector<AnsiString> arguments;
    try {
        for (int i = 0; i < count; ++i) {
            try {
                arguments.push_back(Utf8ToAnsi(Utf8(wide[i])));
            } catch (const EConvertError& e) {
                throw EConvertError(e.Message(),
                                    TWhat{"Argument " + std::to_string(i) + ": " + e.what()});
            }
        }
    } catch (...) {
        ::LocalFree(wide);
        throw;
    }
    ::LocalFree(wide);
    return arguments;
}

bool ConsoleWrite(TConsoleStream Stream, std::string_view Text) {
    return Write(Stream, 932, Text);
}

bool ConsoleWriteUtf8(TConsoleStream Stream, std::string_view Utf8) {
    return Write(Stream, CP_UTF8, Utf8);
}

} // namespace plimo

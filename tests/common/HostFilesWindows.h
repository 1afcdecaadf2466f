// HostFiles.h on Windows. Native paths are in the system's ANSI code page, as the A calls and
// the C++ library's narrow paths take them.
#pragma once

#include <filesystem>
#include <random>
#include <string>

#include <windows.h>

namespace testfiles::host {

namespace fs = std::filesystem;

inline constexpr bool Windows = true;
inline constexpr char Separator = '\\';
// The reason what() gives for a save into a folder that does not exist, in English.
inline constexpr const char* NoSuchFolderReason = ": The folder does not exist";
using TUser = unsigned; // no user is switched to on Windows

// A fresh folder under the system's temporary folder; empty if none. It inherits the temporary
// folder's access, which is the user's own.
inline std::string MakeFolder() {
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string path =
            (fs::temp_directory_path() / ("plimo-test-" + std::to_string(random()))).string();
        if (::CreateDirectoryA(path.c_str(), nullptr))
            return path;
        if (::GetLastError() != ERROR_ALREADY_EXISTS)
            break;
    }
    return {};
}

// Takes the read-only mark off every file below Folder, so it can go.
inline void MakeRemovable(const std::string& Folder) {
    std::error_code ignored;
    for (auto it = fs::recursive_directory_iterator(Folder, ignored);
         it != fs::recursive_directory_iterator(); it.increment(ignored))
        ::SetFileAttributesW(it->path().c_str(), FILE_ATTRIBUTE_NORMAL);
}

inline bool OpenFolderTo(const std::string&, TUser) {
    return false;
}

// A native path for the C++ library, which would read narrow names byte for byte, not in the
// ANSI code page.
inline fs::path PathOf(const std::string& Native) {
    std::wstring wide(Native.size(), L'\0');
    wide.resize(static_cast<std::size_t>(
        ::MultiByteToWideChar(CP_ACP, 0, Native.data(), static_cast<int>(Native.size()),
                              wide.data(), static_cast<int>(wide.size()))));
    return wide;
}

// The running program's path in the ANSI code page, as GetModuleFileNameA gives it.
inline std::string ThisProgram() {
    std::string path(32768, '\0');
    path.resize(::GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size())));
    return path;
}

} // namespace testfiles::host

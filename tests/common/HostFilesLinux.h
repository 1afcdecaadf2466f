// HostFiles.h on Linux.
#pragma once

#include <filesystem>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace testfiles::host {

namespace fs = std::filesystem;

inline constexpr bool Windows = false;
inline constexpr char Separator = '/';
// The reason what() gives for a save into a folder that does not exist, in English.
inline constexpr const char* NoSuchFolderReason = ": No such file or directory";
using TUser = uid_t;

// A fresh folder under the system's temporary folder, open to its creator alone; empty if none.
inline std::string MakeFolder() {
    std::string pattern = fs::temp_directory_path() / "plimo-test-XXXXXX";
    return ::mkdtemp(pattern.data()) ? pattern : std::string();
}

// Gives back the modes that a test took away from the folders below Folder, so it can go.
inline void MakeRemovable(const std::string& Folder) {
    std::error_code ignored;
    ::chmod(Folder.c_str(), 0700);
    for (auto it = fs::recursive_directory_iterator(Folder, ignored);
         it != fs::recursive_directory_iterator(); it.increment(ignored))
        if (!it->is_symlink(ignored) && it->is_directory(ignored))
            ::chmod(it->path().c_str(), 0700);
}

// See TempFolder::OpenTo.
inline bool OpenFolderTo(const std::string& Folder, uid_t User) {
    if (::geteuid() != 0)
        return false;
    for (fs::path up = fs::path(Folder).parent_path(); up != up.root_path();
         up = up.parent_path()) {
        struct stat info {};
        if (::stat(up.c_str(), &info) != 0 || (info.st_mode & S_IXOTH) == 0)
            return false;
    }
    return ::chown(Folder.c_str(), User, static_cast<gid_t>(-1)) == 0 &&
           ::chmod(Folder.c_str(), 0500) == 0;
}

// A native path for the C++ library.
inline fs::path PathOf(const std::string& Native) {
    return Native;
}

// The running program's path, as the kernel has it.
inline std::string ThisProgram() {
    return fs::read_symlink("/proc/self/exe").string();
}

} // namespace testfiles::host

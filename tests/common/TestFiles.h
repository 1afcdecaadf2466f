// What the tests on real files share: a fresh folder of their own, byte-exact file helpers and
// the lines of a list or store.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "common/HostFiles.h"

namespace testfiles {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

inline std::string ReadBytes(const fs::path& Path) {
    std::ifstream in(Path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteBytes(const fs::path& Path, std::string_view Bytes) {
    std::ofstream out(Path, std::ios::binary);
    out.write(Bytes.data(), static_cast<std::streamsize>(Bytes.size()));
    ASSERT_TRUE(out.flush()) << Path;
}

// The names in Folder, sorted; a left-over temporary file shows up here.
inline std::vector<std::string> Names(const fs::path& Folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(Folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The lines of a TStringList or a TParameter.
template <class TList> Lines LinesOf(const TList& L) {
    Lines out;
    int count;
    if constexpr (requires { L.GetCount(); })
        count = L.GetCount();
    else
        count = L.Count();
    for (int i = 0; i < count; ++i)
        out.emplace_back(L.Strings(i));
    return out;
}

// A fresh folder under the system's temporary folder, open to its creator alone, removed with
// all it holds (modes that a test took away are given back first).
class TempFolder {
public:
    TempFolder() : FPath(host::MakeFolder()) {
        EXPECT_FALSE(FPath.empty()) << "cannot make a folder under " << fs::temp_directory_path();
    }
    ~TempFolder() {
        if (FPath.empty())
            return;
        std::error_code ignored;
        host::MakeRemovable(FPath);
        fs::remove_all(FPath, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // Native paths: UTF-8 on Linux, the ANSI code page on Windows.
    const std::string& Path() const noexcept { return FPath; }
    std::string File(const std::string& Name) const { return FPath + host::Separator + Name; }

    // Lets User enter and list the folder, and no one else but root: it becomes User's, without
    // write permission. False when that cannot be arranged: not root, or a folder above it that
    // others may not pass through.
    bool OpenTo(host::TUser User) const { return host::OpenFolderTo(FPath, User); }

private:
    std::string FPath;
};

} // namespace testfiles

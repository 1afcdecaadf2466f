// What the fault tests share: a fresh folder per test, byte-exact file helpers, and the store's
// lines in the file's form.
#pragma once

#include "plimo/store/Param.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fault {

namespace fs = std::filesystem;

inline std::string ReadBytes(const fs::path& Path) {
    std::ifstream in(Path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteBytes(const fs::path& Path, const std::string& Bytes) {
    std::ofstream out(Path, std::ios::binary);
    out << Bytes;
    ASSERT_TRUE(out.flush()) << Path;
}

// The names in Folder, sorted; a left-over temporary file shows up here.
inline std::vector<std::string> Names(const fs::path& Folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(Folder))
        names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// The lines as the file holds them.
inline std::string Text(const TParameter& P) {
    std::string text;
    for (int i = 0; i < P.GetCount(); ++i)
        text.append(P.Strings(i)).append("\r\n");
    return text;
}

// Count lines Key<i>=<Tag><i>, so stores of different tags differ all through.
inline void Fill(TParameter& P, int Count, const std::string& Tag) {
    for (int i = 0; i < Count; ++i)
        P.Add("Key" + std::to_string(i) + "=" + Tag + std::to_string(i));
}

inline void Bind(TParameter& P, const fs::path& File) {
    P.SetDir(File.parent_path().string());
    P.SetFileName(File.filename().string());
}

class FaultTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = fs::temp_directory_path() / "plimo-fault-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        Root = pattern;
        ::chmod(Root.c_str(), 0755); // others (nobody) may look in
    }
    void TearDown() override {
        std::error_code ignored;
        for (auto it = fs::recursive_directory_iterator(Root, ignored);
             it != fs::recursive_directory_iterator(); it.increment(ignored))
            if (!it->is_symlink())
                ::chmod(it->path().c_str(), 0755);
        fs::remove_all(Root, ignored);
    }

    fs::path Root;
};

} // namespace fault

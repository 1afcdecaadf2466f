// The file's line rules, written out independently of the list, for the tests and fuzz targets
// to compare against.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

inline std::vector<std::string> ModelLines(std::string_view Bytes) {
    Bytes = Bytes.substr(0, Bytes.find('\0'));
    std::vector<std::string> lines;
    std::string current;
    for (std::size_t i = 0; i < Bytes.size(); ++i) {
        char c = Bytes[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(current);
            current.clear();
            if (c == '\r' && i + 1 < Bytes.size() && Bytes[i + 1] == '\n')
                ++i;
        } else {
            current.push_back(c);
        }
    }
    // A last line without a line end counts; a line end at the very end adds nothing.
    if (!current.empty())
        lines.push_back(current);
    return lines;
}

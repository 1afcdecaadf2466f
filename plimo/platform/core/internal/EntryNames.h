// The name rules of a line list, eight bytes at a time: where a line's name ends, and a hash and
// a comparison of names that agree with each other. Part of TStringList's inner working.
#pragma once

#include <cstdint>
#include <string_view>

namespace plimo {

// What FindNameEnd answers for a line without an entry.
inline constexpr std::uint32_t NoName = 0xFFFFFFFEu;

// Where the name of the line S ends: at its first "=" that is not the trail byte of a CP932
// double-byte character; NoName when there is none. S must be shorter than NoName bytes.
std::uint32_t FindNameEnd(std::string_view S) noexcept;

// A hash of Name with single-byte ASCII letters folded to lower case. A trail byte (such as the
// "A" of 0x83 0x41) is part of another character and is hashed as it stands. Fast, and public:
// a file can pick names that share its values.
std::uint32_t NameHash(std::string_view Name) noexcept;
// The same under a key drawn at random per process (KeyedHash.h), which no file can aim at;
// slower.
std::uint32_t KeyedNameHash(std::string_view Name) noexcept;

// Whether A and B are the same name by the rule NameHash folds by: equal lengths, equal bytes
// but for the case of single-byte ASCII letters. Equal names have equal hashes.
bool NamesMatch(std::string_view A, std::string_view B) noexcept;

} // namespace plimo

// SipHash-1-3 under a key drawn at random once per process: a hash that no file can aim at,
// for the line index's names and for telling whether a file's bytes changed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace plimo {

// The process's key: random from the first use on, the same for every thread.
struct TProcessKey {
    std::uint64_t K0, K1;
};
const TProcessKey& ProcessKey() noexcept;

// SipHash's state: Compress takes 8-byte words, Finish the last word, which holds the last
// (length mod 8) bytes and the length's low byte in its top byte.
class TSipHash {
public:
    explicit TSipHash(const TProcessKey& Key = ProcessKey()) noexcept
        : V0(Key.K0 ^ 0x736F6D6570736575ull), V1(Key.K1 ^ 0x646F72616E646F6Dull),
          V2(Key.K0 ^ 0x6C7967656E657261ull), V3(Key.K1 ^ 0x7465646279746573ull) {}

    void Compress(std::uint64_t M) noexcept {
        V3 ^= M;
        Round();
        V0 ^= M;
    }
    std::uint64_t Finish(std::uint64_t Last) noexcept {
        Compress(Last);
        V2 ^= 0xFF;
        Round();
        Round();
        Round();
        return V0 ^ V1 ^ V2 ^ V3;
    }

private:
    static std::uint64_t Rotl(std::uint64_t X, int B) noexcept {
        return (X << B) | (X >> (64 - B));
    }
    void Round() noexcept {
        V0 += V1;
        V1 = Rotl(V1, 13);
        V1 ^= V0;
        V0 = Rotl(V0, 32);
        V2 += V3;
        V3 = Rotl(V3, 16);
        V3 ^= V2;
        V0 += V3;
        V3 = Rotl(V3, 21);
        V3 ^= V0;
        V2 += V1;
        V1 = Rotl(V1, 17);
        V1 ^= V2;
        V2 = Rotl(V2, 32);
    }

    std::uint64_t V0, V1, V2, V3;
};

// The keyed hash of bytes that arrive in pieces: equal for the same bytes however cut.
class TKeyedDigest {
public:
    void Add(std::string_view Bytes) noexcept;
    std::uint64_t Value() const noexcept;

private:
    TSipHash FState;
    std::uint64_t FPending = 0; // the bytes of an unfinished word, little-endian
    std::uint64_t FLength = 0;
};

} // namespace plimo

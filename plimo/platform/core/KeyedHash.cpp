#include "plimo/platform/core/internal/KeyedHash.h"

#include "plimo/platform/core/internal/Native.h"

#include <chrono>
#include <cstring>

namespace plimo {

namespace {

TProcessKey DrawKey() noexcept {
    TProcessKey key{};
    if (native::RandomBytes(&key, sizeof key))
        return key;
    // No entropy source at all (a bare chroot on an old kernel, a failing system generator): what
    // differs between runs.
    auto now = static_cast<std::uint64_t>(
        std::chrono::high_resolution_clock::now().time_since_epoch().count());
    TSipHash mix(TProcessKey{now, reinterpret_cast<std::uintptr_t>(&key)});
    key.K0 = mix.Finish(native::ProcessId());
    key.K1 = mix.Finish(now ^ 0x5851F42D4C957F2Dull);
    return key;
}

} // namespace

const TProcessKey& ProcessKey() noexcept {
    static const TProcessKey key = DrawKey();
    return key;
}

void TKeyedDigest::Add(std::string_view Bytes) noexcept {
    std::size_t i = 0;
    for (; i < Bytes.size() && FLength % 8 != 0; ++i) {
        FPending |= std::uint64_t{static_cast<unsigned char>(Bytes[i])} << (8 * (FLength % 8));
        if (++FLength % 8 == 0) {
            FState.Compress(FPending);
            FPending = 0;
        }
    }
    // Whole words from here on (little-endian, as SipHash reads them).
    for (; i + 8 <= Bytes.size(); i += 8, FLength += 8) {
        std::uint64_t w;
        std::memcpy(&w, Bytes.data() + i, 8);
        FState.Compress(w);
    }
    for (char c : Bytes.substr(i)) {
        FPending |= std::uint64_t{static_cast<unsigned char>(c)} << (8 * (FLength % 8));
        if (++FLength % 8 == 0) {
            FState.Compress(FPending);
            FPending = 0;
        }
    }
}

std::uint64_t TKeyedDigest::Value() const noexcept {
    TSipHash state = FState;
    return state.Finish(FPending | (FLength << 56));
}

} // namespace plimo

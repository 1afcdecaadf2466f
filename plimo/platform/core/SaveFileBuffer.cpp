// What TSaveFile does the same on every platform with the new bytes: it gathers them into pieces,
// which go to the new file through the platform's WriteOut. The frame of Open and Commit is
// SaveFile.cpp's.
#include "plimo/platform/core/internal/SaveFile.h"

#include "plimo/platform/core/internal/Native.h"

#include <cstring>

namespace plimo {

void TSaveFile::Flush() noexcept {
    if (!FBuffer)
        return;
    std::size_t used = PieceSize - FRoom;
    FRoom = PieceSize;
    if (used > 0 && FError == 0) {
        if (FDigesting)
            FDigest.Add({FBuffer.get(), used});
        WriteOut(FBuffer.get(), used);
    }
    if (FError)
        FRoom = 0; // nothing more is gathered once a write failed
}

void TSaveFile::WriteSlow(std::string_view Bytes) noexcept {
    if (FError)
        return;
    if (!FState || !FBuffer) { // never opened, or Open found the file stale
        FError = native::NotOpenError();
        return;
    }
    Flush();
    if (FError)
        return;
    if (Bytes.size() >= PieceSize) {
        if (FDigesting)
            FDigest.Add(Bytes);
        if (!WriteOut(Bytes.data(), Bytes.size()))
            FRoom = 0;
        return;
    }
    if (!Bytes.empty())
        std::memcpy(FBuffer.get(), Bytes.data(), Bytes.size());
    FRoom = PieceSize - Bytes.size();
}

} // namespace plimo

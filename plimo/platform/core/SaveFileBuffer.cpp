// TSaveFile's gathering of the new bytes into pieces, the same on every platform; the pieces go
// to the new file through native::WriteAll.
#include "plimo/platform/core/SaveFile.h"

#include "plimo/platform/core/Native.h"

#include <cstring>

namespace plimo {

void TSaveFile::Flush() noexcept {
    if (!FBuffer)
        return;
    std::size_t used = PieceSize - FRoom;
    FRoom = PieceSize;
    if (used > 0 && FError == 0) {
        if (FExpected)
            FDigest.Add({FBuffer.get(), used});
        native::WriteAll(*FState, FBuffer.get(), used, FError);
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
        if (FExpected)
            FDigest.Add(Bytes);
        if (!native::WriteAll(*FState, Bytes.data(), Bytes.size(), FError))
            FRoom = 0;
        return;
    }
    if (!Bytes.empty())
        std::memcpy(FBuffer.get(), Bytes.data(), Bytes.size());
    FRoom = PieceSize - Bytes.size();
}

} // namespace plimo

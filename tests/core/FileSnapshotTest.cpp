// Which check a load of a big file leaves: the digest of its bytes only where a later change
// could keep the stamp it read, the stamp alone where none can.
#include "plimo/platform/core/internal/FileSnapshot.h"
#include "plimo/platform/core/SysUtils.h"
#include "plimo/platform/core/internal/Native.h"

#include "common/TestFiles.h"

#include <gtest/gtest.h>

#if defined(__linux__)
#include <fcntl.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <ctime>
#include <fstream>
#include <string>

using namespace plimo;
using testfiles::TempFolder;

namespace {

using TCheck = TFileSnapshot::TCheck;

constexpr std::int64_t Tick = 4'000'000; // nanoseconds: one tick of a kernel at 250 Hz

// The clock Nanoseconds after the stamp's change time.
native::TFileClock After(const TFileStamp& Stamp, std::int64_t Nanoseconds) {
    std::int64_t ns = Stamp.ChangedNanoseconds + Nanoseconds;
    std::int64_t s = Stamp.ChangedSeconds + (ns >= 0 ? ns / 1'000'000'000 : -1);
    return {s, ((ns % 1'000'000'000) + 1'000'000'000) % 1'000'000'000};
}

} // namespace

TEST(FileSnapshotCheck, ABigFileKeepsItsDigestOnlyWhileAChangeCouldKeepItsStamp) {
    TempFolder dir;
    const std::string file = dir.File("P.ini");
    const std::string bytes(SnapshotBytesUpTo + 1, 'x');
    std::ofstream(file, std::ios::binary) << bytes;
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    struct statfs fs {};
    ASSERT_EQ(::fstatfs(fd, &fs), 0);
    // File systems that stamp by this machine's clock in nanoseconds.
    const bool fine = fs.f_type == 0xEF53 || fs.f_type == 0x01021994 || fs.f_type == 0x58465342 ||
                      fs.f_type == 0x9123683E;

    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    TFileStamp recent;
    recent.Exists = recent.Regular = true;
    recent.Size = static_cast<std::int64_t>(bytes.size());
    recent.ChangedSeconds = now.tv_sec;
    recent.ChangedNanoseconds = 123'456'789;
    TFileStamp whole = recent; // a file system that keeps whole seconds
    whole.ChangedNanoseconds = 0;
    TFileStamp old = recent;
    old.ChangedSeconds -= 3600;
    const struct {
        const char* What;
        TFileStamp Stamp;
        native::TFileClock Clock; // before the load took the stamp
        TCheck Check;
    } cases[] = {
        {"changed in the clock's tick", recent, After(recent, 0), TCheck::Digest},
        {"stamped finer than the clock, after it", recent, After(recent, -1), TCheck::Digest},
        {"changed a tick before", recent, After(recent, Tick),
         fine ? TCheck::Stamp : TCheck::Digest},
        {"whole seconds, a second before", whole, After(whole, 1'000'000'000), TCheck::Digest},
        {"changed an hour before", old, After(old, 0), TCheck::Stamp},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        TFileSnapshot snapshot;
        snapshot.Stamp = c.Stamp;
        ChooseCheck(snapshot, bytes, fd, c.Clock);
        EXPECT_EQ(snapshot.Check, c.Check);
        EXPECT_TRUE(snapshot.Bytes.empty()) << "no copy of a big file";
    }
    ::close(fd);
}

// After a save: the stamp alone serves only where the file's last write came before the tick
// in which it took the name, so that a write since would have moved its modification time.
TEST(FileSnapshotCheck, ASavedFilesStampAloneServesOnlyWhenItsWriteCameBeforeItsPlacing) {
    TempFolder dir;
    const std::string file = dir.File("P.ini");
    std::ofstream(file, std::ios::binary) << "A=1\r\n";
    struct statfs fs {};
    ASSERT_EQ(::statfs(file.c_str(), &fs), 0);
    const bool fine = fs.f_type == 0xEF53 || fs.f_type == 0x01021994 || fs.f_type == 0x58465342 ||
                      fs.f_type == 0x9123683E;
    TFileStamp placed = FileStampOf(FromNativePath(file));
    placed.ChangedNanoseconds = 123'456'789;
    const struct {
        const char* What;
        std::int64_t WrittenBefore; // nanoseconds before the change time
        std::int64_t ChangedNanoseconds;
        bool Stamp;
    } cases[] = {
        {"written a tick before", Tick, 123'456'789, fine},
        {"written in the same moment", 0, 123'456'789, false},
        {"a whole-second stamp", 1'000'000'000, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        TFileStamp stamp = placed;
        stamp.ChangedNanoseconds = c.ChangedNanoseconds;
        native::TFileClock written = After(stamp, -c.WrittenBefore);
        stamp.ModifiedSeconds = written.Seconds;
        stamp.ModifiedNanoseconds = written.Nanoseconds;
        EXPECT_EQ(StampTellsLaterChanges(FromNativePath(file), stamp), c.Stamp);
    }
}
#endif

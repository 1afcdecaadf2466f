// TSaveFile's replacing only the file that was read: what TryCommit does when another program
// has been at the name between Open and TryCommit, on every platform.
#include "plimo/platform/core/internal/SaveFile.h"
#include "plimo/platform/core/StringList.h"
#include "plimo/platform/core/internal/KeyedHash.h"

#include "common/TestFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using namespace plimo;

using testfiles::ReadBytes;
using testfiles::TempFolder;
using testfiles::WriteBytes;

namespace {

namespace fs = std::filesystem;

// Differs from the bytes every row writes, so the file's content afterwards tells whose version
// won.
constexpr const char* Mine = "Mine=1\r\n";

// Each row loads the file, opens a save, lets Meanwhile act as the other program, and then checks
// TryCommit's answer, the bytes at the name and the folder's contents.
TEST(SaveFileTryCommit, ReplacesOnlyTheFileOpenChecked) {
    const struct {
        const char* What;
        // Without a snapshot, what Open found at the name is the reference. A removal shows the
        // difference: it stops a save that expects the loaded file, but not one that expects
        // nothing.
        bool Expect;                                       // a snapshot of the load is given
        std::function<void(const std::string&)> Meanwhile; // between Open and TryCommit
        bool Commits;
        std::string After; // the file's bytes afterwards; "-" for none
        // False in the rows that start with no file; the load then returns false, and its snapshot
        // stands for the absence.
        bool ExistsAtLoad = true;
    } rows[] = {
        {"nothing happens", true, [](auto&) {}, true, Mine},
        {"another file renamed over it", true,
         [](const std::string& file) {
             // The new file holds the same bytes as the loaded one, so comparing content alone
             // would let the save through; it has to be refused because it is another file.
             WriteBytes(file + ".new", "A=1\r\n");
             fs::rename(file + ".new", file);
         },
         false, "A=1\r\n"},
        {"rewritten in place at the same size", true,
         [](const std::string& file) { WriteBytes(file, "A=2\r\n"); }, false, "A=2\r\n"},
        {"removed", true, [](const std::string& file) { fs::remove(file); }, false, "-"},
        {"a folder in its place", true,
         [](const std::string& file) {
             fs::remove(file);
             fs::create_directory(file);
         },
         false, "folder"},
        {"another file renamed over it, nothing expected", false,
         [](const std::string& file) {
             // The same swap with no snapshot is still refused, since the file is not the one that
             // was there at Open.
             WriteBytes(file + ".new", "A=1\r\n");
             fs::rename(file + ".new", file);
         },
         false, "A=1\r\n"},
        {"removed, nothing expected", false, [](const std::string& file) { fs::remove(file); },
         true, Mine},
        {"created where there was none", true,
         [](const std::string& file) { WriteBytes(file, "B=1\r\n"); }, false, "B=1\r\n", false},
        {"created where there was none, nothing expected", false,
         [](const std::string& file) { WriteBytes(file, "B=1\r\n"); }, false, "B=1\r\n", false},
        {"still none", true, [](auto&) {}, true, Mine, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.What);
        TempFolder dir;
        const std::string file = dir.File("P.ini");
        if (row.ExistsAtLoad)
            WriteBytes(file, "A=1\r\n");
        const AnsiString name = FromNativePath(file);
        TStringList lines;
        TFileSnapshot snapshot;
        // The snapshot is taken by the load itself, so it describes the very file whose lines were
        // read.
        ASSERT_EQ(lines.LoadFromFile(name, snapshot), row.ExistsAtLoad);
        TSaveFile save(name);
        // Has to come before Open, which compares the name with the snapshot. Nothing has touched
        // the file since the load, so Stale is false below.
        if (row.Expect)
            save.Expect(snapshot);
        save.Open();
        ASSERT_FALSE(save.Stale());
        save.Write(Mine);
        // Runs after Open's check has passed, so only TryCommit can notice the change.
        row.Meanwhile(file);
        EXPECT_EQ(save.TryCommit(), row.Commits);
        // The folder test comes first because exists is true for a folder too, and ReadBytes is
        // meant for files.
        const std::string after = fs::is_directory(file) ? "folder"
                                  : fs::exists(file)     ? ReadBytes(file)
                                                         : "-";
        EXPECT_EQ(after, row.After);
        // Whether the save went through or was refused, its temporary file must be gone. The
        // folder row also lists just "P.ini", the folder's own name.
        std::vector<std::string> left = testfiles::Names(dir.Path());
        EXPECT_EQ(left,
                  row.After == "-" ? std::vector<std::string>{} : std::vector<std::string>{"P.ini"})
            << "nothing of the save is left beside the file";
        // Leaves the two rows that commit with a snapshot: "nothing happens" and "still none".
        if (!row.Commits || !row.Expect)
            continue;
        // What a later load must find: the file as it took the name, and the bytes' digest.
        const TFileStamp now = FileStampOf(name);
        // Placed is compared with a stamp taken anew from the name. A wrong field would make the
        // next load or save take the program's own file for a changed one.
        EXPECT_EQ(save.Placed().Device, now.Device);
        EXPECT_EQ(save.Placed().Inode, now.Inode);
        EXPECT_EQ(save.Placed().Size, now.Size);
        EXPECT_EQ(save.Placed().ModifiedSeconds, now.ModifiedSeconds);
        EXPECT_EQ(save.Placed().ModifiedNanoseconds, now.ModifiedNanoseconds);
        TKeyedDigest digest;
        // The digest is worked out here from the bytes given to Write, independently of the save;
        // for equal values the save must have digested exactly those bytes.
        digest.Add(Mine);
        EXPECT_EQ(save.Digest(), digest.Value());
    }
}

// A folder swapped in at the name is no save of another program: Commit raises.
TEST(SaveFileTryCommit, AFolderSwappedInFailsTheSave) {
    TempFolder dir;
    const std::string file = dir.File("P.ini");
    WriteBytes(file, "A=1\r\n");
    // No Expect here. In the table, the same swap with a snapshot makes TryCommit return false;
    // without one it raises.
    TSaveFile save(FromNativePath(file));
    save.Open();
    save.Write(Mine);
    fs::remove(file);
    fs::create_directory(file);
    EXPECT_THROW(save.TryCommit(), EFCreateError);
    // The failed save must leave the folder in place, neither removed nor replaced by the new
    // file.
    EXPECT_TRUE(fs::is_directory(file));
}

} // namespace

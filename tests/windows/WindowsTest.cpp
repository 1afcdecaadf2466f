// What only Windows has: its code page as the system reports it, the executable's path of a copy
// in a Japanese folder, the read-only attribute, a save that is killed or abandoned, and two
// saves of one file at once.
#include "plimo/platform/core/AppBase.h"
#include "plimo/platform/core/StringList.h"
#include "plimo/platform/core/internal/FileSnapshot.h"
#include "plimo/platform/core/internal/SaveFile.h"
#include "plimo/store/Param.h"

#include "common/StartLine.h"
#include "common/TestFiles.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <windows.h>

using namespace plimo;
using testfiles::Lines;
using testfiles::LinesOf;
using testfiles::ReadBytes;
using testfiles::TempFolder;
using testfiles::WriteBytes;

namespace {

namespace fs = std::filesystem;

// Started as "windows_tests --die-in-save FILE": a save that is killed while it writes.
int DieInSave(const char* FileName) {
    TSaveFile file(FromNativePath(FileName));
    file.Open();
    file.Write("half a file");
    ::TerminateProcess(::GetCurrentProcess(), 9);
    return 1;
}

// Started as "windows_tests --contend FILE TAG": twelve threads, each with a store of its own,
// that read FILE, add an entry of their own (TAG_THREAD_ROUND) and save only over what they
// read, round after round. Prints "ok" with the saves and misses, or the first error raised.
constexpr int ContendThreads = 12, ContendRounds = 10;

int Contend(const char* FileName, const char* Tag) {
    const AnsiString name = FromNativePath(FileName);
    testfiles::TStartLine start(ContendThreads);
    std::vector<std::string> errors(ContendThreads);
    std::atomic<int> saves{0}, misses{0};
    auto worker = [&](int T) {
        try {
            TParameter p(nullptr);
            p.SetFullName(name);
            start.ArriveAndWait();
            for (int r = 0; r < ContendRounds; ++r) {
                p.Load();
                const std::string entry =
                    std::string(Tag) + "_" + std::to_string(T) + "_" + std::to_string(r);
                for (int tries = 1; p.WriteInteger(entry, r), !p.SaveIfUnchanged(); ++tries) {
                    if (tries == 5000)
                        throw std::runtime_error("round " + std::to_string(r) +
                                                 " never saved in 5000 tries");
                    ++misses;
                    p.Load();
                }
                ++saves;
            }
        } catch (const EStreamError& e) {
            errors[static_cast<std::size_t>(T)] =
                std::string(e.what()) + " (code " + std::to_string(e.ErrorCode()) + ")";
        } catch (const std::exception& e) {
            errors[static_cast<std::size_t>(T)] = e.what();
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < ContendThreads; ++t)
        threads.emplace_back(worker, t);
    for (std::thread& t : threads)
        t.join();
    for (const std::string& e : errors)
        if (!e.empty()) {
            std::printf("error: %s\n", e.c_str());
            return 1;
        }
    std::printf("ok %d saves, %d misses\n", saves.load(), misses.load());
    return 0;
}

std::string Utf8Of(const std::wstring& Wide) {
    std::string utf8(Wide.size() * 4, '\0');
    utf8.resize(static_cast<std::size_t>(
        ::WideCharToMultiByte(CP_UTF8, 0, Wide.data(), static_cast<int>(Wide.size()), utf8.data(),
                              static_cast<int>(utf8.size()), nullptr, nullptr)));
    return utf8;
}

// Runs Program with Arguments and gives what it printed; its exit code in Code.
std::string RunProgram(const std::wstring& Program, const std::wstring& Arguments, DWORD& Code) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE read = nullptr, write = nullptr;
    if (!::CreatePipe(&read, &write, &inherit, 0))
        return "no pipe";
    ::SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW start{};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdOutput = write;
    start.hStdError = write;
    PROCESS_INFORMATION process{};
    std::wstring line = L"\"" + Program + L"\" " + Arguments;
    const bool started = ::CreateProcessW(Program.c_str(), line.data(), nullptr, nullptr, TRUE, 0,
                                          nullptr, nullptr, &start, &process);
    ::CloseHandle(write);
    std::string out;
    char buffer[4096];
    DWORD n = 0;
    while (started && ::ReadFile(read, buffer, sizeof buffer, &n, nullptr) && n > 0)
        out.append(buffer, n);
    ::CloseHandle(read);
    if (!started)
        return "not started";
    ::WaitForSingleObject(process.hProcess, 60000);
    ::GetExitCodeProcess(process.hProcess, &Code);
    ::CloseHandle(process.hProcess);
    ::CloseHandle(process.hThread);
    return out;
}

std::wstring ThisProgramW() {
    std::wstring path(32768, L'\0');
    path.resize(::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
    return path;
}

TEST(WindowsCodePage, TheSystemsAnsiCodePageIs932) {
    // The other cases here mean what they say only on a Japanese system.
    EXPECT_EQ(::GetACP(), 932u);
}

// A copy of the probe in each folder reports its own path, or that CP932 cannot hold it.
TEST(WindowsExeName, CopiesInJapaneseFolders) {
    TempFolder dir;
    const fs::path root = testfiles::host::PathOf(dir.Path());
    const fs::path probe = fs::path(ThisProgramW()).parent_path() / EXE_NAME_PROBE;
    const struct {
        const wchar_t* Folder;
        bool Held;
    } rows[] = {{L"ソ表", true}, {L"絵\U0001F600", false}};
    for (const auto& row : rows) {
        const fs::path copy = root / row.Folder / L"exe_name_probe.exe";
        fs::create_directory(copy.parent_path());
        fs::copy_file(probe, copy);
        DWORD code = 1;
        std::string out = RunProgram(copy.wstring(), L"", code);
        out = out.substr(0, out.find_first_of("\r\n"));
        EXPECT_EQ(out, row.Held ? "ok:" + Utf8Of(copy.wstring())
                                : "error:The executable's path cannot be held in code page 932.")
            << Utf8Of(row.Folder);
    }
}

// Windows' read-only mark holds for everyone, administrators too: the save fails, nothing
// changes, and nothing is left beside the file.
TEST(WindowsSave, ReadOnlyFileFailsAndChangesNothing) {
    TempFolder dir;
    const std::string file = dir.File("P.ini");
    WriteBytes(file, "Left=1\r\n");
    ASSERT_TRUE(::SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_READONLY));
    TParameter p(nullptr);
    p.SetDir(FromNativePath(dir.Path()));
    p.SetFileName("P.ini");
    p.Load();
    p.WriteInteger("Left", 2);
    EXPECT_THROW(p.Save(), EFCreateError);
    EXPECT_EQ(ReadBytes(file), "Left=1\r\n");
    EXPECT_EQ(::GetFileAttributesA(file.c_str()) & FILE_ATTRIBUTE_READONLY,
              DWORD{FILE_ATTRIBUTE_READONLY});
    EXPECT_EQ(testfiles::Names(dir.Path()), (std::vector<std::string>{"P.ini"}));
    EXPECT_EQ(LinesOf(p), (Lines{"Left=2"}));
}

// What a failed save or load says on Windows: the file and the reason in English words, also
// for the codes that Wine has no text for.
TEST(WindowsSave, FailuresSayWhyInWords) {
    struct Row {
        const char* What;
        std::function<std::string(const TempFolder&)> Prepare; // the file
        bool Checked;     // saved only over what was read (SaveIfUnchanged), not with Save
        std::string Said; // what(), %F for the file
    };
    const Row rows[] = {
        {"read-only file",
         [](const TempFolder& D) {
             WriteBytes(D.File("P.ini"), "Left=1\r\n");
             ::SetFileAttributesA(D.File("P.ini").c_str(), FILE_ATTRIBUTE_READONLY);
             return D.File("P.ini");
         },
         false, "Cannot create the file %F: The file is read-only."},
        {"read-only file, saved only over what was read",
         [](const TempFolder& D) {
             WriteBytes(D.File("P.ini"), "Left=1\r\n");
             ::SetFileAttributesA(D.File("P.ini").c_str(), FILE_ATTRIBUTE_READONLY);
             return D.File("P.ini");
         },
         true, "Cannot create the file %F: The file is read-only."},
        {"missing folder", [](const TempFolder& D) { return D.File("gone") + "\\P.ini"; }, false,
         "Cannot create the file %F: The folder does not exist."},
        {"a folder in the file's place",
         [](const TempFolder& D) {
             ::CreateDirectoryA(D.File("P.ini").c_str(), nullptr);
             return D.File("P.ini");
         },
         false,
         "Cannot create the file %F: The name belongs to a folder, or is not a valid folder name."},
    };
    for (const Row& row : rows) {
        TempFolder dir;
        const std::string file = row.Prepare(dir);
        TParameter p(nullptr);
        p.SetFullName(FromNativePath(file));
        try {
            if (row.Checked)
                p.Load();
            p.WriteInteger("Left", 2);
            row.Checked ? (void)p.SaveIfUnchanged() : p.Save();
            ADD_FAILURE() << row.What << ": nothing raised";
        } catch (const EStreamError& e) {
            std::string said = row.Said;
            said.replace(said.find("%F"), 2, AnsiToUtf8(FromNativePath(file)));
            EXPECT_EQ(e.what(), said) << row.What << ", code " << e.ErrorCode();
        }
        if (fs::exists(file) && !fs::is_directory(file))
            ::SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_NORMAL);
    }
}

// A file marked read-only after the save looked at it: the save fails as at the look, whether
// or not it saves only over what was read (Windows' rename refuses such a file, Wine's does
// not), and nothing changes.
TEST(WindowsSave, ReadOnlySinceOpenFailsTheSave) {
    for (const bool expect : {false, true}) {
        SCOPED_TRACE(expect ? "saving only over what was read" : "plain save");
        TempFolder dir;
        const std::string file = dir.File("P.ini");
        WriteBytes(file, "Left=1\r\n");
        const AnsiString name = FromNativePath(file);
        TStringList lines;
        TFileSnapshot snapshot;
        ASSERT_TRUE(lines.LoadFromFile(name, snapshot));
        TSaveFile save(name);
        if (expect)
            save.Expect(snapshot);
        save.Open();
        save.Write("Left=2\r\n");
        ASSERT_TRUE(::SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_READONLY));
        try {
            (void)save.TryCommit();
            ADD_FAILURE() << "nothing raised";
        } catch (const EFCreateError& e) {
            EXPECT_EQ(e.ErrorCode(), ERROR_FILE_READ_ONLY) << e.what();
        }
        ::SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_NORMAL);
        EXPECT_EQ(ReadBytes(file), "Left=1\r\n");
        EXPECT_EQ(testfiles::Names(dir.Path()), (std::vector<std::string>{"P.ini"}));
    }
}

// Another program holds the file open (a reader, a sync tool): Windows refuses a rename over a
// file that anyone has open. A hold that ends soon is waited out and the save goes through; one
// that outlasts the save's wait is another program's saving as far as the store can tell: a save
// only over what was read answers false and SaveMerged gives up with its own error, while Save
// fails saying that another program uses the file, not that it may not be written.
TEST(WindowsSave, AFileHeldOpenByAnotherProgram) {
    enum class TOp { Save, SaveIfUnchanged, SaveMerged };
    const struct {
        const char* What;
        TOp Op;
        bool Brief;       // let go of 200 ms after the save starts, else held until it ends
        const char* Said; // what() it raised, %F for the file; "" when it saved, "false"
    } rows[] = {
        {"Save, brief", TOp::Save, true, ""},
        {"SaveIfUnchanged, brief", TOp::SaveIfUnchanged, true, ""},
        {"SaveMerged, brief", TOp::SaveMerged, true, ""},
        {"Save, held", TOp::Save, false,
         "Cannot create the file %F: Another program is using the file."},
        {"SaveIfUnchanged, held", TOp::SaveIfUnchanged, false, "false"},
        {"SaveMerged, held", TOp::SaveMerged, false,
         "Cannot save the file %F: other programs kept changing it for as long as the save "
         "tried."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.What);
        TempFolder dir;
        const std::string file = dir.File("P.ini");
        WriteBytes(file, "Left=1\r\n");
        TParameter p(nullptr);
        p.SetFullName(FromNativePath(file));
        p.Load();
        p.WriteInteger("Left", 2);
        HANDLE held = ::CreateFileA(file.c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(held, INVALID_HANDLE_VALUE);
        std::thread letGo;
        if (row.Brief)
            letGo = std::thread([held] {
                ::Sleep(200);
                ::CloseHandle(held);
            });
        std::string said;
        try {
            switch (row.Op) {
            case TOp::Save:
                p.Save();
                break;
            case TOp::SaveIfUnchanged:
                said = p.SaveIfUnchanged() ? "" : "false";
                break;
            case TOp::SaveMerged:
                p.SaveMerged([](TParameter& Lines) { Lines.WriteInteger("Left", 2); });
                break;
            }
        } catch (const Exception& e) {
            said = e.what();
        }
        if (row.Brief)
            letGo.join();
        else
            ::CloseHandle(held);
        std::string expected = row.Said;
        if (std::size_t at = expected.find("%F"); at != std::string::npos)
            expected.replace(at, 2, AnsiToUtf8(FromNativePath(file)));
        EXPECT_EQ(said, expected);
        EXPECT_EQ(ReadBytes(file), row.Brief ? "Left=2\r\n" : "Left=1\r\n");
        EXPECT_EQ(testfiles::Names(dir.Path()), (std::vector<std::string>{"P.ini"}));
    }
}

// Any program of the session can take the folder's turn and keep it: the saves wait a few
// seconds for it, then save without it, checked as ever, rather than fail for it.
TEST(WindowsSave, ATurnKeptByAnotherProgramOnlyDelaysTheSave) {
    TempFolder dir;
    const std::string file = dir.File("P.ini");
    WriteBytes(file, "Key=old\r\n");
    HANDLE folder = ::CreateFileA(dir.Path().c_str(), FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    BY_HANDLE_FILE_INFORMATION info{};
    ASSERT_TRUE(::GetFileInformationByHandle(folder, &info));
    ::CloseHandle(folder);
    char name[64];
    std::snprintf(name, sizeof name, "Local\\plimo-save-turn-%08lx-%08lx%08lx",
                  static_cast<unsigned long>(info.dwVolumeSerialNumber),
                  static_cast<unsigned long>(info.nFileIndexHigh),
                  static_cast<unsigned long>(info.nFileIndexLow));
    HANDLE turn = ::CreateMutexA(nullptr, TRUE, name); // owned by this thread, not the saver's
    ASSERT_NE(turn, nullptr);
    std::string said;
    std::thread saver([&] {
        try {
            TParameter p(nullptr);
            p.SetFullName(FromNativePath(file));
            p.Load();
            p.WriteText("Key", "new");
            said += p.SaveIfUnchanged() ? "saved " : "false ";
            WriteBytes(file, "Key=theirs\r\n"); // another program's save
            p.WriteText("Key", "mine");
            said += p.SaveIfUnchanged() ? "saved " : "false ";
            said += ReadBytes(file) + " ";
            p.Save();
        } catch (const Exception& e) {
            said += e.what();
        }
    });
    saver.join();
    ::ReleaseMutex(turn);
    ::CloseHandle(turn);
    EXPECT_EQ(said, "saved false Key=theirs\r\n ");
    EXPECT_EQ(ReadBytes(file), "Key=mine\r\n");
    EXPECT_EQ(testfiles::Names(dir.Path()), (std::vector<std::string>{"P.ini"}));
}

TEST(WindowsSave, KeepsTheOldFilesAttributes) {
    TempFolder dir;
    const std::string file = dir.File("P.ini");
    WriteBytes(file, "Left=1\r\n");
    ASSERT_TRUE(::SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_HIDDEN));
    TParameter p(nullptr);
    p.SetDir(FromNativePath(dir.Path()));
    p.SetFileName("P.ini");
    p.Load();
    p.WriteInteger("Left", 2);
    p.Save();
    EXPECT_EQ(ReadBytes(file), "Left=2\r\n");
    EXPECT_EQ(::GetFileAttributesA(file.c_str()) & FILE_ATTRIBUTE_HIDDEN,
              DWORD{FILE_ATTRIBUTE_HIDDEN});
    EXPECT_EQ(testfiles::Names(dir.Path()), (std::vector<std::string>{"P.ini"}));
}

// Whether the save ends in its commit, is abandoned, or its process is killed while it writes,
// the name holds one whole file and nothing else is left.
TEST(WindowsSave, OnlyACommitReplacesAndNothingIsLeft) {
    const struct {
        const char* What;
        int How; // 0 commit, 1 abandon, 2 kill
        const char* After;
    } rows[] = {{"committed", 0, "new\r\n"}, {"abandoned", 1, "old\r\n"}, {"killed", 2, "old\r\n"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.What);
        TempFolder dir;
        const std::string file = dir.File("P.ini");
        WriteBytes(file, "old\r\n");
        if (row.How == 2) {
            DWORD code = 0;
            const std::string out = RunProgram(
                ThisProgramW(), L"--die-in-save " + testfiles::host::PathOf(file).wstring(), code);
            EXPECT_EQ(code, 9u) << out;
        } else {
            TSaveFile save(FromNativePath(file));
            save.Open();
            save.Write("new\r\n");
            if (row.How == 0)
                save.Commit();
        }
        EXPECT_EQ(ReadBytes(file), row.After);
        EXPECT_EQ(testfiles::Names(dir.Path()), (std::vector<std::string>{"P.ini"}));
    }
}

// A save removes what saves that died between the flush and the rename left, but not the file of
// a save that is running (which holds it unshared) nor names that only look alike, such as a
// user's dated backup.
TEST(WindowsSave, RemovesOnlyWhatDeadSavesLeft) {
    TempFolder dir;
    WriteBytes(dir.File(".P.ini.plimo-save-abcdEF12"), "stale");
    WriteBytes(dir.File(".P.ini.plimo-save-running1"), "running");
    WriteBytes(dir.File(".P.ini.plimo-save-short"), "not ours");
    WriteBytes(dir.File(".P.ini.20241218"), "the user's backup");
    HANDLE running = ::CreateFileA(dir.File(".P.ini.plimo-save-running1").c_str(), GENERIC_READ, 0,
                                   nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(running, INVALID_HANDLE_VALUE);
    TParameter p(nullptr);
    p.SetDir(FromNativePath(dir.Path()));
    p.SetFileName("P.ini");
    p.Add("A=1");
    p.Save();
    ::CloseHandle(running);
    EXPECT_EQ(testfiles::Names(dir.Path()),
              (std::vector<std::string>{".P.ini.20241218", ".P.ini.plimo-save-running1",
                                        ".P.ini.plimo-save-short", "P.ini"}));
}

// Look-alikes that no save may remove (held open by a running program), more than a save looks
// at, listed before a dead save's leftover: the saves pick which to look at at random, so the
// leftover still goes within a few saves instead of staying hidden behind them.
TEST(WindowsSave, LeftoverBehindManyHeldLookAlikesGoesWithinAFewSaves) {
    TempFolder dir;
    const std::string stale = dir.File(".P.ini.plimo-save-zzzzzzzz");
    WriteBytes(stale, "stale"); // the oldest, and the last by name
    std::vector<HANDLE> held;
    for (int i = 0; i < 40; ++i) {
        const std::string name = dir.File(".P.ini.plimo-save-held" + std::to_string(1000 + i));
        WriteBytes(name, "running");
        held.push_back(
            ::CreateFileA(name.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_NE(held.back(), INVALID_HANDLE_VALUE);
    }
    TParameter p(nullptr);
    p.SetDir(FromNativePath(dir.Path()));
    p.SetFileName("P.ini");
    p.Add("A=1");
    int saves = 0;
    // Each save misses it with a chance of 25/41: thirty all miss it once in two million runs.
    while (std::filesystem::exists(stale) && saves < 30) {
        p.Save();
        ++saves;
    }
    for (HANDLE h : held)
        ::CloseHandle(h);
    EXPECT_FALSE(std::filesystem::exists(stale)) << "still there after " << saves << " saves";
    EXPECT_EQ(testfiles::Names(dir.Path()).size(), 41u); // the held ones and P.ini
}

// Two stores saving one file at once, each reading it again and writing its own entry until
// its SaveIfUnchanged goes through: the holds and renames of the two never fail a save nor
// leave anything beside the file. Windows cannot exchange two names, but the two take turns at
// the last check and the rename, so neither lands in the other's moment between them and no
// entry is lost.
TEST(WindowsSave, TwoSaversAtOnceFailNoSave) {
    TempFolder dir;
    const AnsiString name = FromNativePath(dir.File("P.ini"));
    constexpr int Rounds = 100;
    std::string failures[2];
    testfiles::TStartLine start(2);
    auto saver = [&](int t) {
        try {
            TParameter p(nullptr);
            p.SetFullName(name);
            start.ArriveAndWait();
            for (int r = 0; r < Rounds; ++r) {
                p.Load();
                for (int tries = 1;; ++tries) {
                    p.WriteInteger("T" + std::to_string(t) + "_" + std::to_string(r), r);
                    if (p.SaveIfUnchanged())
                        break;
                    if (tries == 1000) {
                        failures[t] = "never saved";
                        return;
                    }
                    p.Load();
                }
            }
        } catch (const std::exception& e) {
            failures[t] = e.what();
        }
    };
    std::thread first(saver, 0), second(saver, 1);
    first.join();
    second.join();
    EXPECT_EQ(failures[0], "");
    EXPECT_EQ(failures[1], "");
    TParameter back(nullptr);
    back.SetFullName(name);
    back.Load();
    std::vector<std::string> lost;
    for (int t = 0; t < 2; ++t)
        for (int r = 0; r < Rounds; ++r)
            if (!back.HasEntry("T" + std::to_string(t) + "_" + std::to_string(r)))
                lost.push_back("T" + std::to_string(t) + "_" + std::to_string(r));
    EXPECT_EQ(lost, std::vector<std::string>{}) << "saves that answered true, undone";
    EXPECT_EQ(testfiles::Names(dir.Path()), (std::vector<std::string>{"P.ini"}));
}

// Two programs of twelve threads each saving one file at once, each thread only over what it
// read: a save that meets the others' holds and renames answers false, and the thread reads
// again; none raises, none that answered true is undone, and nothing is left beside the file.
TEST(WindowsSave, TwoProgramsOfManyThreadsSavingOnlyOverWhatTheyReadNeverRaise) {
    TempFolder dir;
    const std::string file = dir.File("P.ini");
    WriteBytes(file, "Header\r\n");
    const std::wstring path = testfiles::host::PathOf(file).wstring();
    std::string outs[2];
    DWORD codes[2] = {1, 1};
    std::thread programs[2];
    for (int i = 0; i < 2; ++i)
        programs[i] = std::thread([&, i] {
            outs[i] = RunProgram(ThisProgramW(),
                                 L"--contend \"" + path + L"\" P" + std::to_wstring(i), codes[i]);
        });
    for (std::thread& t : programs)
        t.join();
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(codes[i], 0u) << outs[i];
        EXPECT_EQ(outs[i].rfind("ok ", 0), 0u) << outs[i];
        std::printf("program %d: %s", i, outs[i].c_str());
    }
    EXPECT_EQ(testfiles::Names(dir.Path()), (std::vector<std::string>{"P.ini"}));
    TParameter back(nullptr);
    back.SetFullName(FromNativePath(file));
    back.Load();
    int lost = 0;
    for (int i = 0; i < 2; ++i)
        for (int t = 0; t < ContendThreads; ++t)
            for (int r = 0; r < ContendRounds; ++r)
                lost += !back.HasEntry("P" + std::to_string(i) + "_" + std::to_string(t) + "_" +
                                       std::to_string(r));
    EXPECT_EQ(lost, 0) << "saves that answered true, undone";
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--die-in-save") == 0)
        return DieInSave(argv[2]);
    if (argc == 4 && std::strcmp(argv[1], "--contend") == 0)
        return Contend(argv[2], argv[3]);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

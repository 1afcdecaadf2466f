// Threads: each case runs the same work on several threads at once, started together, and checks
// every result. A crash fails the case; under ThreadSanitizer so does any report of a race.
#include "plimo/platform/core/Classes.h"
#include "plimo/store/Param.h"

#include "common/StartLine.h"
#include "common/TestFiles.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace plimo;
using testfiles::TempFolder;

namespace {

// Runs a table of cases through one parameterised test, in which eight threads work on TParameter
// stores, code page conversions or the class registry. For each case Prepare runs first, on the
// test's own thread, and returns a single callable that the threads then share, each passing its
// own number. A thread waits at the start line, calls it and leaves the returned string in its own
// slot, where an empty string means success. The slots are read after the threads are joined, so
// they need no lock.
constexpr int Threads = 8;
// The cases scale this: Save takes a quarter of it, 50 rounds, and the conversions take ten times
// as many, 2000.
constexpr int Rounds = 200;

// What one thread saw go wrong, or empty.
using TWork = std::function<std::string(int Thread)>;

struct ThreadCase {
    const char* What;
    // Prepares the shared state in Folder, returns the work of each thread.
    std::function<TWork(const TempFolder& Folder)> Prepare;
};

std::string Expect(bool Ok, const std::string& What) {
    return Ok ? std::string() : What;
}

// A store of its own bound to the thread's own file.
void Bind(TParameter& P, const TempFolder& Folder, int Thread) {
    // The same number leads to the same file, 3 to thread3.ini, so a second store bound with it
    // reads what the first one saved.
    P.SetDir(Folder.Path());
    P.SetFileName("thread" + std::to_string(Thread) + ".ini");
}

// Has to come back from the code page unchanged, since the conversion case compares the round trip
// with this very text.
const std::string Japanese = "東京都特許許可局 ～";

const ThreadCase ThreadCases[] = {
    {"own store own file Load",
     [](const TempFolder& Folder) -> TWork {
         // Each file holds its thread's number, thread3.ini holding Runs=3, so a load that mixed
         // in another thread's data shows as a wrong value.
         for (int t = 0; t < Threads; ++t)
             testfiles::WriteBytes(Folder.File("thread" + std::to_string(t) + ".ini"),
                                   "Runs=" + std::to_string(t) + "\r\n");
         // Folder is held by reference; it lives in the test body, which joins the threads before
         // it goes away.
         return [&Folder](int Thread) {
             for (int r = 0; r < Rounds; ++r) {
                 // A new store each round, so the value can't be left over from the round before.
                 TParameter p;
                 Bind(p, Folder, Thread);
                 p.Load();
                 if (p.ReadInteger("Runs") != Thread)
                     return std::string("wrong value");
             }
             return std::string();
         };
     }},
    {"own store own file Save",
     [](const TempFolder& Folder) -> TWork {
         return [&Folder](int Thread) {
             TParameter p;
             Bind(p, Folder, Thread);
             for (int r = 0; r < Rounds / 4; ++r) {
                 p.WriteInteger("Runs", r);
                 p.Save();
             }
             // A second store reads the file, so the check rests on what was saved and not on what
             // p still holds in memory.
             TParameter back;
             Bind(back, Folder, Thread);
             back.Load();
             // The last r written is 200 / 4 - 1 = 49.
             return Expect(back.ReadInteger("Runs") == Rounds / 4 - 1, "saved value not read back");
         };
     }},
    {"conversions both ways",
     [](const TempFolder&) -> TWork {
         return [](int) {
             const AnsiString ansi = Utf8ToAnsi(Japanese);
             for (int r = 0; r < Rounds * 10; ++r) {
                 if (Utf8ToAnsi(Japanese) != ansi || AnsiToUtf8(ansi) != Japanese)
                     return std::string("conversion differs");
                 // The escaped bytes are U+1F600, an emoji that CP932 has no code for.
                 if (!CanHoldInAnsi(Japanese) || CanHoldInAnsi("\xF0\x9F\x98\x80"))
                     return std::string("CanHoldInAnsi wrong");
                 // A lead byte with no trail is text on neither system (Windows reads 0x80 as
                 // U+0080).
                 if (AnsiToUtf8Shown("a\x81") != "a\xEF\xBF\xBD")
                     return std::string("AnsiToUtf8Shown wrong");
             }
             return std::string();
         };
     }},
    {"own store raises the conversion error",
     [](const TempFolder&) -> TWork {
         return [](int) {
             TParameter p;
             // The store takes abc as text; it is reading it as an integer that raises.
             p.WriteText("Runs", "abc");
             for (int r = 0; r < Rounds; ++r) {
                 try {
                     p.ReadInteger("Runs");
                     return std::string("nothing raised");
                 } catch (const EConvertError& e) {
                     // Made a std::string first, because comparing the char pointer from what()
                     // with a literal would compare addresses.
                     if (std::string(e.what()) !=
                         "The entry 'Runs' in the store holds 'abc', which is not an integer.")
                         return "what() is " + std::string(e.what());
                 }
                 try {
                     p.ReadText("Missing");
                     return std::string("nothing raised");
                 } catch (const EValueName& e) {
                     if (e.Message() != "Name 'Missing' is not found in parameters.")
                         return "message is " + e.Message();
                 }
             }
             return std::string();
         };
     }},
    {"const reads of one shared store build its index once",
     [](const TempFolder& Folder) -> TWork {
         std::string text;
         for (int i = 0; i < 5000; ++i)
             text += "Key" + std::to_string(i) + "=" + std::to_string(i) + "\r\n";
         testfiles::WriteBytes(Folder.File("shared.ini"), text);
         // Loaded, and not yet read: the first reads on the threads build the index.
         auto shared = std::make_shared<TParameter>();
         shared->SetDir(Folder.Path());
         shared->SetFileName("shared.ini");
         // The folder and file name must be set before this call, which reads from them.
         shared->Load();
         // The shared_ptr is copied into the work, which keeps the store alive after Prepare has
         // returned.
         return [shared](int Thread) {
             // Through a const reference the threads can call const members only, so what they
             // share is used by reads alone.
             const TParameter& p = *shared;
             AnsiString value;
             // Starts 0 to 6 with a step of 7 cover every key between them. Thread 7 starts at key
             // 7, the second key of thread 0, so those two also look up the same names at nearly
             // the same time.
             for (int i = Thread; i < 5000; i += 7) {
                 // The file spells the names Key0, Key1 and so on; asking for key and KEY also
                 // checks that look-up ignores case.
                 if (p.ReadInteger("key" + std::to_string(i)) != i ||
                     !p.TryReadText("KEY" + std::to_string(i), value) || value != std::to_string(i))
                     return "wrong value of Key" + std::to_string(i);
                 if (p.TryReadText("Missing" + std::to_string(i), value))
                     return std::string("a missing name found");
             }
             return Expect(p.GetCount() == 5000 && !p.FileChanged(), "count or stamp wrong");
         };
     }},
    {"the names of one shared store, listed at once on every thread before any read",
     [](const TempFolder& Folder) -> TWork {
         // Every name twice and a line without one between: the later lines are no entries.
         std::string text;
         // Key0 comes with 0 and again with 1000, so the 2000 named lines hold 1000 different
         // names.
         for (int i = 0; i < 2000; ++i)
             text += "Key" + std::to_string(i % 1000) + "=" + std::to_string(i) + "\r\nno name\r\n";
         testfiles::WriteBytes(Folder.File("names.ini"), text);
         auto shared = std::make_shared<TParameter>();
         shared->SetFullName(Folder.File("names.ini"));
         shared->Load();
         return [shared](int) {
             const std::vector<AnsiString> names = shared->Names();
             if (names.size() != 1000)
                 return "listed " + std::to_string(names.size()) + " names";
             // The names must come in the order of their first lines, Key0 to Key999.
             for (std::size_t i = 0; i < names.size(); ++i)
                 if (names[i] != "Key" + std::to_string(i))
                     return "name " + std::to_string(i) + " is " + names[i];
             return std::string();
         };
     }},
    {"class registration and look-up",
     [](const TempFolder&) -> TWork {
         return [](int) {
             for (int r = 0; r < Rounds; ++r) {
                 RegisterParamClasses();
                 // Compared by address: however often the threads register the classes, the
                 // look-up must lead to the one static class info.
                 if (FindClass("TParameter") != &TParameter::StaticClassInfo())
                     return std::string("class not found");
             }
             return std::string();
         };
     }},
};

class ThreadTest : public ::testing::TestWithParam<ThreadCase> {};

TEST_P(ThreadTest, EveryThreadGetsItsOwnRightResult) {
    TempFolder folder;
    // With an empty path the case stops here, before Prepare builds file names on it.
    ASSERT_FALSE(folder.Path().empty());
    TWork work = GetParam().Prepare(folder);
    // Sized before the threads start, so the vector never reallocates under them and each one
    // writes only its own element.
    std::vector<std::string> failures(Threads);
    testfiles::TStartLine start(Threads);
    {
        // A jthread joins when it is destroyed, so leaving this block waits for every thread.
        std::vector<std::jthread> threads;
        // The thread's number is copied into the lambda because the loop goes on changing t; the
        // rest is captured by reference and outlives the threads.
        for (int t = 0; t < Threads; ++t)
            threads.emplace_back([&, t] {
                start.ArriveAndWait();
                // An exception that left a thread's function would end the whole test program
                // through std::terminate, so it is turned into that thread's failure text.
                try {
                    failures[static_cast<std::size_t>(t)] = work(t);
                } catch (const std::exception& e) {
                    failures[static_cast<std::size_t>(t)] = std::string("raised: ") + e.what();
                }
            });
    }
    for (int t = 0; t < Threads; ++t)
        EXPECT_EQ(failures[static_cast<std::size_t>(t)], "") << "thread " << t;
}

// GoogleTest wants unique names without blanks or punctuation, so other characters become
// underscores. Two cases must therefore differ in more than punctuation.
INSTANTIATE_TEST_SUITE_P(Cases, ThreadTest, ::testing::ValuesIn(ThreadCases), [](const auto& Info) {
    std::string name;
    // The cast matters because isalnum is undefined for a negative char.
    for (const char* c = Info.param.What; *c; ++c)
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    return name;
});

} // namespace

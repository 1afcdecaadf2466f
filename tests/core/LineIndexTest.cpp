// The line index's flood defence: it leaves the public hash for the keyed one on names aimed at
// that hash, and never on honest names, however many.
#include "plimo/platform/core/internal/LineIndex.h"
#include "plimo/platform/core/internal/EntryNames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

using namespace plimo;

namespace {

// Lines over one block of text that never moves, as a list keeps them.
class TLines {
public:
    explicit TLines(std::size_t Room) { FText.reserve(Room); }
    void Add(const std::string& Line) {
        FStarts.push_back(FText.size());
        FText += Line;
    }
    // The records, once every line is added (the block no longer grows).
    std::vector<TLine> Records() const {
        std::vector<TLine> lines;
        lines.reserve(FStarts.size() + FStarts.size() / 4);
        for (std::size_t i = 0; i < FStarts.size(); ++i)
            lines.push_back(Record(i));
        return lines;
    }
    TLine Record(std::size_t I) const {
        std::size_t end = I + 1 < FStarts.size() ? FStarts[I + 1] : FText.size();
        return {FText.data() + FStarts[I], static_cast<std::uint32_t>(end - FStarts[I]),
                TLine::NameUnknown};
    }
    std::size_t Count() const { return FStarts.size(); }

private:
    std::string FText;
    std::vector<std::size_t> FStarts;
};

std::string RandomName(std::mt19937_64& Random) {
    static constexpr char Letters[] = "abcdefghijklmnopqrstuvwxyz0123456789_";
    std::string name(8 + Random() % 9, ' ');
    for (char& c : name)
        c = Letters[Random() % (sizeof Letters - 1)];
    return name;
}

} // namespace

// Linear probing filled at random to 3/4, the most an edit lets a table reach, for tables of
// 64 slots up to the 15 million that ten million names take: the longest way from a home stays
// under half the flood distance.
TEST(LineIndexFlood, RandomTablesStayFarBelowTheFloodDistance) {
    std::mt19937_64 random(20270103);
    for (std::size_t slots : {64u, 1'000u, 15'000u, 150'000u, 1'500'000u, 15'000'000u}) {
        std::vector<bool> used(slots);
        std::size_t longest = 0;
        for (std::size_t n = 0; n < slots / 4 * 3; ++n) {
            std::size_t i = static_cast<std::size_t>(((random() >> 33) * slots) >> 31);
            std::size_t distance = 0;
            for (; used[i]; ++distance)
                i = i + 1 == slots ? 0 : i + 1;
            used[i] = true;
            longest = std::max(longest, distance);
        }
        EXPECT_LE(2 * longest, FloodDistance(slots)) << slots << " slots";
    }
}

// Honest names of many counts (random, and numbered as settings often are), indexed and then
// added to by an eighth (which fills a big table from 2/3 to 3/4, where it grows), keep the
// public hash; every name is found.
TEST(LineIndexFlood, HonestNamesKeepThePublicHash) {
    std::mt19937_64 random(7);
    for (std::size_t count : {100u, 4095u, 4096u, 60'000u, 1'000'000u}) {
        for (bool numbered : {false, true}) {
            std::size_t added = count / 8 + 1; // from 2/3 full to 3/4
            TLines text((count + added) * 24);
            std::vector<std::string> names;
            for (std::size_t i = 0; i < count + added; ++i) {
                names.push_back(numbered ? "Key" + std::to_string(1'000'000 + i)
                                         : RandomName(random));
                text.Add(names.back() + "=" + std::to_string(i));
            }
            std::vector<TLine> lines = text.Records();
            lines.resize(count);
            TLineIndex index(lines);
            ASSERT_EQ(index.Find(names[0]), 0);
            for (std::size_t i = count; i < count + added; ++i) {
                lines.push_back(text.Record(i));
                index.Inserted(i);
            }
            EXPECT_FALSE(index.Keyed())
                << count << (numbered ? " numbered" : " random") << " names";
            for (std::size_t i = 0; i < names.size(); i += names.size() / 97 + 1)
                ASSERT_EQ(index.Find(names[i]), static_cast<int>(i)) << names[i];
        }
    }
}

// Names aimed at the public hash: all with one value of it (pairs of words that its multiply
// cannot tell apart), or values of it that put every home in the first eighth of the table
// (found by trying names). Either makes the index take the keyed hash, and finds every name.
TEST(LineIndexFlood, NamesAimedAtThePublicHashSwitchToTheKeyedHash) {
    auto sameHash = [](int I) {
        std::string name = "KeyName_";
        for (int k = 0; k < 12; ++k) {
            std::string a = "01234567", b = "89012345";
            if (I >> k & 1) {
                a[7] = static_cast<char>(a[7] ^ 0x80);
                b[7] = static_cast<char>(b[7] ^ 0x80);
                b[4] = static_cast<char>(b[4] ^ 0x04);
            }
            name += a + b;
        }
        return name;
    };
    std::mt19937_64 random(11);
    auto lowHome = [&](int) {
        for (;;)
            if (std::string name = RandomName(random); (NameHash(name) & 0x7FFFFFFFu) < (1u << 28))
                return name;
    };
    struct TFlood {
        const char* What;
        int Count;
        std::function<std::string(int)> Name;
    };
    for (const TFlood& flood :
         {TFlood{"one hash", 20, sameHash}, TFlood{"one band", 3000, lowHome}}) {
        TLines text(static_cast<std::size_t>(flood.Count) * 220);
        std::vector<std::string> names;
        for (int i = 0; i < flood.Count; ++i) {
            names.push_back(flood.Name(i));
            text.Add(names.back() + "=1");
        }
        std::vector<TLine> lines = text.Records();
        TLineIndex index(lines);
        for (int i = 0; i < flood.Count; ++i)
            ASSERT_EQ(index.Find(names[static_cast<std::size_t>(i)]), i) << flood.What;
        EXPECT_TRUE(index.Keyed()) << flood.What;
        EXPECT_EQ(index.Find(names[0] + "x"), -1) << flood.What;
    }
}

/*
 * Tests the list of found records, a gap buffer that must look like a plain array from outside,
 * along with its growth, its parent lookup and the names its records carry. Each record gets a
 * number in startCluster, and the tests read these numbers back by index to see which record ended
 * up where. One long test applies the same random edits to the list and to a vector and compares
 * them after every step. Names are set through the list on a record still outside it and must
 * survive copying, moving and clearing.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "scan/FoundEntryArray.h"

namespace {

FoundEntry Record(int level, int tag) {
    // Value-initialised, so every field not set here is zero, as in the records the list fills in
    // itself.
    FoundEntry r{};
    r.level = level;
    r.startCluster = static_cast<uint32_t>(tag);
    return r;
}

// Reads by index only, so the result shows the logical order and not where the gap currently lies.
std::vector<uint32_t> Tags(const FoundEntryArray& a) {
    std::vector<uint32_t> tags;
    for (int i = 0; i < a.GetSize(); ++i) tags.push_back(a[i].startCluster);
    return tags;
}

}  // namespace

TEST(FoundEntryArray, InsertKeepsOrderWhereverItLands) {
    FoundEntryArray a;
    a.InsertAt(0, Record(0, 1));
    a.Add(Record(1, 3));
    a.InsertAt(1, Record(1, 2));  // middle
    a.InsertAt(3, Record(1, 4));  // at index == size: appends
    a.InsertAt(0, Record(0, 0));  // front, after the gap moved back
    EXPECT_EQ(Tags(a), (std::vector<uint32_t>{0, 1, 2, 3, 4}));
}

TEST(FoundEntryArray, InsertPastTheEndZeroFillsTheRecordsBetween) {
    FoundEntryArray a;
    a.Add(Record(0, 7));
    // The list has one record, so indexes 1 to 3 must be created zero-filled before the new one
    // lands at 4.
    a.InsertAt(4, Record(1, 9));
    ASSERT_EQ(a.GetSize(), 5);
    EXPECT_EQ(a[2].startCluster, 0u);
    EXPECT_EQ(a[2].level, 0);
    EXPECT_EQ(a[4].startCluster, 9u);
}

TEST(FoundEntryArray, RemoveAndSetSize) {
    FoundEntryArray a;
    for (int i = 0; i < 6; ++i) a.Add(Record(1, i));
    // Each index refers to the list as the previous removal left it: 0 to 5 becomes 0 to 4, then 1
    // to 4, and index 2 of that is tag 3.
    a.RemoveAt(5);
    a.RemoveAt(0);
    a.RemoveAt(2);
    EXPECT_EQ(Tags(a), (std::vector<uint32_t>{1, 2, 4}));
    a.SetSize(5);
    EXPECT_EQ(Tags(a), (std::vector<uint32_t>{1, 2, 4, 0, 0}));
    a.SetSize(2);
    EXPECT_EQ(Tags(a), (std::vector<uint32_t>{1, 2}));
    a.SetSize(0);
    EXPECT_EQ(a.GetSize(), 0);
    // Setting the size to 0 also gives up the storage, unlike the smaller cuts.
    EXPECT_EQ(a.GetCapacity(), 0);
}

TEST(FoundEntryArray, ShrinkingAndRegrowingNeverShowsOldRecords) {
    FoundEntryArray a;
    for (int i = 1; i <= 4; ++i) a.Add(Record(1, i));
    a.SetSize(1);
    // The slots given up by the shrink may still hold tags 2 and 3, so growing has to clear them
    // again.
    a.SetSize(3);
    EXPECT_EQ(Tags(a), (std::vector<uint32_t>{1, 0, 0}));
}

// The gap buffer against a plain vector: inserts (also past the end), removals, size changes
// and writes at random positions, with runs of neighbouring positions as the walk and the
// pruning make them. Every record is compared after every step.
TEST(FoundEntryArray, BehavesLikeAVectorUnderRandomEdits) {
    // A fixed seed repeats the same edits in every run, so a failing step number can be
    // reproduced. Plain modulo keeps this true across standard libraries, whose distributions may
    // differ.
    std::mt19937 random(20261218);
    // Gives 0 to n - 1, so n must be above zero.
    const auto below = [&random](int n) {
        return static_cast<int>(random() % static_cast<uint32_t>(n));
    };
    FoundEntryArray a;
    std::vector<uint32_t> model;
    uint32_t nextTag = 1;
    int position = 0;
    for (int step = 0; step < 4000; ++step) {
        // Taken before the edit, since the model's own size may change below. The position can be
        // as high as size + 1, so removals past the end are tried too.
        const int size = static_cast<int>(model.size());
        // Most edits land next to the last one; some jump anywhere.
        position = below(4) == 0 ? below(size + 2) : std::clamp(position + below(3) - 1, 0, size);
        switch (below(10)) {
            case 0:
            case 1:
            case 2:
            case 3: {
                const uint32_t tag = nextTag++;
                const int at = below(40) == 0 ? size + below(3) : std::min(position, size);
                a.InsertAt(at, Record(1, static_cast<int>(tag)));
                // The vector cannot insert past its end, so the zero records the list creates
                // there are added first.
                if (at > size) model.resize(static_cast<size_t>(at), 0);
                model.insert(model.begin() + at, tag);
                // Moves on behind the new record, so that following inserts tend to form a run.
                position = at + 1;
                break;
            }
            case 4:
            case 5:
            case 6:
                a.RemoveAt(position);
                // The list ignores a position past the end; the vector would not, hence the check.
                if (position < size) model.erase(model.begin() + position);
                break;
            case 7:
                if (size > 0) {
                    const int at = below(size);
                    const uint32_t tag = nextTag++;
                    a[at].startCluster = tag;
                    model[static_cast<size_t>(at)] = tag;
                }
                break;
            case 8:
                // Resizing comes up in about one step in 200, so the list has time to grow between
                // cuts.
                if (below(20) == 0) {
                    const int newSize = below(size + 5);
                    a.SetSize(newSize);
                    model.resize(static_cast<size_t>(newSize), 0);
                }
                break;
            default:
                a.RemoveAt(size);  // past the end: nothing happens
                a.RemoveAt(-1);
                break;
        }
        ASSERT_EQ(Tags(a), model) << "step " << step;
    }
}

TEST(FoundEntryArray, GrowthStep) {
    // The results fit an eighth of the argument held between 4 and 1024: 20 / 8 is raised to 4,
    // 1000 / 8 is 125, and 10000 / 8 = 1250 is lowered to 1024.
    EXPECT_EQ(FoundEntryArray::GrowthStep(20), 4u);
    EXPECT_EQ(FoundEntryArray::GrowthStep(1000), 125u);
    EXPECT_EQ(FoundEntryArray::GrowthStep(10000), 1024u);
    EXPECT_EQ(FoundEntryArray::GrowthStep(0), 4u);

    FoundEntryArray a;
    for (int i = 0; i < 1000; ++i) a.Add(Record(1, i));
    const int before = a.GetCapacity();
    while (a.GetSize() < before) a.Add(Record(1, 0));
    // The list is exactly full here, so this one record forces a single growth step.
    a.Add(Record(1, 0));
    EXPECT_EQ(a.GetCapacity(), before + static_cast<int>(FoundEntryArray::GrowthStep(before)));
}

TEST(FoundEntryArray, ParentIndex) {
    FoundEntryArray a;
    // A record's parent is the nearest earlier one with a lower level. For index 4 (level 2),
    // indexes 3 and 2 have levels 3 and 2, so the answer is 1. The root and indexes out of range
    // give 0.
    for (int level : {0, 1, 2, 3, 2, 1, 2}) a.Add(Record(level, 0));
    EXPECT_EQ(a.ParentIndex(1), 0);
    EXPECT_EQ(a.ParentIndex(3), 2);
    EXPECT_EQ(a.ParentIndex(4), 1);  // skips the deeper subtree
    EXPECT_EQ(a.ParentIndex(5), 0);
    EXPECT_EQ(a.ParentIndex(6), 5);
    EXPECT_EQ(a.ParentIndex(0), 0);
    EXPECT_EQ(a.ParentIndex(7), 0);  // past the end
    EXPECT_EQ(a.ParentIndex(-3), 0);
}

TEST(FoundEntryArray, InsertingACopyOfItsOwnRecordIsSafe) {
    FoundEntryArray a;
    for (int i = 0; i < 4; ++i) a.Add(Record(1, i));
    // The argument refers to a record inside the list, which the insertion may move, so its value
    // has to be taken before anything shifts.
    a.InsertAt(1, a[3]);
    EXPECT_EQ(Tags(a), (std::vector<uint32_t>{0, 3, 1, 2, 3}));
}

TEST(FoundEntryName, CutsOnlyAtCharacterBoundaries) {
    FoundEntryArray a;
    FoundEntry r{};
    std::string longName;
    while (longName.size() < 400) longName += "\xC3\xA9";  // é, two bytes
    a.SetName(r, longName);
    size_t n = std::strlen(r.name);
    EXPECT_LE(n, static_cast<size_t>(FOUND_NAME_SIZE - 1));
    // Each character takes two bytes, so an odd length would mean that one was cut in half.
    EXPECT_EQ(n % 2, 0u);
    a.SetName(r, "drive");
    EXPECT_STREQ(r.name, "drive");
}

TEST(FoundEntryName, AZeroFilledRecordIsUnnamed) {
    FoundEntryArray a;
    // Inserting at 1 into an empty list creates record 0, whose name must read as an empty string
    // and not as null.
    a.InsertAt(1, Record(1, 7));
    EXPECT_STREQ(a[0].name, "");
}

// Names stay where they are while the list changes around them: records copied out before
// the storage moved or was freed keep their names, and so do the records put back.
TEST(FoundEntryName, NamesOutliveMovesOfTheRecords) {
    FoundEntryArray a;
    std::vector<FoundEntry> copies;
    for (int i = 0; i < 3000; ++i) {
        FoundEntry r = Record(1, i);
        a.SetName(r, "file " + std::to_string(i) + std::string(static_cast<size_t>(i % 50), 'x'));
        // Inserting in the middle keeps the records moving as the storage grows. The copies are
        // kept in order of i, so adding them back puts name i at index i.
        a.InsertAt(i / 2, r);
        copies.push_back(r);
    }
    a.SetSize(0);
    for (const FoundEntry& r : copies) a.Add(r);
    for (int i = 0; i < 3000; ++i)
        ASSERT_EQ(std::string(a[i].name),
                  "file " + std::to_string(i) + std::string(static_cast<size_t>(i % 50), 'x'));
}

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "exfat/ExfatVolume.h"
#include "fixtures/ExfatImageBuilder.h"
#include "fixtures/FatImageBuilder.h"
#include "fixtures/RecoverResults.h"
#include "fixtures/ScannedDrive.h"
#include "fixtures/TempDir.h"
#include "recover/RecoverResult.h"
#include "scan/EntryChecks.h"
#include "scan/EntryPaths.h"
#include "scan/LostFolderName.h"
#include "volume/ExfatLayout.h"
#include "volume/LittleEndian.h"

namespace {

// The entries of a set made unreadable as a later set would: deleted volume-label entries,
// which no walk takes for anything.
void OverwriteSet(ExfatImageBuilder& b, const std::string& path, size_t entries) {
    for (size_t k = 0; k < entries; ++k) {
        uint8_t* e = b.Image().data() + b.EntryOffset(path, k);
        std::fill(e, e + EXFAT_ENTRY_SIZE, uint8_t{0});
        e[EXFAT_ENTRY_TYPE] = 0x03;
    }
}

struct CompleteExfatScan {
    explicit CompleteExfatScan(const ExfatImageBuilder& b, bool complete = true) {
        drive.doc.scanRequest.completeScan = complete;
        drive.Scan(b.Image());
        volume = drive.doc.VolumeAs<ExfatVolume>();
    }
    std::set<std::string> Paths() const {
        const std::vector<std::string> paths = AllEntryPaths(drive.Entries());
        std::set<std::string> found;
        for (int i = 1; i < drive.Entries().GetSize(); ++i)
            if (IsListedRecord(drive.Entries(), i)) found.insert(paths[static_cast<size_t>(i)]);
        return found;
    }
    std::vector<uint8_t> Recover(int index) {
        EXPECT_EQ(drive.Recover(index, out.path().string()), RecoverResult{RecoverCode::Done});
        std::ifstream in(out / std::string(drive.Entries()[index].name), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    ScannedDrive drive;
    TempDir out;
    ExfatVolume* volume = nullptr;
};

// A card whose deleted directory "Trip" lost its own entry set to a later file: only the
// complete scan still finds what was in it. `more` adds to the card before the delete.
struct LostTrip {
    ExfatImageBuilder b;
    std::vector<uint8_t> photo = JpegLikeBytes(9000, 3);
    std::vector<uint8_t> notes = PatternBytes(700, 5);
    uint32_t trip = 0;
    explicit LostTrip(uint32_t directoryClusters = 1,
                      const std::function<void(ExfatImageBuilder&)>& more = {}) {
        b.AddFile("/keep.txt", PatternBytes(2000));
        trip = b.AddDirectory("/Trip", directoryClusters);
        b.AddFile("/Trip/Strand 1.jpg", photo);
        b.AddFile("/Trip/notes.txt", notes);
        if (more) more(b);
        b.Delete("/Trip");
        OverwriteSet(b, "/Trip", 3);
    }
};

}  // namespace

TEST(ExfatCompleteScan, FindsTheFilesOfADirectoryWhoseOwnSetIsGone) {
    LostTrip t;
    EXPECT_EQ(CompleteExfatScan(t.b, false).Paths(), std::set<std::string>{});

    CompleteExfatScan s(t.b);
    const std::string lost = "/" + LostFolderName(t.trip);
    EXPECT_EQ(s.Paths(),
              (std::set<std::string>{lost, lost + "/Strand 1.jpg", lost + "/notes.txt"}));
    const int at = s.drive.Find(LostFolderName(t.trip));
    ASSERT_GT(at, 0);
    EXPECT_EQ(s.drive.Entries()[at - 1].level, LEVEL_WALK_END);
    EXPECT_EQ(s.drive.Entries()[at].level, 1);
    EXPECT_EQ(s.drive.Entries()[at].kind, KIND_DELETED_DIR);
    const int photo = s.drive.Find("Strand 1.jpg");
    ASSERT_GT(photo, at);
    EXPECT_EQ(s.drive.Entries()[photo].level, 2);
    EXPECT_EQ(s.drive.Entries()[photo].rating, RATING_GOOD);
    EXPECT_EQ(s.Recover(photo), t.photo);
    EXPECT_EQ(s.Recover(s.drive.Find("notes.txt")), t.notes);
    EXPECT_STREQ(s.drive.Entries()[s.drive.Entries().GetSize() - 1].name, "scan2 dummy");
    EXPECT_EQ(s.drive.FoundCount(), s.drive.Entries().GetSize() - 2);
}

// A lost directory of two clusters whose file entry is the last of the first cluster: the set
// is read whole whether the second cluster follows the first or lies elsewhere (a directory
// with a FAT chain), where only the set running across ties them.
TEST(ExfatCompleteScan, ASetAcrossTheClusterBoundaryOfALostDirectoryIsWhole) {
    const std::string name = "A long name that needs two name entries, really.jpg";
    const std::vector<uint8_t> data = PatternBytes(5000, 9);
    for (const bool moved : {false, true}) {
        LostTrip t(2, [&](ExfatImageBuilder& b) {
            b.Pad("/Trip", 127 - 6);  // behind the two sets already there
            b.AddFile("/Trip/" + name, data);
            b.Delete("/Trip/" + name);
        });
        if (moved) {
            const uint32_t elsewhere = t.b.clusterCount;  // near the end of the heap
            auto& image = t.b.Image();
            const auto from = image.begin() + static_cast<long>(t.b.ClusterOffset(t.trip + 1));
            const auto to = image.begin() + static_cast<long>(t.b.ClusterOffset(elsewhere));
            std::copy_n(from, t.b.bytesPerCluster, to);
            std::fill_n(from, t.b.bytesPerCluster, uint8_t{0});
        }
        CompleteExfatScan s(t.b);
        const int i = s.drive.Find(name);
        ASSERT_GT(i, 0) << moved;
        EXPECT_EQ(s.drive.Entries()[i].level, 2) << moved;
        EXPECT_EQ(s.Recover(i), data) << moved;
        EXPECT_GT(s.drive.Find("Strand 1.jpg"), 0) << moved;
    }
}

// A deleted directory that grew past a used cluster, as the FUSE driver leaves it: its second
// cluster elsewhere and its FAT chain cleared. The walk reads its first cluster; the complete
// scan gives it the one the set running across ties to it.
TEST(ExfatCompleteScan, ADeletedDirectoryWhoseChainIsGoneIsReadWhole) {
    ExfatImageBuilder b;
    const uint32_t big = b.AddDirectory("/Big", 2);
    b.Pad("/Big", 127);
    const std::string name = "A long name that needs two name entries, really.jpg";
    const std::vector<uint8_t> data = PatternBytes(5000, 9);
    b.AddFile("/Big/" + name, data);
    b.AddFile("/Big/second.txt", PatternBytes(300, 4));
    b.Delete("/Big");
    b.Image()[b.EntryOffset("/Big", 1) + EXFAT_STREAM_FLAGS] &= ~EXFAT_NO_FAT_CHAIN;
    b.RecomputeSetChecksum("/Big");
    auto& image = b.Image();
    const auto from = image.begin() + static_cast<long>(b.ClusterOffset(big + 1));
    std::copy_n(from, b.bytesPerCluster,
                image.begin() + static_cast<long>(b.ClusterOffset(b.clusterCount)));
    std::fill_n(from, b.bytesPerCluster, uint8_t{0});

    EXPECT_EQ(CompleteExfatScan(b, false).Paths(), std::set<std::string>{});
    CompleteExfatScan s(b);
    EXPECT_EQ(s.Paths(), (std::set<std::string>{"/Big", "/Big/" + name, "/Big/second.txt"}));
    EXPECT_EQ(s.Recover(s.drive.Find(name)), data);
}

// The same when no set runs across: the driver gave the directory its next cluster when the
// last file of the full first cluster had been written, right after that file's data.
TEST(ExfatCompleteScan, ADeletedDirectoryGoesOnAfterTheDataOfItsLastFile) {
    ExfatImageBuilder b;
    const uint32_t big = b.AddDirectory("/Big");
    b.Pad("/Big", 124);
    b.AddFile("/Big/last one of the cluster.bin", PatternBytes(9000, 2));  // four entries
    const uint32_t next = b.AddDirectory("/Next");  // the cluster after that file's data
    const std::vector<uint8_t> data = PatternBytes(3000, 5);
    b.AddFile("/Next/written later.bin", data);
    b.Delete("/Next");
    b.Delete("/Big");
    OverwriteSet(b, "/Next", 3);
    // What the driver's directory looked like: two clusters in a chain the delete cleared.
    uint8_t* stream = b.Image().data() + b.EntryOffset("/Big", 1);
    stream[EXFAT_STREAM_FLAGS] &= ~EXFAT_NO_FAT_CHAIN;
    WriteLe64(stream + EXFAT_STREAM_DATA_LENGTH, 2 * uint64_t{b.bytesPerCluster});
    WriteLe64(stream + EXFAT_VALID_DATA_LENGTH, 2 * uint64_t{b.bytesPerCluster});
    b.RecomputeSetChecksum("/Big");
    ASSERT_GT(next, big + 1);

    CompleteExfatScan s(b);
    EXPECT_EQ(s.Paths(), (std::set<std::string>{"/Big", "/Big/last one of the cluster.bin",
                                                "/Big/written later.bin"}));
    EXPECT_EQ(s.Recover(s.drive.Find("written later.bin")), data);
}

// Free space full of what files hold: random bytes (compressed files, photos), JPEG and ZIP
// data, text, and 32-byte records that look like entry sets but are garbage elsewhere.
TEST(ExfatCompleteScan, FreeSpaceOfDataGivesNothing) {
    ExfatImageBuilder b({.volumeBytes = 4 << 20});
    b.AddFile("/keep.txt", PatternBytes(3000));
    std::mt19937 random(11);
    const std::string text =
        "Minutes of the meeting, 4 March. PRESENT    all members; the treasurer reported that "
        "the accounts for 2023 are in order.\r\n";
    const uint32_t first = b.AddFile("/fill.bin", PatternBytes(1)) + 1;
    b.Delete("/fill.bin");
    for (uint32_t c = first; c < b.clusterCount + 2; ++c) {
        std::vector<uint8_t> bytes(b.bytesPerCluster);
        switch (c % 5) {
            case 0:
                for (uint8_t& x : bytes) x = static_cast<uint8_t>(random());
                break;
            case 1:
                bytes = JpegLikeBytes(b.bytesPerCluster, static_cast<uint8_t>(c));
                break;
            case 2:
                for (size_t i = 0; i < bytes.size(); ++i)
                    bytes[i] = static_cast<uint8_t>(text[i % text.size()]);
                break;
            case 3:
                for (uint8_t& x : bytes) x = static_cast<uint8_t>(random());
                std::copy_n("PK\x03\x04\x14\x00\x00\x00\x08\x00", 10, bytes.begin());
                break;
            default:
                // File, stream and name entries in turn, with garbage in their fields.
                for (size_t i = 0; i < bytes.size(); i += 32) {
                    for (size_t k = 0; k < 32; ++k) bytes[i + k] = static_cast<uint8_t>(random());
                    const uint8_t types[] = {0x05, 0x40, 0x41};
                    bytes[i] = types[(i / 32) % 3];
                    if (bytes[i] == 0x05) bytes[i + 1] = 2;
                }
        }
        std::copy(bytes.begin(), bytes.end(),
                  b.Image().begin() + static_cast<long>(b.ClusterOffset(c)));
    }
    EXPECT_EQ(CompleteExfatScan(b).Paths(), CompleteExfatScan(b, false).Paths());
}

// What the walk reaches (live directories, deleted ones whose set survives) is listed once.
TEST(ExfatCompleteScan, WhatTheWalkReachedIsNotListedAgain) {
    LostTrip t(1, [](ExfatImageBuilder& b) {
        b.AddDirectory("/Live");
        b.AddFile("/Live/gone.txt", PatternBytes(300, 2));
        b.Delete("/Live/gone.txt");
        b.AddDirectory("/Old");
        b.AddDirectory("/Old/Sub");
        b.AddFile("/Old/Sub/deep.bin", PatternBytes(5000, 4));
        b.Delete("/Old");
    });
    CompleteExfatScan s(t.b);
    const std::string lost = "/" + LostFolderName(t.trip);
    EXPECT_EQ(s.Paths(), (std::set<std::string>{"/Live", "/Live/gone.txt", "/Old", "/Old/Sub",
                                                "/Old/Sub/deep.bin", lost, lost + "/Strand 1.jpg",
                                                lost + "/notes.txt"}));
}

// A lost directory's deleted subdirectory is read below it, under its own name, also when
// the subdirectory's cluster comes first on the volume.
TEST(ExfatCompleteScan, ALostDirectoryKeepsItsSubdirectoriesBelowIt) {
    ExfatImageBuilder b;
    const uint32_t sub = b.AddDirectory("/Sub");
    b.AddFile("/Sub/inner.jpg", PatternBytes(4000, 6));
    const uint32_t top = b.AddDirectory("/Top");
    b.AddFile("/Top/outer.txt", PatternBytes(100, 8));
    // Top names Sub as its own subdirectory: the set of /Sub moved into /Top.
    b.AddDirectory("/Top/Sub2");
    const size_t from = b.EntryOffset("/Sub"), to = b.EntryOffset("/Top/Sub2");
    auto& image = b.Image();
    std::copy_n(image.begin() + static_cast<long>(from), 3 * EXFAT_ENTRY_SIZE,
                image.begin() + static_cast<long>(to));
    b.Delete("/Top/Sub2");
    b.Delete("/Top");
    b.Delete("/Sub");
    OverwriteSet(b, "/Sub", 3);
    OverwriteSet(b, "/Top", 3);
    ASSERT_LT(sub, top);
    CompleteExfatScan s(b);
    const std::string lost = "/" + LostFolderName(top);
    EXPECT_EQ(s.Paths(), (std::set<std::string>{lost, lost + "/outer.txt", lost + "/Sub",
                                                lost + "/Sub/inner.jpg"}));
}

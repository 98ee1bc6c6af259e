#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>

#include "fixtures/ExfatImageBuilder.h"
#include "fixtures/FatImageBuilder.h"
#include "fixtures/ScannedDrive.h"
#include "recover/RecoverResult.h"
#include "scan/EntryChecks.h"
#include "volume/ExfatLayout.h"
#include "volume/ExfatVolume.h"
#include "volume/RawDisk.h"

namespace {

// An exFAT image scanned through the drive command.
struct ExfatScan {
    explicit ExfatScan(const ExfatImageBuilder& b) {
        drive.Scan(b.Image());
        volume = drive.doc.m_pExfatVolume.get();
    }
    int Find(const std::string& name) const {
        for (int i = 0; i < volume->entries.GetSize(); ++i)
            if (std::string(volume->entries[i].name) == name) return i;
        return -1;
    }
    std::vector<uint8_t> Recover(int index, int* code = nullptr) {
        drive.doc.m_strDestination = out.path().string();
        const int result = volume->RecoverEntry(index);
        if (code != nullptr) *code = result;
        std::ifstream in(out / volume->entries[index].name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    ScannedDrive drive;
    TempDir out;
    ExfatVolume* volume = nullptr;
};

TEST(ExfatVolume, ReadsTheGeometryAndTheLabel) {
    ExfatImageBuilder b;
    ExfatScan s(b);
    ASSERT_NE(s.volume, nullptr);
    EXPECT_TRUE(s.drive.messages.messages.empty());
    EXPECT_EQ(s.drive.doc.m_nFatType, ExfatVolume::kFatType);
    const ExfatVolume& v = *s.volume;
    EXPECT_EQ(v.bootSectorInvalid, 0);
    EXPECT_EQ(v.fatFailed, 0);
    EXPECT_EQ(v.bytesPerSector, 512u);
    EXPECT_EQ(v.bytesPerCluster, 4096u);
    EXPECT_EQ(v.clusterCount, b.clusterCount);
    EXPECT_EQ(v.rootCluster, b.rootCluster);
    EXPECT_EQ(v.volumeLabel, "VARNEL");
    EXPECT_EQ(v.upcaseFallback, 0);
    EXPECT_EQ(v.bootChecksumFailed, 0);
}

TEST(ExfatVolume, ADeletedContiguousFileComesBackWholeAndGood) {
    ExfatImageBuilder b;
    b.AddDirectory("/DCIM");
    const std::vector<uint8_t> data = PatternBytes(10000);
    b.AddFile("/DCIM/Foto Café.jpg", data);
    b.AddFile("/DCIM/keep.txt", Bytes("live"));
    b.Delete("/DCIM/Foto Café.jpg");
    ExfatScan s(b);
    const int i = s.Find("Foto Café.jpg");
    ASSERT_GT(i, 0);
    const FoundEntry& r = s.volume->entries[i];
    EXPECT_EQ(r.kind, KIND_FILE);
    EXPECT_EQ(r.size, 10000u);
    EXPECT_EQ(r.rating, RATING_GOOD);
    EXPECT_EQ(s.Find("keep.txt"), -1);
    int code = 0;
    EXPECT_EQ(s.Recover(i, &code), data);
    EXPECT_EQ(code, RECOVER_DONE);
}

}  // namespace

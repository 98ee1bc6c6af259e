// The window shows the list as soon as the walk ends and checks the contents after, a few
// requests at a time, the ratings changing in place and the status bar saying how far it is.
#include <gtest/gtest.h>

#include <QApplication>
#include <QStatusBar>
#include <QTest>

#include "FrameFixture.h"
#include "fixtures/FatImageBuilder.h"
#include "ui/FileList.h"
#include "ui/MainWindow.h"

namespace {

class ContentChecks : public FrameFixture {
  protected:
    // 40 deleted files named as photos whose bytes are no JPEG, each behind a live file, so
    // that each costs a request of its own.
    char BindFakePhotos() {
        FatImageBuilder b(FatType::Fat16);
        for (int i = 0; i < kPhotos; ++i) {
            b.AddFile("/F" + std::to_string(10 + i) + ".JPG", PatternBytes(9000, 2));
            b.AddFile("/L" + std::to_string(10 + i) + ".BIN", PatternBytes(65536, 9));
        }
        for (int i = 0; i < kPhotos; ++i) b.DeleteFile("/F" + std::to_string(10 + i) + ".JPG");
        const std::string path = dir / "fakes.img";
        b.WriteTo(path);
        std::string error;
        const std::vector<char> letters = doc->driveTable.BindSource(path, 0, error);
        EXPECT_EQ(letters.size(), 1u) << error;
        return letters.empty() ? 0 : letters.front();
    }
    int RowsRated(const QString& word) const {
        int rated = 0;
        const FileList& list = *frame->listView;
        for (int row = 0; row < list.topLevelItemCount(); ++row)
            rated += list.topLevelItem(row)->text(FileList::COLUMN_RATING) == word ? 1 : 0;
        return rated;
    }
    static constexpr int kPhotos = 40;
};

TEST_F(ContentChecks, TheListComesFirstAndTheVerdictsAfter) {
    doc->scanRequest.contentChecksLater = true;
    const char drive = BindFakePhotos();
    OpenFrame();
    Scan(drive);
    // The list stands, one step of the checks was made, the rest is to come.
    EXPECT_EQ(frame->listView->topLevelItemCount(), kPhotos);
    const int firstStep = RowsRated(QStringLiteral("Damaged"));
    EXPECT_GT(firstStep, 0);
    EXPECT_LT(firstStep, kPhotos);
    EXPECT_EQ(frame->statusBar()->currentMessage(),
              QStringLiteral("checking contents: %1 of 40").arg(firstStep));
    for (int i = 0; i < 100 && RowsRated(QStringLiteral("Damaged")) < kPhotos; ++i)
        QApplication::processEvents();
    EXPECT_EQ(RowsRated(QStringLiteral("Damaged")), kPhotos);
    EXPECT_EQ(frame->statusBar()->currentMessage(), QStringLiteral("Ready"));
    EXPECT_EQ(doc->Scanned()->pendingContentChecks, nullptr);
}

}  // namespace

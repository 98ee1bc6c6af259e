#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <string>

#include "FrameFixture.h"
#include "fixtures/FatImageBuilder.h"
#include "ui/CommandIds.h"
#include "ui/DirectoryTree.h"
#include "ui/SearchOfferBanner.h"

using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

// After a standard scan the window offers the complete scan with its time; a card that shows
// (next to) nothing to the walk gets the offer as a line above the list.
class SearchOffer : public FrameFixture {
  protected:
    // A card with `deleted` deleted photos and one live file.
    char BindCard(int deleted) {
        FatImageBuilder b(FatType::Fat16);
        b.AddFile("/KEEP.TXT", PatternBytes(100));
        for (int i = 0; i < deleted; ++i) {
            const std::string name = "/IMG_" + std::to_string(i) + ".JPG";
            b.AddFile(name, PatternBytes(2000, i));
            b.DeleteFile(name);
        }
        const std::string path = dir / ("card" + std::to_string(deleted) + ".img");
        b.WriteTo(path);
        std::string error;
        const std::vector<char> letters = doc->driveTable.BindSource(path, 0, error);
        EXPECT_EQ(letters.size(), 1u) << error;
        return letters.empty() ? 0 : letters.front();
    }
    bool BannerShown() const { return frame->searchOffer->isVisibleTo(frame.get()); }
};

TEST_F(SearchOffer, AFormattedCardIsOfferedTheCompleteScanThatThenRunsOnce) {
    const char letter = BindCard(0);
    OpenFrame();
    Scan(letter);
    ASSERT_TRUE(BannerShown());
    EXPECT_THAT(frame->searchOffer->Text().toStdString(),
                StartsWith("No deleted files were found. This card may have been formatted. "
                           "Search it completely?"));
    QAction* search = frame->Action(ID_COMPLETE_SCAN);
    EXPECT_TRUE(search->isEnabled());
    EXPECT_THAT(search->text().toStdString(), HasSubstr(" on this card"));
    EXPECT_THAT(search->text().toStdString(), ::testing::Not(HasSubstr("1 minutes")));

    frame->searchOffer->searchButton->click();
    EXPECT_EQ(dialogs.EventsStartingWith("confirm").size(), 1u);  // the search ran
    EXPECT_FALSE(doc->scanRequest.completeScan);  // the next scan is a standard one again
    EXPECT_FALSE(BannerShown());
    EXPECT_FALSE(search->isEnabled());  // nothing more to search
}

TEST_F(SearchOffer, ACardWithDeletedFilesHasTheActionButNoBanner) {
    const char letter = BindCard(6);
    OpenFrame();
    Scan(letter);
    EXPECT_FALSE(BannerShown());
    EXPECT_TRUE(frame->Action(ID_COMPLETE_SCAN)->isEnabled());
}

TEST_F(SearchOffer, AFewDeletedFilesSayHowManyInTheirPlural) {
    const char letter = BindCard(1);
    OpenFrame();
    Scan(letter);
    ASSERT_TRUE(BannerShown());
    EXPECT_THAT(frame->searchOffer->Text().toStdString(),
                StartsWith("Only 1 deleted file was found."));
    EXPECT_THAT(frame->driveStatus->text().toStdString(), HasSubstr("1 deleted file found"));
}

// Cancelled at its question, the search read none of the free space: the drive says it was
// partly searched, as a stopped walk says it was partly scanned, and the offer stays.
TEST_F(SearchOffer, ACancelledCompleteScanIsMarkedPartial) {
    const char letter = BindCard(6);
    OpenFrame();
    Scan(letter);
    dialogs.defaultConfirmAnswer = 0;
    frame->Action(ID_COMPLETE_SCAN)->trigger();
    EXPECT_THAT(frame->driveStatus->text().toStdString(), HasSubstr("partly searched"));
    EXPECT_THAT(TreeText(*frame->treeView->topLevelItem(0)), HasSubstr("search stopped"));
    EXPECT_TRUE(frame->Action(ID_COMPLETE_SCAN)->isEnabled());
}

}  // namespace

// View > Thumbnails: the pictures among the listed files as a grid, decoded away from the
// window's thread, kept once decoded, and the size the user chose remembered.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAction>
#include <QBuffer>
#include <QImage>
#include <QLineEdit>
#include <QSlider>
#include <QStackedWidget>
#include <QTest>
#include <cstdio>
#include <fstream>
#include <set>

#include "FrameFixture.h"
#include "fixtures/MtoolsImage.h"
#include "fixtures/ToolProcess.h"
#include "ui/CommandIds.h"
#include "ui/FileList.h"
#include "ui/PreviewPane.h"
#include "ui/ThumbnailGrid.h"

using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

// A picture of one colour, as a file of that format holds it.
std::vector<uint8_t> PictureBytes(QColor colour, const char* format) {
    QImage image(640, 480, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return {bytes.begin(), bytes.end()};
}

// A card with three deleted pictures that decode, one whose bytes are no picture at all, and
// a deleted note that is no picture by its name.
class Thumbnails : public FrameFixture {
  protected:
    void SetUp() override {
        const std::string path = dir / "photos.img";
        const MtoolsImage image = MtoolsImage::MakeFatImage(path, FatType::Fat16, 16);
        image.Mmd("/DCIM");
        image.McopyBytes(PictureBytes(Qt::red, "JPG"), "/DCIM/Red photo.jpg");
        image.McopyBytes(PictureBytes(Qt::green, "PNG"), "/DCIM/Green photo.png");
        image.McopyBytes(PictureBytes(Qt::blue, "JPG"), "/DCIM/Blue photo.jpg");
        image.McopyBytes(std::vector<uint8_t>(5000, 'x'), "/DCIM/Broken photo.jpg");
        image.McopyBytes(std::vector<uint8_t>(300, 'n'), "/A note.txt");
        for (const char* gone : {"/DCIM/Red photo.jpg", "/DCIM/Green photo.png",
                                 "/DCIM/Blue photo.jpg", "/DCIM/Broken photo.jpg", "/A note.txt"})
            image.Mdel(gone);
        std::string error;
        letter = doc->driveTable.BindSource(path, 0, error).at(0);
        OpenFrame();
        frame->resize(1000, 700);
        frame->show();
        Scan(letter);
        frame->Action(ID_FLAT_VIEW)->trigger();
    }

    ThumbnailGrid& Grid() { return *frame->thumbnailGrid; }
    void WaitForThumbnails() {
        ASSERT_TRUE(QTest::qWaitFor([this] { return Grid().Pending() == 0; }, 10000));
    }
    std::vector<std::string> Names() {
        std::vector<std::string> names;
        for (int row = 0; row < Grid().count(); ++row)
            names.push_back(Grid().item(row)->text().toStdString());
        return names;
    }
    // The colour in the middle of a thumbnail as drawn at the grid's size.
    QColor Middle(const std::string& name) {
        for (int row = 0; row < Grid().count(); ++row) {
            if (Grid().item(row)->text().toStdString() != name) continue;
            const QImage drawn = Grid().item(row)->icon().pixmap(Grid().iconSize()).toImage();
            return drawn.pixelColor(drawn.width() / 2, drawn.height() / 2);
        }
        return {};
    }
    static bool Near(QColor a, QColor b) {
        return std::abs(a.red() - b.red()) < 24 && std::abs(a.green() - b.green()) < 24 &&
               std::abs(a.blue() - b.blue()) < 24;
    }

    char letter = 0;
};

TEST_F(Thumbnails, ThePicturesOfTheListAreDecodedAwayFromTheWindowsThread) {
    frame->Action(ID_THUMBNAILS)->trigger();
    EXPECT_EQ(frame->resultsStack->currentWidget(), &Grid());
    EXPECT_TRUE(frame->thumbnailSlider->isVisible());
    // The note is listed, but is no picture: the grid leaves it out.
    EXPECT_THAT(Names(), ElementsAre("Red photo.jpg", "Green photo.png", "Blue photo.jpg",
                                     "Broken photo.jpg"));
    // Nothing was decoded while the window waited: the thumbnails come as the decoders finish.
    EXPECT_GT(Grid().Pending(), 0);
    WaitForThumbnails();
    EXPECT_TRUE(Near(Middle("Red photo.jpg"), Qt::red))
        << Middle("Red photo.jpg").name().toStdString();
    EXPECT_TRUE(Near(Middle("Green photo.png"), Qt::green));
    EXPECT_TRUE(Near(Middle("Blue photo.jpg"), Qt::blue));
    const std::string broken = Grid().item(3)->toolTip().toStdString();
    EXPECT_THAT(broken, HasSubstr("No picture can be read"));
    EXPECT_THAT(Grid().item(0)->toolTip().toStdString(), HasSubstr("/DCIM/Red photo.jpg"));
}

// A filter or a size changed shows the kept pictures at once: nothing is read or decoded again.
TEST_F(Thumbnails, DecodedPicturesAreKeptUntilAnotherScan) {
    frame->Action(ID_THUMBNAILS)->trigger();
    WaitForThumbnails();
    frame->filterEdit->setText(QStringLiteral("*.jpg"));
    EXPECT_THAT(Names(), ElementsAre("Red photo.jpg", "Blue photo.jpg", "Broken photo.jpg"));
    EXPECT_EQ(Grid().Pending(), 0);
    EXPECT_TRUE(Near(Middle("Blue photo.jpg"), Qt::blue));
    frame->filterEdit->clear();
    EXPECT_EQ(Grid().Pending(), 0);
    Scan(letter);  // another scan: its entries are decoded anew
    EXPECT_GT(Grid().Pending(), 0);
    WaitForThumbnails();
}

// Choosing thumbnails chooses their files: Recover and the preview work on them.
TEST_F(Thumbnails, SelectedThumbnailsSelectTheirFiles) {
    frame->Action(ID_THUMBNAILS)->trigger();
    Grid().item(0)->setSelected(true);
    Grid().item(2)->setSelected(true);
    const std::vector<int> chosen = Grid().SelectedEntries();
    EXPECT_EQ(frame->listView->SelectedEntries(), chosen);
    int previewed = -1;
    Grid().onPreview = [&previewed](int index) { previewed = index; };
    Grid().setCurrentItem(Grid().item(2));
    QTest::keyClick(&Grid(), Qt::Key_Return);
    EXPECT_EQ(previewed, chosen[1]);
    // The preview pane opened shows the current thumbnail's file.
    frame->Action(ID_PREVIEW)->trigger();
    EXPECT_EQ(frame->previewPane->shown, PreviewPane::PICTURE);
    frame->Action(ID_THUMBNAILS)->trigger();
    EXPECT_EQ(frame->resultsStack->currentWidget(), frame->listView);
}

TEST_F(Thumbnails, TheViewAndTheSizeSurviveARestart) {
    frame->Action(ID_THUMBNAILS)->trigger();
    frame->thumbnailSlider->setValue(200);
    EXPECT_EQ(Grid().iconSize(), QSize(200, 200));
    frame.reset();
    MakeDocument();
    OpenFrame();
    EXPECT_TRUE(frame->Action(ID_THUMBNAILS)->isChecked());
    EXPECT_EQ(frame->thumbnailSlider->value(), 200);
    EXPECT_EQ(Grid().ThumbnailSize(), 200);
}

// At scale 2 the largest thumbnail (256 points) is decoded with the screen's 512 pixels; it
// was decoded at 256 and drawn doubled, soft.
TEST(DecodedThumbnailSide, IsTheLargestThumbnailInTheScreensPixels) {
    const std::vector<uint8_t> photo = PictureBytes(Qt::red, "JPG");  // 640 x 480
    const QByteArray bytes(reinterpret_cast<const char*>(photo.data()),
                           static_cast<qsizetype>(photo.size()));
    EXPECT_EQ(DecodeThumbnail(bytes, DecodedThumbnailSide(1.0)).size(), QSize(256, 192));
    EXPECT_EQ(DecodeThumbnail(bytes, DecodedThumbnailSide(2.0)).size(), QSize(512, 384));
}

// A card of sixty photos in one deleted folder, seen in a window that shows a few of them.
class ManyThumbnails : public FrameFixture {
  protected:
    void SetUp() override {
        const std::string path = dir / "sixty.img";
        const MtoolsImage image = MtoolsImage::MakeFatImage(path, FatType::Fat16, 16);
        image.Mmd("/DCIM");
        const std::vector<uint8_t> photo = PictureBytes(Qt::red, "JPG");
        std::vector<std::string> copy{"mcopy", "-i", path};
        for (int k = 0; k < kPhotos; ++k) {
            char name[32];
            std::snprintf(name, sizeof name, "IMG_%04d.JPG", k);
            const std::string file = dir / name;
            std::ofstream(file, std::ios::binary)
                .write(reinterpret_cast<const char*>(photo.data()),
                       static_cast<std::streamsize>(photo.size()));
            copy.push_back(file);
        }
        copy.push_back("::/DCIM");
        RunToolOrFail(copy);
        image.Mdeltree("/DCIM");
        std::string error;
        const char letter = doc->driveTable.BindSource(path, 0, error).at(0);
        OpenFrame();
        frame->resize(1000, 700);
        frame->show();
        Scan(letter);
        frame->Action(ID_FLAT_VIEW)->trigger();
    }
    static constexpr int kPhotos = 60;
};

// Scrolled to the end before the grid was done, the photos on screen are read first: in the
// grid's order the user waited for all the photos above them.
TEST_F(ManyThumbnails, ThoseOnScreenAreReadFirst) {
    std::vector<int> drawn;
    QObject::connect(frame->thumbnailGrid, &ThumbnailGrid::thumbnailDrawn,
                     [&drawn](int entry) { drawn.push_back(entry); });
    frame->Action(ID_THUMBNAILS)->trigger();
    ThumbnailGrid& grid = *frame->thumbnailGrid;
    ASSERT_EQ(grid.count(), kPhotos);
    grid.scrollToBottom();
    QApplication::processEvents();
    std::set<int> onScreen;
    for (int row = 0; row < grid.count(); ++row)
        if (grid.viewport()->rect().intersects(grid.visualItemRect(grid.item(row))))
            onScreen.insert(grid.item(row)->data(ThumbnailGrid::ENTRY_ROLE).toInt());
    ASSERT_GE(onScreen.size(), 8u);
    ASSERT_LT(onScreen.size(), static_cast<size_t>(kPhotos / 2));
    ASSERT_TRUE(QTest::qWaitFor([&grid] { return grid.Pending() == 0; }, 20000));
    ASSERT_EQ(drawn.size(), static_cast<size_t>(kPhotos));
    // The first photo was started before the scroll, and a few decoders may finish one from
    // off screen before the last on screen: the rest of the first drawn are those on screen.
    const size_t first = onScreen.size();
    size_t seen = 0;
    for (size_t k = 0; k < first; ++k) seen += onScreen.count(drawn[k]);
    EXPECT_GE(seen, first - 5) << seen << " of the first " << first << " drawn were on screen";
}

}  // namespace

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

#include "FrameFixture.h"
#include "fixtures/MtoolsImage.h"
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

}  // namespace

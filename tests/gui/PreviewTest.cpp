#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QSplitter>

#include "FrameFixture.h"
#include "fixtures/MtoolsImage.h"
#include "ui/CommandIds.h"
#include "ui/FileList.h"
#include "ui/PreviewPane.h"

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

std::vector<uint8_t> JpegBytes(QSize size = QSize(64, 48)) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(30, 120, 200));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, "JPEG"));
    return {bytes.begin(), bytes.end()};
}

std::vector<uint8_t> TextBytes(const std::string& text) {
    return {text.begin(), text.end()};
}

// A card with a deleted photo, a deleted letter and a deleted binary file.
class Preview : public FrameFixture {
  protected:
    void SetUp() override {
        const std::string path = dir / "card.img";
        const MtoolsImage image = MtoolsImage::MakeFatImage(path, FatType::Fat16, 16);
        image.McopyBytes(JpegBytes(), "/Holiday.jpg");
        image.McopyBytes(JpegBytes(QSize(3000, 2000)), "/Camera.jpg");
        image.McopyBytes(TextBytes("Dear Ann,\nthe keys are under the mat.\n"), "/Letter.txt");
        image.McopyBytes(PatternBytes(3000, 7), "/Data.bin");
        image.McopyBytes(std::vector<uint8_t>(20000, 0), "/Zeros.jpg");
        image.McopyBytes(std::vector<uint8_t>(5000, 0xFF), "/Blank.jpg");
        image.McopyBytes(std::vector<uint8_t>(7000, 0), "/Trimmed.bin");
        for (const char* name : {"/Holiday.jpg", "/Camera.jpg", "/Letter.txt", "/Data.bin",
                                 "/Zeros.jpg", "/Blank.jpg", "/Trimmed.bin"})
            image.Mdel(name);
        std::string error;
        ASSERT_FALSE(doc->driveTable.BindSource(path, 'E', error).empty()) << error;
        OpenFrame();
        Scan('E');
        const std::vector<uint8_t> before = ReadImage(path);
        imageBytes = before;
        imagePath = path;
    }
    static std::vector<uint8_t> ReadImage(const std::string& path) {
        QFile file(QString::fromStdString(path));
        file.open(QIODevice::ReadOnly);
        const QByteArray all = file.readAll();
        return {all.begin(), all.end()};
    }
    PreviewPane& Pane() { return *frame->previewPane; }
    void Choose(const std::string& name) {
        QTreeWidgetItem* row = ListRow(name);
        ASSERT_NE(row, nullptr) << name;
        frame->listView->setCurrentItem(row);
    }
    std::string imagePath;
    std::vector<uint8_t> imageBytes;
};

TEST_F(Preview, APictureShowsAsThePicture) {
    frame->Action(ID_PREVIEW)->trigger();
    EXPECT_TRUE(Pane().isVisible());
    Choose("Holiday.jpg");
    EXPECT_EQ(Pane().shown, PreviewPane::PICTURE);
    ASSERT_FALSE(Pane().picture->pixmap().isNull());
    EXPECT_EQ(Pane().picture->pixmap().size(), QSize(64, 48));
    EXPECT_THAT(Pane().headingLabel->text().toStdString(), HasSubstr("rated good"));
    frame->resize(1100, 720);  // as it opens on a 1400x900 screen
    frame->FitTreePane();      // as after a scan in a window of that size
    SaveScreenshot(*frame, QStringLiteral("preview-picture"));
    // Nothing was written: the image is as it was.
    EXPECT_EQ(ReadImage(imagePath), imageBytes);
}

// A camera's photo fits the pane whole; the zoom buttons enlarge and shrink it, Fit goes back.
TEST_F(Preview, APictureFitsThePaneAndZooms) {
    frame->resize(1100, 720);
    frame->Action(ID_PREVIEW)->trigger();
    Choose("Camera.jpg");
    QApplication::processEvents();  // the pane is laid out
    ASSERT_EQ(Pane().shown, PreviewPane::PICTURE);
    const QSize room = Pane().pictureArea->viewport()->size();
    const QSize shown = Pane().picture->pixmap().size();
    EXPECT_LE(shown.width(), room.width());
    EXPECT_LE(shown.height(), room.height());
    EXPECT_LT(Pane().ShownScale(), 1.0);
    EXPECT_TRUE(Pane().zoomBar->isVisible());
    Pane().ZoomIn();
    EXPECT_GT(Pane().picture->pixmap().width(), shown.width());
    Pane().FitToPane();
    EXPECT_EQ(Pane().picture->pixmap().size(), shown);
    SaveScreenshot(*frame, QStringLiteral("preview-camera-photo"));
    Choose("Letter.txt");
    EXPECT_FALSE(Pane().zoomBar->isVisible());
}

TEST_F(Preview, TextShowsAsTextAndOtherBytesInHex) {
    frame->Action(ID_PREVIEW)->trigger();
    Choose("Letter.txt");
    EXPECT_EQ(Pane().shown, PreviewPane::TEXT);
    EXPECT_EQ(Pane().textWidget->toPlainText().toStdString(),
              "Dear Ann,\nthe keys are under the mat.\n");
    frame->resize(1100, 720);
    frame->FitTreePane();
    SaveScreenshot(*frame, QStringLiteral("preview-text"));
    Choose("Data.bin");
    EXPECT_EQ(Pane().shown, PreviewPane::HEX);
    EXPECT_THAT(Pane().textWidget->toPlainText().toStdString(), HasSubstr("00000000  "));
    // The context menu's Preview opens the pane on the row.
    frame->Action(ID_PREVIEW)->trigger();
    EXPECT_FALSE(Pane().isVisible());
    Choose("Letter.txt");
    frame->listView->onPreview(frame->listView->CurrentEntry());
    EXPECT_TRUE(Pane().isVisible());
    EXPECT_EQ(Pane().shown, PreviewPane::TEXT);
}

// A file whose clusters now hold one value throughout (a later file came and went, or the card
// trimmed them) shows no dump that would pass for content: the pane says there is nothing.
TEST_F(Preview, ALostFileSaysThereIsNothingToRecover) {
    frame->Action(ID_PREVIEW)->trigger();
    const struct {
        const char* name;
        const char* says;
    } cases[] = {
        {"Zeros.jpg", "nothing to recover: the clusters hold only zeros"},
        {"Blank.jpg", "nothing to recover: the clusters hold only one byte value"},
        // A type the listing does not read the bytes of: the preview, which holds them all,
        // tells it.
        {"Trimmed.bin", "nothing to recover: the clusters hold only zeros"},
    };
    for (const auto& c : cases) {
        Choose(c.name);
        EXPECT_EQ(Pane().shown, PreviewPane::LOST) << c.name;
        const std::string heading = Pane().headingLabel->text().toStdString();
        EXPECT_THAT(heading, HasSubstr(std::string("Recovery would give: ") + c.says)) << c.name;
        EXPECT_THAT(heading, Not(HasSubstr(": recovered"))) << c.name;
        EXPECT_EQ(Pane().textWidget->toPlainText().toStdString(), c.says) << c.name;
    }
}

TEST(HexDump, SixteenBytesALineWithTheirCharacters) {
    // Six bytes are ten short of a full line. At three characters each that is 30 blanks, plus two
    // before the bar: the 31 here and the one in " |". The characters thus line up with those of
    // full lines, and the newline, 0a, shows as a dot.
    EXPECT_EQ(HexDump(QByteArray("Hello\n", 6)).toStdString(),
              "00000000  48 65 6c 6c 6f 0a" + std::string(31, ' ') + " |Hello.|\n");
}

}  // namespace

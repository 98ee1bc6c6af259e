// The preview of a PDF is its first page drawn, not its source.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QPlainTextEdit>
#include <string>
#include <vector>

#include "FrameFixture.h"
#include "fixtures/MtoolsImage.h"
#include "ui/CommandIds.h"
#include "ui/FileList.h"
#include "ui/PdfPreview.h"
#include "ui/PreviewPane.h"

using ::testing::HasSubstr;

namespace {

// A PDF of `pages` pages, each a red square on white, with its cross-reference table where a
// reader looks for it.
std::string RedSquarePdf(int pages) {
    // Each object's number is its place in this vector plus one, and the references are written as
    // literals, so the push order must hold: catalog 1, page tree 2, then page p at 3 + 2p with
    // its drawing at 4 + 2p. Two pages give Kids "3 0 R 5 0 R " and drawings 4 and 6.
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>"};
    std::string kids;
    for (int p = 0; p < pages; ++p) kids += std::to_string(3 + 2 * p) + " 0 R ";
    objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) +
                      " >>");
    // The square spans 50 to 150 on both axes of a 200 by 200 page, so the centre is red and a
    // margin of 50 stays white on every side.
    const std::string drawing = "1 0 0 rg 50 50 100 100 re f";
    for (int p = 0; p < pages; ++p) {
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents " +
                          std::to_string(4 + 2 * p) + " 0 R >>");
        objects.push_back("<< /Length " + std::to_string(drawing.size()) + " >>\nstream\n" +
                          drawing + "\nendstream");
    }
    std::string pdf = "%PDF-1.4\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
        // The offset is taken before the object is appended, so it points at the first digit of "N
        // 0 obj".
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const size_t xref = pdf.size();
    // The count is one more than the objects because entry 0, the head of the free list, comes
    // first.
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t offset : offsets) {
        const std::string number = std::to_string(offset);
        // A cross-reference entry is exactly 20 bytes, so the offset is padded to ten digits: 9
        // becomes 0000000009. The space before the newline is part of that length.
        pdf += std::string(10 - number.size(), '0') + number + " 00000 n \n";
    }
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) +
           " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

std::vector<uint8_t> Bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

// Puts a drawable PDF and a torn one on a FAT16 image, deletes both, scans it and opens the
// preview pane, so that a test only has to choose a row.
class PdfPreviewTest : public FrameFixture {
  protected:
    void SetUp() override {
        const std::string path = dir / "papers.img";
        const MtoolsImage image = MtoolsImage::MakeFatImage(path, FatType::Fat16, 16);
        image.McopyBytes(Bytes(RedSquarePdf(2)), "/Invoice 2026.pdf");
        image.McopyBytes(Bytes("%PDF-1.4\nnothing a reader can take for a page\n"),
                         "/Torn copy.pdf");
        // Deleting waits until both files are written; otherwise the second copy could take the
        // clusters the first one freed.
        for (const char* name : {"/Invoice 2026.pdf", "/Torn copy.pdf"}) image.Mdel(name);
        std::string error;
        const char letter = doc->driveTable.BindSource(path, 0, error).at(0);
        OpenFrame();
        frame->resize(1000, 700);
        // Qt reports a child widget as visible only when its window is shown, and a test asks this
        // of the zoom bar.
        frame->show();
        Scan(letter);
        frame->Action(ID_PREVIEW)->trigger();
    }
    PreviewPane& Pane() { return *frame->previewPane; }
    void Choose(const std::string& name) {
        QTreeWidgetItem* row = ListRow(name);
        // A failed assertion here leaves only this helper; the calling test runs on.
        ASSERT_NE(row, nullptr) << name;
        frame->listView->setCurrentItem(row);
    }
};

TEST_F(PdfPreviewTest, APdfShowsItsFirstPageDrawn) {
    Choose("Invoice 2026.pdf");
    ASSERT_EQ(Pane().shown, PreviewPane::PDF_PAGE);
    EXPECT_THAT(Pane().headingLabel->text().toStdString(),
                HasSubstr("A PDF of 2 pages: the first is shown"));
    EXPECT_TRUE(Pane().zoomBar->isVisible());
    const QImage page = Pane().picture->pixmap().toImage();
    ASSERT_FALSE(page.isNull());
    // Both pixels hold at any reasonable scale: the middle lies inside the square, and the corner
    // lies in the margin.
    EXPECT_EQ(page.pixelColor(page.width() / 2, page.height() / 2), QColor(Qt::red));
    EXPECT_EQ(page.pixelColor(2, 2), QColor(Qt::white));
}

// Bytes that begin as a PDF but hold none are shown as what they are, as before.
TEST_F(PdfPreviewTest, APdfNoReaderTakesShowsItsText) {
    Choose("Torn copy.pdf");
    EXPECT_EQ(Pane().shown, PreviewPane::TEXT);
    EXPECT_THAT(Pane().textWidget->toPlainText().toStdString(), HasSubstr("nothing a reader"));
}

TEST(PreviewPdf, DrawsTheFirstPageAtTheSizeAskedAndCountsThePages) {
    const std::string pdf = RedSquarePdf(3);
    const PdfPreview preview = PreviewPdf(QByteArray(pdf.data(), pdf.size()), 400);
    EXPECT_EQ(preview.pageCount, 3);
    // The page is square, so it fills 400 pixels both ways.
    EXPECT_EQ(preview.page.size(), QSize(400, 400));
    EXPECT_EQ(PreviewPdf("%PDF-1.4 torn", 400).pageCount, 0);
    EXPECT_TRUE(LooksLikePdf("%PDF-1.7\n"));
    EXPECT_FALSE(LooksLikePdf("PK\x03\x04"));
}

}  // namespace

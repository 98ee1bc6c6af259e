// The window marks a first letter it guessed: underlined in the list and the tree, with what
// the guess rests on in the name's tooltip.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAction>
#include <QImage>
#include <QTreeWidgetItem>

#include "FrameFixture.h"
#include "fixtures/CameraCards.h"
#include "ui/CommandIds.h"
#include "ui/DirectoryTree.h"
#include "ui/FileList.h"
#include "ui/GuessedLetterDelegate.h"

using ::testing::HasSubstr;

namespace {

class GuessedLetter : public FrameFixture {
  protected:
    void SetUp() override {
        const std::string path = dir / "camera.img";
        MakeFatCameraCard(path, FatType::Fat32);
        std::string error;
        const std::vector<char> letters = doc->driveTable.BindSource(path, 0, error);
        ASSERT_EQ(letters.size(), 1u) << error;
        OpenFrame();
        frame->resize(1000, 700);
        frame->show();
        Scan(letters.front());
        frame->Action(ID_FLAT_VIEW)->trigger();
    }

    static bool Marked(const QTreeWidgetItem& item) {
        return item.data(0, GUESSED_LETTER_ROLE).toBool();
    }
    static std::string Tip(const QTreeWidgetItem& item) { return item.toolTip(0).toStdString(); }

    // The columns of the list's name cell where painting `row` marked differs from unmarked.
    std::pair<int, int> ChangedColumns(QTreeWidgetItem& row) {
        FileList& list = *frame->listView;
        list.scrollToItem(&row);
        const QRect cell = list.visualItemRect(&row);
        const QImage marked = list.viewport()->grab(cell).toImage();
        row.setData(0, GUESSED_LETTER_ROLE, false);
        const QImage plain = list.viewport()->grab(cell).toImage();
        row.setData(0, GUESSED_LETTER_ROLE, true);
        int first = -1, last = -1;
        for (int y = 0; y < marked.height(); ++y)
            for (int x = 0; x < marked.width(); ++x)
                if (marked.pixel(x, y) != plain.pixel(x, y)) {
                    if (first < 0 || x < first) first = x;
                    last = std::max(last, x);
                }
        return {first, last};
    }
};

TEST_F(GuessedLetter, TheListMarksAGuessedLetterAndSaysWhy) {
    QTreeWidgetItem* guessed = ListRow("IMG_0105.JPG");
    ASSERT_NE(guessed, nullptr);
    EXPECT_TRUE(Marked(*guessed));
    EXPECT_THAT(Tip(*guessed), HasSubstr("/DCIM/100CANON/IMG_0105.JPG"));
    EXPECT_THAT(Tip(*guessed),
                HasSubstr("first letter \u201cI\u201d guessed from the names beside it"));
    // Two letters fit, or the name is taken: no guess, nothing marked.
    for (const char* kept : {"?MG_0003.JPG", "?MG_0007.JPG"}) {
        QTreeWidgetItem* row = ListRow(kept);
        ASSERT_NE(row, nullptr) << kept;
        EXPECT_FALSE(Marked(*row)) << kept;
        EXPECT_THAT(Tip(*row), ::testing::Not(HasSubstr("guessed"))) << kept;
    }
}

// The underline sits under the first letter only: the marked cell differs from the plain one
// in a strip no wider than that letter, right of the icon.
TEST_F(GuessedLetter, OnlyTheFirstLetterIsUnderlined) {
    QTreeWidgetItem* guessed = ListRow("IMG_0105.JPG");
    ASSERT_NE(guessed, nullptr);
    const auto [first, last] = ChangedColumns(*guessed);
    ASSERT_GE(first, 0) << "the marked cell looks like the plain one";
    const int letter = frame->listView->fontMetrics().horizontalAdvance(QLatin1Char('I'));
    EXPECT_GT(first, frame->listView->iconSize().width());
    EXPECT_LE(last - first, letter + 2);
}

// A deleted camera folder whose letter the rules gave is marked in the tree as well.
TEST_F(GuessedLetter, TheTreeMarksAGuessedFolder) {
    QTreeWidgetItem* folder = TreeItem("102CANON");
    ASSERT_NE(folder, nullptr);
    EXPECT_TRUE(Marked(*folder));
    EXPECT_THAT(Tip(*folder), HasSubstr("first letter \u201c1\u201d guessed"));
    QTreeWidgetItem* live = TreeItem("100CANON");
    ASSERT_NE(live, nullptr);
    EXPECT_FALSE(Marked(*live));
}

}  // namespace

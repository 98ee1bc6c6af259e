/*
 * Sets up document and window for the tests and turns the widgets into plain strings they can
 * compare. Sources are bound to the document's drive table, OpenFrame builds the window on that
 * document, and Scan runs the drive command. The functions that read the tree or list use the
 * window directly, so OpenFrame must come first.
 */
#include "FrameFixture.h"

#include <QIcon>
#include <QImage>
#include <QSettings>
#include <QTreeWidgetItemIterator>

#include "ui/DirectoryTree.h"
#include "ui/FileList.h"
#include "ui/ImageList.h"

// Clears what earlier runs stored under these names, so no saved option reaches this test.
FrameFixture::FrameFixture() {
    QSettings(QStringLiteral("varnel"), QStringLiteral("varnel-gui")).clear();
    MakeDocument();
}

// The window was built on the document, so it has to go first.
FrameFixture::~FrameFixture() {
    frame.reset();
    doc.reset();
}

// Bindings made on the old document are lost with it, so call this before BindDemo.
void FrameFixture::MakeDocument(std::optional<PlatformInfo> platform) {
    frame.reset();
    doc = std::make_unique<Document>(messages, platform);
}

// The count of images names the file: demo0.img, then demo1.img. Returns 0 if binding fails.
char FrameFixture::BindDemo(FatType type, char letter) {
    const std::string path =
        MakeDemoImage(dir / ("demo" + std::to_string(images.size()) + ".img"), type);
    images.push_back(path);
    std::string error;
    const std::vector<char> letters = doc->driveTable.BindSource(path, letter, error);
    EXPECT_EQ(letters.size(), 1u) << error;
    return letters.empty() ? 0 : letters.front();
}

MainWindow& FrameFixture::OpenFrame(bool recordDialogs) {
    frame = std::make_unique<MainWindow>(*doc, script.Runner());
    if (recordDialogs) doc->SetScanDialogs(&dialogs);
    frame->show();
    return *frame;
}

void FrameFixture::Scan(char letter) {
    frame->OnDriveCommand(DriveCommandId(letter));
}

// Compares pixels in one common format, as images of different formats are never equal. The first
// match wins; -1 means none.
int ImageIndexOf(const QIcon& icon, int mode) {
    const QImage shown = icon.pixmap(16, 16, static_cast<QIcon::Mode>(mode))
                             .toImage()
                             .convertToFormat(QImage::Format_ARGB32);
    for (int i = 0; i < IMAGE_COUNT; ++i) {
        const QImage candidate = ImagePixmap(i).toImage().convertToFormat(QImage::Format_ARGB32);
        if (!candidate.isNull() && candidate == shown) return i;
    }
    return -1;
}

// The drive's line whole, as it reads in a pane wide enough; cut to the pane it ends in "…".
std::string FrameFixture::TreeText(const QTreeWidgetItem& item) const {
    const DirectoryTree& tree = *frame->treeView;
    return (&item == tree.rootItem ? tree.RootLineText() : item.text(0)).toStdString();
}

std::vector<std::string> FrameFixture::TreeOutline() const {
    std::vector<std::string> lines;
    for (QTreeWidgetItemIterator it(frame->treeView); *it != nullptr; ++it) {
        int depth = 0;
        // Counts the parents: Old inside Docs has two, hence four spaces.
        for (QTreeWidgetItem* p = (*it)->parent(); p != nullptr; p = p->parent()) ++depth;
        lines.push_back(std::string(2 * depth, ' ') + TreeText(**it) + " [" +
                        std::to_string(ImageIndexOf((*it)->icon(0))) + "]");
    }
    return lines;
}

std::vector<std::string> FrameFixture::ListRows() const {
    std::vector<std::string> rows;
    const FileList& list = *frame->listView;
    for (int row = 0; row < list.topLevelItemCount(); ++row) {
        const QTreeWidgetItem* item = list.topLevelItem(row);
        // The raw byte count, not the formatted text; a row without one gives an empty field.
        const QVariant bytes = item->data(FileList::COLUMN_SIZE, FileList::SORT_ROLE);
        rows.push_back(item->text(FileList::COLUMN_NAME).toStdString() + '|' +
                       (bytes.isValid() ? std::to_string(bytes.toULongLong()) : "") + '|' +
                       item->toolTip(FileList::COLUMN_RATING).section(':', 0, 0).toStdString() +
                       " [" + std::to_string(ImageIndexOf(item->icon(0))) + "]");
    }
    return rows;
}

// Compares the whole line, even while the root's is cut; returns null if nothing matches.
QTreeWidgetItem* FrameFixture::TreeItem(const std::string& text) const {
    for (QTreeWidgetItemIterator it(frame->treeView); *it != nullptr; ++it)
        if (TreeText(**it) == text) return *it;
    return nullptr;
}

// Searches only the directory now listed.
QTreeWidgetItem* FrameFixture::ListRow(const std::string& name) const {
    const FileList& list = *frame->listView;
    for (int row = 0; row < list.topLevelItemCount(); ++row)
        if (list.topLevelItem(row)->text(0).toStdString() == name) return list.topLevelItem(row);
    return nullptr;
}

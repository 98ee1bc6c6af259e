#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QLabel>

#include "GuiSupport.h"
#include "app/Document.h"
#include "fixtures/RecordingSeams.h"
#include "fixtures/TempDir.h"
#include "ui/MainWindow.h"

class QIcon;
class QTreeWidgetItem;

// A document with recording seams, drives bound to demo images, and the main window over it,
// with modal dialogs played by a script. The frame's own progress windows are replaced by the
// recorder, except where a test puts them back.
class FrameFixture : public ::testing::Test {
  protected:
    FrameFixture();
    ~FrameFixture() override;

    void MakeDocument(std::optional<PlatformInfo> platform = PlatformInfo{});
    // Makes the demo image of that type and binds it (letter 0: the next free one).
    char BindDemo(FatType type, char letter = 0);
    // With `recordDialogs` the scans' dialogs go to the recorder, else to the frame's widgets.
    MainWindow& OpenFrame(bool recordDialogs = true);
    void Scan(char letter);

    // The tree as indented lines "text [image]", two blanks per level.
    std::vector<std::string> TreeOutline() const;
    // The list's rows as "name|bytes|rating [image]" (the rating without its reason).
    std::vector<std::string> ListRows() const;
    QTreeWidgetItem* TreeItem(const std::string& text) const;
    std::string TreeText(const QTreeWidgetItem& item) const;
    QTreeWidgetItem* ListRow(const std::string& name) const;

    TempDir dir;
    MessageRecorder messages;
    ScanDialogRecorder dialogs;
    ModalScript script;
    std::unique_ptr<Document> doc;
    std::unique_ptr<MainWindow> frame;
    std::vector<std::string> images;
};

// The index of the shared image that `icon` shows in `mode`, or -1.
int ImageIndexOf(const QIcon& icon, int mode = 0);

#pragma once

#include <deque>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include <QDialog>
#include <QString>

#include "fixtures/FatImageBuilder.h"
#include "ui/ModalRunner.h"

class QWidget;

// Saves a picture of `widget` as <name>.png in the screenshot folder of the build tree
// (<name>@2x.png when the screen scales by more than 1).
void SaveScreenshot(QWidget& widget, const QString& name);

// Plays the part of the user in modal dialogs: each dialog that the program runs is handed to
// the next step of the script, which fills it in and presses its buttons. A dialog without a
// step fails the test and is cancelled, so no test ever waits on a window.
class ModalScript {
  public:
    template <class Dialog>
    void Then(std::function<void(Dialog&)> step) {
        steps_.push_back([step](QDialog& dialog) {
            auto* typed = dynamic_cast<Dialog*>(&dialog);
            if (typed == nullptr) {
                ADD_FAILURE() << "unexpected dialog " << dialog.metaObject()->className();
                dialog.reject();
                return;
            }
            step(*typed);
        });
    }
    ModalRunner Runner();
    size_t Pending() const { return steps_.size(); }
    int Shown() const { return shown_; }

  private:
    std::deque<std::function<void(QDialog&)>> steps_;
    int shown_ = 0;
};

// An image made by mkfs.fat and mtools with live and deleted files and folders, the same on
// every FAT type:
//   /Keep me.txt               live
//   /Gone away.txt             deleted, 3000 bytes
//   /Docs/                     live
//   /Docs/Report 2024.txt      deleted, 5000 bytes
//   /Docs/Old/                 live
//   /Docs/Old/Draft.txt        deleted, 700 bytes
//   /Photos/                   deleted with everything in it
//   /Photos/Beach.jpg          (inside), 9000 bytes
std::string MakeDemoImage(const std::string& path, FatType type);

// The bytes that MakeDemoImage wrote into the file of that name.
std::vector<uint8_t> DemoFileBytes(const std::string& name);

#include "GuiSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QWidget>
#include <map>

#include "fixtures/MtoolsImage.h"

void SaveScreenshot(QWidget& widget, const QString& name) {
    const QString folder = QStringLiteral(VARNEL_SCREENSHOT_DIR);
    QDir().mkpath(folder);
    QApplication::processEvents();  // lets pending layouts settle before the picture
    // A run with QT_SCALE_FACTOR=2 keeps its pictures beside the others.
    const QString scale = widget.devicePixelRatioF() > 1.0 ? QStringLiteral("@2x") : QString();
    const QString file = folder + QLatin1Char('/') + name + scale + QStringLiteral(".png");
    EXPECT_TRUE(widget.grab().save(file)) << file.toStdString();
}

ModalRunner ModalScript::Runner() {
    return [this](QDialog& dialog) {
        ++shown_;
        if (steps_.empty()) {
            ADD_FAILURE() << "no step for dialog " << dialog.metaObject()->className();
            dialog.reject();
            return static_cast<int>(QDialog::Rejected);
        }
        auto step = steps_.front();
        steps_.pop_front();
        step(dialog);
        return dialog.result();
    };
}

namespace {

struct DemoFile {
    const char* name;
    size_t size;
    uint8_t seed;
};

const DemoFile kDemoFiles[] = {
    {"Keep me.txt", 100, 1}, {"Gone away.txt", 3000, 2}, {"Report 2024.txt", 5000, 3},
    {"Draft.txt", 700, 4},   {"Beach.jpg", 9000, 5},
};

unsigned SizeMiB(FatType type) {
    switch (type) {
        case FatType::Fat12:
            return 1;
        case FatType::Fat16:
            return 16;
        case FatType::Fat32:
            return 40;
    }
    return 16;
}

}  // namespace

std::vector<uint8_t> DemoFileBytes(const std::string& name) {
    for (const DemoFile& file : kDemoFiles)
        if (name == file.name) {
            // The photo is one as far as its bytes go: the content check would rate it down.
            const bool photo = name.size() > 4 && name.substr(name.size() - 4) == ".jpg";
            return photo ? JpegLikeBytes(file.size, file.seed) : PatternBytes(file.size, file.seed);
        }
    ADD_FAILURE() << "no demo file " << name;
    return {};
}

std::string MakeDemoImage(const std::string& path, FatType type) {
    const MtoolsImage image = MtoolsImage::MakeFatImage(path, type, SizeMiB(type));
    // Everything is created before anything is deleted, so that no new entry takes the slot
    // of a deleted one.
    image.McopyBytes(DemoFileBytes("Keep me.txt"), "/Keep me.txt");
    image.McopyBytes(DemoFileBytes("Gone away.txt"), "/Gone away.txt");
    image.Mmd("/Docs");
    image.McopyBytes(DemoFileBytes("Report 2024.txt"), "/Docs/Report 2024.txt");
    image.Mmd("/Docs/Old");
    image.McopyBytes(DemoFileBytes("Draft.txt"), "/Docs/Old/Draft.txt");
    image.Mmd("/Photos");
    image.McopyBytes(DemoFileBytes("Beach.jpg"), "/Photos/Beach.jpg");
    image.Mdel("/Gone away.txt");
    image.Mdel("/Docs/Report 2024.txt");
    image.Mdel("/Docs/Old/Draft.txt");
    image.Mdeltree("/Photos");
    return image.Path();
}

/*
 * Keeps the list of recently opened images in the user's settings, reading it afresh on each call.
 */
#include "ui/RecentImages.h"

#include <QFileInfo>
#include <QSettings>

namespace {

constexpr const char* kKey = "recent/images";

}  // namespace

void RememberRecentImage(const QString& path) {
    const QString absolute = QFileInfo(path).absoluteFilePath();
    QSettings settings(QStringLiteral("varnel"), QStringLiteral("varnel-gui"));
    QStringList images = settings.value(kKey).toStringList();
    // Removing before prepending moves a reopened image to the front instead of listing it twice.
    images.removeAll(absolute);
    images.prepend(absolute);
    while (images.size() > RECENT_IMAGES_KEPT) images.removeLast();
    settings.setValue(kKey, images);
}

QStringList RecentImages() {
    QSettings settings(QStringLiteral("varnel"), QStringLiteral("varnel-gui"));
    QStringList images = settings.value(kKey).toStringList();
    // Filters only the returned copy, so an image on an unplugged disk reappears once it is back.
    images.removeIf([](const QString& path) { return !QFileInfo(path).isFile(); });
    return images;
}

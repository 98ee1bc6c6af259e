#include "ui/ImageList.h"

#include <QFile>
#include <QPixmap>

namespace {

// Drawn for the program as small SVG files on a 16-pixel grid, so that they are sharp at 16
// pixels and at any scale above.
const char* const kImageFiles[IMAGE_COUNT] = {
    ":/varnel/icons/folder-open.svg",
    ":/varnel/icons/drive.svg",
    ":/varnel/icons/document.svg",
    ":/varnel/icons/folder.svg",
    ":/varnel/icons/folder-deleted.svg",
    ":/varnel/icons/folder-deleted-open.svg",
    ":/varnel/icons/folder-found.svg",
    ":/varnel/icons/folder-found-open.svg",
    nullptr,
};

constexpr int kListIconSize = 16;

QString ImageFile(int index) {
    if (index < 0 || index >= IMAGE_COUNT || kImageFiles[index] == nullptr) return {};
    return QString::fromLatin1(kImageFiles[index]);
}

}  // namespace

// The images are compiled into this static library, whose resource initialiser the linker
// would otherwise drop. Outside any namespace, as the macro declares a global function.
static void LoadImageResources() {
    // The static's initialiser runs on the first call only, however many images are asked for.
    static const bool loaded = [] {
        Q_INIT_RESOURCE(varnel);
        return true;
    }();
    (void)loaded;
}

QIcon ImageIcon(int index) {
    LoadImageResources();
    const QString file = ImageFile(index);
    return file.isEmpty() ? QIcon() : QIcon(file);
}

QPixmap ImagePixmap(int index) {
    return ImageIcon(index).pixmap(QSize(kListIconSize, kListIconSize));
}

QIcon ItemIcon(int normal, int selected) {
    LoadImageResources();
    QIcon icon;
    icon.addFile(ImageFile(normal), QSize(), QIcon::Normal);
    icon.addFile(ImageFile(selected), QSize(), QIcon::Selected);
    return icon;
}

QIcon ThemeIcon(const char* name, int fallbackImage) {
    LoadImageResources();
    const QString own = QStringLiteral(":/varnel/icons/%1.svg").arg(QString::fromLatin1(name));
    const QIcon fallback = QFile::exists(own) ? QIcon(own) : ImageIcon(fallbackImage);
    return QIcon::fromTheme(QString::fromLatin1(name), fallback);
}

QIcon ApplicationIcon() {
    LoadImageResources();
    return QIcon(QStringLiteral(":/varnel/icons/varnel.svg"));
}

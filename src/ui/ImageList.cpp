/*
 * Maps the image indexes that the views store to pictures in the Qt resources, and builds icons
 * from them. The functions that read a resource path register the resources first. An index
 * without a picture gives a null pixmap.
 */
#include "ui/ImageList.h"

#include <QPixmap>

namespace {

// The order must match the IMAGE_ constants: index 3, IMAGE_FOLDER, is folder-yellow.png. The null
// at the end stands for IMAGE_EMPTY.
const char* const kImageFiles[IMAGE_COUNT] = {
    ":/varnel/folder-yellow-open.png",
    ":/varnel/drive.png",
    ":/varnel/document.png",
    ":/varnel/folder-yellow.png",
    ":/varnel/folder-green.png",
    ":/varnel/folder-green-open.png",
    ":/varnel/folder-cyan.png",
    ":/varnel/folder-cyan-open.png",
    nullptr,
};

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

QPixmap ImagePixmap(int index) {
    LoadImageResources();
    // The range test comes first, so that a bad index never reaches the table.
    if (index < 0 || index >= IMAGE_COUNT || kImageFiles[index] == nullptr) return QPixmap();
    return QPixmap(QString::fromLatin1(kImageFiles[index]));
}

QIcon ItemIcon(int normal, int selected) {
    QIcon icon;
    icon.addPixmap(ImagePixmap(normal), QIcon::Normal);
    icon.addPixmap(ImagePixmap(selected), QIcon::Selected);
    return icon;
}

QIcon ThemeIcon(const char* name, int fallbackImage) {
    const QPixmap fallback = ImagePixmap(fallbackImage);
    return QIcon::fromTheme(QString::fromLatin1(name),
                            fallback.isNull() ? QIcon() : QIcon(fallback));
}

QIcon ApplicationIcon() {
    LoadImageResources();
    QIcon icon;
    icon.addFile(QStringLiteral(":/varnel/varnel-48.png"));
    icon.addFile(QStringLiteral(":/varnel/varnel.png"));
    return icon;
}

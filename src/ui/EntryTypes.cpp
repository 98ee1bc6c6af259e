/*
 * Sorts file names into broad families for filtering, by the MIME type that their extension
 * suggests. IsOfFamily looks the type up and then tests it, either by the first part of its name
 * or through the parents the MIME database gives it. The families are tested independently, so one
 * name may belong to more than one.
 */
#include "ui/EntryTypes.h"

#include <QMimeDatabase>
#include <QStringList>

namespace {

// inherits() is true for the type itself and for its ancestors, so naming a base format also
// covers the formats derived from it.
bool InheritsAny(const QMimeType& type, const QStringList& names) {
    for (const QString& name : names)
        if (type.inherits(name)) return true;
    return false;
}

// Three tests from cheap to broad: the text/ group, the office formats by the start of their
// names, then ancestry. The last one catches types outside text/ that the database derives from
// text/plain, such as shell scripts.
bool IsDocument(const QMimeType& type) {
    if (type.name().startsWith(QLatin1String("text/"))) return true;
    static const QStringList prefixes = {
        QStringLiteral("application/vnd.oasis.opendocument"),
        QStringLiteral("application/vnd.openxmlformats-officedocument"),
        QStringLiteral("application/vnd.ms-"),
    };
    for (const QString& prefix : prefixes)
        if (type.name().startsWith(prefix)) return true;
    return InheritsAny(type,
                       {QStringLiteral("text/plain"), QStringLiteral("application/pdf"),
                        QStringLiteral("application/msword"), QStringLiteral("application/rtf")});
}

// Everything goes through ancestry here, so a format that the database derives from zip passes as
// well, even if it also counts as a document.
bool IsArchive(const QMimeType& type) {
    return InheritsAny(
        type, {QStringLiteral("application/zip"), QStringLiteral("application/x-tar"),
               QStringLiteral("application/gzip"), QStringLiteral("application/x-7z-compressed"),
               QStringLiteral("application/vnd.rar"), QStringLiteral("application/x-rar"),
               QStringLiteral("application/x-bzip2"), QStringLiteral("application/x-xz"),
               QStringLiteral("application/x-compressed-tar")});
}

}  // namespace

QMimeType MimeTypeOfName(const QString& name) {
    static const QMimeDatabase database;
    // MatchExtension judges the name alone and opens no file, which suits a deleted file that has
    // no path on this system. "photo.jpg" gives image/jpeg; an unknown extension gives the default
    // type application/octet-stream, which fits none of the specific families.
    return database.mimeTypeForFile(name, QMimeDatabase::MatchExtension);
}

bool IsOfFamily(const QString& name, FileFamily family) {
    // Answered before the lookup, so an unfiltered list costs no database search per name.
    if (family == FileFamily::Any) return true;
    const QMimeType type = MimeTypeOfName(name);
    switch (family) {
        case FileFamily::Pictures:
            return type.name().startsWith(QLatin1String("image/"));
        case FileFamily::Audio:
            return type.name().startsWith(QLatin1String("audio/"));
        case FileFamily::Video:
            return type.name().startsWith(QLatin1String("video/"));
        case FileFamily::Documents:
            return IsDocument(type);
        case FileFamily::Archives:
            return IsArchive(type);
        // Already handled above; the case keeps the switch complete without a default, so a
        // compiler can warn when a new family is not handled.
        case FileFamily::Any:
            break;
    }
    return true;
}

QString FamilyName(FileFamily family) {
    switch (family) {
        case FileFamily::Pictures:
            return QStringLiteral("Pictures");
        case FileFamily::Documents:
            return QStringLiteral("Documents");
        case FileFamily::Audio:
            return QStringLiteral("Audio");
        case FileFamily::Video:
            return QStringLiteral("Video");
        case FileFamily::Archives:
            return QStringLiteral("Archives");
        case FileFamily::Any:
            break;
    }
    // Reached by Any, and by a value outside the enumeration.
    return QStringLiteral("All types");
}

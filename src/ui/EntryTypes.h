#pragma once

#include <QString>

class QMimeType;

// The kinds of files the list can be narrowed to, as the desktop's MIME database knows them.
enum class FileFamily { Any, Pictures, Documents, Audio, Video, Archives };

// The MIME type a found name suggests, by its extension only: the bytes are not read.
QMimeType MimeTypeOfName(const QString& name);
// Whether a file of that name belongs to `family`.
bool IsOfFamily(const QString& name, FileFamily family);
// The families as the type filter offers them, "All types" first.
QString FamilyName(FileFamily family);
inline constexpr int FILE_FAMILY_COUNT = 6;

#pragma once

#include <QStringList>

// The disk images opened last (QSettings "recent/images"), newest first, for the drive chooser
// and the Drive menu: a user who made an image of a failing card comes back to it.
inline constexpr int RECENT_IMAGES_KEPT = 8;

// Puts `path` (made absolute) first, once.
void RememberRecentImage(const QString& path);
// The remembered images that are still there, newest first.
QStringList RecentImages();

#pragma once

#include <QIcon>

// The nine images that the tree and the list share, by the index that the views store.
// The list uses a record's kind directly as its image.
inline constexpr int IMAGE_FOLDER_OPEN = 0;
inline constexpr int IMAGE_DRIVE = 1;
inline constexpr int IMAGE_DOCUMENT = 2;
inline constexpr int IMAGE_FOLDER = 3;
inline constexpr int IMAGE_DELETED_FOLDER = 4;
inline constexpr int IMAGE_DELETED_FOLDER_OPEN = 5;
inline constexpr int IMAGE_FOUND_FOLDER = 6;  // found by the complete scan
inline constexpr int IMAGE_FOUND_FOLDER_OPEN = 7;
inline constexpr int IMAGE_EMPTY = 8;
inline constexpr int IMAGE_COUNT = 9;

// The image of one index, drawn from the project's own SVG at whatever size and scale it is
// shown (an empty icon for IMAGE_EMPTY or an index out of range).
QIcon ImageIcon(int index);
// The image of one index at 16 by 16 (the list's and the tree's size).
QPixmap ImagePixmap(int index);
// An icon that shows `normal`, and `selected` while its item is selected.
QIcon ItemIcon(int normal, int selected);
// The desktop theme's icon of that name, else the project's own SVG of the same name, else the
// image of `fallbackImage` (none for IMAGE_EMPTY).
QIcon ThemeIcon(const char* name, int fallbackImage = IMAGE_EMPTY);
// The program's own icon.
QIcon ApplicationIcon();

#pragma once

#include <QWidget>

class Document;
class QLabel;
class QPlainTextEdit;
class QScrollArea;
class QStackedWidget;

// Shows what recovering one found file would write, read into memory and never onto a disk:
// a picture when Qt's image readers take the bytes, text when they read as text, else a hex
// view; above it the name, the size and the rating with its reason.
class PreviewPane : public QWidget {
    Q_OBJECT
  public:
    // How much of a file is read for its preview.
    static constexpr size_t PREVIEW_BYTES_MAX = 8 * 1024 * 1024;
    static constexpr size_t HEX_BYTES_MAX = 64 * 1024;
    enum Shown { NOTHING, PICTURE, TEXT, HEX };

    explicit PreviewPane(Document& document, QWidget* parent = nullptr);

    // Shows the record of that index; a directory or no record empties the pane.
    void ShowEntry(int index);
    void Clear();

    Document& doc;
    Shown shown = NOTHING;
    QLabel* headingLabel;
    QStackedWidget* pages;
    QLabel* picture;
    QScrollArea* pictureArea;
    QPlainTextEdit* textWidget;
};

// "00000010  48 65 6c 6c 6f 0a ...  |Hello.|": 16 bytes a line.
QString HexDump(const QByteArray& bytes);

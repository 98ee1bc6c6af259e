// The pictures among the listed files as a grid of thumbnails (View > Thumbnails).
#pragma once

#include <QFutureWatcher>
#include <QImage>
#include <QListWidget>
#include <QThreadPool>
#include <functional>
#include <unordered_map>
#include <vector>

class Document;
class QLabel;

// Shows the pictures among the entries the list shows, each as a thumbnail of what recovering
// it would write, with its name below. The bytes are read on the window's thread (the core is
// read from one thread only), a few files at a time between events, those on screen first, and
// decoded by Qt's image readers on threads of the grid's own; a decoded picture is kept, at the
// largest thumbnail size in the screen's pixels, until another scan, so changing the size or
// the filter decodes nothing again. Selecting thumbnails selects their files; the current one
// is the one previewed.
class ThumbnailGrid : public QListWidget {
    Q_OBJECT
  public:
    static constexpr int SIZE_SMALLEST = 64;
    static constexpr int SIZE_LARGEST = 256;
    static constexpr int SIZE_DEFAULT = 128;
    static constexpr int ENTRY_ROLE = Qt::UserRole;  // the entry index of a thumbnail

    explicit ThumbnailGrid(Document& document, QWidget* parent = nullptr);
    ~ThumbnailGrid() override;

    // Shows the pictures among `entries` (entry indices, in the list's order).
    void ShowEntries(const std::vector<int>& entries);
    // Drops the decoded pictures: the entry indices of another scan name other files.
    void ForgetScan();
    void SetThumbnailSize(int pixels);
    int ThumbnailSize() const { return thumbnailSize; }
    std::vector<int> SelectedEntries() const;
    int CurrentEntry() const;
    // Thumbnails not drawn yet: waiting to be read, or being decoded.
    int Pending() const;

    Document& doc;
    std::function<void(int)> onPreview;  // Enter or a double click on a thumbnail
    std::function<void()> onActivated;   // the grid got the focus

  signals:
    void thumbnailsDone();           // every thumbnail shown is drawn (or cannot be)
    void thumbnailDrawn(int entry);  // one is drawn, or marked as no picture

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

  private:
    int NextRow();
    void ReadNext();
    void Decoded(int entry, const QImage& image);
    void ApplySize();

    int thumbnailSize = SIZE_DEFAULT;
    std::unordered_map<int, QListWidgetItem*> items;  // the thumbnail of each entry shown
    std::vector<char> started;  // per row: its bytes read, or its picture known, already
    int unstarted = 0;          // rows not started
    int nextInOrder = 0;        // every row before it is started
    int decoding = 0;
    int generation = 0;                       // which scan a decoder's picture belongs to
    std::unordered_map<int, QImage> decoded;  // at SIZE_LARGEST; a null image: cannot be shown
    QThreadPool decoders;
    QLabel* emptyNote;
};

// The picture that `bytes` hold, read by Qt's image readers (turned as its EXIF says) and made
// no larger than `largest` on either side; null when no reader takes the bytes.
QImage DecodeThumbnail(const QByteArray& bytes, int largest);

// The side pictures are decoded to on a screen of `ratio` device pixels to the point: the
// largest thumbnail in the screen's own pixels, sharp at scale 2 where a picture of 256 pixels
// was drawn doubled.
int DecodedThumbnailSide(qreal ratio);

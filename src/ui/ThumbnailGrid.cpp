#include "ui/ThumbnailGrid.h"

#include <QBuffer>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>
#include <QtMath>
#include <algorithm>

#include "app/Document.h"
#include "recover/RecoverPreview.h"
#include "scan/EntryChecks.h"
#include "scan/EntryPaths.h"
#include "scan/FoundEntryArray.h"
#include "ui/EntryTypes.h"
#include "ui/FileList.h"
#include "ui/ImageList.h"
#include "ui/PreviewPane.h"

namespace {

// Files read ahead of the decoders: enough to keep them busy, few enough that a card of ten
// thousand photos never holds more than a few in memory.
constexpr int kDecodingAtOnce = 4;
constexpr int kDecoderThreads = 2;
constexpr int kCellPadding = 16;

QString NameOf(const FoundEntry& entry) {
    return QString::fromUtf8(std::string_view(entry.name));
}

// The picture on a square of its longer side, at the square's foot: a wide photo then sits on
// its name below, as a tall one does, where the grid would leave a gap under it.
QPixmap OnSquare(const QImage& picture) {
    const int side = std::max(picture.width(), picture.height());
    QImage square(side, side, QImage::Format_ARGB32_Premultiplied);
    square.fill(Qt::transparent);
    QPainter painter(&square);
    painter.drawImage((side - picture.width()) / 2, side - picture.height(), picture);
    painter.end();
    return QPixmap::fromImage(square);
}

}  // namespace

int DecodedThumbnailSide(qreal ratio) {
    return qCeil(ThumbnailGrid::SIZE_LARGEST * ratio);
}

QImage DecodeThumbnail(const QByteArray& bytes, int largest) {
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    // A reader that knows the size decodes straight at the thumbnail's (JPEG scales while it
    // decodes), which is most of the time saved on a card of photos.
    const QSize full = reader.size();
    if (full.isValid() && (full.width() > largest || full.height() > largest))
        reader.setScaledSize(full.scaled(largest, largest, Qt::KeepAspectRatio));
    const QImage image = reader.read();
    if (image.isNull() || (image.width() <= largest && image.height() <= largest)) return image;
    return image.scaled(largest, largest, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

ThumbnailGrid::ThumbnailGrid(Document& document, QWidget* parent)
    : QListWidget(parent), doc(document), emptyNote(new QLabel(viewport())) {
    setViewMode(QListView::IconMode);
    setResizeMode(QListView::Adjust);
    setMovement(QListView::Static);
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setWordWrap(true);
    setTextElideMode(Qt::ElideMiddle);
    setSpacing(4);
    decoders.setMaxThreadCount(kDecoderThreads);
    emptyNote->setAlignment(Qt::AlignCenter);
    emptyNote->setWordWrap(true);
    emptyNote->setForegroundRole(QPalette::PlaceholderText);
    emptyNote->setText(tr("No pictures among the files listed here."));
    auto* noteLayout = new QVBoxLayout(viewport());
    noteLayout->addWidget(emptyNote);
    connect(this, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        if (onPreview) onPreview(item->data(ENTRY_ROLE).toInt());
    });
    ApplySize();
}

ThumbnailGrid::~ThumbnailGrid() {
    decoders.clear();
    decoders.waitForDone();
}

void ThumbnailGrid::ShowEntries(const std::vector<int>& entries) {
    clear();
    items.clear();
    const FoundEntryArray* all = doc.CurrentEntries();
    if (all != nullptr) {
        const std::vector<std::string> paths = AllEntryPaths(*all);
        for (int index : entries) {
            const FoundEntry& entry = (*all)[index];
            if (entry.kind != KIND_FILE || !IsOfFamily(NameOf(entry), FileFamily::Pictures))
                continue;
            auto* item = new QListWidgetItem(NameOf(entry), this);
            item->setData(ENTRY_ROLE, index);
            items[index] = item;
            item->setToolTip(QString::fromStdString(paths[static_cast<size_t>(index)]) +
                             QLatin1Char('\n') + RatingWithReason(*all, index));
            item->setIcon(ThemeIcon("image-x-generic", IMAGE_DOCUMENT));
        }
    }
    started.assign(static_cast<size_t>(count()), 0);
    unstarted = count();
    nextInOrder = 0;
    emptyNote->setVisible(count() == 0);
    ReadNext();
}

void ThumbnailGrid::ForgetScan() {
    clear();
    items.clear();
    started.clear();
    unstarted = 0;
    nextInOrder = 0;
    decoded.clear();
    ++generation;
}

// The row to read next: the first on screen not started yet, else the first in the grid's
// order. On a slow card of thousands of photos the ones the user looks at come first, also
// after a scroll to the end. The cells are laid out row after row, so those on screen are one
// run of rows, found by halving.
int ThumbnailGrid::NextRow() {
    if (unstarted == 0) return -1;
    const int height = viewport()->height();
    int low = 0;
    int high = count();
    while (low < high) {
        const int middle = (low + high) / 2;
        if (visualItemRect(item(middle)).bottom() < 0)
            low = middle + 1;
        else
            high = middle;
    }
    for (int row = low; row < count() && visualItemRect(item(row)).top() < height; ++row)
        if (started[static_cast<size_t>(row)] == 0) return row;
    while (started[static_cast<size_t>(nextInOrder)] != 0) ++nextInOrder;
    return nextInOrder;
}

// Reads one file not started yet and hands it to a decoder, then lets the window handle its
// events before the next: a card of slow reads never freezes it.
void ThumbnailGrid::ReadNext() {
    while (decoding < kDecodingAtOnce) {
        const int row = NextRow();
        if (row < 0) break;
        started[static_cast<size_t>(row)] = 1;
        --unstarted;
        const int entry = item(row)->data(ENTRY_ROLE).toInt();
        if (const auto known = decoded.find(entry); known != decoded.end()) {
            Decoded(entry, known->second);
            continue;
        }
        const FoundEntry& record = (*doc.CurrentEntries())[entry];
        if (record.rating == RATING_LOST) {  // one byte value throughout: no picture
            Decoded(entry, {});
            continue;
        }
        const RecoverPreview preview = doc.Source().Preview(record, PreviewPane::PREVIEW_BYTES_MAX);
        const QByteArray bytes(reinterpret_cast<const char*>(preview.bytes.data()),
                               static_cast<qsizetype>(preview.bytes.size()));
        ++decoding;
        auto* watcher = new QFutureWatcher<QImage>(this);
        const int scan = generation;
        connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher, entry, scan] {
            --decoding;
            if (scan == generation) Decoded(entry, watcher->result());
            watcher->deleteLater();
            ReadNext();
        });
        watcher->setFuture(QtConcurrent::run(&decoders, DecodeThumbnail, bytes,
                                             DecodedThumbnailSide(devicePixelRatioF())));
        if (unstarted != 0) QTimer::singleShot(0, this, &ThumbnailGrid::ReadNext);
        return;
    }
    if (Pending() == 0) emit thumbnailsDone();
}

void ThumbnailGrid::Decoded(int entry, const QImage& image) {
    decoded.emplace(entry, image);
    const auto item = items.find(entry);
    if (item == items.end()) return;
    QListWidgetItem* shown = item->second;
    if (image.isNull()) {
        shown->setIcon(ThemeIcon("image-missing", IMAGE_DOCUMENT));
        shown->setToolTip(shown->toolTip() + QLatin1Char('\n') +
                          tr("No picture can be read from what recovery would write."));
    } else {
        shown->setIcon(QIcon(OnSquare(image)));
    }
    emit thumbnailDrawn(entry);
}

int ThumbnailGrid::Pending() const {
    return unstarted + decoding;
}

void ThumbnailGrid::SetThumbnailSize(int pixels) {
    thumbnailSize = std::clamp(pixels, SIZE_SMALLEST, SIZE_LARGEST);
    ApplySize();
}

void ThumbnailGrid::ApplySize() {
    setIconSize(QSize(thumbnailSize, thumbnailSize));
    setGridSize(QSize(thumbnailSize + kCellPadding,
                      thumbnailSize + fontMetrics().height() * 2 + kCellPadding));
}

std::vector<int> ThumbnailGrid::SelectedEntries() const {
    std::vector<int> entries;
    for (int row = 0; row < count(); ++row)
        if (item(row)->isSelected()) entries.push_back(item(row)->data(ENTRY_ROLE).toInt());
    return entries;
}

int ThumbnailGrid::CurrentEntry() const {
    const QListWidgetItem* current = currentItem();
    return current != nullptr ? current->data(ENTRY_ROLE).toInt() : -1;
}

void ThumbnailGrid::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && onPreview && CurrentEntry() >= 0) {
        onPreview(CurrentEntry());
        return;
    }
    QListWidget::keyPressEvent(event);
}

void ThumbnailGrid::focusInEvent(QFocusEvent* event) {
    QListWidget::focusInEvent(event);
    if (onActivated) onActivated();
}

/*
 * Renders one found file from the bytes recovery would write and lets those bytes choose the view.
 * ShowEntry asks the document's source for a bounded preview, sets the heading, then tries lost,
 * picture, PDF, text and hex in that order, stopping at the first that fits. Each outcome records
 * itself in `shown` and brings one page of the stack forward. Pictures and PDF pages share
 * `original` and `zoom`: ShowPicture redraws from them after a new image, a zoom button or a
 * resize, while the other views null `original`.
 */
#include "ui/PreviewPane.h"

#include <algorithm>

#include <QBuffer>
#include <QEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QMimeType>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStringDecoder>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/Document.h"
#include "recover/RecoverPreview.h"
#include "recover/ResultText.h"
#include "scan/EntryChecks.h"
#include "scan/FoundEntryArray.h"
#include "ui/DriveNames.h"
#include "ui/EntryTypes.h"
#include "ui/FileList.h"
#include "ui/ImageList.h"
#include "ui/PdfPreview.h"

namespace {

// From a scale of 1, zooming in gives 1.25 and then 1.5625; zooming out gives 0.8.
constexpr double kZoomStep = 1.25;
constexpr double kZoomMin = 0.05;
constexpr double kZoomMax = 8;
// A PDF page is drawn this large on its longer side: sharp when zoomed in a step or two.
constexpr int kPdfPagePixels = 1600;

// Bytes that read as text: UTF-8 (or plain ASCII) without NUL bytes.
bool LooksLikeText(const QByteArray& bytes, QString& text) {
    // NUL is valid UTF-8, so the decoder would not refuse it; this test is what sends such bytes
    // to the hex view.
    if (bytes.contains('\0')) return false;
    QStringDecoder decoder(QStringDecoder::Utf8);
    text = decoder.decode(bytes);
    return !decoder.hasError();
}

// What the preview of a file rated lost says: its bytes, as recovery would write them, are one
// value throughout.
QString NothingToRecoverText(const QByteArray& bytes) {
    // The emptiness test must come first: there is no bytes[0] to look at in an empty array.
    return bytes.isEmpty() || bytes[0] == '\0'
               ? QStringLiteral("nothing to recover: the clusters hold only zeros")
               : QStringLiteral("nothing to recover: the clusters hold only one byte value");
}

// The listing reads the bytes of only some files; a preview that holds the whole file tells it
// of any: one byte value throughout is what recovery would write, and no content.
bool HoldsOneValue(const QByteArray& bytes) {
    return !bytes.isEmpty() && bytes.count(bytes[0]) == bytes.size();
}

}  // namespace

QString HexDump(const QByteArray& bytes) {
    QString dump;
    for (qsizetype line = 0; line < bytes.size(); line += 16) {
        QString hex;
        QString ascii;
        for (qsizetype i = line; i < line + 16; ++i) {
            if (i < bytes.size()) {
                const auto c = static_cast<unsigned char>(bytes[i]);
                hex += QStringLiteral("%1 ").arg(c, 2, 16, QLatin1Char('0'));
                ascii += c >= 0x20 && c < 0x7F ? QChar(c) : QChar('.');
            } else {
                // A short last line gets three blanks for each byte it lacks, so that its
                // character column lines up with the lines above: 5 bytes leave 11 gaps, 33
                // blanks.
                hex += QStringLiteral("   ");
            }
        }
        // `hex` and `ascii` go in through one arg call, which replaces both places at once; in two
        // calls, a "%3" among the file's own characters would be taken for a placeholder.
        dump += QStringLiteral("%1  %2 |%3|\n").arg(line, 8, 16, QLatin1Char('0')).arg(hex, ascii);
    }
    return dump;
}

PreviewPane::PreviewPane(Document& document, QWidget* parent)
    : QWidget(parent),
      doc(document),
      headingLabel(new QLabel(this)),
      pages(new QStackedWidget(this)),
      picture(new QLabel),
      pictureArea(new QScrollArea),
      textWidget(new QPlainTextEdit),
      zoomBar(new QWidget(this)) {
    // The row must be installed on zoomBar before the buttons are made, because AddZoomButton adds
    // them through zoomBar->layout().
    auto* zoomRow = new QHBoxLayout(zoomBar);
    zoomRow->setContentsMargins(0, 0, 0, 0);
    zoomRow->addStretch(1);
    AddZoomButton("zoom-fit-best", tr("Fit"), &PreviewPane::FitToPane);
    AddZoomButton("zoom-out", tr("Zoom out"), &PreviewPane::ZoomOut);
    AddZoomButton("zoom-in", tr("Zoom in"), &PreviewPane::ZoomIn);
    headingLabel->setWordWrap(true);
    // File names come from the scanned drive, so the label must not read one that holds markup as
    // rich text.
    headingLabel->setTextFormat(Qt::PlainText);
    picture->setAlignment(Qt::AlignCenter);
    pictureArea->setWidget(picture);
    pictureArea->setWidgetResizable(true);
    // The picture is fitted to the room it has, whenever that changes.
    pictureArea->viewport()->installEventFilter(this);
    textWidget->setReadOnly(true);
    textWidget->setLineWrapMode(QPlainTextEdit::NoWrap);
    // The blank page has to be added first: Clear selects it by index 0, while the other pages are
    // selected by widget.
    pages->addWidget(new QWidget);
    pages->addWidget(pictureArea);
    pages->addWidget(textWidget);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(headingLabel);
    layout->addWidget(zoomBar);
    layout->addWidget(pages, 1);
    Clear();
}

QToolButton* PreviewPane::AddZoomButton(const char* icon, const QString& text,
                                        void (PreviewPane::*slot)()) {
    auto* button = new QToolButton(zoomBar);
    button->setText(text);
    button->setToolTip(text);
    button->setIcon(ThemeIcon(icon));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setAutoRaise(true);
    connect(button, &QToolButton::clicked, this, slot);
    zoomBar->layout()->addWidget(button);
    return button;
}

void PreviewPane::ShowPicture() {
    // Without a picture the zoom buttons and FitToPane end here, which is why the text, hex and
    // message views reset `original`.
    if (original.isNull()) return;
    double scale = zoom;
    const QSize room = pictureArea->viewport()->size();
    if (scale == 0 && room.isEmpty()) {
        scale = 1;  // not laid out yet: its resize fits the picture
    } else if (scale == 0) {
        // The tighter side decides, and 1.0 stops enlargement: a 2000 x 1000 picture in a 500 x
        // 400 viewport gives min(1, 0.25, 0.4) = 0.25.
        scale = std::min({1.0, static_cast<double>(room.width()) / original.width(),
                          static_cast<double>(room.height()) / original.height()});
    }
    shownScale = scale;
    // Drawn in the screen's own pixels: at scale 2 a picture shown at half its size keeps them
    // all, where one scaled to the pane's units would be doubled up again, blurred.
    const qreal ratio = picture->devicePixelRatioF();
    // That example at a pixel ratio of 2 is drawn 1000 x 500. The lower bound of 1 x 1 keeps a
    // very thin picture from asking for a side of zero. Scaling starts from `original` each time,
    // so repeated zooming does not add up losses.
    const QSize size = (QSizeF(original.size()) * scale * ratio).toSize().expandedTo(QSize(1, 1));
    QPixmap drawn =
        QPixmap::fromImage(original.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    // Tells Qt that the 1000 drawn pixels cover 500 units of the pane; without it the label would
    // show the picture at twice the size.
    drawn.setDevicePixelRatio(ratio);
    picture->setPixmap(drawn);
}

// Resetting `zoom` drops the scale chosen for the previous file. If showing the zoom bar later
// changes the viewport's size, eventFilter fits the picture again, since `shown` and `zoom` are
// already set.
void PreviewPane::ShowImage(const QImage& image, Shown what) {
    shown = what;
    original = image;
    zoom = 0;
    zoomBar->show();
    pages->setCurrentWidget(pictureArea);
    ShowPicture();
}

// Returns false before touching the heading or a widget, so that ShowEntry can go on to the text
// and hex views. Otherwise the page count is added to the caller's `heading` and the label is set
// again.
bool PreviewPane::ShowPdf(const QByteArray& bytes, QString& heading) {
    const PdfPreview pdf = PreviewPdf(bytes, kPdfPagePixels);
    if (pdf.pageCount == 0) return false;
    heading += QLatin1Char('\n') + tr("A PDF of %n page(s)", nullptr, pdf.pageCount);
    headingLabel->setText(heading);
    if (!pdf.page.isNull()) {
        ShowImage(pdf.page, PDF_PAGE);
        return true;
    }
    zoomBar->hide();
    original = QImage();
    shown = TEXT;
    textWidget->setFont(QFont());
    textWidget->setPlainText(pdf.text);
    pages->setCurrentWidget(textWidget);
    return true;
}

// Steps from the scale on screen, not from `zoom`, which is 0 while the picture is fitted. A
// picture fitted at 0.25 goes to 0.3125, and from then on a resize leaves its scale alone.
void PreviewPane::ZoomIn() {
    zoom = std::min(kZoomMax, shownScale * kZoomStep);
    ShowPicture();
}

void PreviewPane::ZoomOut() {
    zoom = std::max(kZoomMin, shownScale / kZoomStep);
    ShowPicture();
}

void PreviewPane::FitToPane() {
    zoom = 0;
    ShowPicture();
}

bool PreviewPane::eventFilter(QObject* watched, QEvent* event) {
    if (watched == pictureArea->viewport() && event->type() == QEvent::Resize &&
        (shown == PICTURE || shown == PDF_PAGE) && zoom == 0)
        ShowPicture();
    // The event is passed on rather than consumed, so the viewport still handles its own resize.
    return QWidget::eventFilter(watched, event);
}

// Also gives the pane its first state: the constructor calls it last, when every widget it touches
// exists.
void PreviewPane::Clear() {
    shown = NOTHING;
    headingLabel->setText(QStringLiteral("Select a file to see what recovering it would write."));
    pages->setCurrentIndex(0);
    zoomBar->hide();
    original = QImage();
    zoom = 0;
    picture->clear();
    textWidget->clear();
}

// Leaves the heading alone, so the caller sets that itself beforehand.
void PreviewPane::ShowMessage(const QString& message) {
    shown = LOST;
    zoomBar->hide();
    original = QImage();
    textWidget->setFont(QFont());
    textWidget->setPlainText(message);
    pages->setCurrentWidget(textWidget);
}

void PreviewPane::ShowEntry(int index) {
    const FoundEntryArray* entries = doc.CurrentEntries();
    // Index 0 counts as no record, like a negative one. The range tests must stay ahead of the
    // kind test, which indexes the array.
    if (entries == nullptr || index <= 0 || index >= entries->GetSize() ||
        (*entries)[index].kind != KIND_FILE) {
        Clear();
        return;
    }
    const FoundEntry& entry = (*entries)[index];
    const RecoverPreview preview = doc.Source().Preview(entry, PREVIEW_BYTES_MAX);
    // This constructor copies the preview's bytes, so the buffer and the image reader below work
    // on the pane's own array.
    const QByteArray bytes(reinterpret_cast<const char*>(preview.bytes.data()),
                           static_cast<qsizetype>(preview.bytes.size()));
    QString heading = QStringLiteral("%1 \u2014 %2 \u2014 rated %3")
                          .arg(QString::fromUtf8(std::string_view(entry.name)),
                               DisplaySize(entry.size), RatingWithReason(*entries, index));
    // A dump of one byte value over and over would look like content to a user about to
    // format the card: the pane says there is none instead.
    if (entry.rating == RATING_LOST ||
        (preview.code == RecoverCode::Done && !preview.cut && HoldsOneValue(bytes))) {
        // Reached for a record already rated lost, or when the whole file was read and holds one
        // byte value. A cut or failed read does not count as empty on its bytes alone, as the rest
        // could differ.
        const QString nothing = NothingToRecoverText(bytes);
        headingLabel->setText(heading + QStringLiteral("\nRecovery would give: ") + nothing);
        ShowMessage(nothing);
        return;
    }
    heading += QStringLiteral("\nRecovery would give: ") +
               QString::fromStdString(ResultText({preview.code}));
    if (preview.cut)
        heading +=
            QStringLiteral(" (the preview shows the first %1)").arg(DisplaySize(bytes.size()));
    // Set before the views are tried, so that it stands whichever is chosen; ShowPdf replaces it
    // with a longer one.
    headingLabel->setText(heading);

    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer);
    const QImage image = bytes.isEmpty() ? QImage() : reader.read();
    QString text;
    if (!image.isNull()) {
        ShowImage(image, PICTURE);
        return;
    }
    // ShowPdf runs only for bytes with the PDF signature. When it declines them, they fall through
    // and are shown as text or hex.
    if (LooksLikePdf(bytes) && ShowPdf(bytes, heading)) return;
    zoomBar->hide();
    original = QImage();
    if (LooksLikeText(bytes, text)) {
        shown = TEXT;
        textWidget->setFont(QFont());
        textWidget->setPlainText(text);
        pages->setCurrentWidget(textWidget);
    } else {
        shown = HEX;
        textWidget->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
        // The dump is limited far below the preview itself: 64 KiB already makes 4096 lines.
        textWidget->setPlainText(HexDump(bytes.left(static_cast<qsizetype>(HEX_BYTES_MAX))));
        pages->setCurrentWidget(textWidget);
    }
}

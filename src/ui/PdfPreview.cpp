#include "ui/PdfPreview.h"

#include <poppler-qt6.h>

#include <algorithm>
#include <memory>

namespace {

constexpr double kPointsPerInch = 72;
constexpr double kDpiMost = 200;

// What Poppler says of a damaged file goes nowhere: the preview shows what it could read, and
// a terminal full of "Couldn't read xref table" would only alarm.
void QuietPoppler() {
    static const bool quiet = [] {
        Poppler::setDebugErrorFunction([](const QString&, const QVariant&) {}, QVariant());
        return true;
    }();
    (void)quiet;
}

}  // namespace

bool LooksLikePdf(const QByteArray& bytes) {
    return bytes.startsWith("%PDF-");
}

PdfPreview PreviewPdf(const QByteArray& bytes, int longestSide) {
    QuietPoppler();
    PdfPreview preview;
    const std::unique_ptr<Poppler::Document> document = Poppler::Document::loadFromData(bytes);
    if (document == nullptr || document->isLocked() || document->numPages() < 1) return preview;
    preview.pageCount = document->numPages();
    const std::unique_ptr<Poppler::Page> first = document->page(0);
    if (first == nullptr) return preview;
    const QSizeF points = first->pageSizeF();
    const double longest = std::max(points.width(), points.height());
    const double dpi =
        longest > 0 ? std::min(kDpiMost, longestSide * kPointsPerInch / longest) : kDpiMost;
    document->setRenderHint(Poppler::Document::Antialiasing);
    document->setRenderHint(Poppler::Document::TextAntialiasing);
    preview.page = first->renderToImage(dpi, dpi);
    if (preview.page.isNull()) preview.text = first->text(QRectF());
    return preview;
}

// The first page of a PDF, as the preview shows it, through Poppler.
#pragma once

#include <QImage>
#include <QString>

struct PdfPreview {
    QImage page;        // the first page drawn; null when Poppler could not draw it
    QString text;       // the first page's text, where it could not be drawn
    int pageCount = 0;  // 0: Poppler took the bytes for no PDF at all
};

// Reads `bytes` as a PDF (a file cut short or damaged as Poppler can mend it) and draws its first
// page at most `longestSide` pixels on its longer side; nothing is written anywhere.
PdfPreview PreviewPdf(const QByteArray& bytes, int longestSide);

// Whether the bytes begin as a PDF does.
bool LooksLikePdf(const QByteArray& bytes);

#include "ui/PreviewPane.h"

#include <QBuffer>
#include <QFontDatabase>
#include <QImageReader>
#include <QLabel>
#include <QMimeType>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStringDecoder>
#include <QVBoxLayout>

#include "app/Document.h"
#include "recover/RecoverPreview.h"
#include "recover/ResultText.h"
#include "scan/FoundEntryArray.h"
#include "ui/DriveNames.h"
#include "ui/EntryTypes.h"
#include "ui/FileList.h"

namespace {

// Bytes that read as text: UTF-8 (or plain ASCII) without NUL bytes.
bool LooksLikeText(const QByteArray& bytes, QString& text) {
    if (bytes.contains('\0')) return false;
    QStringDecoder decoder(QStringDecoder::Utf8);
    text = decoder.decode(bytes);
    return !decoder.hasError();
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
                hex += QStringLiteral("   ");
            }
        }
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
      textWidget(new QPlainTextEdit) {
    headingLabel->setWordWrap(true);
    headingLabel->setTextFormat(Qt::PlainText);
    picture->setAlignment(Qt::AlignCenter);
    pictureArea->setWidget(picture);
    pictureArea->setWidgetResizable(true);
    textWidget->setReadOnly(true);
    textWidget->setLineWrapMode(QPlainTextEdit::NoWrap);
    pages->addWidget(new QWidget);
    pages->addWidget(pictureArea);
    pages->addWidget(textWidget);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(headingLabel);
    layout->addWidget(pages, 1);
    Clear();
}

void PreviewPane::Clear() {
    shown = NOTHING;
    headingLabel->setText(QStringLiteral("Select a file to see what recovering it would write."));
    pages->setCurrentIndex(0);
    picture->clear();
    textWidget->clear();
}

void PreviewPane::ShowEntry(int index) {
    const FoundEntryArray* entries = doc.CurrentEntries();
    if (entries == nullptr || index <= 0 || index >= entries->GetSize() ||
        (*entries)[index].kind != KIND_FILE) {
        Clear();
        return;
    }
    const FoundEntry& entry = (*entries)[index];
    const RecoverPreview preview = doc.Source().Preview(entry, PREVIEW_BYTES_MAX);
    const QByteArray bytes(reinterpret_cast<const char*>(preview.bytes.data()),
                           static_cast<qsizetype>(preview.bytes.size()));
    QString heading = QStringLiteral("%1 \u2014 %2 \u2014 rated %3")
                          .arg(QString::fromUtf8(std::string_view(entry.name)),
                               DisplaySize(entry.size), RatingWithReason(*entries, index));
    heading += QStringLiteral("\nRecovery would give: ") +
               QString::fromStdString(ResultText({preview.code}));
    if (preview.cut)
        heading +=
            QStringLiteral(" (the preview shows the first %1)").arg(DisplaySize(bytes.size()));

    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer);
    const QImage image = bytes.isEmpty() ? QImage() : reader.read();
    QString text;
    if (!image.isNull()) {
        shown = PICTURE;
        picture->setPixmap(QPixmap::fromImage(image));
        pages->setCurrentWidget(pictureArea);
    } else if (LooksLikeText(bytes, text)) {
        shown = TEXT;
        textWidget->setFont(QFont());
        textWidget->setPlainText(text);
        pages->setCurrentWidget(textWidget);
    } else {
        shown = HEX;
        textWidget->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
        textWidget->setPlainText(HexDump(bytes.left(static_cast<qsizetype>(HEX_BYTES_MAX))));
        pages->setCurrentWidget(textWidget);
    }
    headingLabel->setText(heading);
}

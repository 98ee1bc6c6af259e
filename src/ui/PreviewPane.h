#pragma once

#include <QImage>
#include <QWidget>

class Document;
class QLabel;
class QPlainTextEdit;
class QScrollArea;
class QStackedWidget;
class QToolButton;

// Shows what recovering one found file would write, read into memory and never onto a disk:
// a picture when Qt's image readers take the bytes, a PDF's first page drawn by Poppler (its
// text where the page cannot be drawn), text when the bytes read as text, else a hex view;
// above it the name, the size and the rating with its reason. A picture or a page fits the
// pane (never enlarged past its own size) until the user zooms in or out.
class PreviewPane : public QWidget {
    Q_OBJECT
  public:
    // How much of a file is read for its preview.
    static constexpr size_t PREVIEW_BYTES_MAX = 8 * 1024 * 1024;
    static constexpr size_t HEX_BYTES_MAX = 64 * 1024;
    enum Shown { NOTHING, PICTURE, PDF_PAGE, TEXT, HEX, LOST };

    explicit PreviewPane(Document& document, QWidget* parent = nullptr);

    // Shows the record of that index; a directory or no record empties the pane.
    void ShowEntry(int index);
    void Clear();
    void ZoomIn();
    void ZoomOut();
    void FitToPane();
    // The scale the picture is shown at: 1 for its own size.
    double ShownScale() const { return shownScale; }

    Document& doc;
    Shown shown = NOTHING;
    QLabel* headingLabel;
    QStackedWidget* pages;
    QLabel* picture;
    QScrollArea* pictureArea;
    QPlainTextEdit* textWidget;
    QWidget* zoomBar;  // Fit, zoom out, zoom in: shown with a picture

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void ShowPicture();
    // Shows `image` (a picture, or a PDF's page) fitted to the pane, with the zoom buttons.
    void ShowImage(const QImage& image, Shown what);
    // Shows a PDF's first page, else its text; false when Poppler took it for no PDF.
    bool ShowPdf(const QByteArray& bytes, QString& heading);
    // Shows `message` where the file's content would be.
    void ShowMessage(const QString& message);
    QToolButton* AddZoomButton(const char* icon, const QString& text, void (PreviewPane::*slot)());

    QImage original;
    double zoom = 0;  // 0: fit the pane
    double shownScale = 1;
};

// "00000010  48 65 6c 6c 6f 0a ...  |Hello.|": 16 bytes a line.
QString HexDump(const QByteArray& bytes);

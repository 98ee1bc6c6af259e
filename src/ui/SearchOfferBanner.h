#pragma once

#include <QFrame>

class QLabel;
class QPushButton;

// The line above the list after a standard scan that found nothing or little: a card that
// was formatted keeps its old files in what is now free space, and only the complete scan
// reads there. Its button starts that scan; "Not now" puts the line away until the next scan.
class SearchOfferBanner : public QFrame {
    Q_OBJECT
  public:
    explicit SearchOfferBanner(QWidget* parent = nullptr);

    // Shows the offer for a scan that found `deletedFiles`, with the search's time.
    void Offer(int deletedFiles, const QString& duration);
    QString Text() const;

    QLabel* message;
    QPushButton* searchButton;
    QPushButton* dismissButton;

  signals:
    void searchRequested();
};

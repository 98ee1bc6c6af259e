#pragma once

#include <QDialog>
#include <QStringList>
#include <QUrl>
#include <functional>

#include "recover/RecoverSummary.h"

class QLabel;
class QListWidget;
class QPushButton;

// What a recovery run did, at its end: where the files went, the counts (recovered,
// incomplete, skipped, failed), the problems one per line, "Open folder", which hands the
// destination to the desktop's file manager, and "Save report...", which runs saveReport.
class RecoverResultDialog : public QDialog {
    Q_OBJECT
  public:
    RecoverResultDialog(const QString& destination, const RecoverSummary& summary,
                        const QStringList& problems, bool cancelled,
                        std::function<bool(const QUrl&)> openUrl, QWidget* parent = nullptr);

    void OnOpenFolder();

    QString destinationPath;
    QLabel* counts;
    QListWidget* problemList;
    QPushButton* openFolderButton;
    QPushButton* saveReportButton;
    std::function<bool(const QUrl&)> urlOpener;
    std::function<void()> saveReport;
};

// "3 recovered, 1 incomplete, 0 skipped, 2 failed"
QString CountsText(const RecoverSummary& summary);

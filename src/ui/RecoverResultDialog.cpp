/*
 * Builds the closing window of a recovery run from the destination, figures and problem lines
 * given to its constructor, which does the whole layout once. Its two action buttons work through
 * callbacks: one passes the destination to urlOpener, the other runs saveReport. The constructor
 * takes no saveReport, so its owner has to assign it afterwards; a button whose callback is empty
 * does nothing.
 */
#include "ui/RecoverResultDialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/CommandIds.h"

// A fifth figure is added only when it is not zero: 3, 1, 0, 2 and a contentLost of 4 end in "2
// failed, 4 written, content lost".
QString CountsText(const RecoverSummary& summary) {
    const QString counts = QStringLiteral("%1 recovered, %2 incomplete, %3 skipped, %4 failed")
                               .arg(summary.recovered)
                               .arg(summary.incomplete)
                               .arg(summary.skipped)
                               .arg(summary.notRecovered);
    if (summary.contentLost == 0) return counts;
    return counts + QStringLiteral(", %1 written, content lost").arg(summary.contentLost);
}

RecoverResultDialog::RecoverResultDialog(const QString& destination, const RecoverSummary& summary,
                                         const QStringList& problems, bool cancelled,
                                         std::function<bool(const QUrl&)> openUrl, QWidget* parent)
    : QDialog(parent),
      destinationPath(destination),
      counts(new QLabel(CountsText(summary), this)),
      problemList(new QListWidget(this)),
      openFolderButton(new QPushButton(QStringLiteral("&Open folder"), this)),
      saveReportButton(new QPushButton(QStringLiteral("Save &report..."), this)),
      urlOpener(std::move(openUrl)) {
    setWindowTitle(QStringLiteral("Recovery finished - ") + QString::fromLatin1(APP_TITLE));
    // Set to plain text below, so a folder name holding markup characters is shown literally and
    // the \n still breaks the line.
    auto* where =
        new QLabel((cancelled ? QStringLiteral("The recovery was stopped. Files were written to:\n")
                              : QStringLiteral("Files were recovered to:\n")) +
                       destination,
                   this);
    where->setTextFormat(Qt::PlainText);
    where->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont bold = counts->font();
    bold.setBold(true);
    counts->setFont(bold);
    problemList->addItems(problems);
    // A line wider than the list can still be read in full from its tooltip.
    for (int row = 0; row < problemList->count(); ++row)
        problemList->item(row)->setToolTip(problemList->item(row)->text());

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->addButton(openFolderButton, QDialogButtonBox::ActionRole);
    buttons->addButton(saveReportButton, QDialogButtonBox::ActionRole);
    connect(openFolderButton, &QPushButton::clicked, this, &RecoverResultDialog::OnOpenFolder);
    // The member is tested at the click, not here, so assigning it after construction works.
    connect(saveReportButton, &QPushButton::clicked, this, [this] {
        if (saveReport) saveReport();
    });
    // Close has the reject role, so the box emits rejected for it; the dialog then ends as
    // accepted.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(where);
    layout->addWidget(counts);
    // In no layout but still a child of the dialog, a visible list would be drawn over the other
    // widgets.
    if (problems.isEmpty()) {
        problemList->hide();  // nothing to list: the window stays small
    } else {
        layout->addWidget(new QLabel(QStringLiteral("Problems:"), this));
        layout->addWidget(problemList, 1);
    }
    layout->addWidget(buttons);
    setMinimumWidth(440);
    if (!problems.isEmpty()) resize(560, 360);
}

void RecoverResultDialog::OnOpenFolder() {
    if (urlOpener) urlOpener(QUrl::fromLocalFile(destinationPath));
}

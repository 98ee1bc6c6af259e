#include "ui/RecoverResultDialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/CommandIds.h"

QString CountsText(const RecoverSummary& summary) {
    return QStringLiteral("%1 recovered, %2 incomplete, %3 skipped, %4 failed")
        .arg(summary.recovered)
        .arg(summary.incomplete)
        .arg(summary.skipped)
        .arg(summary.notRecovered);
}

RecoverResultDialog::RecoverResultDialog(const QString& destination, const RecoverSummary& summary,
                                         const QStringList& problems, bool cancelled,
                                         std::function<bool(const QUrl&)> openUrl, QWidget* parent)
    : QDialog(parent),
      m_strDestination(destination),
      m_pCounts(new QLabel(CountsText(summary), this)),
      m_pProblems(new QListWidget(this)),
      m_pOpenFolder(new QPushButton(QStringLiteral("&Open folder"), this)),
      m_pSaveReport(new QPushButton(QStringLiteral("Save &report..."), this)),
      m_openUrl(std::move(openUrl)) {
    setWindowTitle(QStringLiteral("Recovery finished - ") + QString::fromLatin1(APP_TITLE));
    auto* where =
        new QLabel((cancelled ? QStringLiteral("The recovery was stopped. Files were written to:\n")
                              : QStringLiteral("Files were recovered to:\n")) +
                       destination,
                   this);
    where->setTextFormat(Qt::PlainText);
    where->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont bold = m_pCounts->font();
    bold.setBold(true);
    m_pCounts->setFont(bold);
    m_pProblems->addItems(problems);
    for (int row = 0; row < m_pProblems->count(); ++row)
        m_pProblems->item(row)->setToolTip(m_pProblems->item(row)->text());

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->addButton(m_pOpenFolder, QDialogButtonBox::ActionRole);
    buttons->addButton(m_pSaveReport, QDialogButtonBox::ActionRole);
    connect(m_pOpenFolder, &QPushButton::clicked, this, &RecoverResultDialog::OnOpenFolder);
    connect(m_pSaveReport, &QPushButton::clicked, this, [this] {
        if (m_saveReport) m_saveReport();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(where);
    layout->addWidget(m_pCounts);
    if (problems.isEmpty()) {
        m_pProblems->hide();  // nothing to list: the window stays small
    } else {
        layout->addWidget(new QLabel(QStringLiteral("Problems:"), this));
        layout->addWidget(m_pProblems, 1);
    }
    layout->addWidget(buttons);
    setMinimumWidth(440);
    if (!problems.isEmpty()) resize(560, 360);
}

void RecoverResultDialog::OnOpenFolder() {
    if (m_openUrl) m_openUrl(QUrl::fromLocalFile(m_strDestination));
}

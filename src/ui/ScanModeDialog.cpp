#include "ui/ScanModeDialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

#include "app/Document.h"

ScanModeDialog::ScanModeDialog(Document& document, QWidget* parent)
    : QDialog(parent),
      m_document(document),
      m_pStandardScan(new QRadioButton(QStringLiteral("Standard Scan"), this)),
      m_pCompleteScan(new QRadioButton(QStringLiteral("Complete Scan"), this)) {
    setWindowTitle(tr("Scan mode"));
    // The dialog keeps the two buttons exclusive itself, so that a click on the checked one
    // leaves it checked.
    m_pStandardScan->setAutoExclusive(false);
    m_pCompleteScan->setAutoExclusive(false);
    connect(m_pStandardScan, &QRadioButton::clicked, this, &ScanModeDialog::OnStandardScan);
    connect(m_pCompleteScan, &QRadioButton::clicked, this, &ScanModeDialog::OnCompleteScan);
    m_pCompleteScan->setChecked(m_document.scanRequest.completeScan);
    m_pStandardScan->setChecked(!m_document.scanRequest.completeScan);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &ScanModeDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    // Each button only as wide as its text: a click beside it would not choose it.
    layout->addWidget(m_pStandardScan, 0, Qt::AlignLeft);
    layout->addWidget(m_pCompleteScan, 0, Qt::AlignLeft);
    // Broken by hand: a word-wrapped label would make the layout depend on the width.
    auto* explanation =
        new QLabel(tr("The complete scan also reads the whole free space for folders\n"
                      "that can no longer be reached: deleted folders whose entry was\n"
                      "overwritten, or the old folders of a card formatted again.\n"
                      "It takes about as long as copying the free space."),
                   this);
    layout->addWidget(explanation);
    layout->addWidget(buttons);
    setMinimumWidth(240);
}

void ScanModeDialog::OnStandardScan() {
    m_pStandardScan->setChecked(true);
    m_pCompleteScan->setChecked(false);
}

void ScanModeDialog::OnCompleteScan() {
    m_pCompleteScan->setChecked(true);
    m_pStandardScan->setChecked(false);
}

void ScanModeDialog::accept() {
    if (m_pCompleteScan->isChecked()) m_document.scanRequest.completeScan = true;
    QDialog::accept();
}

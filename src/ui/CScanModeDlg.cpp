/*
 * Lets the user pick a scan mode with two radio buttons that start from the document's flag.
 * Clicks change only the buttons; the document is touched in accept, so Cancel has nothing to
 * undo.
 */
#include "ui/CScanModeDlg.h"

#include <QDialogButtonBox>
#include <QRadioButton>
#include <QVBoxLayout>

#include "app/CDaoViewDoc.h"

CScanModeDlg::CScanModeDlg(CDaoViewDoc& document, QWidget* parent)
    : QDialog(parent),
      m_document(document),
      m_pStandardScan(new QRadioButton(QStringLiteral("Standard Scan"), this)),
      m_pCompleteScan(new QRadioButton(QStringLiteral("Complete Scan"), this)) {
    setWindowTitle(tr("Scan mode"));
    // The dialog keeps the two buttons exclusive itself, so that a click on the checked one
    // leaves it checked.
    m_pStandardScan->setAutoExclusive(false);
    m_pCompleteScan->setAutoExclusive(false);
    connect(m_pStandardScan, &QRadioButton::clicked, this, &CScanModeDlg::OnStandardScan);
    connect(m_pCompleteScan, &QRadioButton::clicked, this, &CScanModeDlg::OnCompleteScan);
    // setChecked does not emit clicked, so the handlers do not run here and both buttons are set
    // explicitly.
    m_pCompleteScan->setChecked(m_document.m_bCompleteScan);
    m_pStandardScan->setChecked(!m_document.m_bCompleteScan);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &CScanModeDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pStandardScan);
    layout->addWidget(m_pCompleteScan);
    layout->addWidget(buttons);
    setMinimumWidth(240);
}

void CScanModeDlg::OnStandardScan() {
    // Without auto-exclusivity a click on the checked button has already unchecked it when clicked
    // arrives, so it is checked again here.
    m_pStandardScan->setChecked(true);
    m_pCompleteScan->setChecked(false);
}

void CScanModeDlg::OnCompleteScan() {
    m_pCompleteScan->setChecked(true);
    m_pStandardScan->setChecked(false);
}

void CScanModeDlg::accept() {
    // The flag is written before QDialog::accept ends the dialog, so a caller waiting on it finds
    // the choice in place.
    if (m_pCompleteScan->isChecked()) m_document.m_bCompleteScan = true;
    QDialog::accept();
}

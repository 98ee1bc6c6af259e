#include "ui/ScanModeDialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

#include "app/Document.h"

ScanModeDialog::ScanModeDialog(Document& document, QWidget* parent)
    : QDialog(parent),
      doc(document),
      standardScanButton(new QRadioButton(QStringLiteral("Standard Scan"), this)),
      completeScanButton(new QRadioButton(QStringLiteral("Complete Scan"), this)) {
    setWindowTitle(tr("Scan mode"));
    // The dialog keeps the two buttons exclusive itself, so that a click on the checked one
    // leaves it checked.
    standardScanButton->setAutoExclusive(false);
    completeScanButton->setAutoExclusive(false);
    connect(standardScanButton, &QRadioButton::clicked, this, &ScanModeDialog::OnStandardScan);
    connect(completeScanButton, &QRadioButton::clicked, this, &ScanModeDialog::OnCompleteScan);
    completeScanButton->setChecked(doc.scanRequest.completeScan);
    standardScanButton->setChecked(!doc.scanRequest.completeScan);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &ScanModeDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    // Each button only as wide as its text: a click beside it would not choose it.
    layout->addWidget(standardScanButton, 0, Qt::AlignLeft);
    layout->addWidget(completeScanButton, 0, Qt::AlignLeft);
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
    standardScanButton->setChecked(true);
    completeScanButton->setChecked(false);
}

void ScanModeDialog::OnCompleteScan() {
    completeScanButton->setChecked(true);
    standardScanButton->setChecked(false);
}

void ScanModeDialog::accept() {
    doc.scanRequest.completeScan = completeScanButton->isChecked();
    QDialog::accept();
}

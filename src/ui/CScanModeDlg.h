#pragma once

#include <QDialog>

class CDaoViewDoc;
class QRadioButton;

// The choice between the standard scan and the complete scan, for the next drive command.
// Only a confirmed "Complete Scan" changes the document: confirming "Standard Scan" leaves an
// option switched on as it was, and Cancel changes nothing.
class CScanModeDlg : public QDialog {
    Q_OBJECT
  public:
    explicit CScanModeDlg(CDaoViewDoc& document, QWidget* parent = nullptr);

    void accept() override;  // OK

    CDaoViewDoc& m_document;
    QRadioButton* m_pStandardScan;
    QRadioButton* m_pCompleteScan;

  private:
    void OnStandardScan();
    void OnCompleteScan();
};

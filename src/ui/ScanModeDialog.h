#pragma once

#include <QDialog>

class Document;
class QRadioButton;

// The choice between the standard scan and the complete scan, for the next drive command.
// Only a confirmed "Complete Scan" changes the document: confirming "Standard Scan" leaves an
// option switched on as it was, and Cancel changes nothing.
class ScanModeDialog : public QDialog {
    Q_OBJECT
  public:
    explicit ScanModeDialog(Document& document, QWidget* parent = nullptr);

    void accept() override;  // OK

    Document& doc;
    QRadioButton* standardScanButton;
    QRadioButton* completeScanButton;

  private:
    void OnStandardScan();
    void OnCompleteScan();
};

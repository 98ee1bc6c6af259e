#pragma once

#include <QDialog>

class Document;
class QRadioButton;

// The choice between the standard scan and the complete scan, for the drive commands of this
// run: OK stores the button that is checked, Cancel changes nothing. A restart begins with the
// standard scan again, since a complete scan of a large card takes an hour.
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

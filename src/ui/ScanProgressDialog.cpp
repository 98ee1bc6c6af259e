/*
 * Gives the shared progress window the application's icon and Cancel.
 */
#include "ui/ScanProgressDialog.h"

#include "ui/ImageList.h"

ScanProgressDialog::ScanProgressDialog(QWidget* parent)
    : ProgressDialog(ApplicationIcon().pixmap(32, 32), parent) {
    OfferCancel();
}

/*
 * Gives the directory walk's progress window its icon and Cancel button.
 */
#include "ui/CScanProgressDlg.h"

#include "ui/ImageList.h"

CScanProgressDlg::CScanProgressDlg(QWidget* parent)
    : ProgressDialog(ApplicationIcon().pixmap(32, 32), parent) {
    OfferCancel();
}

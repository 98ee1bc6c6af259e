#include "ui/SearchProgressDialog.h"

#include "ui/ImageList.h"

SearchProgressDialog::SearchProgressDialog(QWidget* parent)
    : ProgressDialog(ImageIcon(IMAGE_FOUND_FOLDER).pixmap(QSize(32, 32)), parent) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    OfferCancel();
    OmitTimeLeft();  // the search's detail line gives its own estimate
}

/*
 * Shows one help page in a text browser above a Close button, whose rejected signal ends the
 * dialog; external links are passed on to the desktop.
 */
#include "ui/HelpWindow.h"

#include <QDialogButtonBox>
#include <QTextBrowser>
#include <QVBoxLayout>

HelpWindow::HelpWindow(const QUrl& page, QWidget* parent)
    : QDialog(parent), browser(new QTextBrowser(this)) {
    setWindowTitle(tr("Varnel Help"));
    browser->setOpenExternalLinks(true);
    browser->setSource(page);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(browser, 1);
    layout->addWidget(buttons);
    resize(720, 640);
}

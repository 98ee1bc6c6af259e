/*
 * Shows the progress of a recovery run that holds the thread. Each call of Show refreshes the
 * name, bar and figures and then processes events, which is the moment when a Cancel click is
 * heard. Cancelling only marks the request; the window stays up until Close hides it.
 */
#include "ui/RecoverProgressDialog.h"

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/CommandIds.h"
#include "ui/DriveNames.h"

namespace {

constexpr int BAR_STEPS = 1000;

}  // namespace

QString TimeLeftText(double seconds) {
    // Rounding comes before the unit is chosen, so 59.6 s reads "1 min 0 s" and not "60 s".
    const auto whole = static_cast<long long>(seconds + 0.5);
    if (whole < 60) return QStringLiteral("%1 s").arg(whole);
    if (whole < 3600) return QStringLiteral("%1 min %2 s").arg(whole / 60).arg(whole % 60);
    // Seconds are dropped from an hour on: 3725 s gives 3725 / 3600 = 1 and 62 % 60 = 2, "1 h 2
    // min".
    return QStringLiteral("%1 h %2 min").arg(whole / 3600).arg(whole / 60 % 60);
}

RecoverProgressDialog::RecoverProgressDialog(QWidget* parent)
    : QDialog(parent),
      fileLabel(new QLabel(this)),
      progressBar(new QProgressBar(this)),
      figuresLabel(new QLabel(this)),
      cancelButton(new QPushButton(QStringLiteral("Cancel"), this)) {
    setWindowTitle(QStringLiteral("Recovering files - ") + QString::fromLatin1(APP_TITLE));
    fileLabel->setTextFormat(Qt::PlainText);
    fileLabel->setMinimumWidth(420);
    progressBar->setRange(0, BAR_STEPS);
    progressBar->setValue(0);
    connect(cancelButton, &QPushButton::clicked, this, &RecoverProgressDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Writing the recovered files:"), this));
    layout->addWidget(fileLabel);
    layout->addWidget(progressBar);
    layout->addWidget(figuresLabel);
    layout->addWidget(cancelButton, 0, Qt::AlignRight);
}

void RecoverProgressDialog::Show(const RecoverFigures& figures) {
    if (!isVisible()) show();
    fileLabel->setText(QString::fromStdString(figures.currentName));
    // Bytes measure the work better than files of unequal size. The file count steps in when there
    // are no bytes to write, as with only empty files, and 0 when there are no files either, so
    // nothing divides by zero.
    const double done =
        figures.bytesTotal != 0
            ? static_cast<double>(figures.bytesDone) / static_cast<double>(figures.bytesTotal)
        : figures.filesTotal != 0
            ? static_cast<double>(figures.filesDone) / static_cast<double>(figures.filesTotal)
            : 0;
    progressBar->setValue(static_cast<int>(done * BAR_STEPS));
    QString text = tr("%1 of %n file(s), %2 of %3", nullptr, static_cast<int>(figures.filesTotal))
                       .arg(figures.filesDone)
                       .arg(DisplaySize(figures.bytesDone), DisplaySize(figures.bytesTotal));
    if (figures.bytesPerSecond > 0)
        text +=
            QStringLiteral(", %1/s").arg(DisplaySize(static_cast<quint64>(figures.bytesPerSecond)));
    // A negative value means there is no estimate, and the text then leaves it out.
    if (figures.secondsLeft >= 0)
        text += QStringLiteral(", %1 left").arg(TimeLeftText(figures.secondsLeft));
    figuresLabel->setText(text);
    // The run holds the thread: let the window paint and hear the Cancel button.
    QCoreApplication::processEvents();
}

void RecoverProgressDialog::Close() {
    hide();
}

// The Cancel button, Esc and the close box all end up here. QDialog::reject is deliberately not
// called, as it would hide the window while files are still being written.
void RecoverProgressDialog::reject() {
    cancelRequested = true;
    cancelButton->setEnabled(false);
    cancelButton->setText(QStringLiteral("Stopping..."));
}

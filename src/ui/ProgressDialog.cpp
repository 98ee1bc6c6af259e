/*
 * Keeps a progress window alive while a scan occupies the thread that would normally run its event
 * loop. The scan's calls move the bar or change the texts, and the stepping, text and cancel calls
 * also pass through HandleEvents, which lets Qt process its queue at most about ten times a
 * second. Cancelling is cooperative: a click only sets `cancelRequested`, which the scan has to
 * poll through CancelRequested.
 */
#include "ui/ProgressDialog.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include "ui/CommandIds.h"
#include "ui/RecoverProgressDialog.h"

namespace {

// How often the window handles its events while the scan runs.
constexpr int EVENTS_INTERVAL_MS = 100;

}  // namespace

ProgressDialog::ProgressDialog(const QPixmap& icon, QWidget* parent)
    : QDialog(parent),
      status(new QLabel(this)),
      progressBar(new QProgressBar(this)),
      detail(new QLabel(this)),
      timeLeft(new QLabel(this)) {
    setWindowModality(Qt::ApplicationModal);
    setWindowTitle(QString::fromLatin1(APP_TITLE));
    progressBar->setTextVisible(false);
    progressBar->setRange(0, 100);
    progressBar->setValue(0);
    detail->setWordWrap(true);
    // Room for two lines is kept from the start, so that a detail text wrapping onto a second line
    // does not shift the layout.
    detail->setMinimumHeight(detail->fontMetrics().lineSpacing() * 2);
    detail->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto* iconLabel = new QLabel(this);
    iconLabel->setPixmap(icon);
    auto* layout = new QGridLayout(this);
    layout->addWidget(status, 0, 0);
    layout->addWidget(iconLabel, 0, 1, Qt::AlignRight | Qt::AlignTop);
    layout->addWidget(progressBar, 1, 0, 1, 2);
    layout->addWidget(detail, 2, 0, 1, 2);
    layout->addWidget(timeLeft, 3, 0, 1, 2);
    layout->setColumnStretch(0, 1);
    setMinimumWidth(360);
    // The estimate of the time left counts from here, the construction of the window, not from the
    // first step.
    started.start();
    sinceEvents.start();
}

void ProgressDialog::OfferCancel() {
    cancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    static_cast<QGridLayout*>(layout())->addWidget(cancelButton, 4, 1, Qt::AlignRight);
    connect(cancelButton, &QPushButton::clicked, this, [this] {
        cancelRequested = true;
        cancelButton->setEnabled(false);
        cancelButton->setText(QStringLiteral("Stopping..."));
    });
}

void ProgressDialog::reject() {
    // Esc goes through the button, so it has the same effect as a click; once stopping has begun,
    // the disabled button makes further presses do nothing.
    if (cancelButton != nullptr && cancelButton->isEnabled()) cancelButton->click();
}

void ProgressDialog::OmitTimeLeft() {
    timeLeftShown = false;
    timeLeft->hide();
}

// From the pace so far: the part of the bar still to go at the speed of the part done.
void ProgressDialog::ShowTimeLeft() {
    if (!timeLeftShown) return;
    const int span = progressBar->maximum() - progressBar->minimum();
    const int done = progressBar->value() - progressBar->minimum();
    // With nothing done there is no pace to go by, and the division below would be by zero.
    if (span <= 0 || done <= 0) return;
    // With 20 s elapsed and 25 of 100 steps done, 20 * 75 / 25 gives 60 s, shown as "About 1 min 0
    // s left".
    const double seconds = static_cast<double>(started.elapsed()) / 1000.0 * (span - done) / done;
    // Under a second says nothing: a first step taken at once would promise "0 s" for a walk
    // whose largest folder is still ahead.
    if (seconds < 1.0) {
        timeLeft->clear();
        return;
    }
    timeLeft->setText(QStringLiteral("About %1 left").arg(TimeLeftText(seconds)));
}

QString ProgressDialog::TimeLeft() const {
    return timeLeft->text();
}

void ProgressDialog::HandleEvents() {
    if (eventsHandled && sinceEvents.elapsed() < EVENTS_INTERVAL_MS) return;
    eventsHandled = true;
    sinceEvents.restart();
    QCoreApplication::processEvents();
}

// Handling events first lets a click still waiting in the queue count in this very answer, unless
// the last handling was under 100 ms ago.
bool ProgressDialog::CancelRequested() {
    HandleEvents();
    return cancelRequested;
}

void ProgressDialog::closeEvent(QCloseEvent* event) {
    event->ignore();
}

void ProgressDialog::SetRange(int lower, int upper) {
    progressBar->setRange(lower, upper & 0xFFFF);
}

void ProgressDialog::SetStep(int step) {
    stepSize = step;
}

void ProgressDialog::SetPos(int pos) {
    progressBar->setValue(pos);
    ShowTimeLeft();
}

// Like the progress bar control, the position wraps round to the start past the upper end.
void ProgressDialog::StepIt() {
    int next = progressBar->value() + stepSize;
    // On a range of 0 to 100, a step of 10 from 95 makes 105 and lands on 5.
    if (next > progressBar->maximum())
        next = progressBar->minimum() + (next - progressBar->maximum());
    progressBar->setValue(next);
    ShowTimeLeft();
    HandleEvents();
}

void ProgressDialog::SetStatusText(const std::string& text) {
    status->setText(QString::fromStdString(text));
    Repaint();
}

void ProgressDialog::SetDetailText(const std::string& text) {
    detail->setText(QString::fromStdString(text));
    Repaint();
}

void ProgressDialog::Repaint() {
    repaint();
    HandleEvents();
}

QString ProgressDialog::StatusText() const {
    return status->text();
}

QString ProgressDialog::DetailText() const {
    return detail->text();
}

void ProgressDialog::ShowNow() {
    show();
    // User input is held back here, not lost: Qt delivers it at a later processEvents call without
    // this flag.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    repaint();
}

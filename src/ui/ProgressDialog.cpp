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
      m_pStatus(new QLabel(this)),
      m_pProgress(new QProgressBar(this)),
      m_pDetail(new QLabel(this)),
      m_pTimeLeft(new QLabel(this)) {
    setWindowModality(Qt::ApplicationModal);
    setWindowTitle(QString::fromLatin1(APP_TITLE));
    m_pProgress->setTextVisible(false);
    m_pProgress->setRange(0, 100);
    m_pProgress->setValue(0);
    m_pDetail->setWordWrap(true);
    m_pDetail->setMinimumHeight(m_pDetail->fontMetrics().lineSpacing() * 2);
    m_pDetail->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto* iconLabel = new QLabel(this);
    iconLabel->setPixmap(icon);
    auto* layout = new QGridLayout(this);
    layout->addWidget(m_pStatus, 0, 0);
    layout->addWidget(iconLabel, 0, 1, Qt::AlignRight | Qt::AlignTop);
    layout->addWidget(m_pProgress, 1, 0, 1, 2);
    layout->addWidget(m_pDetail, 2, 0, 1, 2);
    layout->addWidget(m_pTimeLeft, 3, 0, 1, 2);
    layout->setColumnStretch(0, 1);
    setMinimumWidth(360);
    m_started.start();
    m_sinceEvents.start();
}

void ProgressDialog::OfferCancel() {
    m_pCancel = new QPushButton(QStringLiteral("Cancel"), this);
    static_cast<QGridLayout*>(layout())->addWidget(m_pCancel, 4, 1, Qt::AlignRight);
    connect(m_pCancel, &QPushButton::clicked, this, [this] {
        m_bCancelRequested = true;
        m_pCancel->setEnabled(false);
        m_pCancel->setText(QStringLiteral("Stopping..."));
    });
}

void ProgressDialog::OmitTimeLeft() {
    m_bTimeLeftShown = false;
    m_pTimeLeft->hide();
}

// From the pace so far: the part of the bar still to go at the speed of the part done.
void ProgressDialog::ShowTimeLeft() {
    if (!m_bTimeLeftShown) return;
    const int span = m_pProgress->maximum() - m_pProgress->minimum();
    const int done = m_pProgress->value() - m_pProgress->minimum();
    if (span <= 0 || done <= 0) return;
    const double seconds = static_cast<double>(m_started.elapsed()) / 1000.0 * (span - done) / done;
    // Under a second says nothing: a first step taken at once would promise "0 s" for a walk
    // whose largest folder is still ahead.
    if (seconds < 1.0) {
        m_pTimeLeft->clear();
        return;
    }
    m_pTimeLeft->setText(QStringLiteral("About %1 left").arg(TimeLeftText(seconds)));
}

QString ProgressDialog::TimeLeft() const {
    return m_pTimeLeft->text();
}

void ProgressDialog::HandleEvents() {
    if (m_bEventsHandled && m_sinceEvents.elapsed() < EVENTS_INTERVAL_MS) return;
    m_bEventsHandled = true;
    m_sinceEvents.restart();
    QCoreApplication::processEvents();
}

bool ProgressDialog::CancelRequested() {
    HandleEvents();
    return m_bCancelRequested;
}

void ProgressDialog::closeEvent(QCloseEvent* event) {
    event->ignore();
}

void ProgressDialog::SetRange(int lower, int upper) {
    m_pProgress->setRange(lower, upper & 0xFFFF);
}

void ProgressDialog::SetStep(int step) {
    m_nStep = step;
}

void ProgressDialog::SetPos(int pos) {
    m_pProgress->setValue(pos);
    ShowTimeLeft();
}

// Like the progress bar control, the position wraps round to the start past the upper end.
void ProgressDialog::StepIt() {
    int next = m_pProgress->value() + m_nStep;
    if (next > m_pProgress->maximum())
        next = m_pProgress->minimum() + (next - m_pProgress->maximum());
    m_pProgress->setValue(next);
    ShowTimeLeft();
    HandleEvents();
}

void ProgressDialog::SetStatusText(const std::string& text) {
    m_pStatus->setText(QString::fromStdString(text));
    Repaint();
}

void ProgressDialog::SetDetailText(const std::string& text) {
    m_pDetail->setText(QString::fromStdString(text));
    Repaint();
}

void ProgressDialog::Repaint() {
    repaint();
    HandleEvents();
}

QString ProgressDialog::StatusText() const {
    return m_pStatus->text();
}

QString ProgressDialog::DetailText() const {
    return m_pDetail->text();
}

void ProgressDialog::ShowNow() {
    show();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    repaint();
}

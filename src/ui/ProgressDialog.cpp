#include "ui/ProgressDialog.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>

#include "ui/CommandIds.h"

ProgressDialog::ProgressDialog(const QPixmap& icon, QWidget* parent)
    : QDialog(parent),
      m_pStatus(new QLabel(this)),
      m_pProgress(new QProgressBar(this)),
      m_pDetail(new QLabel(this)) {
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
    layout->setColumnStretch(0, 1);
    setMinimumWidth(360);
}

void ProgressDialog::SetRange(int lower, int upper) {
    m_pProgress->setRange(lower, upper & 0xFFFF);
}

void ProgressDialog::SetStep(int step) {
    m_nStep = step;
}

void ProgressDialog::SetPos(int pos) {
    m_pProgress->setValue(pos);
}

// Like the progress bar control, the position wraps round to the start past the upper end.
void ProgressDialog::StepIt() {
    int next = m_pProgress->value() + m_nStep;
    if (next > m_pProgress->maximum())
        next = m_pProgress->minimum() + (next - m_pProgress->maximum());
    m_pProgress->setValue(next);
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

/*
 * Draws a strip with a message and two buttons, hidden until Offer sets the text and shows it. The
 * search button only emits searchRequested: the receiver starts the search, and the strip does not
 * hide itself then.
 */
#include "ui/SearchOfferBanner.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

SearchOfferBanner::SearchOfferBanner(QWidget* parent)
    : QFrame(parent),
      message(new QLabel(this)),
      searchButton(new QPushButton(tr("Search completely"), this)),
      dismissButton(new QPushButton(tr("Not now"), this)) {
    setObjectName(QStringLiteral("searchOffer"));
    setFrameShape(QFrame::StyledPanel);
    // Without this a child widget does not paint its Window colour, and the tooltip background set
    // below would not show.
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, colours.color(QPalette::ToolTipBase));
    colours.setColor(QPalette::WindowText, colours.color(QPalette::ToolTipText));
    setPalette(colours);
    message->setWordWrap(true);
    searchButton->setDefault(false);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 4, 4, 4);
    layout->addWidget(message, 1);
    layout->addWidget(searchButton);
    layout->addWidget(dismissButton);
    connect(searchButton, &QPushButton::clicked, this, &SearchOfferBanner::searchRequested);
    connect(dismissButton, &QPushButton::clicked, this, &QWidget::hide);
    // An explicit hide also keeps the strip hidden when its parent is shown.
    hide();
}

void SearchOfferBanner::Offer(int deletedFiles, const QString& duration) {
    // Zero has its own sentence; otherwise %n becomes the count, as in "Only 3 deleted file(s)
    // were found."
    const QString found = deletedFiles == 0
                              ? tr("No deleted files were found.")
                              : tr("Only %n deleted file(s) were found.", nullptr, deletedFiles);
    message->setText(found + QLatin1Char(' ') +
                     tr("This card may have been formatted. Search it completely? "
                        "The search of its free space takes %1.")
                         .arg(duration));
    show();
}

QString SearchOfferBanner::Text() const {
    return message->text();
}

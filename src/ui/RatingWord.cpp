/*
 * Condenses a rating and its reason into one of four words, then gives each word its translated
 * text and its colour. RatingWordOf makes the decision; the other two are plain lookups on its
 * result.
 */
#include "ui/RatingWord.h"

#include <QCoreApplication>

#include "scan/EntryChecks.h"
#include "scan/RatingReason.h"

RatingWord RatingWordOf(uint8_t rating, uint8_t reason) {
    if (rating == RATING_GOOD) return RatingWord::Good;
    // Higher ratings are worse. This test precedes the look at the reason, so a file rated below
    // fair is Lost even when its clusters are in use.
    if (rating > RATING_FAIR) return RatingWord::Lost;
    if (reason == REASON_CLUSTER_IN_USE || reason == REASON_SHARES_CLUSTERS)
        return RatingWord::Overwritten;
    return RatingWord::Damaged;
}

QString RatingWordText(RatingWord word) {
    switch (word) {
        case RatingWord::Good:
            return QCoreApplication::translate("RatingWord", "Good");
        case RatingWord::Damaged:
            return QCoreApplication::translate("RatingWord", "Damaged");
        case RatingWord::Overwritten:
            return QCoreApplication::translate("RatingWord", "Overwritten");
        case RatingWord::Lost:
            return QCoreApplication::translate("RatingWord", "Lost");
    }
    // Reached only by a value outside the enum; the caller then gets a null string.
    return {};
}

// Dark enough to read on a light list and on a selected row's highlight.
QColor RatingWordColour(RatingWord word) {
    switch (word) {
        case RatingWord::Good:
            return QColor(0x1a, 0x7f, 0x37);
        case RatingWord::Damaged:
            return QColor(0xb3, 0x59, 0x00);
        case RatingWord::Overwritten:
            return QColor(0xc6, 0x28, 0x28);
        case RatingWord::Lost:
            return QColor(0x75, 0x75, 0x75);
    }
    return {};
}

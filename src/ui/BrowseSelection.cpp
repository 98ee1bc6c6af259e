/*
 * Stores each request before emitting changed, so that directly connected slots already read the
 * new state.
 */
#include "ui/BrowseSelection.h"

BrowseSelection::BrowseSelection(QObject* parent) : QObject(parent) {}

void BrowseSelection::ShowDirectory(int index) {
    directory = index;
    flat = false;
    // The root, index 0, leaves the flag as it was.
    if (index != 0) directoryShown = true;
    emit changed();
}

void BrowseSelection::OpenDirectory(int index) {
    ShowDirectory(index);
    emit directoryOpened(index);
}

void BrowseSelection::SetFlat(bool on) {
    flat = on;
    emit changed();
}

void BrowseSelection::ForgetShownDirectory() {
    directoryShown = false;
}

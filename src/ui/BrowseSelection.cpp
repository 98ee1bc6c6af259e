#include "ui/BrowseSelection.h"

BrowseSelection::BrowseSelection(QObject* parent) : QObject(parent) {}

void BrowseSelection::ShowDirectory(int index) {
    directory = index;
    flat = false;
    emit changed();
}

void BrowseSelection::SetFlat(bool on) {
    flat = on;
    emit changed();
}

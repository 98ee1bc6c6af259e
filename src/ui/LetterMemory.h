#pragma once

class DriveTable;

// The letter each drive had in the runs before (QSettings "drives/letters"), so that a card or
// an image keeps its letter from one run to the next wherever it can; see
// DriveTable::earlierIdentities.
void RecallDriveLetters(DriveTable& table);
void RememberDriveLetters(const DriveTable& table);

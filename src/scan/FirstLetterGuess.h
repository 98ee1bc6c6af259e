// The lost first letter of deleted 8.3 names, guessed from what the rest of the card says.
#pragma once

#include "scan/NameEvidence.h"

class FoundEntryArray;

// Gives every record whose first character is still '?' the letter the evidence allows, and
// only where it allows one: first the names of its own directory that share its shape
// (NameShape); for a file of a camera folder with no such name, the other camera folders of
// the same DCIM; for a lost top folder "?CIM", the DCF name DCIM. A guess that would give a
// name the directory holds already is not made. Each guess is kept in the record's
// firstCharFrom.
void GuessFirstLetters(FoundEntryArray& entries, NameEvidence& evidence);

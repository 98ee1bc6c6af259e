#pragma once

#include <string>

class CDaoViewDoc;
struct DriveBinding;

// Whether `path` (or, when it does not exist yet, its nearest existing ancestor) lies on the
// source of `binding`: on its block device or a partition of it (also through mapped or RAID
// devices), or is its image file, or lies on a loop device that reads that image.
bool LiesOnSource(const std::string& path, const DriveBinding& binding);

// The OK step of the destination dialog: stores `typed` as the document's destination path,
// checks it, creates the missing directories one by one, and shows the refusal messages
// through the document's message sink. Returns true when the dialog may close.
bool AcceptDestination(CDaoViewDoc& doc, const std::string& typed);

#pragma once

#include <string>

class CDaoViewDoc;

// The OK step of the destination dialog: stores `typed` as the document's destination path,
// checks it, creates the missing directories one by one, and shows the refusal messages
// through the document's message sink. Returns true when the dialog may close.
bool AcceptDestination(CDaoViewDoc& doc, const std::string& typed);

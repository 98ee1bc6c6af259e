#pragma once

#include <optional>
#include <string>

class MessageSink;
struct DriveBinding;

inline constexpr int DESTINATION_PATH_MAX = 400;

// Whether `path` (or, when it does not exist yet, its nearest existing ancestor) lies on the
// source of `binding`: on its block device or a partition of it (also through mapped or RAID
// devices), or is its image file, or lies on a loop device that reads that image.
bool LiesOnSource(const std::string& path, const DriveBinding& binding);

// The OK step of the destination dialog: checks `typed`, refuses a path on `scanned` (the
// source being examined), creates the missing directories one by one, and shows the refusal
// messages through `messages`. Returns the destination as the rules leave it (a leading "~"
// expanded), or nothing when the dialog must stay open.
std::optional<std::string> AcceptDestination(const std::string& typed, const DriveBinding& scanned,
                                             MessageSink& messages);

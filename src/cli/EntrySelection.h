#pragma once

#include <string>
#include <vector>

class FoundEntryArray;

// Resolves the ENTRY arguments of `varnel recover` to entry indices, in the order given and
// each index once. An ENTRY is an index as `varnel list` prints it, or a path: exactly as the
// JSON and CSV formats print it, or as the text format shows it. A path that several records
// share (two deleted files of one name) selects all of them. False with `error` set when an
// ENTRY names no listed record.
bool ResolveEntries(const FoundEntryArray& entries, const std::vector<std::string>& arguments,
                    std::vector<int>& indices, std::string& error);

#pragma once

#include <string>
#include <vector>

class FoundEntryArray;

// Resolves the ENTRY arguments of `varnel recover` to entry indices, in the order given and
// each index once. An ENTRY is
// - an index as `varnel list` prints it, or indices and ranges of them: "3-7,12" (a range
//   takes the listed records inside it);
// - a path as the JSON and CSV formats print it or as the text format shows it, the leading
//   '/' optional, with '_' or any letter for the lost first character '?'; when no path
//   matches so, the case of ASCII letters is ignored, as long as that names one path only;
// - a shell pattern ('*', '?', '[...]'; '*' stops at '/'): "/DCIM/*.JPG", where the lost
//   first character takes any character too: "/DCIM/*/IMG_0105.JPG" finds "?MG_0105.JPG".
// A path that several records share (two deleted files of one name) selects all of them.
// False with `error` set when an ENTRY names no listed record.
bool ResolveEntries(const FoundEntryArray& entries, const std::vector<std::string>& arguments,
                    std::vector<int>& indices, std::string& error);

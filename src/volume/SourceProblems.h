#pragma once

#include <string>

struct DeviceWriter;
struct MountEntry;

// What to tell someone whose source could not be opened: errno's text, and for a missing
// permission which rights reading it needs and how else to get at its data. `name` is the
// source as the user named it.
std::string OpenProblemText(const std::string& name, int error);

// The same in a few words, for a list of drives: "needs root (sudo) or membership of the
// group disk"; errno's text for other errors.
std::string OpenNeedsText(const std::string& path, int error);

// A block device refused because it is mounted read-write: where, and what to do about it.
std::string MountedProblemText(const std::string& name, const MountEntry& mount);

// A block device refused because another program holds it open for writing (a FUSE driver
// serving a mount): which program, and what to do about it.
std::string WriterProblemText(const std::string& name, const DeviceWriter& writer);

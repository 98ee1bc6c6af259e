#pragma once

#include <optional>
#include <string>
#include <vector>

class Document;
class DriveTable;

enum class DriveOptionResult { Bound, Malformed, NotBound };

// Binds one --drive X=PATH option: the letter (either case) to the first FAT volume of PATH,
// further FAT partitions of it to the next free letters. `error` tells why when the option is
// malformed (or names a letter twice) or the source cannot be bound.
DriveOptionResult BindDriveOption(DriveTable& table, const std::string& spec, std::string& error);

// The drive letters of one SOURCE argument. "X:" names a letter bound by --drive, or else one
// of the block devices found at start-up; anything else is the path of an image or a device,
// which takes the letters it was bound to by --drive or else the next free ones (one per FAT
// partition). False with `error` set when nothing can be bound.
bool BindSourceArgument(DriveTable& table, const std::string& source, std::vector<char>& letters,
                        std::string& error);

// Keeps the drive of FAT partition `partition` of `letters`. False with `error` set (naming
// the partitions there are) when there is no such partition.
bool SelectPartition(const DriveTable& table, std::vector<char>& letters, int partition,
                     std::string& error);

// Sets the OEM code page of short names. False when iconv does not know the name.
bool ApplyCodePage(Document& doc, const std::string& name);

// "C:", or "C: (partition 2)" for a drive inside a partition table.
std::string DriveTitle(const DriveTable& table, char letter);

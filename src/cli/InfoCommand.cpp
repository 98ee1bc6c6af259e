#include "cli/InfoCommand.h"

#include <algorithm>
#include <ostream>

#include "cli/ListFormats.h"
#include "cli/ScanOptions.h"
#include "cli/Sources.h"
#include "exfat/ExfatVolume.h"
#include "fat/Fat32Volume.h"
#include "fat/FatVolume.h"
#include "volume/HumanSize.h"
#include "volume/SourceIdentity.h"

namespace {

template <class Number>
std::pair<std::string, std::string> Field(const char* name, Number value) {
    return {name, std::to_string(value)};
}

template <class Volume>
void AddScanFields(InfoFields& fields, Volume& volume) {
    fields.push_back(Field("freeClusters", CountFreeClusters(volume)));
    fields.push_back(Field("fatCopiesDiffer", volume.fatCopiesDiffer));
    fields.push_back(Field("foundCount", volume.foundCount));
    fields.push_back(Field("deletedFileCount", volume.deletedFileCount));
}

void WriteDrive(std::ostream& out, const DriveTable& table, char letter) {
    const DriveBinding* drive = table.Find(letter);
    out << "Drive " << DriveTitle(table, letter) << '\n';
    out << "  source: " << (drive != nullptr ? drive->sourcePath : std::string("-")) << '\n';
    out << "  type: " << (table.GetDriveType(letter) == DRIVE_REMOVABLE ? "removable" : "fixed")
        << '\n';
}

void WriteMessages(std::ostream& out, const std::vector<std::string>& texts) {
    for (const std::string& text : texts) {
        std::string shown = text;
        while (!shown.empty() && shown.back() == '\n') shown.pop_back();
        std::string indented = "  message: ";
        for (char c : shown) {
            indented += c;
            if (c == '\n') indented += "           ";
        }
        out << indented << '\n';
    }
}

// What a person looks for first: names and sizes. The labels come as libblkid reads them.
template <class Volume>
InfoFields SummaryFields(const SourceIdentity& identity, Volume& volume) {
    const auto orDash = [](const std::string& text) {
        return text.empty() ? std::string("-") : TerminalSafe(text);
    };
    const auto size = [](uint64_t bytes) {
        return HumanSize(bytes) + " (" + std::to_string(bytes) + " bytes)";
    };
    return {{"label", orDash(identity.label)},
            {"bootSectorLabel", orDash(identity.bootSectorLabel)},
            {"serialNumber", orDash(identity.uuid)},
            {"oemName", orDash(identity.oemName)},
            {"size", size(uint64_t{volume.totalSectors} * volume.bytesPerSector)},
            {"free", size(uint64_t{CountFreeClusters(volume)} * volume.bytesPerCluster)}};
}

void WriteFields(std::ostream& out, const InfoFields& fields) {
    for (const auto& [name, value] : fields) out << "  " << name << ": " << value << '\n';
}

// Scans one drive with the messages held back, and describes it. True when the drive command
// showed no message.
bool DescribeDrive(CliSession& session, char letter) {
    CollectingMessageSink collected;
    session.doc.seams.messages = &collected;
    session.doc.OnDrive(DriveCommandId(letter));
    session.doc.seams.messages = &session.messages;

    Document& doc = session.doc;
    WriteDrive(session.out, doc.m_driveTable, letter);
    WriteMessages(session.out, collected.texts);
    if (collected.texts.empty() && session.Entries() != nullptr) {
        const DriveBinding* drive = doc.m_driveTable.Find(letter);
        const SourceIdentity identity = drive != nullptr ? IdentifyDrive(*drive) : SourceIdentity{};
        WriteFields(session.out, doc.WithVolume(
                                     [&](auto& volume) {
                                         InfoFields fields = SummaryFields(identity, volume);
                                         const InfoFields raw = VolumeFields(volume);
                                         fields.insert(fields.end(), raw.begin(), raw.end());
                                         return fields;
                                     },
                                     [] { return InfoFields{}; }));
    }
    return collected.texts.empty();
}

}  // namespace

CLI::App* AddInfoCommand(CLI::App& app, InfoOptions& options) {
    CLI::App* info = app.add_subcommand(
        "info", "Show the geometry, free space and state of the FAT volumes of the sources");
    info->add_option("SOURCE", options.sources,
                     "Disk image, block device or bound drive (\"E:\"); one drive per FAT "
                     "partition")
        ->required();
    info->add_option("--partition", options.partition, "Only this FAT partition of the source")
        ->check(PartitionNumber());
    return info;
}

int RunInfo(const InfoOptions& options, CliSession& session) {
    std::vector<char> letters;
    int status = EXIT_ALL_DONE;
    if (!session.BindSources(options.sources, options.partition, letters, status)) return status;
    for (size_t i = 0; i < letters.size(); ++i) {
        if (i > 0) session.out << '\n';
        if (!DescribeDrive(session, letters[i])) status = EXIT_SOURCE_UNUSABLE;
    }
    return status;
}

InfoFields VolumeFields(FatVolume& v) {
    InfoFields fields = {
        {"fatType", v.isFat12 ? "FAT12" : "FAT16"},
        Field("bytesPerSector", v.bytesPerSector),
        Field("sectorsPerCluster", v.sectorsPerCluster),
        Field("bytesPerCluster", v.bytesPerCluster),
        Field("reservedSectors", v.reservedSectors),
        Field("fatCount", v.fatCount),
        Field("sectorsPerFat", v.sectorsPerFat),
        Field("fatSectors", v.fatSectors),
        Field("firstFatSector", v.firstFatSector),
        Field("secondFatSector", v.secondFatSector),
        Field("fatBytes", v.fatBytes),
        Field("rootEntryCount", v.rootEntryCount),
        Field("rootDirStart", v.rootDirStart),
        Field("rootDirSectors", v.rootDirSectors),
        Field("firstDataSector", v.firstDataSector),
        Field("totalSectors", v.totalSectors),
        Field("clusterLimit", v.clusterLimit),
        Field("endOfChain", v.endOfChain),
    };
    AddScanFields(fields, v);
    return fields;
}

InfoFields VolumeFields(Fat32Volume& v) {
    InfoFields fields = {
        {"fatType", "FAT32"},
        Field("bytesPerSector", v.bytesPerSector),
        Field("sectorsPerCluster", v.sectorsPerCluster),
        Field("bytesPerCluster", v.bytesPerCluster),
        Field("reservedSectors", v.reservedSectors),
        Field("fatCount", v.fatCount),
        Field("sectorsPerFat", v.sectorsPerFat),
        Field("fatSectors", v.fatSectors),
        Field("firstFatSector", v.firstFatSector),
        Field("fatBytes", v.fatBytes),
        Field("fatMirroring", v.fatMirroring),
        Field("activeFat", v.activeFat),
        Field("activeFatStart", v.activeFatStart),
        Field("rootCluster", v.rootCluster),
        Field("rootDirSector", v.rootDirSector),
        Field("firstDataSector", v.firstDataSector),
        Field("totalSectors", v.totalSectors),
        Field("clusterLimit", v.clusterLimit),
        Field("fatReadErrors", v.fatReadErrors),
    };
    AddScanFields(fields, v);
    return fields;
}

InfoFields VolumeFields(ExfatVolume& v) {
    const std::string revision =
        std::to_string(v.boot.revision >> 8) + "." + std::to_string(v.boot.revision & 0xFF);
    InfoFields fields = {
        {"fatType", "exFAT"},
        {"volumeLabel", v.volumeLabel},
        {"revision", revision},
        {"bootRegion", v.bootRegionSector == 0 ? "main" : "backup"},
        {"bootChecksum", v.bootChecksumFailed ? "mismatch" : "ok"},
        Field("bytesPerSector", v.bytesPerSector),
        Field("sectorsPerCluster", v.sectorsPerCluster),
        Field("bytesPerCluster", v.bytesPerCluster),
        Field("totalSectors", v.totalSectors),
        Field("fatOffset", v.boot.fatOffset),
        Field("fatLength", v.boot.fatLength),
        Field("fatCount", v.fatCount),
        Field("activeFat", v.activeFat),
        Field("clusterHeapOffset", v.firstDataSector),
        Field("clusterCount", v.clusterCount),
        Field("clusterLimit", v.clusterLimit),
        Field("rootCluster", v.rootCluster),
        Field("bitmapCluster", v.bitmapCluster),
        Field("upcaseCluster", v.upcaseCluster),
        {"upcaseTable", v.upcaseFallback ? "built-in (the volume's is damaged)" : "volume"},
    };
    AddScanFields(fields, v);
    return fields;
}

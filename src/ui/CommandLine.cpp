/*
 * Turns the argument list into StartupOptions with Qt's parser. Nothing is opened or bound here:
 * the result only lists the sources, the code page and whether to look for devices. Errors go back
 * as text, so the caller decides how to show them.
 */
#include "ui/CommandLine.h"

#include <QCommandLineParser>

#include "volume/DriveLetters.h"

namespace {

bool ParseDriveOption(const QString& value, SourceArgument& source, QString& error) {
    // ParseDriveSpec splits the value into letter and path, as in "C=card.img". The message quotes
    // the value as typed.
    if (!ParseDriveSpec(value.toStdString(), source.letter, source.path)) {
        error =
            QStringLiteral("--drive expects X=PATH with a drive letter X from A to Z, not \"%1\".")
                .arg(value);
        return false;
    }
    return true;
}

}  // namespace

bool ParseCommandLine(const QStringList& arguments, StartupOptions& options, QString& error) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Finds deleted files on FAT12, FAT16, FAT32 and exFAT disks, cards and disk "
                       "images and recovers them to another drive."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption drive(QStringLiteral("drive"),
                                   QStringLiteral("Binds drive letter X to an image or device."),
                                   QStringLiteral("X=PATH"));
    const QCommandLineOption codePage(QStringLiteral("codepage"),
                                      QStringLiteral("OEM code page of short names (CP437)."),
                                      QStringLiteral("CP"), QStringLiteral("CP437"));
    const QCommandLineOption noDeviceScan(
        QStringLiteral("no-device-scan"),
        QStringLiteral("Does not look for FAT block devices at start-up."));
    parser.addOptions({drive, codePage, noDeviceScan});
    parser.addPositionalArgument(QStringLiteral("PATH"),
                                 QStringLiteral("Disk image or block device; takes the next free "
                                                "letter."),
                                 QStringLiteral("[PATH...]"));
    // parse() reports a mistake through its result, where process() would print it and end the
    // program. It does not act on the help and version options either, hence the two checks that
    // follow.
    if (!parser.parse(arguments)) {
        error = parser.errorText();
        return false;
    }
    // showHelp and showVersion end the process, so nothing after them runs in that case.
    if (parser.isSet(QStringLiteral("help"))) parser.showHelp(0);
    if (parser.isSet(QStringLiteral("version"))) parser.showVersion();

    // Values from an earlier call are dropped here. If a --drive value then turns out malformed,
    // options is only partly filled and must not be used.
    options = StartupOptions{};
    // The --drive sources go in first wherever they stood: "a.img --drive C=b.img" lists b.img
    // with C, then a.img with letter 0. Bound in this order, an explicit letter is dealt with
    // before a bare path takes a free one.
    for (const QString& value : parser.values(drive)) {
        SourceArgument source;
        if (!ParseDriveOption(value, source, error)) return false;
        options.sources.push_back(source);
    }
    for (const QString& path : parser.positionalArguments())
        options.sources.push_back({0, path.toStdString()});
    options.codePage = parser.value(codePage).toStdString();
    options.scanBlockDevices = !parser.isSet(noDeviceScan);
    return true;
}

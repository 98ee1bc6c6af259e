/*
 * Keeps the identity string of each drive letter in the user's settings, as one map under a single
 * key, and loads it back into the drive table.
 */
#include "ui/LetterMemory.h"

#include <QSettings>

#include "volume/DriveTable.h"

namespace {

constexpr const char* kGroup = "drives/letters";

}  // namespace

void RecallDriveLetters(DriveTable& table) {
    QSettings settings(QStringLiteral("varnel"), QStringLiteral("varnel-gui"));
    const QVariantMap remembered = settings.value(kGroup).toMap();
    for (auto it = remembered.begin(); it != remembered.end(); ++it) {
        const QString key = it.key();
        // Keys that are not exactly one drive letter are skipped before they can become an array
        // index.
        if (key.size() != 1 || !IsDriveLetter(key[0].toLatin1())) continue;
        table.earlierIdentities[static_cast<size_t>(DriveIndexOf(key[0].toLatin1()))] =
            it.value().toString().toStdString();
    }
}

void RememberDriveLetters(const DriveTable& table) {
    QVariantMap remembered;
    const auto identities = table.IdentitiesToRemember();
    for (int i = 0; i < DRIVE_LETTER_COUNT; ++i) {
        const std::string& identity = identities[static_cast<size_t>(i)];
        if (!identity.empty())
            remembered.insert(QString(QChar::fromLatin1(static_cast<char>('A' + i))),
                              QString::fromStdString(identity));
    }
    QSettings settings(QStringLiteral("varnel"), QStringLiteral("varnel-gui"));
    // Replaces the whole map, so a letter without an identity in this table is forgotten.
    settings.setValue(kGroup, remembered);
}

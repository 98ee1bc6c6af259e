/*
 * Checks how 32-byte FAT directory entries are turned into names, for deleted entries, for files
 * of a deleted directory and for live directories. The helpers build raw entries and long-name
 * slots, string them into a directory buffer in disk order, and hand the tested functions that
 * buffer with the offset of its last entry; the functions look backwards from there for slots.
 * Most cases turn on the checksum that a slot keeps of the short name: it ties slots to their
 * entry and tells which first byte a deletion overwrote. Expected texts are UTF-8.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "fixtures/RawEntry.h"
#include "scan/CodePage.h"
#include "scan/FoundEntry.h"
#include "scan/LongNames.h"

namespace {

using Entry = std::array<uint8_t, 32>;

// Where the 13 UTF-16 units of a slot start. The gaps are the bytes a slot uses otherwise: 11 to
// 13 hold attribute, type and checksum, 26 and 27 the cluster field, so the units cannot be
// written in one run.
constexpr size_t UNIT_OFFSETS[] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
constexpr uint8_t DELETED = 0xE5;

// The name is the raw 11-byte field, blank-padded without a dot: eight bytes of base, three of
// extension.
Entry ShortEntry(const std::string& name11, uint8_t attributes = 0x20) {
    return MakeRawEntry(name11, attributes);
}

// Takes the entry by value, so the caller keeps the undeleted one, from which the checksum has to
// be computed. Only byte 0 changes, as on a real deletion.
Entry Deleted(Entry e) {
    e[0] = DELETED;
    return e;
}

// One slot with up to 13 units; a shorter text gets its 0 terminator and 0xFFFF padding.
Entry Slot(uint8_t sequence, const std::u16string& units, uint8_t checksum) {
    Entry e{};
    e[0] = sequence;
    e[11] = 0x0F;
    e[13] = checksum;
    for (size_t i = 0; i < 13; ++i) {
        // For "notes.txt" units 0 to 8 are text, unit 9 is the 0 and units 10 to 12 are 0xFFFF. A
        // text of exactly 13 units never reaches the second case and so has no terminator.
        const uint16_t unit = i < units.size() ? units[i] : i == units.size() ? 0 : 0xFFFF;
        e[UNIT_OFFSETS[i]] = static_cast<uint8_t>(unit);
        // Units are stored little-endian, at offsets that need not be aligned, hence byte by byte.
        e[UNIT_OFFSETS[i] + 1] = static_cast<uint8_t>(unit >> 8);
    }
    return e;
}

// The slots of a long name in disk order (farthest first), as a driver writes them.
std::vector<Entry> SlotsFor(const std::u16string& name, uint8_t checksum, bool deleted) {
    // Rounds up: 13 units need one slot, 14 need two. An empty name gives 0, and the loop below
    // then adds nothing.
    const size_t count = (name.size() + 12) / 13;
    std::vector<Entry> slots;
    for (size_t n = count; n >= 1; --n) {
        // The farthest slot holds the end of the name and carries 0x40 on top of its number, so
        // two slots read 0x42, 0x01. Deletion overwrites this byte in each slot, and the numbers
        // are lost with it.
        const auto sequence = static_cast<uint8_t>(n == count ? n | 0x40 : n);
        slots.push_back(
            Slot(deleted ? DELETED : sequence, name.substr((n - 1) * 13, 13), checksum));
    }
    return slots;
}

// A directory buffer: the entries in order; Offset() is where the last one starts.
struct Directory {
    std::vector<uint8_t> bytes;

    // Returns the directory itself so that calls can be chained in disk order.
    Directory& Add(const Entry& e) {
        bytes.insert(bytes.end(), e.begin(), e.end());
        return *this;
    }
    Directory& Add(const std::vector<Entry>& entries) {
        for (const Entry& e : entries) Add(e);
        return *this;
    }
    // Needs at least one entry: the size is unsigned and would wrap below zero on an empty buffer.
    size_t Offset() const { return bytes.size() - 32; }
};

// A deleted file with its deleted slots, as a FAT driver leaves them.
Directory DeletedFile(const std::u16string& longName, const std::string& storedName11) {
    // Kept undeleted, because the slots must carry the checksum of the name as it was before its
    // first byte became 0xE5. That difference is what lets the lost byte be found again.
    const Entry entry = ShortEntry(storedName11);
    Directory d;
    d.Add(SlotsFor(longName, LongNameChecksum(entry.data()), true)).Add(Deleted(entry));
    return d;
}

const OemCodePage& Cp437() {
    // Built at the first call and shared by the tests after it; callers get a reference that stays
    // valid to the end of the program.
    static const OemCodePage codePage("CP437");
    return codePage;
}

struct ShortNameCase {
    const char* stored;
    const char* shown;
};

class FormatShortNameTest : public testing::TestWithParam<ShortNameCase> {};

// Stored names keep their padding, so each case is 11 bytes long, counting an escape such as \x82
// as one.
TEST_P(FormatShortNameTest, ShowsBaseDotExtension) {
    const Entry e = ShortEntry(GetParam().stored);
    EXPECT_EQ(FormatShortName(e.data(), Cp437()), GetParam().shown);
}

// The last two cases expect the same text: formatting alone does not treat 0xE5 as a deletion
// mark, it converts it like 0x05 to the code page's character for 0xE5.
INSTANTIATE_TEST_SUITE_P(
    Names, FormatShortNameTest,
    testing::Values(ShortNameCase{"README  TXT", "README.TXT"},
                    ShortNameCase{"MAKEFILE   ", "MAKEFILE"}, ShortNameCase{"A       C  ", "A.C"},
                    ShortNameCase{"readme  txt", "readme.txt"},  // case kept
                    ShortNameCase{"AB CD   T X", "AB.T"},        // each part ends at a blank
                    ShortNameCase{"\x82T\x82     TXT", "éTé.TXT"},
                    // 0x05 stands for a first byte 0xE5, which would read as deleted.
                    ShortNameCase{"\x05X      TXT", "σX.TXT"},
                    ShortNameCase{"\xE5X      TXT", "σX.TXT"}));

// Two characters fill four of the eight base bytes here. Converting byte by byte would tear each
// lead byte from its trail byte.
TEST(FormatShortNameTest, DoubleByteNamesConvertWhole) {
    const Entry e = ShortEntry("\x92\x86\x95\xB6    TXT");
    EXPECT_EQ(FormatShortName(e.data(), OemCodePage("CP932")), "中文.TXT");
}

TEST(FormatShortNameTest, OneByteDiffersBetweenCodePages) {
    const Entry e = ShortEntry("\x9BX      TXT");
    EXPECT_EQ(FormatShortName(e.data(), Cp437()), "¢X.TXT");
    EXPECT_EQ(FormatShortName(e.data(), OemCodePage("CP850")), "øX.TXT");
}

struct ChecksumCase {
    const char* name11;
    uint8_t checksum;
};

class LongNameChecksumTest : public testing::TestWithParam<ChecksumCase> {};

// The cast is needed because the literals are char while the function reads raw bytes; values from
// 0x80 up would otherwise be open to sign extension.
TEST_P(LongNameChecksumTest, MatchesGoldenValue) {
    EXPECT_EQ(LongNameChecksum(reinterpret_cast<const uint8_t*>(GetParam().name11)),
              GetParam().checksum);
}

// The last value is taken over the byte as stored, 0x05, and not over the 0xE5 it stands for; the
// two would give different checksums.
INSTANTIATE_TEST_SUITE_P(Golden, LongNameChecksumTest,
                         testing::Values(ChecksumCase{"README  TXT", 0x73},
                                         ChecksumCase{"MAKEFILE   ", 0xC1},
                                         ChecksumCase{"A       C  ", 0x49},
                                         ChecksumCase{"FOO     BAR", 0x53},
                                         ChecksumCase{"\x05X      TXT", 0x5A}));

TEST(AssembleLongNameTest, ThirteenCharactersFillOneSlotAndStopAtAForeignSlot) {
    Directory d;
    d.Add(Slot(0x41, u"other.txt", 0x11));  // belongs to another file
    // "exactly13.txt" is 13 units long, so the slot has no terminator and the text must end with
    // the slot. The checksum passed below is the slot's 0x73, not one computed from the entry.
    d.Add(Slot(0x41, u"exactly13.txt", 0x73)).Add(ShortEntry("EXACTL~1TXT"));
    std::string text;
    EXPECT_TRUE(AssembleLongName(d.bytes.data(), d.Offset(), 0x73, Cp437(), text));
    EXPECT_EQ(text, "exactly13.txt");
}

TEST(AssembleLongNameTest, NothingInFrontGivesNoText) {
    Directory d;
    d.Add(ShortEntry("README  TXT"));
    // Starts with old text to show that a failed call empties the output and does not just leave
    // it alone.
    std::string text = "stale";
    EXPECT_FALSE(AssembleLongName(d.bytes.data(), d.Offset(), 0x73, Cp437(), text));
    EXPECT_EQ(text, "");
}

TEST(AssembleLongNameTest, TakesOnlyTheTenNearestSlots) {
    std::u16string name;
    // Each slot gets a letter of its own: 'a' for the nearest up to 'k' for the eleventh, so the
    // result shows which slots were read.
    for (int i = 0; i < 11 * 13; ++i) name += static_cast<char16_t>('a' + i / 13);
    Directory d = DeletedFile(name, "LONGNA~1TXT");
    std::string text;
    // The checksum is read from byte 13 of the slot directly in front of the entry, since
    // DeletedFile computed it internally.
    ASSERT_TRUE(
        AssembleLongName(d.bytes.data(), d.Offset(), d.bytes[d.Offset() - 32 + 13], Cp437(), text));
    // Ten slots of 13 units make 130 characters, 'a' to 'j'. The farthest slot, with the end of
    // the name, is the one left out.
    EXPECT_EQ(text, std::string(name.begin(), name.begin() + 130));
}

struct UnitsCase {
    const char* what;
    std::u16string name;
    const char* text;
};

// GoogleTest finds this overload by argument type and uses it to print a parameter, so a failure
// names its case.
void PrintTo(const UnitsCase& c, std::ostream* os) {
    *os << c.what;
}

class SlotUnitsTest : public testing::TestWithParam<UnitsCase> {};

TEST_P(SlotUnitsTest, BecomeUtf8) {
    Directory d;
    // The slots carry 0x42 as an arbitrary checksum, and the same value is passed to the call; the
    // short name plays no part in the match.
    d.Add(SlotsFor(GetParam().name, 0x42, false)).Add(ShortEntry("X       TXT"));
    std::string text;
    AssembleLongName(d.bytes.data(), d.Offset(), 0x42, Cp437(), text);
    EXPECT_EQ(text, GetParam().text) << GetParam().what;
}

// In the pair across slots, twelve letters and the high surrogate fill the first slot and the low
// one opens the second, so units have to be joined before conversion. A surrogate without its
// partner becomes one '_'. The literals with \xD83D and \xDE00 are split before "b", which would
// otherwise be read as a further hex digit.
INSTANTIATE_TEST_SUITE_P(
    Units, SlotUnitsTest,
    testing::Values(UnitsCase{"Latin-1 keeps its whole character", u"\u00e9t\u00e9", "été"},
                    UnitsCase{"beyond 0xFF", u"\u4e2d\u6587.txt", "中文.txt"},
                    UnitsCase{"surrogate pair in a slot", u"\U0001F600.txt", "😀.txt"},
                    UnitsCase{"surrogate pair across slots", u"abcdefghijkl\U0001F600z",
                              "abcdefghijkl😀z"},
                    UnitsCase{"lone high surrogate",
                              u"a\xD83D"
                              u"b",
                              "a_b"},
                    UnitsCase{"lone low surrogate",
                              u"a\xDE00"
                              u"b",
                              "a_b"},
                    UnitsCase{"high surrogate at the end", u"ab\xD83D", "ab_"}));

TEST(AssembleLongNameTest, APairIsNotJoinedAcrossTheEndOfAShortSlot) {
    Directory d;
    // The nearer slot holds two units and a terminator, so its high surrogate is not next to the
    // low one that opens the farther slot. Each half then counts as lone and yields its own '_'.
    d.Add(Slot(0x42, u"\xDE00z", 0x42)).Add(Slot(0x01, u"a\xD83D", 0x42));
    d.Add(ShortEntry("X       TXT"));
    std::string text;
    AssembleLongName(d.bytes.data(), d.Offset(), 0x42, Cp437(), text);
    EXPECT_EQ(text, "a__z");
}

TEST(NameDeletedEntryTest, RestoresTheFirstCharacterAndTakesTheLongName) {
    // The buffer holds 0xE5 where the 'R' was; that letter can come back only through the checksum
    // in the slot.
    const Directory d = DeletedFile(u"readme.txt", "README  TXT");
    EXPECT_EQ(NameDeletedEntry(d.bytes.data(), d.Offset(), true, Cp437()), "readme.txt");
    EXPECT_EQ(NameDeletedEntry(d.bytes.data(), d.Offset(), false, Cp437()), "README.TXT");
}

// 0xAA and 0x6D are the checksums of aEADME  TXT and *EADME  TXT: a byte no short name begins
// with.
TEST(NameDeletedEntryTest, AChecksumThatImpliesNoShortNameLeavesTheFirstCharacterLost) {
    // With the ten surviving bytes fixed, each checksum fits exactly one first byte, so there is
    // always an answer. It has to be rejected when a stored short name could not start with it:
    // here 'a', being lower case, and '*'.
    for (uint8_t checksum : {uint8_t{0xAA}, uint8_t{0x6D}}) {
        Directory d;
        d.Add(Slot(DELETED, u"readme.txt", checksum)).Add(Deleted(ShortEntry("README  TXT")));
        // The long name is refused too, although it was asked for: slots whose checksum implies an
        // impossible name are not taken as belonging to this entry.
        EXPECT_EQ(NameDeletedEntry(d.bytes.data(), d.Offset(), true, Cp437()), "?EADME.TXT");
    }
}

// FUSE drivers write aliases like "~1" that share nothing with the long name; the slots'
// checksum then names the lost byte (here '~') on its own.
TEST(NameDeletedEntryTest, AnAliasThatDoesNotDeriveFromTheLongNameKeepsIt) {
    // The names take two, one, one and three slots. "exactly13.txt" fills its slot to the last
    // unit, so the end of a whole name cannot depend on finding a terminator.
    for (const std::u16string& longName :
         {std::u16string(u"Holiday photo.jpg"), std::u16string(u"notes.txt"),
          std::u16string(u"exactly13.txt"),
          std::u16string(u"A long name of 39 characters, three!.x")}) {
        const Directory d = DeletedFile(longName, "~1      JPG");
        EXPECT_EQ(NameDeletedEntry(d.bytes.data(), d.Offset(), true, Cp437()),
                  std::string(longName.begin(), longName.end()));
        EXPECT_EQ(NameDeletedEntry(d.bytes.data(), d.Offset(), false, Cp437()), "~1.JPG");
    }
}

// Only one whole name makes the implied byte believable: a set whose farthest slot holds text
// after the name's end, whose nearer slot ends early, or whose surviving sequence bytes are out
// of order is not one.
TEST(NameDeletedEntryTest, AnImpliedByteNeedsTheSlotsOfOneWholeName) {
    const Entry entry = ShortEntry("~1      JPG");
    // All three sets below carry the right checksum, which would imply '~'. Only the shape of the
    // set can make the call refuse it.
    const uint8_t checksum = LongNameChecksum(entry.data());
    const std::u16string name = u"Holiday photo 2024.jpg";  // two slots

    Entry unpadded = Slot(DELETED, u"notes.txt", checksum);
    // Byte 30 is the low half of the thirteenth unit, which now reads 0xFF78 where 0xFFFF padding
    // belongs.
    unpadded[30] = 'x';      // text after the end of the name
    Directory farthestLost;  // the farthest slot is not one that ends a name
    farthestLost.Add(unpadded).Add(Slot(DELETED, name.substr(0, 13), checksum)).Add(Deleted(entry));
    Directory nearerEndsEarly;
    // The slot next to the entry holds "short" and a terminator, yet another slot lies farther
    // out. In a whole name every slot but the farthest is full.
    nearerEndsEarly.Add(Slot(DELETED, name.substr(13), checksum))
        .Add(Slot(DELETED, u"short", checksum))
        .Add(Deleted(entry));
    Directory outOfOrder;
    // These slots were not marked deleted, so their numbers can be checked: the one next to the
    // entry should be number 1 but says 2, and the farther one says 1.
    outOfOrder.Add(Slot(0x41, name.substr(13), checksum))
        .Add(Slot(0x42, name.substr(0, 13), checksum))
        .Add(Deleted(entry));
    for (const Directory* d : {&farthestLost, &nearerEndsEarly, &outOfOrder}) {
        // Neither the implied '~' nor the long name is used, even with the long-name option on.
        EXPECT_EQ(NameDeletedEntry(d->bytes.data(), d->Offset(), true, Cp437()), "?1.JPG");
    }
}

struct CaseBitsCase {
    uint8_t bits;
    const char* shown;
};

class CaseBitsTest : public testing::TestWithParam<CaseBitsCase> {};

// Windows NT and Linux store notes.txt as NOTES   TXT with two bits of byte 0x0C saying which
// part is lower case.
TEST_P(CaseBitsTest, LowerCaseBitsShowAsTheDriversShowThem) {
    Entry e = ShortEntry("NOTES   TXT");
    // Byte 12 lies behind the 11 name bytes, so changing it leaves the stored name as it is.
    e[12] = GetParam().bits;
    EXPECT_EQ(FormatShortName(e.data(), Cp437()), GetParam().shown);
    Directory deleted;
    // With no slot in front there is no checksum, so the first character shows as '?', while the
    // rest still follows the case bits.
    deleted.Add(Deleted(e));
    std::string lost = GetParam().shown;
    lost[0] = '?';
    EXPECT_EQ(NameDeletedEntry(deleted.bytes.data(), 0, true, Cp437()), lost);
    Directory inDeletedDirectory;
    // The same entry without a deletion mark: its first byte is intact and the name comes out
    // whole.
    inDeletedDirectory.Add(e);
    EXPECT_EQ(NameFileOfDeletedDirectory(inDeletedDirectory.bytes.data(), 0, true, Cp437()),
              GetParam().shown);
}

// 0x08 lowers the base and 0x10 the extension. 0xE7 is every other bit set, which must change
// nothing.
INSTANTIATE_TEST_SUITE_P(Bits, CaseBitsTest,
                         testing::Values(CaseBitsCase{0x00, "NOTES.TXT"},
                                         CaseBitsCase{0x08, "notes.TXT"},
                                         CaseBitsCase{0x10, "NOTES.txt"},
                                         CaseBitsCase{0x18, "notes.txt"},
                                         CaseBitsCase{0xE7, "NOTES.TXT"}));

TEST(NameDeletedEntryTest, ARestoredFirstLetterFollowsTheCaseBits) {
    Entry entry = ShortEntry("NOTES   TXT");
    entry[12] = 0x18;
    Directory d;
    // The checksum covers the upper-case bytes on disk, so the implied byte is 'N'. Lowering comes
    // afterwards, for display, and has to reach the restored letter as well.
    d.Add(Slot(DELETED, u"notes.txt", LongNameChecksum(entry.data()))).Add(Deleted(entry));
    EXPECT_EQ(NameDeletedEntry(d.bytes.data(), d.Offset(), false, Cp437()), "notes.txt");
}

TEST(NameDeletedEntryTest, NoSlotInFrontLeavesTheFirstCharacterLost) {
    Directory atStart;
    atStart.Add(Deleted(ShortEntry("README  TXT")));
    EXPECT_EQ(NameDeletedEntry(atStart.bytes.data(), 0, true, Cp437()), "?EADME.TXT");

    Directory afterFile;
    // The neighbour is an ordinary file entry and not a slot, so nothing can be learned from it.
    afterFile.Add(ShortEntry("OTHER   TXT")).Add(Deleted(ShortEntry("README  TXT")));
    EXPECT_EQ(NameDeletedEntry(afterFile.bytes.data(), afterFile.Offset(), true, Cp437()),
              "?EADME.TXT");
}

struct RestoreCase {
    const char* what;
    const char* codePage;
    std::u16string longName;
    const char* stored;  // the short name as the driver wrote it
    const char* shortShown;
    const char* longShown;
};

void PrintTo(const RestoreCase& c, std::ostream* os) {
    *os << c.what;
}

class RestoreFirstCharacterTest : public testing::TestWithParam<RestoreCase> {};

// Both names come from one buffer: the short one with its first byte restored, the long one from
// the slots. The code page matters to the first, since it decides which character the restored
// byte shows.
TEST_P(RestoreFirstCharacterTest, MatchesWhatTheDriverStored) {
    const RestoreCase& c = GetParam();
    const OemCodePage codePage(c.codePage);
    const Directory d = DeletedFile(c.longName, c.stored);
    EXPECT_EQ(NameDeletedEntry(d.bytes.data(), d.Offset(), false, codePage), c.shortShown)
        << c.what;
    EXPECT_EQ(NameDeletedEntry(d.bytes.data(), d.Offset(), true, codePage), c.longShown) << c.what;
}

// One long name can lead to different stored bytes: "été long.txt" begins with 0x82 (é) in one
// case and 0x90 (É) in the next, and the checksum decides between them. In the CP932 case just the
// lead byte 0x92 is lost; restored, it pairs with the surviving 0x86 and gives 中 again. In the
// last case the stored '_' is shown as the '¤' of the long name.
INSTANTIATE_TEST_SUITE_P(
    Drivers, RestoreFirstCharacterTest,
    testing::Values(RestoreCase{"lower case ASCII", "CP437", u"notes.txt", "NOTES   TXT",
                                "NOTES.TXT", "notes.txt"},
                    RestoreCase{"Latin-1 kept as it is", "CP437", u"\u00e9t\u00e9 long.txt",
                                "\x82T\x82LON~1TXT", "éTéLON~1.TXT", "été long.txt"},
                    RestoreCase{"Latin-1 upper-cased in Unicode", "CP437",
                                u"\u00e9t\u00e9 long.txt", "\x90T\x90LON~1TXT", "ÉTÉLON~1.TXT",
                                "été long.txt"},
                    RestoreCase{"missing letter as its base letter", "CP437", u"\u0141ukasz.txt",
                                "LUKASZ  TXT", "LUKASZ.TXT", "Łukasz.txt"},
                    RestoreCase{"missing letter as '_'", "CP437", u"\u0141ukasz.txt", "_UKASZ~1TXT",
                                "_UKASZ~1.TXT", "Łukasz.txt"},
                    RestoreCase{"upper case present in the code page", "CP852", u"\u0142ukasz.txt",
                                "\x9DUKASZ  TXT", "ŁUKASZ.TXT", "łukasz.txt"},
                    RestoreCase{"Greek upper-cased", "CP437", u"\u03c3x.txt", "\xE4X      TXT",
                                "ΣX.TXT", "σx.txt"},
                    RestoreCase{"0xE5 stored as 0x05", "CP437", u"\u03c3x.txt", "\x05X      TXT",
                                "σX.TXT", "σx.txt"},
                    RestoreCase{"Cyrillic upper-cased", "CP866", u"\u0434\u043e\u043c.txt",
                                "\x84\x8E\x8C     TXT", "ДОМ.TXT", "дом.txt"},
                    RestoreCase{"character a short name cannot hold", "CP437", u"+plus.txt",
                                "_PLUS~1 TXT", "_PLUS~1.TXT", "+plus.txt"},
                    RestoreCase{"CJK without a code page for it", "CP437", u"\u4e2d\u6587.txt",
                                "__      TXT", "__.TXT", "中文.txt"},
                    RestoreCase{"CJK in a double-byte code page", "CP932", u"\u4e2d\u6587.txt",
                                "\x92\x86\x95\xB6    TXT", "中文.TXT", "中文.txt"},
                    RestoreCase{"a character beyond the BMP first", "CP437", u"\U0001F600.txt",
                                "_       TXT", "_.TXT", "😀.txt"},
                    RestoreCase{"Latin-1 the code page lacks shows itself", "CP437",
                                u"\u00a4abc.txt", "_ABC    TXT", "¤ABC.TXT", "¤abc.txt"}));

TEST(NameDeletedEntryTest, DeletedDirectoryFollowsTheSameRule) {
    // Attribute 0x10 marks a directory; the name is restored in the same way as a file's.
    const Entry entry = ShortEntry("PHOTOS     ", 0x10);
    Directory d;
    d.Add(SlotsFor(u"Photos 2024", LongNameChecksum(entry.data()), true)).Add(Deleted(entry));
    EXPECT_EQ(NameDeletedEntry(d.bytes.data(), d.Offset(), true, Cp437()), "Photos 2024");
    EXPECT_EQ(NameDeletedEntry(d.bytes.data(), d.Offset(), false, Cp437()), "PHOTOS");
}

TEST(NameFileOfDeletedDirectoryTest, TakesMatchingSlotsOnlyWithTheOption) {
    const Entry entry = ShortEntry("REPORT~1DOC");
    Directory d;
    // The entry and its slots are undeleted here, since only the directory holding them was
    // deleted. No byte needs restoring, and the checksum serves just to match slots to entry.
    d.Add(SlotsFor(u"Report for May.doc", LongNameChecksum(entry.data()), false)).Add(entry);
    EXPECT_EQ(NameFileOfDeletedDirectory(d.bytes.data(), d.Offset(), true, Cp437()),
              "Report for May.doc");
    EXPECT_EQ(NameFileOfDeletedDirectory(d.bytes.data(), d.Offset(), false, Cp437()),
              "REPORT~1.DOC");
}

TEST(NameFileOfDeletedDirectoryTest, ForeignSlotsAreNotTaken) {
    Directory d;
    // The checksum of REPORT~1DOC is 0x11, so slots with 0x99 belong to some other entry.
    d.Add(SlotsFor(u"Someone else.doc", 0x99, false)).Add(ShortEntry("REPORT~1DOC"));
    EXPECT_EQ(NameFileOfDeletedDirectory(d.bytes.data(), d.Offset(), true, Cp437()),
              "REPORT~1.DOC");
    Directory atStart;
    atStart.Add(ShortEntry("REPORT~1DOC"));
    EXPECT_EQ(NameFileOfDeletedDirectory(atStart.bytes.data(), 0, true, Cp437()), "REPORT~1.DOC");
}

TEST(NameLiveDirectoryTest, FollowsSequenceNumbersWithoutChecksums) {
    Directory d;
    // The slots disagree in their checksums and match no entry, but their numbers 1 and 2 (with
    // the 0x40 end mark) are in order, which is enough here. The parts are joined with nothing
    // between them.
    d.Add(Slot(0x42, u"2024", 0x01)).Add(Slot(0x01, u"Holiday photo", 0x02));
    d.Add(ShortEntry("HOLIDA~1   ", 0x10));
    EXPECT_EQ(NameLiveDirectory(d.bytes.data(), d.Offset(), Cp437()), "Holiday photo2024");
}

TEST(NameLiveDirectoryTest, StopsAfterTheLastSlot) {
    Directory d;
    // 0x41 is number 1 and the end mark at once, so the name is complete. The 0x02 slot in front
    // would continue the count but must not be read.
    d.Add(Slot(0x02, u"not mine", 0x01)).Add(Slot(0x41, u"Music", 0x01));
    d.Add(ShortEntry("MUSIC      ", 0x10));
    EXPECT_EQ(NameLiveDirectory(d.bytes.data(), d.Offset(), Cp437()), "Music");
}

TEST(NameLiveDirectoryTest, ShortNameWithoutAFirstSlot) {
    Directory wrongSequence;
    // The slot next to the entry has to be number 1; a 2 there means that the start of the name is
    // missing.
    wrongSequence.Add(Slot(0x02, u"Music", 0x01)).Add(ShortEntry("MUSIC      ", 0x10));
    EXPECT_EQ(NameLiveDirectory(wrongSequence.bytes.data(), wrongSequence.Offset(), Cp437()),
              "MUSIC");
    Directory atStart;
    atStart.Add(ShortEntry("MUSIC      ", 0x10));
    EXPECT_EQ(NameLiveDirectory(atStart.bytes.data(), 0, Cp437()), "MUSIC");
    // Slots that hold no text would leave the directory nameless.
    Directory empty;
    empty.Add(Slot(0x41, u"", 0x01)).Add(ShortEntry("MUSIC      ", 0x10));
    EXPECT_EQ(NameLiveDirectory(empty.bytes.data(), empty.Offset(), Cp437()), "MUSIC");
}

TEST(NameLiveDirectoryTest, ALongRunOfSlotsStaysWithinTheNameField) {
    // 60 slots with consecutive sequence numbers: two ASCII units, then two-byte characters,
    // so that the limit falls inside a character.
    std::u16string name = u"ab";
    // Together 780 units, which fill 60 slots exactly and would take 2 + 778 * 2 = 1558 bytes as
    // UTF-8.
    name += std::u16string(60 * 13 - 2, u'\u00e9');
    Directory d;
    d.Add(SlotsFor(name, 0x01, false)).Add(ShortEntry("LONG       ", 0x10));
    const std::string text = NameLiveDirectory(d.bytes.data(), d.Offset(), Cp437());
    // After "ab" each character adds two bytes, so the length stays even. One more would fill the
    // field to its last byte.
    EXPECT_EQ(text.size(), static_cast<size_t>(FOUND_NAME_SIZE - 2));
    EXPECT_EQ(text.substr(0, 4), "abé");
    // The text ends with a whole character: the cut drops a character that does not fit and never
    // keeps half of it.
    EXPECT_EQ(text.substr(text.size() - 2), "é");
}

}  // namespace

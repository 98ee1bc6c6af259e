/*
 * Checks how entries found on a drive become listed records and how these are written as JSON, CSV
 * and an aligned text table. The tests fill a FoundEntryArray, change single entries, and let
 * Collect turn it into ListedRecord values; JsonText, CsvText and TextTable then run one writer
 * each into a string that is compared with literal text or, for JSON, with a document dumped by
 * nlohmann::json. Position in the collected records differs from the index in the list, because
 * the drive record at 0 and the sentinels are left out. The remaining tests check the helpers on
 * their own: dates, escaping, column widths and human-readable sizes.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "cli/ListFormats.h"
#include "fixtures/CliEntryList.h"
#include "scan/CodePage.h"
#include "scan/EntryChecks.h"
#include "scan/EntryPaths.h"
#include "scan/RatingReason.h"
#include "volume/DiskLayout.h"
#include "volume/HumanSize.h"

namespace {

// Sets only the packed date and time words and zeroes the two fields after them, so the expected
// text has whole, even seconds.
void SetDateTime(FoundEntry& e, uint16_t date, uint16_t time) {
    e.modified = {date, time, 0, 0};
}

// Packs a date as FAT does: seven bits of years since 1980, four of month, five of day. 2024-05-17
// is 44 << 9 | 5 << 5 | 17 = 0x58B1. Nothing is range-checked, so that a test can build month 13,
// which still fits its four bits.
constexpr uint16_t Date(int year, int month, int day) {
    return static_cast<uint16_t>(((year - 1980) << 9) | (month << 5) | day);
}
// Seconds are kept in steps of two, so an odd second would come back one lower; the cases use even
// ones. 12:34:56 is 12 << 11 | 34 << 5 | 28 = 0x645C. Hour 24 fits the five bits and makes an
// invalid time.
constexpr uint16_t Time(int hour, int minute, int second) {
    return static_cast<uint16_t>((hour << 11) | (minute << 5) | (second / 2));
}

// `what` also becomes the test's name, so it must be unique and made of letters, digits and
// spaces.
struct ModifiedCase {
    const char* what;
    int32_t kind;
    uint16_t date;
    uint16_t time;
    const char* expected;  // nullptr: no date
};

class CliEntryModified : public testing::TestWithParam<ModifiedCase> {};

TEST_P(CliEntryModified, IsIsoTextOrNothing) {
    FoundEntry e = ListRecord("X", 1, GetParam().kind);
    SetDateTime(e, GetParam().date, GetParam().time);
    const auto modified = EntryModified(e);
    if (GetParam().expected == nullptr) {
        // The message is evaluated only when the check fails, and then `modified` does hold a
        // value to print.
        EXPECT_FALSE(modified.has_value()) << *modified;
    } else {
        // Must be an ASSERT, since the next line reads the value.
        ASSERT_TRUE(modified.has_value());
        EXPECT_EQ(*modified, GetParam().expected);
    }
}

// The valid dates include 1980-01-01, the lowest that the packed form can hold. A zero date has
// month 0 and day 0 and so names no day, whatever its time says. The two directory cases differ on
// purpose: a deleted directory shows its date, a live one shows none even when the words are
// valid.
INSTANTIATE_TEST_SUITE_P(
    Dates, CliEntryModified,
    testing::Values(
        ModifiedCase{"file", KIND_FILE, Date(2024, 5, 17), Time(12, 34, 56), "2024-05-17T12:34:56"},
        ModifiedCase{"midnight", KIND_FILE, Date(1980, 1, 1), Time(0, 0, 0), "1980-01-01T00:00:00"},
        ModifiedCase{"deleted dir", KIND_DELETED_DIR, Date(2099, 12, 31), Time(23, 59, 58),
                     "2099-12-31T23:59:58"},
        ModifiedCase{"zero date", KIND_FILE, 0, Time(1, 2, 4), nullptr},
        ModifiedCase{"month 13", KIND_FILE, Date(2024, 13, 1), Time(1, 2, 4), nullptr},
        ModifiedCase{"hour 24", KIND_FILE, Date(2024, 1, 1), Time(24, 0, 0), nullptr},
        ModifiedCase{"live directory", KIND_DIR, Date(2024, 5, 17), Time(12, 34, 56), nullptr}),
    [](const testing::TestParamInfo<ModifiedCase>& p) {
        std::string name = p.param.what;
        // GoogleTest accepts only letters, digits and underscores in a parameter's name, so "month
        // 13" becomes "month_13".
        for (char& c : name) {
            if (c == ' ') c = '_';
        }
        return name;
    });

TEST(CliListFormats, CsvFieldsAreQuotedOnlyWhenTheyMustBe) {
    // Only a comma or a quote calls for quoting, with inner quotes doubled. Line breaks do not,
    // because they are already escaped to plain text by then. Backslashes are doubled so that a
    // name containing the four characters \x0A cannot be taken for an escaped line break.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"plain.txt", "plain.txt"},
        {"", ""},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        // Control bytes never reach the output raw: line breaks and escape sequences alike.
        {"two\nlines", "two\\x0Alines"},
        {"cr\r", "cr\\x0D"},
        {"\x1b]0;owned\x07.txt", "\\x1B]0;owned\\x07.txt"},
        {"back\\slash, \x7f", "\"back\\\\slash, \\x7F\""},
        {"Résumé 2026.pdf", "Résumé 2026.pdf"},
        {"c1\xC2\x9B"
         "2J,x",
         "\"c1\\u009B2J,x\""},
    };
    for (const auto& [text, field] : cases) EXPECT_EQ(CsvField(text), field) << text;
}

TEST(CliListFormats, TerminalTextShowsControlCharactersAsEscapes) {
    EXPECT_EQ(TerminalSafe("Caf\xC3\xA9.jpg"), "Caf\xC3\xA9.jpg");
    EXPECT_EQ(TerminalSafe("evil\x1B[2J.txt"), "evil\\x1B[2J.txt");
    EXPECT_EQ(TerminalSafe("a\\b\x7F"), "a\\\\b\\x7F");
    // C1 controls as well: U+009B opens a control sequence on many terminals, as ESC [ does.
    EXPECT_EQ(TerminalSafe("csi\xC2\x9B"
                           "2J.txt"),
              "csi\\u009B2J.txt");
    // U+0080 and U+009F are the two ends of the C1 range, so an off-by-one at either side would
    // show here or in the U+00A0 check below.
    EXPECT_EQ(TerminalSafe("nel\xC2\x85|\xC2\x80\xC2\x9F"), "nel\\u0085|\\u0080\\u009F");
    // The characters around them stay: U+00A0 and U+00E9 are no controls, nor is a lone 0xC2.
    EXPECT_EQ(TerminalSafe("\xC2\xA0\xC3\xA9\xC2"), "\xC2\xA0\xC3\xA9\xC2");
}

// Partition 0 stands for a source without a partition table. The cluster size of 2048 bytes is
// what the expected cluster counts are worked out from.
std::vector<ListedRecord> Collect(const FoundEntryArray& list, char drive = 'C',
                                  int partition = 0) {
    // ListedDrive takes a pointer to the code page, so it has to outlive the walk; being static,
    // it is also built just once for all tests.
    static const OemCodePage codePage("CP437");
    std::vector<ListedRecord> records;
    ForEachListedRecord(list, ListedDrive{drive, partition, &codePage, 2048},
                        [&](const ListedRecord& r) { records.push_back(r); });
    return records;
}

// The shared sample: entry 2, Report.txt, gets a fair rating with a reason and a date, while the
// others stay as the fixture made them. In the result it is at position 1, because the drive
// record is not listed.
std::vector<ListedRecord> ScannedRecords() {
    FoundEntryArray list;
    FillScannedList(list);
    list[2].rating = RATING_FAIR;
    list[2].reason = REASON_CLUSTER_IN_USE;
    list[2].reasonValue = 6;
    SetDateTime(list[2], Date(2024, 5, 17), Time(12, 34, 56));
    return Collect(list);
}

// The text is taken after Finish, which has to close the array even when no record was written: an
// empty list must give "[]" and a line break.
std::string JsonText(const std::vector<ListedRecord>& records) {
    std::ostringstream out;
    ListJsonWriter writer(out);
    for (const ListedRecord& r : records) writer.Write(r);
    writer.Finish();
    return out.str();
}

std::string CsvText(const std::vector<ListedRecord>& records) {
    std::ostringstream out;
    ListCsvWriter writer(out);
    for (const ListedRecord& r : records) writer.Write(r);
    writer.Finish();
    return out.str();
}

// Two passes over the same records: the widths of the columns depend on the longest value in each,
// so all rows must be measured before the header is written.
std::string TextTable(const std::vector<ListedRecord>& records, bool withReason = false,
                      bool humanSizes = false) {
    std::ostringstream out;
    ListTextTable table(withReason, humanSizes);
    for (const ListedRecord& r : records) table.Measure(r);
    {
        // The inner scope ends `output` before the string is read, so that text it may still hold
        // until its destruction is not missed.
        ListOutput output(out);
        table.WriteHeader(output);
        for (const ListedRecord& r : records) table.WriteRow(output, r);
    }
    return out.str();
}

// The whole list as one JSON document, dumped at once: what the writer must match byte for
// byte.
std::string WholeDocument(const std::vector<ListedRecord>& records) {
    using Json = nlohmann::ordered_json;
    // Gives null for a missing value, so the key stays in the object instead of being left out.
    const auto optional = [](const auto& value) { return value ? Json(*value) : Json(nullptr); };
    Json list = Json::array();
    for (const ListedRecord& r : records) {
        // Size, rating and reason have a meaning for files only; for directories they are written
        // as null.
        const bool file = r.IsFile();
        Json item;
        // ordered_json keeps keys in the order of assignment, so the order of these lines is part
        // of the format and must match the writer's.
        item["drive"] = std::string(1, r.drive);
        item["partition"] = r.partition != 0 ? Json(r.partition) : nullptr;
        item["index"] = r.index;
        item["kind"] = KindName(r.kind);
        item["name"] = r.name;
        item["shortName"] = optional(r.shortName);
        item["firstCharLost"] = r.firstCharLost;
        item["firstCharFrom"] = optional(r.firstCharFrom);
        item["path"] = r.path;
        item["outputName"] = optional(r.outputName);
        item["size"] = file ? Json(r.size) : nullptr;
        item["rating"] = file ? Json(r.rating == RATING_GOOD ? "good" : "fair") : nullptr;
        item["reason"] = file ? Json(r.reason) : nullptr;
        item["startCluster"] = r.startCluster;
        item["clusters"] = optional(r.clusters);
        item["attributes"] = optional(r.attributes);
        item["level"] = r.level;
        item["created"] = optional(r.created);
        item["modified"] = optional(r.modified);
        item["accessed"] = optional(r.accessed);
        list.push_back(std::move(item));
    }
    // Two spaces of indent, non-ASCII text left as it is, and invalid UTF-8 replaced by U+FFFD;
    // with the default handler dump would throw on such names.
    return list.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

TEST(CliListFormats, JsonHasOneObjectPerListedRecord) {
    const nlohmann::ordered_json json = nlohmann::ordered_json::parse(JsonText(ScannedRecords()));
    ASSERT_EQ(json.size(), 11u);
    // Positions in the array run one behind the list's indices until the first sentinel: DOCS is
    // entry 1, Report.txt entry 2.
    const nlohmann::ordered_json& docs = json[0];
    EXPECT_EQ(docs["kind"], "dir");
    EXPECT_TRUE(docs["size"].is_null());
    EXPECT_TRUE(docs["rating"].is_null());
    EXPECT_TRUE(docs["modified"].is_null());
    const nlohmann::ordered_json& report = json[1];
    EXPECT_EQ(report["index"], 2);
    EXPECT_EQ(report["kind"], "file");
    EXPECT_EQ(report["name"], "Report.txt");
    EXPECT_EQ(report["path"], "/DOCS/Report.txt");
    EXPECT_EQ(report["size"], 100);
    EXPECT_EQ(report["rating"], "fair");
    EXPECT_EQ(report["reason"], "cluster 6 is in use");
    EXPECT_TRUE(docs["reason"].is_null());
    EXPECT_EQ(report["startCluster"], 5);
    EXPECT_EQ(report["level"], 2);
    EXPECT_EQ(report["modified"], "2024-05-17T12:34:56");
    EXPECT_EQ(report["drive"], "C");
    EXPECT_TRUE(report["partition"].is_null());  // the source has no partition table
    EXPECT_EQ(report["outputName"], "Report.txt");
    // 100 bytes fit in one cluster of 2048.
    EXPECT_EQ(report["clusters"], 1);
    EXPECT_TRUE(docs["clusters"].is_null());
    // The lost first character is shown as '?' in the name but as '_' in the output name.
    EXPECT_EQ(json[3]["name"], "?ETTER.TXT");
    EXPECT_EQ(json[3]["outputName"], "_ETTER.TXT");
    EXPECT_EQ(json[3]["firstCharLost"], true);
    EXPECT_EQ(report["firstCharLost"], false);
    EXPECT_EQ(json[2]["kind"], "deleted-dir");
    // Entry 9 is at position 7, because both the drive record and the sentinel at index 7 are left
    // out before it.
    EXPECT_EQ(json[7]["path"], "/1234/Lost.txt");
    EXPECT_EQ(json[7]["rating"], "good");
}

// Written record by record, the output is what one dump of the whole document gives:
// quotes, backslashes, control characters, UTF-8, invalid UTF-8, several drives, no records.
TEST(CliListFormats, JsonWrittenRecordByRecordIsTheWholeDocumentsBytes) {
    FoundEntryArray list;
    FillScannedList(list);
    const std::vector<std::string> names = {"say \"hi\".txt",
                                            "back\\slash",
                                            "tab\there",
                                            "esc\x1B[2J",
                                            "Caf\xC3\xA9 \xE2\x82\xAC.jpg",
                                            "bad \xE5\xFF utf8",
                                            "del\x7F",
                                            "\xF0\x9F\x98\x80"};
    // Starts at entry 1, as entry 0 is the drive record. Entry 1 is a directory, so its quotes
    // also turn up in the paths of what lies under it. The names must be set before Collect, which
    // builds those paths.
    for (size_t i = 0; i < names.size(); ++i) {
        list.SetName(list[static_cast<int>(i) + 1], names[i]);
    }
    SetDateTime(list[2], Date(2024, 5, 17), Time(12, 34, 56));
    std::vector<ListedRecord> records = Collect(list);
    // The same list under another drive and partition, so that "partition" is written as a number
    // here and as null in the first set.
    std::vector<ListedRecord> second = Collect(list, 'D', 2);
    EXPECT_EQ(JsonText(records), WholeDocument(records));
    // Records of two drives go through one writer, which must keep them in a single array with the
    // separators unbroken.
    std::vector<ListedRecord> both = records;
    both.insert(both.end(), second.begin(), second.end());
    EXPECT_EQ(JsonText(both), WholeDocument(both));
    EXPECT_EQ(JsonText({}), "[]\n");
}

// A byte that JSON escapes, or that may start invalid UTF-8, is found wherever it stands in a
// name: the check takes eight bytes at a time, then the rest one by one.
TEST(CliListFormats, JsonEscapesAByteAtAnyPlaceOfAName) {
    const ListedRecord file = ScannedRecords()[1];
    std::vector<ListedRecord> records;
    // The length 9 is given explicitly and must follow any change to the list. The space and '~'
    // at the end are the first and last printable ASCII characters and must come through
    // unescaped, just inside the limits that 0x1F and 0x7F test from outside.
    for (const char special : std::string("\"\\\x01\x1F\x7F\x80\xFF ~", 9)) {
        // 17 characters make two blocks of eight and one left over, so the special byte visits
        // each place of both blocks and the remainder.
        for (size_t at = 0; at < 17; ++at) {
            ListedRecord r = file;
            r.name.assign(17, 'a');
            r.name[at] = special;
            // The leading '/' shifts the byte by one place, so each record tests two alignments,
            // one in the name and one in the path.
            r.path = "/" + r.name;
            records.push_back(r);
        }
    }
    EXPECT_EQ(JsonText(records), WholeDocument(records));
}

// Paths come from the directories above each record, lost directories of the complete scan
// hang under the root, and sentinels are skipped: the same as the paths of the whole list.
TEST(CliListFormats, RecordsCarryTheirPathsFromTheRoot) {
    FoundEntryArray list;
    FillScannedList(list);
    const std::vector<std::string> paths = AllEntryPaths(list);
    const std::vector<ListedRecord> records = Collect(list);
    // Without records the loop below would check nothing and still pass.
    ASSERT_FALSE(records.empty());
    int previous = 0;
    for (const ListedRecord& r : records) {
        // Starting from 0 this proves two things: the indices rise strictly, so no record comes
        // twice, and the drive record at 0 is never among them.
        EXPECT_GT(r.index, previous);
        previous = r.index;
        EXPECT_TRUE(IsListedRecord(list, r.index));
        EXPECT_EQ(r.path, paths[static_cast<size_t>(r.index)]);
        EXPECT_EQ(r.name, std::string(list[r.index].name));
    }
}

// One schema for a card and for a partitioned disk: the same fields in the same order.
TEST(CliListFormats, EveryRecordHasEveryFieldWhateverTheSource) {
    FoundEntryArray list;
    FillScannedList(list);
    // Parsed as ordered_json because the order of the keys is compared; plain nlohmann::json would
    // sort them and hide a change.
    const nlohmann::ordered_json card = nlohmann::ordered_json::parse(JsonText(Collect(list)));
    const nlohmann::ordered_json disk =
        nlohmann::ordered_json::parse(JsonText(Collect(list, 'D', 2)));
    std::vector<std::string> keys;
    for (const auto& [key, value] : card[0].items()) keys.push_back(key);
    EXPECT_EQ(keys,
              (std::vector<std::string>{"drive",  "partition",    "index",         "kind",
                                        "name",   "shortName",    "firstCharLost", "firstCharFrom",
                                        "path",   "outputName",   "size",          "rating",
                                        "reason", "startCluster", "clusters",      "attributes",
                                        "level",  "created",      "modified",      "accessed"}));
    // Both documents come from the same list and so have the same number of records. The loop
    // covers files and directories alike: a field without a value must be null, not absent.
    for (size_t i = 0; i < card.size(); ++i) {
        std::vector<std::string> diskKeys;
        for (const auto& [key, value] : disk[i].items()) diskKeys.push_back(key);
        EXPECT_EQ(diskKeys, keys);
    }
    EXPECT_EQ(disk[0]["drive"], "D");
    EXPECT_EQ(disk[0]["partition"], 2);
}

TEST(CliListFormats, EntryFieldsComeFromTheDirectoryEntry) {
    FoundEntryArray list;
    FillScannedList(list);
    FoundEntry& e = list[2];
    // The 11 name bytes as stored on disk: eight of name and three of extension, padded with
    // spaces and without a dot. 0xE5 is the mark of a deleted entry in place of the first
    // character, which therefore reads as '?' in the short name.
    const uint8_t raw[11] = {0xE5, 'E', 'P', 'O', 'R', 'T', ' ', ' ', 'T', 'X', 'T'};
    std::copy(std::begin(raw), std::end(raw), e.rawEntry);
    // 0x21 is read-only (0x01) with archive (0x20), hence "RA" below.
    e.attributes = 0x21;
    const uint16_t created = Date(2023, 1, 2), createdTime = Time(3, 4, 6);
    const uint16_t accessed = Date(2024, 6, 1);
    e.created = {created, createdTime, 0, 0};  // as the walk takes them from the entry
    // FAT records only a day for the last access, so the expected text has no time part.
    e.accessed = {accessed, 0, 0, 0};
    // One byte more than two clusters of 2048, so a count that rounds down would give 2 instead of
    // 3.
    e.size = 4097;
    const ListedRecord r = Collect(list)[1];
    EXPECT_EQ(r.shortName, "?EPORT.TXT");
    EXPECT_EQ(r.attributes, "RA");
    EXPECT_EQ(r.created, "2023-01-02T03:04:06");
    EXPECT_EQ(r.accessed, "2024-06-01");
    EXPECT_EQ(r.clusters, 3u);                            // 4097 bytes in 2048-byte clusters
    EXPECT_EQ(Collect(list)[0].shortName, std::nullopt);  // a live directory keeps no entry
    // All six attribute bits from 0x01 to 0x20, so the letters come out in bit order.
    EXPECT_EQ(AttributeLetters(0x3F), "RHSVDA");
    EXPECT_EQ(AttributeLetters(0), "");
}

TEST(CliListFormats, CsvHasAHeaderAndTheSameColumnsAsJson) {
    const std::string header =
        "drive,partition,index,kind,name,shortName,firstCharLost,firstCharFrom,path,outputName,"
        "size,rating,"
        "reason,startCluster,clusters,attributes,level,created,modified,accessed";
    const std::string text = CsvText(ScannedRecords());
    // The first line ends with CR LF, as do the rows checked below.
    EXPECT_EQ(text.substr(0, text.find("\r\n")), header);
    // What is null in JSON is an empty field here, so the commas keep their number: the directory
    // row has just as many as the file row.
    EXPECT_NE(text.find("\r\nC,,2,file,Report.txt,,false,,/DOCS/Report.txt,Report.txt,100,fair,"
                        "cluster 6 is in use,5,1,,2,,2024-05-17T12:34:56,\r\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\r\nC,,1,dir,DOCS,,false,,/DOCS,,,,,0,,,1,,,\r\n"), std::string::npos)
        << text;
    // The header does not depend on a first record, so an empty list still names its columns.
    EXPECT_EQ(CsvText({}), header + "\r\n");
}

TEST(CliListFormats, TextIsATableWithAlignedColumns) {
    const std::vector<ListedRecord> records = ScannedRecords();
    // Index, size and cluster are aligned to the right, the others to the left, and each column is
    // as wide as its longest cell or its heading. A value that does not apply is shown as "-". The
    // path comes last and gets no padding.
    EXPECT_EQ(TextTable({records[0], records[1], records[3]}),
              "INDEX  KIND  RATING  SIZE  CLUSTER  MODIFIED             PATH\n"
              "    1  dir   -          -        0  -                    /DOCS\n"
              "    2  file  fair     100        5  2024-05-17 12:34:56  /DOCS/Report.txt\n"
              "    4  file  good       7        9  -                    /DOCS/OLD/?ETTER.TXT\n");
}

TEST(CliListFormats, TerminalColumnsCountWhatTheTerminalShows) {
    // Width is neither bytes nor characters: CJK characters and the emoji take two columns each. A
    // broken sequence takes one column as a whole, so E5 86 followed by 'z' gives 2. Escapes count
    // as the plain text they have become, four columns for \x1B.
    const std::vector<std::pair<std::string, size_t>> cases = {
        {"", 0},      {"IMG_0001.JPG", 12}, {"Bär", 3},  {"写真", 4}, {"\xF0\x9F\x93\xB7", 2},
        {"a\xC3", 2}, {"\xE5\x86z", 2},     {"\\x1B", 4}};
    for (const auto& [text, columns] : cases) EXPECT_EQ(TerminalColumns(text), columns) << text;
}

TEST(CliListFormats, TextColumnsStayAlignedAfterNamesBeyondAscii) {
    // Padding counts what the terminal shows, not bytes: two bytes of UTF-8 for "ä", three for
    // "写" which takes two columns.
    std::vector<ListedRecord> records = ScannedRecords();
    // The reason column is switched on because the path is only padded when something follows it.
    // The two paths take 13 and 14 columns but 14 and 16 bytes, so the first needs one space more
    // than the second; padding by bytes would add two.
    records[1].path = "/DOCS/Bär.txt";
    records[3].path = "/DOCS/写真.jpg";
    EXPECT_EQ(TextTable({records[0], records[1], records[3]}, true),
              "INDEX  KIND  RATING  SIZE  CLUSTER  MODIFIED             PATH            REASON\n"
              "    1  dir   -          -        0  -                    /DOCS           -\n"
              "    2  file  fair     100        5  2024-05-17 12:34:56  /DOCS/Bär.txt   cluster 6 "
              "is in use\n"
              "    4  file  good       7        9  -                    /DOCS/写真.jpg  "
              "date not recorded\n");
}

TEST(CliListFormats, HumanReadableSizesInTheTable) {
    std::vector<ListedRecord> records = ScannedRecords();
    // 1536 KiB is 1.5 MiB. Its seven characters are wider than the heading, so the size column
    // grows and the "-" of the directory moves right with it.
    records[1].size = 1536 * 1024;
    EXPECT_EQ(TextTable({records[0], records[1]}, false, true),
              "INDEX  KIND  RATING     SIZE  CLUSTER  MODIFIED             PATH\n"
              "    1  dir   -             -        0  -                    /DOCS\n"
              "    2  file  fair    1.5 MiB        5  2024-05-17 12:34:56  /DOCS/Report.txt\n");
}

TEST(CliListFormats, HumanSizesCountInPowersOf1024) {
    // One decimal below ten units and none from ten on, cut off rather than rounded: 10239 bytes
    // are 9.999 KiB and give 9.9, 7945 MiB are 7.76 GiB and give 7.7. The largest value falls just
    // short of 16 EiB and so gives 15.
    const std::vector<std::pair<uint64_t, std::string>> cases = {{0, "0 B"},
                                                                 {1023, "1023 B"},
                                                                 {1024, "1.0 KiB"},
                                                                 {1536, "1.5 KiB"},
                                                                 {10239, "9.9 KiB"},
                                                                 {10240, "10 KiB"},
                                                                 {16777216, "16 MiB"},
                                                                 {uint64_t{7945} << 20, "7.7 GiB"},
                                                                 {UINT64_MAX, "15 EiB"}};
    for (const auto& [bytes, text] : cases) EXPECT_EQ(HumanSize(bytes), text) << bytes;
}

TEST(CliListFormats, VerboseTextEndsEachRowWithTheReason) {
    const std::vector<ListedRecord> records = ScannedRecords();
    // With the reason as the last column the path is padded to its longest value, 16 characters
    // here, and a directory, which has no reason, ends its row with "-".
    EXPECT_EQ(
        TextTable({records[0], records[1]}, true),
        "INDEX  KIND  RATING  SIZE  CLUSTER  MODIFIED             PATH              REASON\n"
        "    1  dir   -          -        0  -                    /DOCS             -\n"
        "    2  file  fair     100        5  2024-05-17 12:34:56  /DOCS/Report.txt  cluster 6 "
        "is in use\n");
}

}  // namespace

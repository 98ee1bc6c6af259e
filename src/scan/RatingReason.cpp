/*
 * Turns the reason code kept in a found record into the short text shown with its rating.
 * RatingReasonText takes one main phrase from a switch on the code, then adds notes on a guessed
 * start cluster, an odd date or time and a guessed first letter. What reasonValue and reasonOther
 * hold depends on the code: a cluster, a byte value, a format, a length or another record's index,
 * so a case must read them the way its code defines. An empty string means nothing to say, and the
 * records are only read.
 */
#include "scan/RatingReason.h"

#include <string>

#include "carve/CarvedFile.h"
#include "scan/ContentType.h"
#include "scan/EntryChecks.h"
#include "scan/EntryPaths.h"
#include "scan/FirstCharSource.h"
#include "scan/FoundEntryArray.h"
#include "seams/MessageTexts.h"
#include "volume/HumanSize.h"

namespace {

const char* FormatName(uint32_t format) {
    return CarveFormatName(static_cast<CarveFormat>(format));
}

// `end` is one past the last cluster: 12 and 14 give "12-13", 20 and 21 give "20". The range must
// not be empty, or it would print backwards.
std::string ClusterRange(uint64_t first, uint64_t end) {
    return end - first == 1 ? std::to_string(first)
                            : std::to_string(first) + "-" + std::to_string(end - 1);
}

// "read in 3 pieces around clusters 12-13, 20": the gaps between the pieces, the first few.
std::string PiecesText(const FoundEntry& e) {
    constexpr size_t kGapsShown = 4;
    std::string text = "read in " + std::to_string(e.pieces.Count()) + " pieces around clusters ";
    const auto& runs = e.pieces.Runs();
    size_t gaps = 0;
    for (size_t k = 1; k < runs.size(); ++k) {
        // The first cluster after the previous run: 2 clusters from 10 give 12. Widening before
        // the addition keeps the sum from wrapping in a narrower type.
        const uint64_t from = uint64_t{runs[k - 1].first} + runs[k - 1].count;
        // A run that follows directly leaves no gap, and one that lies lower on the volume has
        // none to name. This also keeps the range passed to ClusterRange from being empty.
        if (runs[k].first <= from) continue;
        // Gaps past the fourth are still counted, though not written, for the tail: six gaps end
        // in "and 2 more gaps".
        if (++gaps > kGapsShown) continue;
        text += (gaps > 1 ? ", " : "") + ClusterRange(from, runs[k].first);
    }
    if (gaps > kGapsShown) text += " and " + std::to_string(gaps - kGapsShown) + " more gaps";
    return text;
}

// A record without pieces yields no phrase, so its text may consist of the notes alone.
std::string SteppedText(const FoundEntry& e, const FoundEntryArray& entries) {
    if (!e.pieces.Given()) return {};
    const std::string claimer = e.reasonOther > 0 ? EntryPath(entries, e.reasonOther)
                                                  : std::string("a file found by its contents");
    return PiecesText(e) + " (cluster " + std::to_string(e.reasonValue) + " is claimed by " +
           claimer + ")";
}

std::string ClusterReason(const FoundEntry& e, const FoundEntryArray& entries) {
    switch (e.reason) {
        case REASON_ALL_FREE:
            return "all clusters free";
        case REASON_CONTENT_NOT_READ:
            return "all clusters free, content not read";
        case REASON_EMPTY:
            return "nothing to recover: empty file";
        case REASON_ONE_BYTE:
            // Zeros get their own words; another value is shown in decimal, so 0xFF reads as 255.
            return e.reasonValue == 0
                       ? "content is all zeros"
                       : "content is all one byte (" + std::to_string(e.reasonValue) + ")";
        case REASON_CLUSTER_IN_USE:
            return "cluster " + std::to_string(e.reasonValue) + " is in use";
        case REASON_PAST_END:
            return "runs past the end of the volume: the rest is read from the start of the data "
                   "area";
        case REASON_SHARES_CLUSTERS:
            return "shares clusters with " + EntryPath(entries, e.reasonOther);
        case REASON_CONTENT_MISMATCH: {
            // The expected type is not stored but worked out again from the name, so this text
            // follows the name the record has now.
            const std::string expected =
                ContentTypeText(ContentTypeOfName(std::string_view(e.name)));
            // With no type recognised in the content, only what it is not can be told.
            if (e.reasonValue == CONTENT_TYPE_NONE) return "content is not " + expected;
            return "content is " + ContentTypeText(static_cast<int>(e.reasonValue)) + ", not " +
                   expected;
        }
        case REASON_END_MISMATCH:
            return "content does not end as " +
                   ContentTypeText(ContentTypeOfName(std::string_view(e.name))) + " does";
        case REASON_START_UNSURE:
            return "start cluster unsure: its high word may be lost";
        case REASON_SET_CHECKSUM:
            return "its directory entries fail their checksum";
        case REASON_CHAIN_UNSURE:
            return "its cluster chain no longer holds";
        case REASON_CARVED_WHOLE:
            return std::string(FormatName(e.reasonValue)) + " complete, " + HumanSize(e.size);
        case REASON_CARVED_STEPPED:
            return std::string(FormatName(e.reasonValue)) + " complete, " + HumanSize(e.size) +
                   ", read over clusters that step over files in use";
        case REASON_CARVED_AROUND:
            // Without pieces the phrase ends at the size.
            return std::string(FormatName(e.reasonValue)) + " complete, " + HumanSize(e.size) +
                   (e.pieces.Given() ? ", " + PiecesText(e) + " that other found files claim" : "");
        case REASON_STEPPED_OVER:
            return SteppedText(e, entries);
        case REASON_PIECES_DECODED:
            return e.pieces.Count() > 1
                       ? std::to_string(e.pieces.Count()) + " pieces, decoded whole"
                       : "decoded whole";
        // Here reasonValue is a length in bytes, not a cluster.
        case REASON_PIECES_NOT_DECODED:
            return "decodes for " + HumanSize(e.reasonValue) + " of " + HumanSize(e.size) +
                   ", and no free clusters after that make it whole";
        case REASON_MOVIE_REBUILT: {
            std::string text = e.pieces.Count() > 1 ? std::to_string(e.pieces.Count()) +
                                                          " pieces, rebuilt from its index"
                                                    : "its samples agree with its index";
            if (e.reasonValue > 0)
                text += "; where " + std::to_string(e.reasonValue + 1) +
                        " clusters between pieces belong is unsure";
            else if (e.pieces.Count() > 1)
                text += ", every sample checked";
            return text;
        }
        case REASON_MOVIE_BROKEN:
            return "its samples agree with its index for " + HumanSize(e.reasonValue) + " of " +
                   HumanSize(e.size) + ", and no free clusters after that make it whole";
        case REASON_MOVIE_NO_INDEX:
            return "only its media data is found: its index (moov) is not, so it does not play";
        case REASON_UNREADABLE:
            return CountText(e.reasonValue, "sector", "sectors") + " unreadable";
        case REASON_CARVED_DAMAGED:
            // The size is the length up to the break here, while the complete carved files above
            // show their full length.
            return std::string(FormatName(e.reasonValue)) + " damaged after " + HumanSize(e.size);
        case REASON_SIZE_NOT_STRUCTURE:
            // Both lengths are written as exact byte counts, since rounded sizes could hide a
            // small difference. The format sits in reasonOther because reasonValue is taken by the
            // structure's length.
            return "its entry says " + std::to_string(e.size) + " bytes, its " +
                   FormatName(static_cast<uint32_t>(e.reasonOther)) + " structure ends after " +
                   std::to_string(e.reasonValue);
        case REASON_CONTENT_CONFIRMED:
            return "all clusters free, content is " +
                   ContentTypeText(ContentTypeOfName(std::string_view(e.name)));
        case REASON_CONTENT_BEGINS:
            return "all clusters free, content begins as " +
                   ContentTypeText(ContentTypeOfName(std::string_view(e.name)));
        // REASON_NONE and unknown codes end here, and the caller's notes then stand without a main
        // phrase.
        default:
            return {};
    }
}

// Most starts were not guessed: the text is only put together for those that were.
std::string StartGuessText(const FoundEntry& e) {
    const char* how = nullptr;
    switch (e.startGuess) {
        case START_FROM_CONTENT:
            how = "high word restored from content";
            break;
        case START_FROM_NEIGHBOURS:
            how = "high word restored from neighbours";
            break;
        case START_FROM_BOTH:
            how = "high word restored from content and neighbours";
            break;
        default:
            // Starts taken as stored, and those of carved files, need no note.
            return {};
    }
    return "start cluster " + std::to_string(e.startCluster) + " guessed: " + how;
}

// What the entry's modification date and time hold when they name no moment.
std::string DateText(const FoundEntry& e) {
    std::string text;
    // The two known driver habits are sorted out first, so that they get their own words and not
    // "date not valid".
    switch (DateAsDriversWriteIt(e.modified.date)) {
        case UnrecordedDate::Zero:
            text = "date not recorded";
            break;
        case UnrecordedDate::MonthZero:
            text = "month 0 as written by some drivers";
            break;
        case UnrecordedDate::No:
            if (!CheckDate(e.modified.date)) text = "date not valid";
            break;
    }
    // The time is judged apart from the date, so both can be reported: "date not valid, time not
    // valid".
    if (!CheckTime(e.modified.time)) text += text.empty() ? "time not valid" : ", time not valid";
    return text;
}

// A first letter that was guessed, not read, is said so wherever the name is shown with its
// rating.
std::string FirstLetterText(const FoundEntry& e) {
    return GuessedLetterText(e.name[0], e.firstCharFrom);
}

}  // namespace

std::string RatingReasonText(const FoundEntryArray& entries, int index) {
    // Tested before the list is indexed. Record 0 is the drive's own and has no rating.
    if (index <= 0 || index >= entries.GetSize()) return {};
    const FoundEntry& e = entries[index];
    // Directories and the records that close a part of the list carry no rating.
    if (e.kind != KIND_FILE && e.kind != KIND_LOST) return {};
    std::string text = ClusterReason(e, entries);
    for (const std::string& note : {StartGuessText(e), DateText(e), FirstLetterText(e)}) {
        // The separator goes in only after earlier text, as in "all clusters free; date not
        // recorded"; a lone note starts without it.
        if (!note.empty()) text += text.empty() ? note : "; " + note;
    }
    return text;
}

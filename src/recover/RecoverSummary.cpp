/*
 * Tallies what happened to each file of a run and words the tallies as one line. Count puts a file
 * under one counter by its result code, CountUnreadable separately notes files that hold zeros,
 * and Text reads the sums without changing them, so it can be asked at any time.
 */
#include "recover/RecoverSummary.h"

#include "recover/RecoverResult.h"

void RecoverSummary::Count(RecoverCode code, uint64_t bytes) {
    // Added whatever the code is, so the bytes of partial and content-lost files are in the total
    // too.
    bytesWritten += bytes;
    if (code == RecoverCode::Done) {
        ++recovered;
    } else if (RecoverLeftPartialFile(code)) {
        ++incomplete;
    } else if (code == RecoverCode::NameExists) {
        ++skipped;
    } else if (code == RecoverCode::NotAttempted) {
        ++notAttempted;
    } else if (code == RecoverCode::ContentLost) {
        ++contentLost;
    } else {
        // A code that no branch above takes ends up here, so a newly added one counts as not
        // recovered.
        ++notRecovered;
    }
}

std::string RecoverSummary::Text() const {
    return std::to_string(recovered) + " recovered, " + std::to_string(incomplete) +
           " incomplete, " + std::to_string(skipped) + " skipped (already there), " +
           std::to_string(notRecovered) + " not recovered; " + GroupedNumber(bytesWritten) +
           (bytesWritten == 1 ? " byte written" : " bytes written") +
           (withUnreadable == 0
                ? std::string()
                : "; " + std::to_string(withUnreadable) + " with unreadable sectors (" +
                      GroupedNumber(unreadableBytes) + (unreadableBytes == 1 ? " byte" : " bytes") +
                      " written as zeros)") +
           (notAttempted == 0 ? std::string()
                              : "; " + std::to_string(notAttempted) + " not attempted") +
           (contentLost == 0 ? std::string()
                             : "; " + std::to_string(contentLost) + " written, content lost");
}

void RecoverSummary::CountUnreadable(uint64_t bytes) {
    // Without this return, files read without trouble would raise withUnreadable too.
    if (bytes == 0) return;
    ++withUnreadable;
    unreadableBytes += bytes;
}

std::string GroupedNumber(uint64_t value) {
    std::string digits = std::to_string(value);
    // The (count, char) form: GCC 12 warns falsely (-Wrestrict) on inserting a literal.
    for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3) {
        // Working from the right keeps the positions still to come valid: 1234567 gets a comma at
        // 4, then at 1; 123 starts at 0 and gets none.
        digits.insert(static_cast<size_t>(i), 1, ',');
    }
    return digits;
}

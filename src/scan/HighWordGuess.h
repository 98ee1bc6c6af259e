#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "scan/ContentCheck.h"
#include "scan/ContentReads.h"
#include "scan/ContentType.h"
#include "scan/EntryChecks.h"
#include "scan/RatingReason.h"
#include "volume/DiskLayout.h"

// Windows clears the high 16 bits of the start cluster when it deletes a file on FAT32
// (mtools and Linux keep them). On a volume of more than 65,536 clusters a deleted entry whose
// high word reads 0 may therefore start at low + k x 65536 for any k that stays inside the
// volume. One of those places is taken only on evidence: its bytes are of the type the name
// promises, and it lies near the start clusters of the entry's neighbours in the directory,
// which were written at about the same time.

inline constexpr uint32_t HIGH_WORD_STEP = 0x10000;

// The start cluster the walk uses for a deleted file, and how it was chosen. `unsure`: the
// high word may be lost and no place convinced; the file is listed, never "good".
struct StartChoice {
    uint32_t start = 0;
    uint8_t guess = START_AS_STORED;
    bool unsure = false;
    // Moved away from where the entry points without bytes that say what they are (a type
    // without a check): a likely place, never "good".
    bool fairAtBest = false;
    // Unsure where places could not be read: the sectors of their heads that did not read,
    // each on its own. Those, not the high word, kept the file from "good".
    uint32_t unreadableSectors = 0;
};

// Whether an entry read on this volume may have lost its high word: FAT32, the high word 0,
// a start cluster and data, and room in the volume for a start beyond the low word.
template <class Volume>
bool MayHaveLostHighWord(const Volume& v, uint16_t highWord, uint32_t low, uint32_t size) {
    if constexpr (!Volume::kIsFat32) return false;
    return highWord == 0 && low >= 2 && size > 0 && uint64_t{low} + HIGH_WORD_STEP < v.clusterLimit;
}

namespace high_word {

// Of `candidates`, the one nearest a neighbour's start cluster, when one lies within half a
// step of it: nearer than that, no other candidate can be as near.
inline std::optional<uint32_t> NearestToNeighbours(const std::vector<uint32_t>& candidates,
                                                   const std::vector<uint32_t>& neighbours) {
    std::optional<uint32_t> best;
    uint64_t bestDistance = HIGH_WORD_STEP / 2;
    for (uint32_t n : neighbours) {
        for (uint32_t c : candidates) {
            const uint64_t distance = c > n ? c - n : n - c;
            if (distance < bestDistance) {
                bestDistance = distance;
                best = c;
            }
        }
    }
    return best;
}

// Of the places low + k x 65536 inside the volume, the one nearest each neighbour: the only
// ones NearestToNeighbours could choose among all of them.
template <class Volume>
std::vector<uint32_t> PlacesNear(const Volume& v, uint32_t low,
                                 const std::vector<uint32_t>& neighbours) {
    std::vector<uint32_t> places;
    for (uint32_t n : neighbours) {
        const uint64_t steps =
            n > low ? (uint64_t{n} - low + HIGH_WORD_STEP / 2) / HIGH_WORD_STEP : 0;
        const uint64_t place = low + steps * HIGH_WORD_STEP;
        places.push_back(
            static_cast<uint32_t>(place < v.clusterLimit ? place : place - HIGH_WORD_STEP));
    }
    return places;
}

// Whether two neighbours (the entries before and after) both lie within half a step of `low`:
// of all the places, `low` is then the one nearest each.
inline bool AmongNeighbours(uint32_t low, const std::vector<uint32_t>& neighbours) {
    return neighbours.size() == 2 &&
           std::all_of(neighbours.begin(), neighbours.end(), [&](uint32_t n) {
               return (n > low ? n - low : low - n) < HIGH_WORD_STEP / 2;
           });
}

// A cluster whose first bytes all hold one value was never written since the card was
// formatted (or was wiped): no file begins there.
inline bool IsBlank(const std::vector<uint8_t>& head) {
    return std::all_of(head.begin(), head.end(), [&](uint8_t b) { return b == head.front(); });
}

// The free places that hold anything but one byte value, and of those the ones whose bytes
// are of `type` (none when the type has no check). `notOfType` lists places already asked.
struct FreePlaces {
    std::vector<uint32_t> written;
    std::vector<uint32_t> matching;
};

// The places whose heads the guess could not read: any of them may have been the file's.
using UnreadPlaces = std::vector<uint32_t>;

inline bool Holds(const std::vector<uint32_t>& places, uint32_t cluster) {
    return std::find(places.begin(), places.end(), cluster) != places.end();
}

// A place already asked about was read and held bytes: it is not read again.
template <class Volume>
FreePlaces ReadFreePlaces(Volume& v, const std::vector<uint32_t>& free, uint32_t size, int type,
                          const std::vector<uint32_t>& notOfType, UnreadPlaces& unread) {
    FreePlaces places;
    std::vector<uint8_t> head;
    for (uint32_t cluster : free) {
        if (Holds(notOfType, cluster)) {
            places.written.push_back(cluster);
            continue;
        }
        if (!ReadHead(v, cluster, size, head)) {
            unread.push_back(cluster);
            continue;
        }
        if (IsBlank(head)) continue;
        places.written.push_back(cluster);
        if (type != CONTENT_TYPE_NONE && BeginsAs(type, head.data(), head.size()))
            places.matching.push_back(cluster);
    }
    return places;
}

// Of the free places low + k x 65536, the one nearest a neighbour's start when one lies
// within half a step of it: the place nearest each neighbour is asked about, no other.
template <class Volume>
std::optional<uint32_t> NearestFreePlace(Volume& v, uint32_t low,
                                         const std::vector<uint32_t>& neighbours) {
    std::vector<uint32_t> free;
    for (uint32_t place : PlacesNear(v, low, neighbours))
        if (!Holds(free, place) && v.IsFreeCluster(place)) free.push_back(place);
    return NearestToNeighbours(free, neighbours);
}

// The head of a file starting at `cluster`, read in one request with the sectors from
// `tailSector` on where they lie just before it: the end of the file before it in the folder,
// which the content checks read in one request with this head (0: none). Read here, both
// are in the cache when the checks ask for them. A request that fails is made again for the
// head alone.
template <class Volume>
bool ReadHeadAfterTail(Volume& v, uint32_t cluster, uint64_t size, uint64_t tailSector,
                       std::vector<uint8_t>& head) {
    const uint64_t sectorBytes = v.bytesPerSector;
    const uint64_t headSector = uint64_t{cluster - 2} * v.sectorsPerCluster + v.firstDataSector;
    const size_t length = HeadLength(v, size);
    if (tailSector == 0 || tailSector >= headSector || sectorBytes == 0 ||
        (headSector - tailSector) * sectorBytes > CONTENT_MERGE_GAP_BYTES + CONTENT_TAIL_BYTES)
        return ReadHead(v, cluster, size, head);
    const uint64_t lead = headSector - tailSector;
    const uint64_t count = lead + (length + sectorBytes - 1) / sectorBytes;
    std::vector<uint8_t> bytes(static_cast<size_t>(count * sectorBytes));
    if (v.ReadScatteredSectors(tailSector, static_cast<uint32_t>(count), bytes.data()) != 0)
        return ReadHead(v, cluster, size, head);
    const auto at = bytes.begin() + static_cast<std::ptrdiff_t>(lead * sectorBytes);
    head.assign(at, at + static_cast<std::ptrdiff_t>(length));
    return true;
}

}  // namespace high_word

namespace high_word {

// ChooseStartCluster, noting in `unread` each place whose head did not read.
template <class Volume>
StartChoice Choose(Volume& v, uint32_t low, uint32_t size, const std::string& name,
                   const std::vector<uint32_t>& neighbours, uint64_t tailSector,
                   UnreadPlaces& unread) {
    auto noted = [&](bool read, uint32_t cluster) {
        if (!read) unread.push_back(cluster);
        return read;
    };
    const int type = ContentTypeOfName(name);
    const bool checkable = type != CONTENT_TYPE_NONE;
    // Where the entry points is where every file below cluster 65,536 starts: when that place
    // is free and holds bytes of the name's type, it is taken without asking about the others.
    // Were another deleted file to start there too, both would claim it and neither would
    // rate "good".
    std::vector<uint8_t> head;
    std::vector<uint32_t> notOfType;  // places already asked about, whose bytes are not
    auto beginsAsType = [&](uint32_t cluster) {
        if (BeginsAs(type, head.data(), head.size())) return true;
        notOfType.push_back(cluster);
        return false;
    };
    const bool lowFree = v.IsFreeCluster(low);
    // A camera writes its photos back to back, so a photo whose neighbours in the folder lie
    // away from where it points lies among them: the free place nearest them is asked first.
    // Bytes of the name's type there are the strongest evidence there is, and end the search;
    // bytes of another kind there, between both neighbours, tell that its clusters were
    // reused, as they do where it points (below), and end it too, unsure.
    if (checkable && !AmongNeighbours(low, neighbours)) {
        const std::optional<uint32_t> near = NearestFreePlace(v, low, neighbours);
        if (near && *near != low &&
            noted(ReadHeadAfterTail(v, *near, size, tailSector, head), *near) && !IsBlank(head)) {
            if (beginsAsType(*near)) return {*near, START_FROM_BOTH, false};
            if (AmongNeighbours(*near, neighbours)) return {*near, START_AS_STORED, true};
        }
    }
    if (checkable && lowFree && noted(ReadHeadAfterTail(v, low, size, tailSector, head), low) &&
        !IsBlank(head)) {
        if (beginsAsType(low)) return {low, START_AS_STORED, false};
        // Written among its neighbours: the entries on both sides lie within half a step of
        // where it points, and the bytes there are some other file's (its clusters were
        // reused and freed again). A start elsewhere would lie half a step (128 MiB on 4 KiB
        // clusters) from both files written around it; the other places are not read, and
        // the file stays where it points, unsure, as it would were none of them of its type.
        if (AmongNeighbours(low, neighbours)) return {low, START_AS_STORED, true};
    }
    // A type without a check has no bytes to tell the places apart: where the entry points is
    // free and nearest its neighbours, no other place could be chosen, so none is asked about
    // (each lies in a FAT sector of its own) and nothing is read.
    if (!checkable && lowFree &&
        NearestToNeighbours(PlacesNear(v, low, neighbours), neighbours) == low)
        return {low, START_AS_STORED, false};

    // Candidates whose cluster is free. The places lie 65,536 entries apart, a FAT sector
    // each.
    std::vector<uint32_t> free;
    for (uint64_t c = low; c < v.clusterLimit; c += HIGH_WORD_STEP)
        if (v.IsFreeCluster(static_cast<uint32_t>(c))) free.push_back(static_cast<uint32_t>(c));
    if (free.empty()) return {low, START_AS_STORED, false};  // nothing left to recover
    // Most files lie next to their neighbours: where the place nearest them holds bytes of the
    // name's type (or is where the entry points, for types without a check), the other places
    // could not change the choice, and are not read.
    if (const std::optional<uint32_t> near = NearestToNeighbours(free, neighbours)) {
        if (!Holds(notOfType, *near) && (checkable || *near == low) &&
            noted(ReadHead(v, *near, size, head), *near) && !IsBlank(head) &&
            (!checkable || beginsAsType(*near)))
            return {*near, *near == low ? START_AS_STORED : START_FROM_BOTH, false};
    }

    const auto [written, matching] = ReadFreePlaces(v, free, size, type, notOfType, unread);
    auto chosen = [&](uint32_t start, uint8_t guess) {
        return StartChoice{start, start == low ? START_AS_STORED : guess, false};
    };
    // A cluster that was never written (or was wiped) holds no file; where only one place
    // holds anything, that is where the file is.
    const std::vector<uint32_t>& places = written.empty() ? free : written;
    const std::optional<uint32_t> nearest = NearestToNeighbours(places, neighbours);
    // Where the evidence falls short, the place recovery reads is still the likeliest one.
    const StartChoice unsure{nearest.value_or(v.IsFreeCluster(low) ? low : places.front()),
                             START_AS_STORED, true};

    if (type == CONTENT_TYPE_NONE) {
        StartChoice likely = unsure;
        if (written.size() == 1) {
            likely = chosen(written[0], START_FROM_CONTENT);
        } else if (nearest) {
            likely = chosen(*nearest, START_FROM_NEIGHBOURS);
        }
        likely.fairAtBest = likely.start != low;
        return likely;
    }
    if (matching.size() == 1)
        return chosen(matching[0], nearest == matching[0] ? START_FROM_BOTH : START_FROM_CONTENT);
    for (uint32_t c : matching)
        if (nearest == c) return chosen(c, START_FROM_BOTH);
    return unsure;
}

}  // namespace high_word

// Chooses among the free places low + k x 65536. `neighbours` holds the start clusters of the
// nearest entries before and after this one whose start is known; `tailSector` where the last
// bytes of the deleted file before it in the folder begin (0: none), read along with the place
// nearest the neighbours (ReadHeadAfterTail). A choice left unsure where a place did not read
// counts the sectors that did not: the file might lie there.
template <class Volume>
StartChoice ChooseStartCluster(Volume& v, uint32_t low, uint32_t size, const std::string& name,
                               const std::vector<uint32_t>& neighbours, uint64_t tailSector = 0) {
    high_word::UnreadPlaces unread;
    StartChoice choice = high_word::Choose(v, low, size, name, neighbours, tailSector, unread);
    if (!choice.unsure) return choice;
    std::sort(unread.begin(), unread.end());
    unread.erase(std::unique(unread.begin(), unread.end()), unread.end());
    for (uint32_t place : unread)
        choice.unreadableSectors += UnreadableHeadSectors(v, place, HeadLength(v, size));
    return choice;
}

// The start of a deleted directory whose high word may be lost: the one free place whose
// first entry is the "." entry naming that very cluster, which deleting a directory leaves
// as it was. Without exactly one such place, the entry's own start stands.
template <class Volume>
uint32_t ChooseDirectoryStart(Volume& v, uint32_t low) {
    std::vector<uint8_t> first;
    auto namesItself = [&](uint32_t cluster) {
        return v.IsFreeCluster(cluster) &&
               ReadContiguousBytes(v, cluster, 0, DIR_ENTRY_SIZE, first) &&
               first[DIR_NAME] == '.' && first[DIR_NAME + 1] == ' ' &&
               (first[DIR_ATTRIBUTES] & ATTR_DIRECTORY) != 0 &&
               Fat32EntryStartCluster(first.data()) == cluster;
    };
    // Where the entry points wins whether or not another place names itself too: the others
    // are not read.
    if (namesItself(low)) return low;
    uint32_t found = low;
    int places = 0;
    for (uint64_t c = uint64_t{low} + HIGH_WORD_STEP; c < v.clusterLimit; c += HIGH_WORD_STEP) {
        if (namesItself(static_cast<uint32_t>(c))) {
            found = static_cast<uint32_t>(c);
            ++places;
        }
    }
    return places == 1 ? found : low;
}

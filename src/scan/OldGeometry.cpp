/*
 * Sorts the directory starts by the cluster each names as its own, lets each pair of neighbours
 * propose a geometry, and keeps the proposal that the most starts fit, provided enough of them do.
 */
#include "scan/OldGeometry.h"

#include <algorithm>

namespace {

constexpr uint32_t kSmallestCluster = 512;
constexpr uint32_t kLargestCluster = 256 * 1024;

// The geometry under which `a` and `b` lie where their "." entries say; nothing when none does.
std::optional<DataAreaGeometry> GeometryOf(const ForeignDirectoryStart& a,
                                           const ForeignDirectoryStart& b) {
    // Two starts with the same number would divide by zero below, and a byte that falls while the
    // number rises would wrap the unsigned distance.
    if (b.self <= a.self || b.byte <= a.byte) return std::nullopt;
    const uint64_t distance = b.byte - a.byte, clusters = b.self - a.self;
    if (distance % clusters != 0) return std::nullopt;
    // Clusters 5 and 9 lying 131072 bytes apart give 32768.
    const uint64_t size = distance / clusters;
    if (size < kSmallestCluster || size > kLargestCluster || (size & (size - 1)) != 0)
        return std::nullopt;
    const uint64_t before = uint64_t{a.self - 2} * size;
    if (before > a.byte) return std::nullopt;
    return DataAreaGeometry{a.byte - before, static_cast<uint32_t>(size)};
}

}  // namespace

std::optional<DataAreaGeometry> InferOldGeometry(std::vector<ForeignDirectoryStart> starts,
                                                 const DataAreaGeometry& now) {
    std::sort(starts.begin(), starts.end(),
              [](const auto& a, const auto& b) { return a.self < b.self; });
    std::optional<DataAreaGeometry> best;
    size_t bestCount = 0;
    for (size_t i = 0; i + 1 < starts.size(); ++i) {
        const auto g = GeometryOf(starts[i], starts[i + 1]);
        if (!g || *g == now || (best && *g == *best)) continue;
        const size_t count = static_cast<size_t>(std::count_if(
            starts.begin(), starts.end(), [&](const auto& s) { return s.FitsIn(*g); }));
        if (count > bestCount) {
            best = g;
            bestCount = count;
        }
    }
    // Of five starts four must fit: 4 * 3 reaches 5 * 2, while 3 * 3 falls short.
    if (!best || bestCount < 2 || bestCount * 3 < starts.size() * 2) return std::nullopt;
    return best;
}

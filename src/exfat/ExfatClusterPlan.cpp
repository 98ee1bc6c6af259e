#include "exfat/ExfatClusterPlan.h"

#include <algorithm>
#include <unordered_set>

#include "exfat/ExfatVolume.h"
#include "scan/FoundEntry.h"
#include "volume/ExfatLayout.h"
#include "volume/LittleEndian.h"

namespace {

void Append(ExfatClusterPlan& plan, uint32_t cluster) {
    if (!plan.extents.empty()) {
        ClusterExtent& last = plan.extents.back();
        if (uint64_t{last.first} + last.count == cluster) {
            ++last.count;
            ++plan.clusters;
            return;
        }
    }
    plan.extents.push_back({cluster, 1});
    ++plan.clusters;
}

bool PlanRun(ExfatVolume& v, uint32_t first, uint64_t n, ExfatClusterPlan& plan) {
    if (!v.IsHeapCluster(first) || n > v.clusterLimit - uint64_t{first}) return false;
    plan.extents.push_back({first, static_cast<uint32_t>(n)});
    plan.clusters = n;
    plan.allFree = true;
    for (uint64_t c = first; c < first + n && plan.allFree; ++c) plan.allFree = v.bitmap.IsFree(c);
    return true;
}

bool PlanChain(ExfatVolume& v, uint32_t first, uint64_t n, ExfatClusterPlan& plan) {
    if (n > v.clusterCount) return false;
    std::unordered_set<uint32_t> seen;
    uint32_t c = first;
    for (uint64_t k = 0; k < n; ++k) {
        if (!v.IsHeapCluster(c) || v.bitmap.IsAllocated(c) || !seen.insert(c).second) return false;
        Append(plan, c);
        const uint32_t next = v.FatEntry(c);
        if (k + 1 == n) return next == EXFAT_END_OF_CHAIN;
        c = next;
    }
    return false;
}

}  // namespace

uint64_t ExfatClustersFor(const ExfatVolume& v, uint64_t dataLength) {
    return dataLength / v.bytesPerCluster + (dataLength % v.bytesPerCluster != 0 ? 1 : 0);
}

bool PlanExactClusters(ExfatVolume& v, uint32_t first, uint64_t dataLength, bool noFatChain,
                       ExfatClusterPlan& plan) {
    plan = {};
    const uint64_t n = ExfatClustersFor(v, dataLength);
    if (n == 0) {
        plan.exact = plan.allFree = plan.complete = true;
        return true;
    }
    const bool holds = noFatChain ? PlanRun(v, first, n, plan) : PlanChain(v, first, n, plan);
    if (!holds) {
        plan = {};
        return false;
    }
    if (!noFatChain) plan.allFree = true;  // the chain was only followed over free clusters
    plan.exact = plan.complete = true;
    return true;
}

ExfatClusterPlan PlanFreeClustersFrom(ExfatVolume& v, uint32_t first, uint64_t dataLength) {
    ExfatClusterPlan plan;
    const uint64_t n = ExfatClustersFor(v, dataLength);
    plan.allFree = true;
    if (n == 0) {
        plan.complete = true;
        return plan;
    }
    if (!v.IsHeapCluster(first) || v.bitmap.IsAllocated(first)) return plan;
    uint64_t c = first;
    bool wrapped = false;
    while (plan.clusters < n) {
        if (v.bitmap.IsFree(c)) Append(plan, static_cast<uint32_t>(c));
        if (plan.clusters == n) break;
        if (++c >= v.clusterLimit) {
            if (wrapped) break;
            c = EXFAT_FIRST_CLUSTER;
            wrapped = true;
        }
        if (wrapped && c >= first) break;  // back at the start: the free clusters ran out
    }
    plan.complete = plan.clusters == n;
    return plan;
}

ExfatClusterPlan PlanExfatRecovery(ExfatVolume& v, uint32_t first, uint64_t dataLength,
                                   bool noFatChain) {
    ExfatClusterPlan plan;
    if (PlanExactClusters(v, first, dataLength, noFatChain, plan)) return plan;
    return PlanFreeClustersFrom(v, first, dataLength);
}

ExfatStreamFacts ExfatStreamFactsOf(const FoundEntry& entry) {
    const uint8_t* stream = entry.rawEntry;
    ExfatStreamFacts facts;
    facts.noFatChain = (stream[EXFAT_STREAM_FLAGS] & EXFAT_NO_FAT_CHAIN) != 0;
    // A preview asks for fewer bytes than the file holds; the chain check still needs the
    // length the entry gives.
    facts.dataLength = std::max(ReadLe64(stream + EXFAT_STREAM_DATA_LENGTH), entry.size);
    facts.validDataLength = std::min(ReadLe64(stream + EXFAT_VALID_DATA_LENGTH), entry.size);
    return facts;
}

namespace {

// The pieces a found file was given, as far as they hold the clusters its data length needs.
ExfatClusterPlan PlanGivenPieces(ExfatVolume& v, const FoundEntry& entry, uint64_t dataLength) {
    ExfatClusterPlan plan;
    const uint64_t n = ExfatClustersFor(v, dataLength);
    plan.exact = plan.allFree = true;
    for (const ClusterPiece& p : entry.pieces.Runs()) {
        const uint64_t take = std::min<uint64_t>(p.count, n - plan.clusters);
        if (take == 0) break;
        plan.extents.push_back({p.first, static_cast<uint32_t>(take)});
        plan.clusters += take;
        for (uint64_t c = p.first; c < p.first + take; ++c)
            if (!v.bitmap.IsFree(c)) plan.allFree = false;
    }
    plan.complete = plan.clusters == n;
    return plan;
}

}  // namespace

ExfatClusterPlan PlanEntryRecovery(ExfatVolume& v, const FoundEntry& entry) {
    const ExfatStreamFacts facts = ExfatStreamFactsOf(entry);
    if (entry.pieces.Given()) return PlanGivenPieces(v, entry, facts.dataLength);
    return PlanExfatRecovery(v, entry.startCluster, facts.dataLength, facts.noFatChain);
}

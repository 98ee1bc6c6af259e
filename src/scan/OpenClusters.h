#pragma once

#include <cstdint>
#include <vector>

#include "scan/ClusterOwners.h"
#include "scan/ContentCheck.h"
#include "scan/FoundEntry.h"
#include "scan/FoundPieces.h"

// The clusters a file's missing pieces may lie in: free ones that no other found file claims.
// Shared by the searches that put fragmented files back together from their content.
template <class Volume>
class OpenClusters {
  public:
    OpenClusters(Volume& v, const ClusterOwners& owners) : v_(v), owners_(owners) {}

    // Whether `cluster` is free and claimed by no one but `index`.
    bool Open(uint64_t cluster, int index) const {
        if (cluster < 2 || cluster >= v_.clusterLimit) return false;
        if (!v_.IsFreeCluster(static_cast<uint32_t>(cluster))) return false;
        const int owner = owners_.OwnerOf(cluster);
        return owner == ClusterOwners::kNobody || owner == index;
    }

    // Whether a file other than `index` claims `cluster`.
    bool ClaimedByOther(uint64_t cluster, int index) const {
        const int owner = owners_.OwnerOf(cluster);
        return owner != ClusterOwners::kNobody && owner != index;
    }

    // Up to `want` open clusters from `from` on, looking at no more than `most` clusters.
    // With `claims` false, every free cluster is open.
    std::vector<uint32_t> From(uint64_t from, int index, uint64_t want, uint64_t most,
                               bool claims = true) const {
        std::vector<uint32_t> open;
        uint64_t looked = 0;
        for (uint64_t c = from; c < v_.clusterLimit && open.size() < want; ++c) {
            if (++looked > most) break;
            if (claims ? Open(c, index) : v_.IsFreeCluster(static_cast<uint32_t>(c)))
                open.push_back(static_cast<uint32_t>(c));
        }
        return open;
    }

    // Bytes of `e` as if read over `clusters`: [offset, offset + length), all of its size when
    // no length is given.
    bool Read(const FoundEntry& e, const std::vector<uint32_t>& clusters,
              std::vector<uint8_t>& bytes, uint64_t offset = 0, size_t length = 0) {
        const std::vector<ClusterPiece> runs = Runs(clusters);
        FoundEntry over = e;
        over.pieces = FoundPieces(&runs);
        if (length == 0) length = static_cast<size_t>(e.size);
        return FileLayout<Volume>(v_, over).Read(offset, length, bytes);
    }

    static std::vector<ClusterPiece> Runs(const std::vector<uint32_t>& clusters) {
        std::vector<ClusterPiece> runs;
        for (const uint32_t c : clusters) {
            if (!runs.empty() && uint64_t{runs.back().first} + runs.back().count == c)
                ++runs.back().count;
            else
                runs.push_back({c, 1});
        }
        return runs;
    }

  private:
    Volume& v_;
    const ClusterOwners& owners_;
};

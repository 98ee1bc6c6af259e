// The claim table: who owns which clusters, built from one list of claims and added to one
// claim at a time, held against a table of one owner per cluster.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "scan/ClusterOwners.h"

namespace {

constexpr int kNobody = ClusterOwners::kNobody;

// One owner per cluster, each claim filling what no one owns yet.
class OwnerPerCluster {
  public:
    explicit OwnerPerCluster(uint64_t clusters) : owners_(clusters, kNobody) {}

    // There is no bounds check: end must not exceed the cluster count, which the random claims
    // ensure by capping it. An empty range does nothing.
    void Claim(uint64_t first, uint64_t end, int owner) {
        for (uint64_t c = first; c < end; ++c)
            if (owners_[c] == kNobody) owners_[c] = owner;
    }

    // A cluster past the end belongs to nobody, which is also what stops the loop in RunEnd after
    // the last cluster.
    int OwnerOf(uint64_t c) const { return c < owners_.size() ? owners_[c] : kNobody; }

    // One past the last of the clusters of `c`'s owner that follow `c` without a gap.
    uint64_t RunEnd(uint64_t c) const {
        // An unowned cluster is a run of one, even when the clusters after it are free too.
        if (OwnerOf(c) == kNobody) return c + 1;
        uint64_t end = c + 1;
        while (OwnerOf(end) == OwnerOf(c)) ++end;
        return end;
    }

    bool OthersClaimIn(uint64_t first, uint64_t end, int owner) const {
        for (uint64_t c = first; c < end; ++c)
            if (OwnerOf(c) != kNobody && OwnerOf(c) != owner) return true;
        return false;
    }

    uint64_t Size() const { return owners_.size(); }

  private:
    std::vector<int> owners_;
};

// Goes one past the last cluster, so the table is also asked about a cluster no claim reaches. A
// failed ASSERT leaves only this helper, and the calling test goes on.
void ExpectSame(const ClusterOwners& table, const OwnerPerCluster& model, const char* when) {
    for (uint64_t c = 0; c <= model.Size(); ++c) {
        ASSERT_EQ(table.OwnerOf(c), model.OwnerOf(c)) << when << ", cluster " << c;
        ASSERT_EQ(table.RunEnd(c), model.RunEnd(c)) << when << ", cluster " << c;
    }
}

TEST(ClusterOwners, TheFirstClaimStandsAndTheRestIsAdded) {
    ClusterOwners owners;
    owners.Claim(10, 20, 1);
    // Ends are exclusive, so this fills 5 to 9 and 20 to 24 around the first claim, and owner 2
    // holds two separate runs.
    owners.Claim(5, 25, 2);
    owners.Claim(30, 31, 3);
    EXPECT_EQ(owners.OwnerOf(4), kNobody);
    EXPECT_EQ(owners.OwnerOf(5), 2);
    EXPECT_EQ(owners.OwnerOf(10), 1);
    EXPECT_EQ(owners.OwnerOf(19), 1);
    EXPECT_EQ(owners.OwnerOf(20), 2);
    EXPECT_EQ(owners.OwnerOf(24), 2);
    EXPECT_FALSE(owners.Owned(25));
    EXPECT_EQ(owners.OwnerOf(30), 3);
    EXPECT_FALSE(owners.Owned(31));
}

TEST(ClusterOwners, BuiltFromAListTheFirstRecordsClaimStands) {
    struct Case {
        const char* name;
        std::vector<ClusterClaim> claims;
        std::vector<std::pair<uint64_t, int>> owners;  // cluster, owner
        std::vector<std::pair<int, int>> overlaps;
    };
    // In a list the lowest owner number wins a shared cluster, whatever the order of the list: in
    // "earlier record inside", 1 takes cluster 4 although 2 is listed first. An overlap pair names
    // the claim that starts later, then an earlier one it runs into, whoever wins. In "three
    // deep", claim 1 is paired with 3, which reaches to 30, and not with 2, which ends at 25.
    const std::vector<Case> cases = {
        {"apart", {{2, 4, 1}, {6, 7, 2}}, {{1, kNobody}, {3, 1}, {4, kNobody}, {6, 2}}, {}},
        {"side by side", {{2, 4, 1}, {4, 6, 2}}, {{3, 1}, {4, 2}, {5, 2}, {6, kNobody}}, {}},
        {"later record inside", {{2, 10, 1}, {4, 6, 2}}, {{4, 1}, {9, 1}}, {{2, 1}}},
        {"earlier record inside", {{2, 10, 2}, {4, 6, 1}}, {{3, 2}, {4, 1}, {6, 2}}, {{1, 2}}},
        {"one start, two records", {{8, 9, 3}, {8, 12, 2}}, {{8, 2}, {11, 2}}, {{3, 2}}},
        {"out of order",
         {{20, 22, 1}, {2, 3, 2}, {21, 30, 3}},
         {{2, 2}, {21, 1}, {22, 3}},
         {{3, 1}}},
        {"three deep",
         {{0, 30, 3}, {5, 25, 2}, {10, 15, 1}},
         {{4, 3}, {5, 2}, {10, 1}, {15, 2}, {25, 3}},
         {{2, 3}, {1, 3}}},
    };
    for (const Case& c : cases) {
        const ClusterOwners owners(c.claims);
        for (const auto& [cluster, owner] : c.owners)
            EXPECT_EQ(owners.OwnerOf(cluster), owner) << c.name << ", cluster " << cluster;
        EXPECT_EQ(owners.Overlaps(), c.overlaps) << c.name;
    }
}

TEST(ClusterOwners, AClaimAloneTakesNothingWhereAnotherOwns) {
    ClusterOwners owners({{10, 11, 1}, {20, 21, 2}});
    EXPECT_TRUE(owners.ClaimAlone(10, 15, 1));  // its own start, then free clusters
    EXPECT_EQ(owners.RunEnd(10), 15u);
    // Cluster 20 belongs to owner 2, so the whole claim is refused, and even the free clusters
    // from 16 on stay unowned.
    EXPECT_FALSE(owners.ClaimAlone(16, 25, 3));
    EXPECT_EQ(owners.OwnerOf(16), kNobody);
    EXPECT_TRUE(owners.OthersClaimIn(16, 25, 3));
    EXPECT_FALSE(owners.OthersClaimIn(20, 25, 2));
}

// Claims of every shape, built at once and then made one by one in place (files laid out
// around others, carved files), against the table of one owner per cluster.
TEST(ClusterOwners, AgreesWithAnOwnerPerClusterOverRandomClaims) {
    constexpr uint64_t kClusters = 400;
    for (unsigned seed = 1; seed <= 16; ++seed) {
        std::mt19937 random(seed);
        const auto claim = [&](int owner) {
            const uint64_t first = random() % kClusters;
            // About one claim in four is 1 to 60 clusters long, the others 1 to 4. As first lies
            // below kClusters, capping the end still leaves at least one cluster.
            const uint64_t length = 1 + (random() % 4 == 0 ? random() % 60 : random() % 4);
            return ClusterClaim{first, std::min(kClusters, first + length), owner};
        };
        std::vector<ClusterClaim> listed;
        OwnerPerCluster model(kClusters);
        // Owners are numbered upwards in list order, so the model's rule that the first claim
        // stands agrees with the built table's rule that the lowest number wins.
        for (int owner = 1; owner <= 80; ++owner) {
            listed.push_back(claim(owner));
            model.Claim(listed.back().first, listed.back().end, owner);
        }
        ClusterOwners table(listed);
        ExpectSame(table, model, "built");
        for (int k = 0; k < 60; ++k) {
            // Gives -20 to 99, so an owner may be new or may already hold clusters from the list.
            const int owner = static_cast<int>(random() % 120) - 20;
            const ClusterClaim c = claim(owner);
            if (k % 2 == 0) {
                table.Claim(c.first, c.end, c.owner);
                model.Claim(c.first, c.end, c.owner);
            } else {
                const bool others = model.OthersClaimIn(c.first, c.end, c.owner);
                ASSERT_EQ(table.OthersClaimIn(c.first, c.end, c.owner), others) << seed;
                ASSERT_EQ(table.ClaimAlone(c.first, c.end, c.owner), !others) << seed;
                // A refused claim leaves the model as it was, so the comparison below also catches
                // a table that took the free part of the range before refusing.
                if (!others) model.Claim(c.first, c.end, c.owner);
            }
            ExpectSame(table, model, "claimed in place");
        }
    }
}

}  // namespace

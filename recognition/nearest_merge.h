// Greedy nearest-pair merging: repeatedly joins the two closest groups until the closest pair is at least
// a threshold apart. One merger is active at a time; its state lives in the recognition context.
//
// Lifecycle: StartMergeItems, AddMergeItem for each item, RunMergeSetup, RunMerge (one or more times, with
// RecomputeCandidates, KeepGroups, ForEachGroup and CountGroups in between), then FreeMerge. Groups are
// named by their head node; node n is the n-th item added. Callbacks receive head nodes.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

#include "recognition/point_grid.h"

namespace recognition {

struct RecognitionContext;

using MergeDistanceFunction = std::function<std::int32_t(std::int32_t a, std::int32_t b)>;  // smaller is closer
using MergeReferenceFunction = std::function<GridPoint(std::int32_t head)>;
using MergeWindowFunction = std::function<GridRect(std::int32_t head)>;
using MergeJoinFunction = std::function<void(std::int32_t a, std::int32_t b)>;  // b's data into a's item
// Negative when item a comes before item b, 0 when equal, positive after.
using MergeOrderFunction = std::function<int(std::int32_t itemA, std::int32_t itemB)>;

inline constexpr std::int32_t kMergeNoDistance = std::numeric_limits<std::int32_t>::max();
inline constexpr std::int32_t kMergeQueryLimit = 3000;  // grid hits considered per search

struct MergeState {
    std::vector<std::int32_t> MergeItems;  // collected before the setup
    bool itemsCollected = false;

    struct Node {
        std::int32_t item = -1;
        std::int32_t next = -1;  // next node of the group, -1 at the end
        std::int32_t last = -1;  // the group's last node; -1 once the node is no longer a head
    };
    std::vector<Node> MergeNodes;
    std::int32_t MergeLiveCount = 0;

    struct Candidate {
        std::int32_t nearest = -1;
        std::int32_t distance = kMergeNoDistance;
        std::vector<std::int32_t> dependants;  // nodes that had this node as their nearest
        std::int32_t heapPosition = -1;
    };
    std::vector<Candidate> MergeCandidate;
    std::vector<std::int32_t> MergeHeap;  // positions 1..top; 0 is the sentinel
    std::vector<std::int32_t> MergeQueryBuffer;
    std::unique_ptr<PointGrid> MergeGrid;
    MergeReferenceFunction reference;
};

void StartMergeItems(RecognitionContext& ctx);
void AddMergeItem(RecognitionContext& ctx, std::int32_t item);
void RunMergeSetup(RecognitionContext& ctx, std::int32_t cellHint, MergeDistanceFunction distance,
                   MergeReferenceFunction reference, MergeWindowFunction searchWindow, std::int32_t cellHint2);
// Merges pairs until the closest distance is at least threshold; returns the closest remaining distance
// (kMergeNoDistance when no pair is left).
std::int32_t RunMerge(RecognitionContext& ctx, const MergeDistanceFunction& distance, const MergeJoinFunction& join,
                      const MergeWindowFunction& searchWindow, const MergeOrderFunction& order,
                      std::int32_t threshold);
// Recomputes every live node's candidate with the given window and distance.
void RecomputeCandidates(RecognitionContext& ctx, const MergeDistanceFunction& distance,
                         const MergeWindowFunction& searchWindow);
void ForEachGroup(RecognitionContext& ctx, const std::function<void(std::int32_t head)>& visit);
std::int32_t CountGroups(RecognitionContext& ctx);
// Drops each live group for which test returns false.
void KeepGroups(RecognitionContext& ctx, const std::function<bool(std::int32_t head)>& test);
// The items of a group, in chain order.
std::vector<std::int32_t> MergeGroupItems(const RecognitionContext& ctx, std::int32_t head);
std::int32_t MergeNodeItem(const RecognitionContext& ctx, std::int32_t node);
void FreeMerge(RecognitionContext& ctx);

}  // namespace recognition

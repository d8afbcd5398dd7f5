// Ledger lines above and below the staves (steps 25 to 28) and the endpoint registry, the page-wide index of
// candidate end points that every later stage files into and queries.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "recognition/page/point_grid.h"

namespace recognition {

struct RecognitionContext;

struct LedgerLine {
    std::int32_t Row = 0;       // pixel row of the line
    std::int32_t FirstX = 0;    // first column
    std::int32_t EndX = 0;      // last column plus one
    std::int32_t Weight = 500;  // always 500
    std::int32_t Staff = 0;
    std::int32_t Position = 0;  // half spaces: 6, 8, ... below the staff, -6, -8, ... above it
};

// Endpoint kinds filed by the stages.
enum EndpointKind : std::int32_t {
    kEndpointBeamStart = 0,
    kEndpointBeamEnd = 1,
    kEndpointLedgerLeft = 2,
    kEndpointLedgerRight = 3,
    kEndpointHeadFirst = 4,
    kEndpointHeadLast = 5,
    kEndpointStemFirst = 6,
    kEndpointStemLast = 7,
    kEndpointBarTop = 8,
    kEndpointBarBottom = 9,
    kEndpointSlurStart = 10,
    kEndpointSlurEnd = 11,
};
inline constexpr std::int32_t kEndpointKinds = 12;
inline constexpr std::int32_t kRemovedEndpoint = INT32_MIN;  // x and y of a removed record

struct EndpointRecord {
    std::int32_t kind = 0;
    std::int32_t id = 0;
    std::int32_t y = 0;
    std::int32_t x = 0;
};

struct EndpointRegistry {
    bool created = false;
    std::vector<EndpointRecord> records;   // grows by 2000
    std::unique_ptr<PointGrid> grid;       // the records' points over the whole page
    std::vector<std::int32_t> sorted;      // record indexes by kind, then id; empty when dropped
    bool sortedValid = false;
    std::vector<std::int32_t> queryBuffer; // reused by every FindEndpoints
};

// Step 25: creates the registry and its grid over the page.
void StartEndpointRegistry(RecognitionContext& ctx);
void AddEndpoint(RecognitionContext& ctx, std::int32_t x, std::int32_t y, std::int32_t kind, std::int32_t id);
// Ids of the live records of the kind whose point lies in x0 <= x < x1, y0 <= y < y1, in grid order.
std::int32_t FindEndpoints(RecognitionContext& ctx, std::vector<std::int32_t>& out, std::int32_t kind,
                           std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1);
void RemoveEndpoint(RecognitionContext& ctx, std::int32_t kind, std::int32_t id);
void RemoveLedgerEndpoints(RecognitionContext& ctx, std::int32_t index);

// Steps 25 to 28 (the registry is started first).
const char* FindLedgerLines(RecognitionContext& ctx, std::int32_t argument);
void EraseLedgerLine(RecognitionContext& ctx, std::int32_t index);
std::int32_t LedgerFirstX(const RecognitionContext& ctx, std::int32_t index);
std::int32_t LedgerEndX(const RecognitionContext& ctx, std::int32_t index);
// Score of a ledger row (thin-line columns against clean edges); negative is rejected.
std::int32_t LedgerLineScore(const RecognitionContext& ctx, std::int32_t staff, std::int32_t firstX,
                             std::int32_t row, std::int32_t endX);

void FreeLedgerTables(RecognitionContext& ctx);

}  // namespace recognition

// Staff connections (bar lines or a brace joining the staves of a system), staff-start bands, leftover
// regions and thin strokes: the RecognitionExtras record that the page builder reads after step 99.
#pragma once

#include <cstdint>
#include <vector>

namespace recognition {

struct RecognitionContext;
struct PageComponent;
struct PageColumns;

struct StaffConnection {
    std::int32_t system = 0;     // -1 in the closing entry
    std::int32_t kind = 0;       // 0 joined by a bar line, otherwise the brace kind (1 curved, 2 or 3 bracket)
    std::int32_t barLine = 0;    // 1 for kind 0
    std::int32_t firstStaff = 0; // places in the system
    std::int32_t lastStaff = 0;
};

struct StaffStartBand {
    std::int32_t system = 0;
    std::int32_t place = 0;      // of the staff in its system
    std::int32_t left = 0;       // the band's left edge, spacing units from the image's left edge
};

// A monochrome bitmap: 1 bit per pixel, rows padded to 16 bits, most significant bit first, ink as 0.
struct MonoBitmap {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t bytesPerRow = 0;
    std::vector<std::uint8_t> bytes;

    void create(std::int32_t w, std::int32_t h);  // all background (1 bits)
    bool ink(std::int32_t x, std::int32_t y) const {
        return !((bytes[static_cast<std::size_t>(y) * bytesPerRow + (x >> 3)] >> (7 - (x & 7))) & 1);
    }
    void setInk(std::int32_t x, std::int32_t y) {
        bytes[static_cast<std::size_t>(y) * bytesPerRow + (x >> 3)] &= static_cast<std::uint8_t>(~(0x80 >> (x & 7)));
    }
};

struct LeftoverRegion {
    std::int32_t left = 0;   // pixels
    std::int32_t top = 0;
    MonoBitmap bitmap;       // owned by the region
};

struct ThinStroke {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t height = 0;
};

struct RecognitionExtras {
    std::vector<StaffConnection> connections;  // ends with an entry whose system is -1
    std::vector<StaffStartBand> bands;
    std::vector<LeftoverRegion> regions;       // removal moves the last region into the slot
    std::vector<ThinStroke> strokes;

    std::int32_t connectionCount() const { return static_cast<std::int32_t>(connections.size()) - 1; }
};

// Step 22: fills the connection list per system and creates the extras record; returns the count.
std::int32_t FindStaffConnections(RecognitionContext& ctx, const PageColumns* columns = nullptr);
// Step 22: the staff-start bands.
void FindStaffItems(RecognitionContext& ctx);
// Right after the page components are found: the leftover regions.
void BuildLeftoverRegions(RecognitionContext& ctx);
// Step 89: tall thin components.
void CollectThinStrokes(RecognitionContext& ctx);

bool JoinedByBarLine(const RecognitionContext& ctx, std::int32_t upper, std::int32_t lower,
                     const PageColumns* columns = nullptr);
// 0 none, 1 curved brace, 2 or 3 straight bracket (3 with a second straight stroke).
std::int32_t BraceKind(const RecognitionContext& ctx, std::int32_t upper, std::int32_t lower);

// Region maintenance.
void DropCoveredRegions(RecognitionContext& ctx, std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2);
void DropRegionsInSpan(RecognitionContext& ctx, std::int32_t x1, std::int32_t x2, std::int32_t y);
struct StemRegionQuery {
    std::int32_t x = 0;
    std::int32_t top = 0;
    std::int32_t bottom = 0;
    std::int32_t staff = 0;
    std::int32_t headMark = 0;   // 0, 2 or 3 (other marks drop by the stem alone)
    std::int32_t headSide = 1;   // +1 heads right of the stem, -1 left
};
void DropStemRegions(RecognitionContext& ctx, const StemRegionQuery& stem);
struct RegionBox {
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;
};
void DropRegionsUnderChordNames(RecognitionContext& ctx, const std::vector<RegionBox>& usedCharacters);
void MergeLeftoverRegions(RecognitionContext& ctx);

void FreeRecognitionExtras(RecognitionContext& ctx);

}  // namespace recognition

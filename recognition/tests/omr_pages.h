// The engraved test pages of ../shared/omr-dev: loading a page as a 1-bit image and reading its truth.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "recognition/frame/recognition_context.h"

namespace recognition::testing {

struct OmrPage {
    std::string piece;   // folder name
    std::int32_t number = 1;
    std::string imagePath;  // pageN.png or scanN.jpg
    std::string truthPath;  // truth-pageN.json
    bool scan = false;
};

// The omr-dev folder: ../shared/omr-dev beside the source tree the program was built from, or empty when
// absent.
std::string OmrDevDir();
// Every clean page and every scan of the folder, in folder order.
std::vector<OmrPage> ListOmrPages(const std::string& dir);

// Reads the image, thresholds it (clean pages at half grey, scans lighter) and puts it into ctx.page with the border cleared. False when
// the image cannot be read.
bool LoadOmrPage(const std::string& path, RecognitionContext& ctx);

struct TruthSystem {
    std::int32_t staves = 0;
    std::int32_t measures = 0;  // measures of the system (last - first + 1)
    // Bar lines run from the staff above into the bottom staff: false for a single staff and for staves
    // engraved apart (a choir score's bar lines stop at each staff).
    bool barredThrough = false;
};
// Systems of the page from truth-pageN.json: staff count and measure count per system. Whether bar lines
// run through a system comes from the engraved source beside it: a LilyPond choir staff draws them apart;
// MusicXML draws them through the staves of a part and through groups marked so.
std::vector<TruthSystem> ReadTruthSystems(const std::string& path);

// What the truth says of the page's curves, wedges and stems (pages engraved from MusicXML; the others
// leave known false).
struct TruthStrokes {
    bool known = false;
    std::int32_t slursAndTies = 0;   // slurs and ties that start on the page
    std::int32_t hairpins = 0;
    std::int32_t stemmedChords = 0;  // chords (and single notes) printed with a stem
};
TruthStrokes ReadTruthStrokes(const std::string& path);

}  // namespace recognition::testing

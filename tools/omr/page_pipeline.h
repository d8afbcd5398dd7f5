// What the page tools share: the renderer's services over the Qt font engine, one page image through the
// preparation, the recognition engine and the page-to-score builder into the current recognition result,
// and a built page drawn to PNG.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/frontend/frontend_state.h"
#include "app/frontend/page_preparation.h"
#include "platform/core/rect.h"

class CChordSymbol;
class CKvBlock;
class CKvDoc;
class CKvStaff;
class CKvMeas;
class CKvMsg;

namespace platform::gdi {
class QtFontEngine;
}

namespace partivona::tools {

// The renderer's fonts, font folder and screen device; debug lines go to stdout when verbose.
void InstallRenderServices(platform::gdi::QtFontEngine& fonts, bool verbose);

// Reads an image file as the Recognition Wizard does (false when it cannot be read); bilevel files keep 1 bit.
bool ReadRecognitionImage(const std::string& path, RecognitionImage& out);

// Reads an image file, prepares it as the program does and reads it into the engine's page (step 1), the
// prepared bits kept in `prepared`: the page the later steps of a program run see. False when any of it fails.
bool LoadPreparedPage(const std::string& path, recognition::RecognitionContext& ctx, std::unique_ptr<PreparedImage>& prepared,
                      const PreparationOptions& options = {});

// Prepares the image, recognises it with the state's stages and adds the page to state's current result
// (made when there is none); the engine is reset afterwards. The engine's result (1 recognised).
int RecognizeAndBuild(FrontendState& state, const RecognitionImage& image, const PreparationOptions& options);

// A whole rest in a staff measure that holds no other note or rest of its voice stands for the whole measure,
// whatever its time signature, and starts with the measure wherever it is drawn (the builder keeps it as a
// whole rest timed by its x).
bool IsWholeMeasureRest(CKvMeas& meas, const CKvMsg& rest);

// The onset a grace note is given at on a page: it takes no time of its own and sounds with what it leads into,
// the nearest timed note, chord or rest of its voice to its right in the measure (beam members included); where
// none follows, its own start time.
long GraceOnset(CKvMeas& meas, const CKvMsg& grace);

// An onset from the measure start in parts of a tick: `parts` of them, `perTick` to the tick.
struct TickFraction {
    long parts = 0, perTick = 1;
};

// The onsets of the measure's notes, rests and chords (grace notes aside), by symbol: its start time, or where a
// tuplet puts it between ticks (seven sixteenths in the time of four: the score keeps each start rounded up to a
// tick) the exact onset, the group's first start time plus the written values of the members before it times the
// tuplet's span over its count.
std::map<const CKvMsg*, TickFraction> MeasureOnsets(CKvMeas& meas);

// What an octave line of a staff acts on: from its own measure and x to its far end's (measures counted in
// the staff, x in the measure's absolute units), shifting by `shift` semitones.
struct OctaveSpan {
    long firstMeasure = 0, lastMeasure = 0;
    int firstX = 0, lastX = 0;
    int shift = 0;
};

// The spans of the octave lines of a block's measures on the staff.
std::vector<OctaveSpan> OctaveSpans(CKvDoc& doc, CKvStaff& staff, const CKvBlock& block);

// The semitones a note, chord or its timing symbol in measure `measure` of the staff sounds away from its
// written pitch: the shift of the first span that holds it, 0 when none does. A page gives pitches as they
// sound; the score keeps written pitches and its octave lines.
int OctaveShift(const std::vector<OctaveSpan>& spans, long measure, CKvMeas& meas, const CKvMsg& timing);

// A chord symbol's text as a page prints it: the root, the suffix as typed (the suffix table's name of a major
// triad is no text, a raised part loses its mark) and "/" with the bass.
std::string ChordSymbolText(const CChordSymbol& chord);

// Draws page `page` of doc at 100 % to a PNG file.
bool RenderPagePng(platform::gdi::QtFontEngine& fonts, CKvDoc& doc, int page, const std::string& path);

// Writes one PNG for a look at a recognised page: the page image scaled to the paper's height on the left,
// and page `page` of doc drawn at 100 % on the right, its paper on a grey desk wide enough to show what is
// drawn off the paper. False when the image cannot be read or the PNG cannot be written.
bool RenderBesidePng(platform::gdi::QtFontEngine& fonts, CKvDoc& doc, int page, const std::string& imagePath,
                     const std::string& path);

// What a look at a drawn page counts, from one drawing pass at 100 % onto a recording device.
struct DrawnPageCheck {
    int drawn = 0;          // recorded shapes and texts
    int offPaper = 0;       // of them, those whose box leaves the paper by more than a pixel
    int lyrics = 0;         // lyric syllables drawn
    int lyricOverlaps = 0;  // pairs of drawn syllables whose boxes overlap by more than a pixel each way
    int curves = 0;         // ties and slurs drawn
    int dottedCurves = 0;   // of them, drawn with a dotted pen
};
DrawnPageCheck CheckDrawnPage(platform::gdi::QtFontEngine& fonts, CKvDoc& doc, int page);

// What one drawing pass at 100 % onto a recording device puts on the paper: the boxes of the bitmaps (pictures
// of leftover ink) and the heights of the horizontal lines at least `lineWidth` long (staff lines), top down.
struct DrawnPictures {
    std::vector<RECT> pictures;
    std::vector<int> lines;
};
DrawnPictures DrawPictures(platform::gdi::QtFontEngine& fonts, CKvDoc& doc, int page, int lineWidth);

}  // namespace partivona::tools

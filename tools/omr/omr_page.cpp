// Recognises one page image through the program's own road (preparation, recognition engine, page-to-score
// builder into a recognition result) and writes the built score as a candidate page for the omr-dev
// scorer (../shared/omr-dev/tools/score_page.py), optionally drawn to PNG.
//
//   omr_page <page image> <candidate.json> [--after IMAGE]... [--png FILE] [--records FILE] [--threshold N] [--lift N]
//            [--look] [--verbose]
//
// --after IMAGE recognises an earlier page of the same piece first, into the same score (repeat it in page
// order): what a page takes from the pages before it (a time signature in force) is then measured too.
// Chord symbols (root, suffix as typed, "/" bass), lyrics (verse = the syllable's line slot + 1) and
// dynamics are written as well.
// --records FILE writes the recognised records the builder took for the page, a line per measure item
// (system, staff and measure as in the candidate; x in engine units; heads as position/duration code), then
// per staff its texts, staff symbols and lyric lines (engine units), then the page's ending brackets and
// leftover regions (pixels of the page image).
// --threshold N reduces to one bit with a fixed grey level (pixels below N are ink) instead of the
// preparation's own choice; --lift N moves the preparation's own level by N.
// --look writes, beside the candidate, NAME-look.png (the page image and the page drawn back on a grey desk,
// side by side) and NAME.check (one line of what tools/omr/check_pages.sh sums: drawn items, those off the
// paper, lyric syllables, overlapping pairs of them, ties and slurs, those drawn dotted). Systems are the blocks of the
// built page, staves their rows (top = 0), measures counted within the block, onsets in whole notes from the measure
// start (a tuplet's notes at their exact onsets, which the score rounds to ticks; a grace note at the onset of what it
// leads into), pitches as they sound (the score keeps a note under an
// octave line at its written pitch; it is given an octave away here, as it plays). Exit status 0 when the page was
// recognised and built.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

#include <QGuiApplication>

#include "app/frontend/frontend_state.h"
#include "app/frontend/load_sem.h"
#include "app/frontend/recognition_result.h"
#include "engine/editing/kv_doc.h"
#include "engine/harmony/chord_symbol.h"
#include "engine/model/kv_block.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_msg.h"
#include "engine/model/kv_page.h"
#include "engine/model/kv_staff.h"
#include "engine/model/kv_system.h"
#include "engine/model/text_records.h"
#include "platform/core/codepage.h"
#include "platform/core/heap_reuse.h"
#include "platform/gdi/qt_font_engine.h"
#include "recognition/tests/pattern_file.h"
#include "tools/omr/page_pipeline.h"

namespace {

using namespace partivona;

constexpr const char* kTypes[] = {"breve", "whole", "half", "quarter", "eighth", "16th", "32nd", "64th", "128th"};

std::string fraction(long ticks, long whole) {
    if (ticks <= 0 || whole <= 0) return "0";
    const long g = std::gcd(ticks, whole);
    return whole / g == 1 ? std::to_string(ticks / g) : std::to_string(ticks / g) + "/" + std::to_string(whole / g);
}

const char* typeName(std::uint16_t code) { return code < std::size(kTypes) ? kTypes[code] : "quarter"; }

// Dynamic codes 1..8 of the score.
constexpr const char* kDynamics[] = {"ppp", "pp", "p", "mp", "mf", "f", "ff", "fff"};

std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        if (static_cast<unsigned char>(c) < 0x20) continue;
        out += c;
    }
    return out + "\"";
}

struct Writer {
    std::string notes, rests, chords, lyrics, dynamics;
    long whole = 960;
    std::vector<tools::OctaveSpan> spans;  // of the staff row being written
    long measureIndex = 0;                 // in its staff
    std::map<const CKvMsg*, tools::TickFraction> onsets;  // of the measure's timed symbols

    // The onset of a timed symbol: the exact one where a tuplet puts it between ticks.
    std::string onsetOf(const CKvMsg& m, long start) const {
        const auto at = onsets.find(&m);
        return at == onsets.end() ? fraction(start, whole) : fraction(at->second.parts, whole * at->second.perTick);
    }

    void place(std::string& list, int system, int staff, int measure, const std::string& onset) {
        if (!list.empty()) list += ",\n  ";
        list += "{\"system\": " + std::to_string(system) + ", \"staff\": " + std::to_string(staff) +
                ", \"measure\": " + std::to_string(measure) + ", \"onset\": \"" + onset + "\"";
    }
    // A note drawn on the staff above or below its own (a beam between two staves) is given on that staff.
    void note(CKvMeas& meas, const CKvMsg& n, const CKvMsg& timing, int system, int staff, int measure) {
        if ((n.m_wFlags | timing.m_wFlags) & MsgFlag::CrossDown) ++staff;
        else if ((n.m_wFlags | timing.m_wFlags) & MsgFlag::CrossUp) --staff;
        place(notes, system, staff, measure,
              (timing.m_wFlags & MsgFlag::Grace) ? fraction(tools::GraceOnset(meas, timing), whole)
                                                 : onsetOf(timing, timing.m_wStartTime));
        notes +=
            ", \"midi\": " + std::to_string(n.GetMidiKey() + tools::OctaveShift(spans, measureIndex, meas, timing)) +
            ", \"type\": \"" + typeName(timing.m_wType) + "\", \"dots\": " + std::to_string(timing.m_byDots) +
            ", \"grace\": " + ((timing.m_wFlags & MsgFlag::Grace) ? "true" : "false") + "}";
    }
    // A whole rest alone in its staff measure is written as a whole-measure rest.
    void rest(const CKvMsg& r, bool wholeMeasure, int system, int staff, int measure) {
        place(rests, system, staff, measure, wholeMeasure ? "0" : onsetOf(r, r.m_wStartTime));
        rests += ", \"type\": \"" + std::string(typeName(r.m_wType)) + "\", \"dots\": " + std::to_string(r.m_byDots) +
                 ", \"whole_measure\": " + (wholeMeasure ? "true" : "false") + "}";
    }
    // A rest of several bars held in one measure: a whole-measure rest with its count of bars.
    void multiMeasureRest(const CKvMsg& r, int system, int staff, int measure) {
        place(rests, system, staff, measure, "0");
        rests +=
            ", \"type\": \"whole\", \"dots\": 0, \"whole_measure\": true, \"measures\": " + std::to_string(r.m_wValue) +
            "}";
    }
    static void add(std::string& list, const std::string& item) {
        if (!list.empty()) list += ",\n  ";
        list += item;
    }
    // Chord symbols, dynamics and lyrics anywhere under a measure's symbol (notes, chord members, beams).
    void marks(CKvMsg& m, int system, int staff, int measure) {
        if (m.m_nKind == MsgKind::ChordSymbol) {
            add(chords, "{\"system\": " + std::to_string(system) + ", \"measure\": " + std::to_string(measure) +
                            ", \"onset\": \"0\", \"text\": " +
                            quoted(tools::ChordSymbolText(static_cast<const CChordSymbol&>(m))) + "}");
        } else if (m.m_nKind == MsgKind::Dynamic && m.m_wType >= 1 && m.m_wType <= std::size(kDynamics)) {
            add(dynamics, "{\"system\": " + std::to_string(system) + ", \"staff\": " + std::to_string(staff) +
                              ", \"text\": \"" + kDynamics[m.m_wType - 1] + "\"}");
        } else if (m.m_nKind == MsgKind::Text) {
            const auto record = quorbel::readLyricRecord(std::as_const(m).head());
            std::string text = record ? platform::utf16ToUtf8(record->text) : std::string();
            // Syllables are compared without the hyphens that join them.
            while (!text.empty() && text.back() == '-') text.pop_back();
            while (!text.empty() && text.front() == '-') text.erase(text.begin());
            if (!text.empty())
                add(lyrics, "{\"system\": " + std::to_string(system) + ", \"staff\": " + std::to_string(staff) +
                                ", \"verse\": " + std::to_string(m.m_nY + 1) +
                                ", \"text\": " + quoted(text) + "}");
        }
        for (short k = 0; k < m.GetMsgNum(); ++k)
            if (CKvMsg* child = m.GetMsg(k)) marks(*child, system, staff, measure);
    }
    void timed(CKvMeas& meas, CKvMsg& m, int system, int staff, int measure) {
        if (m.m_nKind == MsgKind::Note) {
            note(meas, m, m, system, staff, measure);
        } else if (m.m_nKind == MsgKind::Rest) {
            rest(m, tools::IsWholeMeasureRest(meas, m), system, staff, measure);
        } else if (m.m_nKind == MsgKind::MultiMeasRest) {
            multiMeasureRest(m, system, staff, measure);
        } else if (m.m_nKind == MsgKind::Chord) {
            for (short k = 0; k < m.GetMsgNum(); ++k)
                if (CKvMsg* member = m.GetMsg(k)) note(meas, *member, m, system, staff, measure);
        }
    }
};

std::string candidateJson(CKvDoc& doc, int page) {
    Writer w;
    w.whole = 4L * static_cast<long>(doc.mainSystem()->m_nTimeBase);
    std::string systems;
    const CKvPage& p = *doc.GetPage(static_cast<short>(page));
    for (short b = 0; b < p.GetBlockNum(); ++b) {
        const CKvBlock& block = *p.GetBlock(b);
        if (!systems.empty()) systems += ", ";
        systems += "{\"staves\": " + std::to_string(block.GetStaffNum()) + "}";
        for (short r = 0; r < block.GetStaffNum(); ++r) {
            CKvStaff* staff = block.GetStaff(r);
            w.spans = tools::OctaveSpans(doc, *staff, block);
            for (int k = 0; k < block.m_nMeasNum; ++k) {
                w.measureIndex = block.m_nFirstMeas + k;
                CKvMeas* meas = staff->GetMeas(block.m_nFirstMeas + k);
                if (meas) w.onsets = tools::MeasureOnsets(*meas);
                for (short i = 0; meas && i < meas->GetMsgNum(); ++i) {
                    CKvMsg* m = meas->GetMsg(i);
                    if (!m) continue;
                    w.marks(*m, b, r, k);
                    if (m->m_nKind == MsgKind::Beam) {
                        for (short j = 0; j < m->GetMsgNum(); ++j)
                            if (CKvMsg* member = m->GetMsg(j)) w.timed(*meas, *member, b, r, k);
                    } else {
                        w.timed(*meas, *m, b, r, k);
                    }
                }
            }
        }
    }
    return "{\"systems\": [" + systems + "],\n \"notes\": [\n  " + w.notes + "],\n \"rests\": [\n  " + w.rests +
           "],\n \"chord_symbols\": [\n  " + w.chords + "],\n \"lyrics\": [\n  " + w.lyrics +
           "],\n \"dynamics\": [\n  " + w.dynamics + "]}\n";
}

// The builder's copy of the page's records: what the page-to-score steps start from.
std::string recordsText(const CLoadSem& builder) {
    std::string out;
    if (builder.m_Output.pages.empty()) return out;
    int system = 0;
    for (const SEM_SYSTEM& sys : builder.m_Output.pages.front().systems) {
        if (sys.staves.empty()) continue;
        for (std::size_t st = 0; st < sys.staves.size(); ++st)
            for (std::size_t m = 0; m < sys.staves[st].measures.size(); ++m)
                for (const SEM_ITEM& item : sys.staves[st].measures[m].items) {
                    out += std::to_string(system) + " " + std::to_string(st) + " " + std::to_string(m) + " ";
                    if (item.kind != kSemNote) {
                        out += "kind " + std::to_string(item.kind);
                        for (const std::int32_t w : item.words) out += " " + std::to_string(w);
                        out += "\n";
                        continue;
                    }
                    const SEM_NOTE& n = item.note;
                    out += "note x " + std::to_string(n.x) + " heads";
                    for (std::int32_t h = 0; h < n.headCount && h < static_cast<std::int32_t>(kSemHeadSlots); ++h) {
                        const SEM_HEAD& head = n.heads[static_cast<std::size_t>(h)];
                        out += " " + std::to_string(head.position) + "/" + std::to_string(head.duration);
                        if (head.accidental) out += "a" + std::to_string(head.accidental);
                        if (head.staffOffset) out += "s" + std::to_string(head.staffOffset);
                    }
                    out += " dots " + std::to_string(n.dots) + " flags " + std::to_string(n.flagCount) + " beam " +
                           std::to_string(n.beamGroup) + "/" + std::to_string(n.beamSize) + " " +
                           std::to_string(n.firstBeams) + ":" + std::to_string(n.secondBeams) + " stem " +
                           std::to_string(n.stemSide) + " auto " + std::to_string(n.autoStem) + " end " +
                           std::to_string(n.stemEnd) + " voice " + std::to_string(n.voice) + "\n";
                }
        for (std::size_t st = 0; st < sys.staves.size(); ++st) {
            const SEM_STAFF& staff = sys.staves[st];
            const std::string where = std::to_string(system) + " " + std::to_string(st) + " ";
            for (const SEM_TEXT& t : staff.texts)
                out += where + "text x " + std::to_string(t.x) + " y " + std::to_string(t.y) + " size " +
                       std::to_string(t.values[1]) + " \"" + t.text + "\"\n";
            for (const SEM_STAFF_SYMBOL& s : staff.staffSymbols)
                out += where + "staff symbol " + std::to_string(s.kind) + " x " + std::to_string(s.x) + " y " +
                       std::to_string(s.y) + " from " + std::to_string(s.startX) + " to " + std::to_string(s.endX) +
                       "\n";
            for (const SEM_LYRIC_LINE& line : staff.lyricLines) {
                out += where + "lyric line y " + std::to_string(line.y) + " height " + std::to_string(line.height);
                for (const SEM_SYLLABLE& syllable : line.syllables)
                    out += " " + std::to_string(syllable.x) + ":\"" + syllable.text + "\"";
                out += "\n";
            }
        }
        ++system;
    }
    // The page's own records, in pixels of the page image.
    const SEM_PAGE& page = builder.m_Output.pages.front();
    for (const SEM_ENDING& e : page.endings)
        out += "ending system " + std::to_string(e.system) + " x " + std::to_string(e.left) + ".." +
               std::to_string(e.right) + " y " + std::to_string(e.y) + (e.closed ? " closed\n" : " open\n");
    for (const SEM_REGION& r : page.regions)
        out += "region x " + std::to_string(r.x) + " y " + std::to_string(r.y) + " size " +
               std::to_string(r.bitmap.width) + "x" + std::to_string(r.bitmap.height) + "\n";
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: omr_page <page image> <candidate.json> [--after IMAGE]... [--png FILE] "
                             "[--records FILE] [--threshold N] [--lift N] [--verbose]\n");
        return 2;
    }
    std::string png, records;
    PreparationOptions options;
    bool verbose = false, look = false;
    std::vector<std::string> earlier;
    for (int i = 3; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--png") && i + 1 < argc) png = argv[++i];
        else if (!std::strcmp(argv[i], "--records") && i + 1 < argc) records = argv[++i];
        else if (!std::strcmp(argv[i], "--after") && i + 1 < argc) earlier.emplace_back(argv[++i]);
        else if (!std::strcmp(argv[i], "--threshold") && i + 1 < argc) options.inkBelow = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--lift") && i + 1 < argc) options.lift = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--verbose")) verbose = true;
        else if (!std::strcmp(argv[i], "--look")) look = true;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    platform::KeepFreedHeapForReuse();  // the program's heap setting
    QGuiApplication app(argc, argv);
    platform::gdi::QtFontEngine fonts;
    tools::InstallRenderServices(fonts, verbose);

    const std::vector<std::uint8_t> pattern = recognition::testing::LoadPatternFile();
    FrontendState& state = frontendState();
    state.engine.PatternBuffer = pattern;
    RecognitionImage image;
    for (const std::string& path : earlier) {
        // An earlier page that fails leaves no page behind; the page measured still runs.
        if (!tools::ReadRecognitionImage(path, image) || tools::RecognizeAndBuild(state, image, options) != 1)
            std::fprintf(stderr, "omr_page: earlier page %s was not recognised\n", path.c_str());
    }
    if (!tools::ReadRecognitionImage(argv[1], image)) {
        std::fprintf(stderr, "omr_page: %s cannot be read\n", argv[1]);
        return 1;
    }
    const int result = tools::RecognizeAndBuild(state, image, options);
    CKvDoc* doc = state.CurrentRecognitionResult ? state.CurrentRecognitionResult->document() : nullptr;
    const bool built = result == 1 && doc && doc->GetPageNum() > 0;
    std::ofstream out(argv[2]);
    out << (built ? candidateJson(*doc, doc->GetPageNum() - 1) : std::string("{\"systems\": []}\n"));
    if (!built) {
        std::fprintf(stderr, "omr_page: %s was not recognised\n", argv[1]);
        return 1;
    }
    if (!records.empty() && !state.CurrentRecognitionResult->builders().empty())
        std::ofstream(records) << recordsText(*state.CurrentRecognitionResult->builders().back());
    if (!png.empty() && !tools::RenderPagePng(fonts, *doc, doc->GetPageNum() - 1, png)) {
        std::fprintf(stderr, "omr_page: %s could not be drawn\n", png.c_str());
        return 1;
    }
    if (look) {
        std::string stem = argv[2];
        if (stem.size() > 5 && stem.compare(stem.size() - 5, 5, ".json") == 0) stem.resize(stem.size() - 5);
        const int last = doc->GetPageNum() - 1;
        if (!tools::RenderBesidePng(fonts, *doc, last, argv[1], stem + "-look.png")) {
            std::fprintf(stderr, "omr_page: %s-look.png could not be drawn\n", stem.c_str());
            return 1;
        }
        const tools::DrawnPageCheck c = tools::CheckDrawnPage(fonts, *doc, last);
        std::ofstream(stem + ".check") << "drawn " << c.drawn << " off_paper " << c.offPaper << " lyrics " << c.lyrics
                                       << " lyric_overlaps " << c.lyricOverlaps << " curves " << c.curves
                                       << " dotted_curves " << c.dottedCurves << "\n";
    }
    state.engine.PatternBuffer = {};
    state.reset();
    return 0;
}

// Development tool: the other symbols (rests, clefs, key and time signatures, dynamics) of the omr-dev pages
// against their truth.
//
//   omr_symbols PATTERN.bin [OMR_DEV_DIR [PIECE_FILTER]]
//
// Runs the stages through step 97 on each clean page and each scan and compares the symbols alive in the graph
// with the truth: per staff rests by type, clefs by sign, key signatures by their number of sharps or flats
// and time signatures as printed (multisets; places within the staff are not compared); dynamics ppp..fff by
// their text per system (the staff a mark between two staves belongs to is not asked). Pages engraved from
// LilyPond sources (partial truth) are left out. Prints the figures per page and totals per code class for
// clean pages and scans, calibration and held-out pages apart. OMR_SYMBOLS_LIST=1 lists every symbol record.
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "recognition/frame/recognition_context.h"
#include "recognition/graph/other_symbol_codes.h"
#include "recognition/graph/other_symbols.h"
#include "recognition/graph/symbol_graph.h"
#include "recognition/tests/omr_pages.h"
#include "recognition/tests/symbol_pipeline.h"

namespace {

using namespace recognition;
using namespace recognition::testing;

// Pages never used to tune anything: their figures are reported apart (as in omr_heads).
const std::set<std::string> kHeldOut = {"d03_maple_leaf_ls", "d08_attente", "d11_staendchen_d957",
                                        "d16_gymnopedie1", "d19_sehnsucht_op14_8", "d21_cello_suite1"};

using Key = std::tuple<int, int, std::string>;  // system, staff, value

struct Counts {
    long truth = 0, found = 0, matched = 0;
    void add(const Counts& o) { truth += o.truth, found += o.found, matched += o.matched; }
};

// Matches equal keys one to one, so duplicates count only as often as the truth has them: two
// quarter rests in the truth and three found on the same staff give matched 2, found 3, truth 2.
Counts compare(const std::multiset<Key>& truth, const std::multiset<Key>& found) {
    std::map<Key, long> left;
    for (const Key& k : truth) ++left[k];
    Counts c{static_cast<long>(truth.size()), static_cast<long>(found.size()), 0};
    for (const Key& k : found)
        if (left[k] > 0) --left[k], ++c.matched;
    return c;
}

// Position i ties a code to its name in four series at once: 56, 702, 712 and 722 all give "half".
// The two arrays must therefore keep the same order. Null means the code is no rest, which the
// caller uses to go on to the other classes.
const char* restType(std::int32_t code) {
    static const std::int32_t order[7] = {109, 57, 56, 55, 54, 53, 82};
    static const char* names[7] = {"breve", "whole", "half", "quarter", "eighth", "16th", "32nd"};
    for (int i = 0; i < 7; ++i)
        if (code == order[i] || code == 700 + i || code == 710 + i || code == 720 + i) return names[i];
    return nullptr;
}

// Any code other than treble or alto comes out as "F", so the caller must first make sure that it
// has a clef.
std::string clefSign(std::int32_t code) { return code == kCodeTrebleClef ? "G" : code == kCodeAltoClef ? "C" : "F"; }

// Must spell times exactly as the found side does, since keys are compared as text. A printed
// symbol goes before the numbers: common time gives "C" and does not match a found "4/4". The
// numbers are read as JSON strings; a numeric value would come out as empty text.
std::string timeText(const QJsonObject& t) {
    const QString symbol = t.value("symbol").toString();
    if (symbol == "common") return "C";
    if (symbol == "cut") return "C|";
    return t.value("beats").toString().toStdString() + "/" + t.value("beat_type").toString().toStdString();
}

// A file that cannot be opened or parsed gives an empty object, in which each field then reads as
// its default: false, 0, empty text or an empty array.
QJsonObject readJson(const std::string& path) {
    QFile f(QString::fromStdString(path));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QJsonDocument::fromJson(f.readAll()).object();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: omr_symbols PATTERN.bin [OMR_DEV_DIR [PIECE_FILTER]]\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    std::ifstream in(argv[1], std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    std::vector<std::uint8_t> pattern((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string dev = argc > 2 ? argv[2] : OmrDevDir();
    if (dev.empty()) {
        std::printf("omr-dev folder absent\n");
        return 0;
    }
    const std::string filter = argc > 3 ? argv[3] : "";
    // The order fixes the index used in found and expected below: 0 rests, 1 clefs, 2 keys, 3
    // times, 4 dynamics.
    const char* classes[5] = {"rests", "clefs", "keys", "times", "dynamics"};
    std::map<std::string, Counts> totals;
    std::map<std::string, Counts> restTotals;
    long uncoded = 0;  // dynamics of the truth no code stands for (sf, sfz, fp, ...)
    for (const OmrPage& page : ListOmrPages(dev)) {
        if (!filter.empty() && page.piece.find(filter) == std::string::npos) continue;
        const QJsonObject truth = readJson(page.truthPath);
        if (truth.value("partial").toBool()) continue;
        RecognitionContext ctx;
        ctx.PatternBuffer = pattern;
        ctx.SmallHeadSwitch = 1;
        ctx.HeadTemplateSet2Switch = 1;
        ctx.AllocFailureHandler = EngineFailureHandler;
        ctx.GrowFailureHandler = EngineFailureHandler;
        if (!LoadOmrPage(page.imagePath, ctx)) continue;
        std::array<std::multiset<Key>, 5> found;
        try {
            // A failure here ends the whole run with status 1, while a failing stage only skips
            // its page.
            if (InitSymbolTables(ctx) != nullptr) return 1;
            if (const char* r = RunThroughStemPasses(ctx)) {
                std::printf("%s: stages failed (%s)\n", page.imagePath.c_str(), r);
                continue;
            }
            for (const SymbolNode& n : ctx.graph.nodes) {
                // Only live nodes of the other-symbol types count. The node's id is the index of
                // its symbol record, the same index the listing below passes to
                // GetOtherSymbolPlace.
                if (n.dropped || n.type < kNodeOtherFirst || n.type > kNodeOtherLast) continue;
                const std::int32_t code = GetOtherSymbolCode(ctx, n.id);
                const OtherSymbolPlace place = GetOtherSymbolPlace(ctx, n.id);
                // A symbol without a staff has no key to compare, so it is not counted as found
                // either.
                if (place.staff < 0) continue;
                const StaffRecord& s = StaffAt(ctx, place.staff);
                // Staves are numbered through the page, but the truth numbers them within the
                // system, so this walks back to the system's first staff. With systems 0, 0, 1, 1,
                // staff 3 goes back to 2 and becomes staff 1. It relies on the staves of a system
                // being consecutive.
                std::int32_t first = place.staff;
                while (first > 0 && StaffAt(ctx, first - 1).SystemNumber == s.SystemNumber) --first;
                const int system = s.SystemNumber, staff = place.staff - first;
                // The first matching class takes the symbol, and a code that fits none is left
                // out. Key signatures become signed numbers like the truth's fifths: three sharps
                // give "3", two flats "-2".
                if (const char* r = restType(code)) found[0].insert({system, staff, r});
                else if (code == kCodeTrebleClef || code == kCodeAltoClef || code == kCodeBassClef) found[1].insert({system, staff, clefSign(code)});
                else if (code > kCodeSharpKeys && code <= kCodeSharpKeys + 7) found[2].insert({system, staff, std::to_string(code - kCodeSharpKeys)});
                else if (code > kCodeFlatKeys && code <= kCodeFlatKeys + 7) found[2].insert({system, staff, std::to_string(kCodeFlatKeys - code)});
                else if (code == kCodeCommonTime) found[3].insert({system, staff, "C"});
                else if (code == kCodeCutTime) found[3].insert({system, staff, "C|"});
                else if (code >= 1001 && code <= 1999) {
                    const TimeSignature t = DecodeTimeSignature(code);
                    found[3].insert({system, staff, std::to_string(t.beats) + "/" + std::to_string(t.value)});
                } else if (code >= 300 && code <= 307) {
                    static const char* texts[8] = {"ppp", "pp", "p", "mp", "mf", "f", "ff", "fff"};
                    // The text is picked by the code's distance from 300, so 301 is "pp". Staff is
                    // set to 0 here and in the truth, which leaves only the system and the text to
                    // compare.
                    found[4].insert({system, 0, texts[code - 300]});
                }
            }
            // Only the presence of the variable is tested, so the value 0 switches the list on
            // too.
            if (std::getenv("OMR_SYMBOLS_LIST") != nullptr)
                for (std::int32_t i = 0; i < OtherSymbolCount(ctx); ++i) {
                    // Goes through the records rather than the nodes, so it also shows symbols
                    // that the count above passed over, with the reason in brackets. The node
                    // index is tested for being negative before the node itself is read.
                    const OtherSymbol& o = OtherSymbolAt(ctx, i);
                    const std::int32_t node = LookupSymbolNode(ctx, o.code, i);
                    const OtherSymbolPlace place = o.dropped ? OtherSymbolPlace{} : GetOtherSymbolPlace(ctx, i);
                    std::printf("  record %d: code %d quality %d box %d,%d..%d,%d staff %d position %d%s\n", i, o.code, o.quality, o.x0,
                                o.y0, o.x1, o.y1, place.staff, place.position,
                                o.dropped ? " (record dropped)" : node < 0 ? " (no node)" : SymbolNodeAt(ctx, node).dropped ? " (node dropped)" : "");
                }
        } catch (const RecognitionFailure& e) {
            // A failed page is left before its truth is counted, so it lowers neither precision
            // nor recall.
            std::printf("%s: internal failure: %s\n", page.imagePath.c_str(), e.what());
            continue;
        }
        std::array<std::multiset<Key>, 5> expected;
        for (const QJsonValue& v : truth.value("rests").toArray()) {
            const QJsonObject r = v.toObject();
            // A rest filling a whole bar is printed as a whole rest in other metres too, so in 3/4
            // it is expected as "whole" whatever its type says.
            const std::string type = r.value("whole_measure").toBool() ? "whole" : r.value("type").toString().toStdString();
            expected[0].insert({r.value("system").toInt(), r.value("staff").toInt(), type});
        }
        for (const QJsonValue& sv : truth.value("systems").toArray()) {
            const QJsonObject so = sv.toObject();
            const int system = so.value("index").toInt();
            for (const QJsonValue& iv : so.value("staff_info").toArray()) {
                const QJsonObject io = iv.toObject();
                const int staff = io.value("staff").toInt();
                const QString sign = io.value("clef").toObject().value("sign").toString();
                // Only the three signs the found side can produce are expected; others, such as
                // percussion clefs, would count as misses.
                if (sign == "G" || sign == "C" || sign == "F") expected[1].insert({system, staff, sign.toStdString()});
                // An absent key also reads as 0. Neither case is expected, because a key without
                // sharps or flats prints no signature.
                const int fifths = io.value("key").toObject().value("fifths").toInt();
                if (fifths != 0) expected[2].insert({system, staff, std::to_string(fifths)});
                if (io.value("time").isObject()) expected[3].insert({system, staff, timeText(io.value("time").toObject())});
                // Changes within the system go into the same multisets as the signs at its start:
                // a staff that begins in G and changes to F expects both "G" and "F".
                for (const QJsonValue& cv : io.value("changes").toArray()) {
                    const QJsonObject c = cv.toObject();
                    const QString kind = c.value("kind").toString();
                    const QJsonObject value = c.value("value").toObject();
                    if (kind == "clef") {
                        const QString s = value.value("sign").toString();
                        if (s == "G" || s == "C" || s == "F") expected[1].insert({system, staff, s.toStdString()});
                    } else if (kind == "key" && value.value("fifths").toInt() != 0) {
                        expected[2].insert({system, staff, std::to_string(value.value("fifths").toInt())});
                    } else if (kind == "time") {
                        expected[3].insert({system, staff, timeText(value)});
                    }
                }
            }
        }
        for (const QJsonValue& v : truth.value("dynamics").toArray()) {
            const QJsonObject o = v.toObject();
            const std::string text = o.value("text").toString().toStdString();
            // Other marks are only tallied in uncoded and do not enter the truth, so they cannot
            // lower the recall.
            if (std::set<std::string>{"ppp", "pp", "p", "mp", "mf", "f", "ff", "fff"}.count(text) == 0) {
                ++uncoded;
                continue;
            }
            expected[4].insert({o.value("system").toInt(), 0, text});
        }
        const bool held = kHeldOut.count(page.piece) > 0;
        const std::string group = std::string(page.scan ? "scan" : "clean") + (held ? " held-out" : " calibration");
        std::string line = page.piece + (page.scan ? "/scan" : "/page") + std::to_string(page.number);
        for (int k = 0; k < 5; ++k) {
            const Counts c = compare(expected[static_cast<std::size_t>(k)], found[static_cast<std::size_t>(k)]);
            totals[group + " " + classes[k]].add(c);
            char part[96];
            std::snprintf(part, sizeof part, "  %s %ld/%ld/%ld", classes[k], c.matched, c.found, c.truth);
            line += part;
        }
        // Repeats the comparison for one rest type at a time. Since the type is part of the key,
        // the matches of the seven types add up to those of the rests class. A truth type outside
        // the seven, such as a 64th, counts in that class but in no row here.
        for (const char* type : {"breve", "whole", "half", "quarter", "eighth", "16th", "32nd"}) {
            std::multiset<Key> t, f;
            for (const Key& k : expected[0])
                if (std::get<2>(k) == type) t.insert(k);
            for (const Key& k : found[0])
                if (std::get<2>(k) == type) f.insert(k);
            restTotals[group + " rests " + type].add(compare(t, f));
        }
        std::printf("%s (matched/found/truth)\n", line.c_str());
        std::fflush(stdout);
    }
    std::printf("\ndynamics of the truth without a code (left out): %ld\n", uncoded);
    std::printf("\n%-40s %6s %6s %6s  %6s %6s\n", "group", "truth", "found", "match", "prec", "recall");
    // The class totals come first, then the rest types, each table sorted by group name. With 8
    // matched, 10 found and 16 in the truth, precision is 0.800 and recall 0.500; a zero divisor
    // prints 0.000.
    for (const auto* table : {&totals, &restTotals})
        for (const auto& [name, c] : *table)
            std::printf("%-40s %6ld %6ld %6ld  %6.3f %6.3f\n", name.c_str(), c.truth, c.found, c.matched,
                        c.found ? double(c.matched) / c.found : 0.0, c.truth ? double(c.matched) / c.truth : 0.0);
    return 0;
}

// Development tool: detects the note heads of every page of the omr-dev folder and measures them.
//
//   omr_heads PATTERN.bin OUTDIR [OMR_DEV_DIR [PIECE_FILTER]]
//
// Runs the staff, ledger and bar-line stages and the note-head stage on each clean page and each scan, keeps
// one head per place (the best-scored candidate wins), and writes OUTDIR/clean/<piece>/pageN.json and
// OUTDIR/scan/<piece>/pageN.json in the candidate format of omr-dev/tools/score_heads.py (and the same
// without small heads in clean-kinds012/ and scan-kinds012/). Then runs the text, stroke and symbol-graph
// stages and writes the heads alive in the graph after step 79 (OUTDIR/step79/...) and after steps 95 and 96
// (OUTDIR/step96/...; steps 80 and 83 run before 95, and 89 and 94 too when table A holds symbol templates;
// OMR_HEADS_NO_TRIAL=1 leaves 80 to 94 out), and after the stem passes of step 97 (OUTDIR/step97/...), every
// alive head as it stands. The MIDI pitch of a head comes from its staff position
// with the clef and key of the truth file (clefs and keys are recognised by later stages); pages engraved
// from LilyPond sources have no clefs in their truth, so each staff takes the clef that matches best.
// Prints precision and recall per page: by staff position where the truth gives it, else by pitch.
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "recognition/frame/recognition_context.h"
#include "recognition/heads/note_heads.h"
#include "recognition/heads/shape_features.h"
#include "recognition/heads/templates.h"
#include "recognition/graph/other_symbol_recognition.h"
#include "recognition/graph/other_symbol_relations.h"
#include "recognition/graph/stem_passes.h"
#include "recognition/graph/trial_pass.h"
#include "recognition/staff/staff_removal.h"
#include "recognition/graph/survival.h"
#include "recognition/graph/symbol_connection.h"
#include "recognition/graph/symbol_graph.h"
#include "recognition/page/components.h"
#include "recognition/text/word_recogniser.h"
#include "recognition/tests/stroke_pipeline.h"
#include "recognition/tests/omr_pages.h"
#include "recognition/tests/staff_pipeline.h"

namespace {

using namespace recognition;
using namespace recognition::testing;

// Pages never used to tune anything: their figures are reported apart.
const std::set<std::string> kHeldOut = {"d03_maple_leaf_ls", "d08_attente", "d11_staendchen_d957",
                                        "d16_gymnopedie1", "d19_sehnsucht_op14_8", "d21_cello_suite1"};

struct Detected {
    std::int32_t system, staff, position, left, right, y, kind, quality;
};

struct Clef {
    char sign;
    int line;
    int octave;
};

// Diatonic number (octave * 7 + step) of the top line.
int topLineDiatonic(const Clef& c) {
    int base = 0;  // diatonic number of the clef's reference pitch
    if (c.sign == 'G') base = 4 * 7 + 4;        // G4
    else if (c.sign == 'F') base = 3 * 7 + 3;   // F3
    else base = 4 * 7 + 0;                      // C4
    // The reference sits on line `line` (1 bottom .. 5 top); the top line is (5 - line) * 2 steps above.
    return base + (5 - c.line) * 2 + 7 * c.octave;
}

int midiOf(int diatonic, int fifths) {
    static const int semis[7] = {0, 2, 4, 5, 7, 9, 11};
    const int step = ((diatonic % 7) + 7) % 7, octave = (diatonic - step) / 7;
    int alter = 0;
    static const int sharpOrder[7] = {3, 0, 4, 1, 5, 2, 6};  // F C G D A E B
    static const int flatOrder[7] = {6, 2, 5, 1, 4, 0, 3};   // B E A D G C F
    for (int i = 0; i < std::min(std::abs(fifths), 7); ++i) {
        if (fifths > 0 && sharpOrder[i] == step) alter = 1;
        if (fifths < 0 && flatOrder[i] == step) alter = -1;
    }
    return (octave + 1) * 12 + semis[step] + alter;
}

QJsonObject readJson(const std::string& path) {
    QFile f(QString::fromStdString(path));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QJsonDocument::fromJson(f.readAll()).object();
}

// One head per place: candidates sorted by quality, a candidate dropped when a kept one on its staff covers
// more than half of its width within 0.6 spacing vertically.
std::vector<Detected> bestHeads(const RecognitionContext& ctx) {
    std::vector<Detected> all;
    for (std::int32_t i = 0; i < NoteHeadCount(ctx); ++i) {
        const NoteHead& h = NoteHeadAt(ctx, i);
        const StaffRecord& s = StaffAt(ctx, h.staff);
        std::int32_t first = h.staff;
        while (first > 0 && StaffAt(ctx, first - 1).SystemNumber == s.SystemNumber) --first;
        all.push_back({s.SystemNumber, h.staff - first, h.position, h.left, h.right, h.y, h.kind, GetHeadQuality(ctx, i)});
    }
    std::stable_sort(all.begin(), all.end(), [](const Detected& a, const Detected& b) { return a.quality < b.quality; });
    std::vector<Detected> kept;
    for (const Detected& d : all) {
        bool covered = false;
        for (const Detected& k : kept) {
            if (k.system != d.system || k.staff != d.staff) continue;
            const std::int32_t overlap = std::min(k.right, d.right) - std::max(k.left, d.left);
            const std::int32_t spacing = ctx.PageSpacing >> 10;
            if (overlap * 2 > std::min(k.right - k.left, d.right - d.left) && std::abs(k.y - d.y) * 10 < spacing * 6) {
                covered = true;
                break;
            }
        }
        if (!covered) kept.push_back(d);
    }
    return kept;
}

// Alive bar-line nodes per system.
std::vector<int> aliveBarsPerSystem(const RecognitionContext& ctx) {
    std::vector<int> counts;
    for (const SymbolNode& n : ctx.graph.nodes) {
        if (n.type != kNodeBarLine || n.dropped) continue;
        const auto system = static_cast<std::size_t>(StaffAt(ctx, ctx.BarLines.at(static_cast<std::size_t>(n.id)).Staff).SystemNumber);
        if (counts.size() <= system) counts.resize(system + 1, 0);
        ++counts[system];
    }
    return counts;
}

// Measures per system of the page from systems.tsv (first and last measure in columns 3 and 4).
std::vector<int> measuresPerSystem(const std::string& pieceDir, int pageNumber) {
    std::vector<int> out;
    std::ifstream in(pieceDir + "/systems.tsv");
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
        int page = 0, system = 0, first = 0, last = 0;
        if (std::sscanf(line.c_str(), "%d %d %d %d", &page, &system, &first, &last) == 4 && page == pageNumber)
            out.push_back(last - first + 1);
    }
    return out;
}

std::string joined(const std::vector<int>& v) {
    std::string s;
    for (int x : v) s += (s.empty() ? "" : " ") + std::to_string(x);
    return s;
}

// Every head whose graph node is alive.
std::vector<Detected> aliveHeads(RecognitionContext& ctx) {
    std::vector<Detected> out;
    for (const SymbolNode& n : ctx.graph.nodes) {
        if (n.type != kNodeHead || n.dropped) continue;
        const NoteHead& h = NoteHeadAt(ctx, n.id);
        const StaffRecord& s = StaffAt(ctx, h.staff);
        std::int32_t first = h.staff;
        while (first > 0 && StaffAt(ctx, first - 1).SystemNumber == s.SystemNumber) --first;
        out.push_back({s.SystemNumber, h.staff - first, h.position, h.left, h.right, h.y, h.kind, GetHeadQuality(ctx, n.id)});
    }
    return out;
}

struct Counts {
    long truth = 0, found = 0, matched = 0;
    void add(const Counts& o) {
        truth += o.truth;
        found += o.found;
        matched += o.matched;
    }
};

template <typename Key>
long intersect(const std::multiset<Key>& a, const std::multiset<Key>& b) {
    long n = 0;
    std::map<Key, long> ca;
    for (const Key& k : a) ++ca[k];
    for (const Key& k : b)
        if (ca[k] > 0) {
            --ca[k];
            ++n;
        }
    return n;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: omr_heads PATTERN.bin OUTDIR [OMR_DEV_DIR]\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    std::ifstream in(argv[1], std::ios::binary);
    std::vector<std::uint8_t> pattern((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string outDir = argv[2];
    const std::string dev = argc > 3 ? argv[3] : OmrDevDir();
    if (dev.empty()) {
        std::printf("omr-dev folder absent\n");
        return 0;
    }
    std::map<std::string, Counts> totals;
    std::printf("%-34s %6s %6s %6s  %6s %6s  %s\n", "page", "truth", "found", "match", "prec", "recall", "matching");
    const std::string filter = argc > 4 ? argv[4] : "";
    for (const OmrPage& page : ListOmrPages(dev)) {
        if (!filter.empty() && page.piece.find(filter) == std::string::npos) continue;
        RecognitionContext ctx;
        ctx.PatternBuffer = pattern;
        ctx.SmallHeadSwitch = 1;
        ctx.HeadTemplateSet2Switch = 1;
        ctx.AllocFailureHandler = EngineFailureHandler;
        ctx.GrowFailureHandler = EngineFailureHandler;
        if (!LoadOmrPage(page.imagePath, ctx)) continue;
        std::vector<Detected> heads, alive79, alive96, alive97;
        std::vector<int> bars79, bars96;
        double ms = 0, graphMs = 0, stemMs = 0;
        std::int32_t rounds = 0;
        const bool withGraph = std::getenv("OMR_HEADS_NO_GRAPH") == nullptr;
        try {
            if (InitShapeFeatures(ctx) != nullptr || (withGraph && InitTextRecogniser(ctx) != nullptr)) return 1;
            LoadTemplateTables(ctx);
            if (!FillTemplateSizeTable(ctx)) return 1;
            const char* r = RunThroughBarLines(ctx);
            if (r != nullptr) {
                std::printf("%s: staff stages failed (%s)\n", page.imagePath.c_str(), r);
                continue;
            }
            const auto t0 = std::chrono::steady_clock::now();
            FindNoteHeads(ctx, 0);
            ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
            heads = bestHeads(ctx);
            if (std::getenv("OMR_HEADS_COUNTS"))
                std::printf("candidates %zu %zu %zu %zu, heads %d\n", ctx.noteHeads.lists[0].items.size(),
                            ctx.noteHeads.lists[1].items.size(), ctx.noteHeads.lists[2].items.size(),
                            ctx.noteHeads.lists[3].items.size(), NoteHeadCount(ctx));
            if (withGraph) {
                // Steps 32 (components), 42, 52, 53 to 73, 74, 79, then 95 and 96.
                ExtractPageComponents(ctx);
                FindTextLines(ctx, 1, 1);
                RegisterChordCharacters(ctx);
                if (const char* rs = RunStrokeStages(ctx)) {
                    std::printf("%s: stroke stages failed (%s)\n", page.imagePath.c_str(), rs);
                    continue;
                }
                const auto g0 = std::chrono::steady_clock::now();
                ConnectSymbols(ctx);
                RelaxSymbolGraph(ctx, 1);
                const auto g1 = std::chrono::steady_clock::now();
                alive79 = aliveHeads(ctx);
                bars79 = aliveBarsPerSystem(ctx);
                const auto g2 = std::chrono::steady_clock::now();
                if (std::getenv("OMR_HEADS_NO_TRIAL") == nullptr) {
                    // Steps 80 and 83; the other symbols (89, 94) only with symbol templates in table A.
                    SavePageImage(ctx);
                    RemoveStaffLines(ctx, 0);
                    RunTrialPass(ctx);
                    if (OtherSymbolTemplateCount(ctx) > 0) {
                        FindOtherSymbols(ctx);
                        LinkOtherSymbols(ctx);
                    }
                }
                rounds = ResolveConflicts(ctx, 1);
                DropUnlikelyNodes(ctx);
                RelaxSymbolGraph(ctx, 1);
                const auto g3 = std::chrono::steady_clock::now();
                graphMs = std::chrono::duration<double, std::milli>((g1 - g0) + (g3 - g2)).count();
                alive96 = aliveHeads(ctx);
                bars96 = aliveBarsPerSystem(ctx);
                const auto g4 = std::chrono::steady_clock::now();
                FinishStems(ctx);
                stemMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - g4).count();
                alive97 = aliveHeads(ctx);
            }
        } catch (const RecognitionFailure& e) {
            std::printf("%s: internal failure: %s\n", page.imagePath.c_str(), e.what());
            continue;
        }
        if (withGraph)
            std::printf("%s: bar lines alive per system after step 79: %s; after step 96: %s; measures: %s\n",
                        (page.piece + (page.scan ? "/scan" : "/page") + std::to_string(page.number)).c_str(),
                        joined(bars79).c_str(), joined(bars96).c_str(),
                        joined(measuresPerSystem(dev + "/" + page.piece, page.number)).c_str());
        const QJsonObject truth = readJson(page.truthPath);
        const bool partial = truth.value("partial").toBool();
        // Clef and key per (system, staff) from the truth, or fitted for partial truth files.
        std::map<std::pair<int, int>, std::pair<Clef, int>> clefs;
        for (const QJsonValue& sv : truth.value("systems").toArray()) {
            const QJsonObject so = sv.toObject();
            for (const QJsonValue& iv : so.value("staff_info").toArray()) {
                const QJsonObject io = iv.toObject();
                const QJsonObject c = io.value("clef").toObject();
                Clef clef{'G', 2, 0};
                if (!c.isEmpty())
                    clef = {c.value("sign").toString().toStdString().c_str()[0], c.value("line").toInt(), c.value("octave_change").toInt()};
                clefs[{so.value("index").toInt(), io.value("staff").toInt()}] = {clef, io.value("key").toObject().value("fifths").toInt()};
            }
        }
        std::multiset<std::tuple<int, int, int>> truthKeys;
        const QJsonArray notes = truth.value("notes").toArray();
        if (partial) {
            // Fit a clef per staff and a key per page to the MIDI pitches.
            const Clef options[4] = {{'G', 2, 0}, {'F', 4, 0}, {'C', 3, 0}, {'C', 4, 0}};
            int bestKey = 0;
            long bestTotal = -1;
            std::map<std::pair<int, int>, Clef> bestClefs;
            for (int fifths = -7; fifths <= 7; ++fifths) {
                long total = 0;
                std::map<std::pair<int, int>, Clef> chosen;
                for (auto& [place, value] : clefs) {
                    std::multiset<int> t;
                    for (const QJsonValue& nv : notes) {
                        const QJsonObject n = nv.toObject();
                        if (n.value("system").toInt() == place.first && n.value("staff").toInt() == place.second) t.insert(n.value("midi").toInt());
                    }
                    long best = -1;
                    for (const Clef& c : options) {
                        std::multiset<int> f;
                        for (const Detected& d : heads)
                            if (d.system == place.first && d.staff == place.second) f.insert(midiOf(topLineDiatonic(c) - (d.position + 4), fifths));
                        const long m = intersect(t, f);
                        if (m > best) {
                            best = m;
                            chosen[place] = c;
                        }
                    }
                    total += best;
                }
                if (total > bestTotal) {
                    bestTotal = total;
                    bestKey = fifths;
                    bestClefs = chosen;
                }
            }
            for (auto& [place, value] : clefs) value = {bestClefs[place], bestKey};
            for (const QJsonValue& nv : notes) {
                const QJsonObject n = nv.toObject();
                truthKeys.insert({n.value("system").toInt(), n.value("staff").toInt(), n.value("midi").toInt()});
            }
        } else {
            for (const QJsonValue& nv : notes) {
                const QJsonObject n = nv.toObject();
                truthKeys.insert({n.value("system").toInt(), n.value("staff").toInt(), n.value("line").toInt()});
            }
        }
        for (const auto& [stageName, stageHeads] : std::vector<std::pair<std::string, const std::vector<Detected>*>>{
                 {"", &heads}, {"step79/", &alive79}, {"step96/", &alive96}, {"step97/", &alive97}}) {
        if (!withGraph && !stageName.empty()) continue;
        std::multiset<std::tuple<int, int, int>> foundKeys, foundLarge;
        QJsonArray out, outLarge;
        for (const Detected& d : *stageHeads) {
            const auto it = clefs.find({d.system, d.staff});
            const Clef clef = it != clefs.end() ? it->second.first : Clef{'G', 2, 0};
            const int fifths = it != clefs.end() ? it->second.second : 0;
            const int midi = midiOf(topLineDiatonic(clef) - (d.position + 4), fifths);
            QJsonObject o;
            o["system"] = d.system;
            o["staff"] = d.staff;
            o["midi"] = midi;
            o["line"] = 4 - d.position;
            o["kind"] = d.kind;
            o["x"] = (d.left + d.right) / 2;
            o["y"] = d.y;
            out.append(o);
            if (d.kind != kHeadSmall) outLarge.append(o);
            foundKeys.insert({d.system, d.staff, partial ? midi : 4 - d.position});
            if (d.kind != kHeadSmall) foundLarge.insert({d.system, d.staff, partial ? midi : 4 - d.position});
        }
        for (const bool large : {false, true}) {
            const std::string dir = outDir + "/" + stageName + (page.scan ? "scan" : "clean") + (large ? "-kinds012/" : "/") + page.piece;
            std::filesystem::create_directories(dir);
            QFile f(QString::fromStdString(dir + "/page" + std::to_string(page.number) + ".json"));
            if (f.open(QIODevice::WriteOnly)) f.write(QJsonDocument(large ? outLarge : out).toJson(QJsonDocument::Compact));
        }
        Counts c{static_cast<long>(truthKeys.size()), static_cast<long>(foundKeys.size()), intersect(truthKeys, foundKeys)};
        const bool held = kHeldOut.count(page.piece) > 0;
        totals[stageName + std::string(page.scan ? "scan" : "clean") + (held ? " held-out" : " calibration")].add(c);
        const Counts large{c.truth, static_cast<long>(foundLarge.size()), intersect(truthKeys, foundLarge)};
        totals[stageName + std::string(page.scan ? "scan" : "clean") + (held ? " held-out" : " calibration") + ", kinds 0-2"].add(large);
        std::printf("%-42s %6ld %6ld %6ld  %6.3f %6.3f  kinds 0-2: %6.3f %6.3f  %s%s  %.0f ms, %d rounds\n",
                    (stageName + page.piece + (page.scan ? "/scan" : "/page") + std::to_string(page.number)).c_str(), c.truth, c.found,
                    c.matched, c.found ? double(c.matched) / c.found : 0.0, c.truth ? double(c.matched) / c.truth : 0.0,
                    large.found ? double(large.matched) / large.found : 0.0, c.truth ? double(large.matched) / c.truth : 0.0,
                    partial ? "pitch, clef fitted" : "position", held ? ", held out" : "", stageName.empty() ? ms : stageName == "step97/" ? stemMs : graphMs,
                    stageName == "step96/" ? rounds : 0);
        std::fflush(stdout);
        }
    }
    for (const auto& [name, c] : totals)
        std::printf("%-42s %6ld %6ld %6ld  %6.3f %6.3f\n", name.c_str(), c.truth, c.found, c.matched,
                    c.found ? double(c.matched) / c.found : 0.0, c.truth ? double(c.matched) / c.truth : 0.0);
    return 0;
}

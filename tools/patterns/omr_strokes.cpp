// Development tool: finds the hairpins, beams, stems and slurs of every page of the omr-dev folder and
// counts them against the truth.
//
//   omr_strokes OUTDIR [OMR_DEV_DIR [PIECE_FILTER]]
//
// Runs the staff, ledger and bar-line stages, the page components and the stroke stages (steps 53 to 73) on
// each clean page and each scan and writes OUTDIR/clean/<piece>/pageN.json (scan/ for scans) with every
// candidate, and pageN.png beside it: the page in grey with beams in blue, stems in red, slurs in green
// and hairpins in magenta. Prints per page: slurs found / truth slurs + ties, hairpins / truth hairpins,
// stems / truth stemmed chords (pages engraved from MusicXML; LilyPond pages have no such truth), the slurs
// longer than 150% of the spacing (those scoring below 1023), and the time of steps 53 to 73.
#include <QColor>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "recognition/tests/omr_pages.h"
#include "recognition/tests/stroke_pipeline.h"

namespace {

using namespace recognition;
using namespace recognition::testing;

// Slurs up to 150% of the spacing long score at least this.
constexpr std::int32_t kShortSlurScore = 1023;

// Pages never used to tune anything: their figures are reported apart.
const std::set<std::string> kHeldOut = {"d03_maple_leaf_ls", "d08_attente", "d11_staendchen_d957",
                                        "d16_gymnopedie1", "d19_sehnsucht_op14_8", "d21_cello_suite1"};

// Copies the lists in the context without skipping or reordering, so an entry's position in its
// JSON array is also the index of its record.
QJsonObject candidates(const RecognitionContext& ctx) {
    QJsonArray beams, stems, slurs, hairpins;
    for (std::int32_t i = 0; i < BeamCount(ctx); ++i) {
        const Beam& b = BeamAt(ctx, i);
        // Thickness is held in 1/1024 of a pixel, so 3584 is written as 3.5; dividing by 1024.0
        // instead of 1024 keeps the fraction.
        beams.append(QJsonObject{{"left_x", b.LeftX}, {"left_y", b.LeftY}, {"right_x", b.RightX}, {"right_y", b.RightY},
                                 {"thickness", b.Thickness / 1024.0}, {"short", b.Short}});
    }
    for (std::int32_t i = 0; i < StemCount(ctx); ++i) {
        const Stem& s = StemAt(ctx, i);
        stems.append(QJsonObject{{"top", s.Top}, {"top_x", s.TopX}, {"bottom", s.Bottom}, {"bottom_x", s.BottomX},
                                 {"width", s.Width / 1024.0}, {"score", s.Score}, {"longest_gap", s.LongestGap}});
    }
    for (std::int32_t i = 0; i < SlurCount(ctx); ++i) {
        const Slur& s = SlurAt(ctx, i);
        slurs.append(QJsonObject{{"start_x", s.StartX}, {"start_y", s.StartY}, {"end_x", s.EndX}, {"end_y", s.EndY},
                                 {"radius", s.Radius}, {"above", s.Above}, {"score", s.Score}});
    }
    for (const Hairpin& h : ctx.hairpins)
        hairpins.append(QJsonObject{{"direction", h.Direction}, {"y", h.Y}, {"left_x", h.LeftX}, {"right_x", h.RightX}});
    return QJsonObject{{"beams", beams}, {"stems", stems}, {"slurs", slurs}, {"hairpins", hairpins}};
}

// Draws in page pixels without scaling, so a point in the picture has the same coordinates as in
// the JSON. Where marks overlap, hairpins cover slurs, slurs cover stems and stems cover beams.
void drawCandidates(const RecognitionContext& ctx, const std::string& path) {
    const PageImage& page = ctx.page;
    QImage image(page.width, page.height, QImage::Format_RGB32);
    // A new QImage has undefined contents, so every pixel must be written here. The cast to QRgb
    // depends on Format_RGB32, which stores one 32-bit value per pixel.
    for (std::int32_t y = 0; y < page.height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (std::int32_t x = 0; x < page.width; ++x) line[x] = page.black(x, y) ? qRgb(150, 150, 150) : qRgb(255, 255, 255);
    }
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, false);
    for (std::int32_t i = 0; i < BeamCount(ctx); ++i) {
        const Beam& b = BeamAt(ctx, i);
        // 2048 is 1024 times two: a Thickness of 3584 gives 1.75 pixels above and 1.75 below the
        // line joining the beam's ends.
        const double half = b.Thickness / 2048.0;
        QPolygonF band;
        band << QPointF(b.LeftX, b.LeftY - half) << QPointF(b.RightX, b.RightY - half) << QPointF(b.RightX, b.RightY + half)
             << QPointF(b.LeftX, b.LeftY + half);
        p.setPen(QPen(QColor(0, 60, 255), 2));
        p.setBrush(b.Short ? QColor(0, 160, 255, 70) : QColor(0, 60, 255, 70));
        p.drawPolygon(band);
    }
    // drawPath fills with the current brush and treats an open path as closed. Without this reset
    // the slurs would be filled with the colour left over from the last beam.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(230, 0, 0), 2));
    for (std::int32_t i = 0; i < StemCount(ctx); ++i) {
        const Stem& s = StemAt(ctx, i);
        // The half pixel aims at the middle of the column, and the added 1 takes in the bottom
        // row: Top 10 and Bottom 40 draw a line from 10 to 41.
        p.drawLine(QPointF(s.TopX + 0.5, s.Top), QPointF(s.BottomX + 0.5, s.Bottom + 1));
    }
    p.setPen(QPen(QColor(0, 170, 0), 3));
    for (std::int32_t i = 0; i < SlurCount(ctx); ++i) {
        const Slur& s = SlurAt(ctx, i);
        QPainterPath path;
        for (std::size_t k = 0; k < s.columns.size(); ++k) {
            // The entries of columns are consecutive page columns from StartX on. With StartX 100,
            // entry 5 lies at x 105, and a run from 20 to 23 puts the point at y 21.5.
            const QPointF pt(s.StartX + static_cast<double>(k), (s.columns[k].y0 + s.columns[k].y1) / 2.0);
            // A path starts at the origin by default, so without moveTo each slur would get a line
            // from the page's top left corner.
            if (k == 0)
                path.moveTo(pt);
            else
                path.lineTo(pt);
        }
        p.drawPath(path);
    }
    p.setPen(QPen(QColor(220, 0, 220), 3));
    for (const Hairpin& h : ctx.hairpins) {
        // One staff spacing in pixels: 20480 gives 20. The open end is drawn this far above and
        // below the axis whatever the opening in print, so the picture shows a hairpin's ends and
        // height but not its real width.
        const double spread = ctx.PageSpacing / 1024.0;
        // A nonzero Direction puts the closed tip at the left (crescendo), zero at the right. With
        // LeftX 100, RightX 180 and Direction 0 the lines spread from 180 back to 100.
        const double narrow = h.Direction ? h.LeftX : h.RightX, wide = h.Direction ? h.RightX : h.LeftX;
        p.drawLine(QPointF(narrow, h.Y), QPointF(wide, h.Y - spread));
        p.drawLine(QPointF(narrow, h.Y), QPointF(wide, h.Y + spread));
    }
    p.end();
    image.save(QString::fromStdString(path));
}

// Sums for one group of pages. Long slurs have no truth figure of their own and are set against
// slursTruth, the truth for slurs of every length.
struct Totals {
    int slurs = 0, longSlurs = 0, slursTruth = 0, hairpins = 0, hairpinsTruth = 0, stems = 0, stemsTruth = 0, pages = 0;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: omr_strokes OUTDIR [OMR_DEV_DIR [PIECE_FILTER]]\n");
        return 2;
    }
    // Must come before the QGuiApplication, whose constructor picks the platform plugin; offscreen
    // lets the tool run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const std::string outDir = argv[1];
    const std::string dev = argc > 2 ? argv[2] : OmrDevDir();
    if (dev.empty()) {
        std::printf("omr-dev folder absent\n");
        return 0;
    }
    const std::string filter = argc > 3 ? argv[3] : "";
    std::map<std::string, Totals> totals;
    std::printf("%-34s %13s %5s %13s %13s %6s %6s %8s\n", "page", "slurs/s+t", "long", "hairpins", "stems/chords",
                "beams", "short", "ms 53-73");
    for (const OmrPage& page : ListOmrPages(dev)) {
        if (!filter.empty() && page.piece.find(filter) == std::string::npos) continue;
        // A new context for each page keeps candidates of one page from being counted on the next.
        RecognitionContext ctx;
        ctx.AllocFailureHandler = EngineFailureHandler;
        ctx.GrowFailureHandler = EngineFailureHandler;
        if (!LoadOmrPage(page.imagePath, ctx)) continue;
        const std::string name = page.piece + (page.scan ? "/scan" : "/page") + std::to_string(page.number);
        double ms = 0;
        try {
            // Stages report failure either by returning a reason, with null meaning success, or by
            // throwing RecognitionFailure. Both ways the page gets a message but no files, no
            // table row and no share in the totals.
            if (const char* r = RunThroughComponents(ctx)) {
                std::printf("%s: staff stages failed (%s)\n", name.c_str(), r);
                continue;
            }
            const auto t0 = std::chrono::steady_clock::now();
            if (const char* r = RunStrokeStages(ctx)) {
                std::printf("%s: stroke stages failed (%s)\n", name.c_str(), r);
                continue;
            }
            ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        } catch (const RecognitionFailure& e) {
            std::printf("%s: internal failure: %s\n", name.c_str(), e.what());
            continue;
        }
        const std::string dir = outDir + (page.scan ? "/scan/" : "/clean/") + page.piece;
        std::filesystem::create_directories(dir);
        const std::string stem = dir + "/page" + std::to_string(page.number);
        QFile f(QString::fromStdString(stem + ".json"));
        if (f.open(QIODevice::WriteOnly)) f.write(QJsonDocument(candidates(ctx)).toJson(QJsonDocument::Indented));
        drawCandidates(ctx, stem + ".png");

        const TruthStrokes truth = ReadTruthStrokes(page.truthPath);
        std::int32_t shortBeams = 0, longSlurs = 0;
        for (std::int32_t i = 0; i < BeamCount(ctx); ++i) shortBeams += BeamAt(ctx, i).Short;
        // Length is not measured here but read off the score: 1022 counts as long, 1023 does not.
        for (std::int32_t i = 0; i < SlurCount(ctx); ++i) longSlurs += GetSlurScore(ctx, i) < kShortSlurScore ? 1 : 0;
        // Gives "12/15" with known truth and "12/-" without. The returned strings are temporaries
        // that live until the end of the printf call, which keeps the c_str() pointers below
        // valid.
        auto ratio = [&](int found, int wanted) {
            char text[32];
            if (truth.known)
                std::snprintf(text, sizeof text, "%d/%d", found, wanted);
            else
                std::snprintf(text, sizeof text, "%d/-", found);
            return std::string(text);
        };
        const bool held = kHeldOut.count(page.piece) > 0;
        std::printf("%-34s %13s %5d %13s %13s %6d %6d %8.1f%s\n", name.c_str(),
                    ratio(SlurCount(ctx), truth.slursAndTies).c_str(), longSlurs,
                    ratio(static_cast<int>(ctx.hairpins.size()), truth.hairpins).c_str(),
                    ratio(StemCount(ctx), truth.stemmedChords).c_str(), BeamCount(ctx), shortBeams, ms,
                    held ? "  held out" : "");
        std::fflush(stdout);
        // Pages without truth keep their row in the table but stay out of the totals, where their
        // found symbols would raise the ratios with nothing to set against them.
        if (!truth.known) continue;
        Totals& t = totals[std::string(page.scan ? "scans" : "clean") + (held ? " held-out" : " calibration")];
        t.slurs += SlurCount(ctx);
        t.longSlurs += longSlurs;
        t.slursTruth += truth.slursAndTies;
        t.hairpins += static_cast<int>(ctx.hairpins.size());
        t.hairpinsTruth += truth.hairpins;
        t.stems += StemCount(ctx);
        t.stemsTruth += truth.stemmedChords;
        ++t.pages;
    }
    std::printf("\nPages with MusicXML truth: found / truth (ratio)\n");
    // The ratios compare counts, not matched symbols: 90 found against 100 gives 0.90 even if some
    // of the 90 are wrong, and surplus finds push it above 1. A truth of zero prints 0.00 instead
    // of dividing by zero.
    for (const auto& [name, t] : totals)
        std::printf("%-24s %2d pages  slurs %4d/%4d (%.2f; long %4d, %.2f)  hairpins %3d/%3d (%.2f)  stems %5d/%5d (%.2f)\n",
                    name.c_str(), t.pages, t.slurs, t.slursTruth, t.slursTruth ? double(t.slurs) / t.slursTruth : 0.0,
                    t.longSlurs, t.slursTruth ? double(t.longSlurs) / t.slursTruth : 0.0,
                    t.hairpins, t.hairpinsTruth, t.hairpinsTruth ? double(t.hairpins) / t.hairpinsTruth : 0.0, t.stems,
                    t.stemsTruth, t.stemsTruth ? double(t.stems) / t.stemsTruth : 0.0);
    return 0;
}

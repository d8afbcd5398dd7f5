// Development tool: reads the printed text of every page of the omr-dev folder and writes both text lists.
//
//   omr_text PATTERN.bin OUTDIR [OMR_DEV_DIR [PIECE_FILTER]] [--harness]
//
// Prepares each clean page and each scan as the program does (tools/omr; --harness: the fixed thresholds of
// the recognition tests instead), runs steps 1 to 41 and the text stage (step 42) on it, and writes
// OUTDIR/clean/<piece>/pageN.json and OUTDIR/scan/<piece>/pageN.json: the staves (system, index in the
// system, top and bottom line at the staff's middle, first and end column) and the two text lists (lines with
// start and end points, size value, style class and their words with boxes, costs and texts). score_text.py
// compares them with the truth. Prints the step-42 time and counts per page. With OMR_TEXT_DUMP set, every
// pass-1 line's components are also written as a PNG beside the list.
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "recognition/frame/recognition_context.h"
#include "recognition/page/components.h"
#include "recognition/tests/omr_pages.h"
#include "recognition/tests/symbol_pipeline.h"
#include "recognition/text/text_lines.h"
#include "tools/omr/page_pipeline.h"

namespace {

using namespace recognition;
using namespace recognition::testing;

QJsonArray staves(const RecognitionContext& ctx) {
    QJsonArray out;
    for (std::int32_t i = 0; i < StaffCount(ctx); ++i) {
        const StaffRecord& s = StaffAt(ctx, i);
        const std::int32_t middle = (s.FirstX + s.EndX) / 2;
        QJsonObject o;
        o["system"] = s.SystemNumber;
        o["staff"] = StaffIndexInSystem(ctx, i);
        // Top and bottom line at the first column, the middle and the last column.
        QJsonArray top, bottom;
        for (const std::int32_t x : {s.FirstX, middle, s.EndX - 1}) {
            top.append(QJsonArray{x, StaffLineAt(ctx, i, x, 0)});
            bottom.append(QJsonArray{x, StaffLineAt(ctx, i, x, kStaffLines - 1)});
        }
        o["top"] = top;
        o["bottom"] = bottom;
        o["first_x"] = s.FirstX;
        o["end_x"] = s.EndX;
        out.append(o);
    }
    return out;
}

QJsonArray lines(const RecognitionContext& ctx, TextList list) {
    QJsonArray out;
    for (std::int32_t j = 0; j < GetLineCount(ctx, list); ++j) {
        const TextLine& line = ctx.text.lists[static_cast<std::size_t>(list)].lines[static_cast<std::size_t>(j)];
        QJsonObject o;
        o["start"] = QJsonArray{line.startX, line.startY};
        o["end"] = QJsonArray{line.endX, line.endY};
        o["size"] = line.sizeValue;
        o["style"] = line.styleClass;
        QJsonArray words;
        for (const TextWord& w : line.words) {
            QJsonObject wo;
            wo["box"] = QJsonArray{w.left, w.top, w.right, w.bottom};
            wo["cost"] = w.cost;
            // Bytes of the recogniser's code page above 127 are Latin-1.
            wo["text"] = QString::fromLatin1(w.text.data(), static_cast<qsizetype>(w.text.size()));
            words.append(wo);
        }
        o["words"] = words;
        out.append(o);
    }
    return out;
}

// With OMR_TEXT_DUMP set: the member components of every pass-1 line as a PNG (not deskewed), named by the
// line's words, into the page's output folder.
void dumpClusters(const RecognitionContext& ctx, const std::string& dir) {
    const TextLineList& list = ctx.text.lists[static_cast<std::size_t>(TextList::Clusters)];
    for (std::size_t j = 0; j < list.lines.size(); ++j) {
        int left = 1 << 30, top = 1 << 30, right = 0, bottom = 0;
        for (std::int32_t m : list.members[j]) {
            const PageComponent& c = ctx.components.items[static_cast<std::size_t>(m)];
            left = std::min(left, c.left);
            top = std::min(top, c.top);
            right = std::max(right, c.left + c.width);
            bottom = std::max(bottom, c.top + c.height);
        }
        QImage image(right - left + 8, bottom - top + 8, QImage::Format_Grayscale8);
        image.fill(255);
        for (std::int32_t m : list.members[j]) {
            const PageComponent& c = ctx.components.items[static_cast<std::size_t>(m)];
            for (int r = 0; r < c.height; ++r)
                for (int col = 0; col < c.width; ++col)
                    if (c.ink(r, col)) image.scanLine(c.top - top + r + 4)[c.left - left + col + 4] = 0;
        }
        std::string name;
        for (const TextWord& w : list.lines[j].words) name += (name.empty() ? "" : "_") + w.text;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch)) && ch != '_') ch = '~';
        image.save(QString::fromStdString(dir + "/line" + std::to_string(j) + "_" + name + ".png"));
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    const bool harness = std::erase(args, "--harness") > 0;
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: omr_text PATTERN.bin OUTDIR [OMR_DEV_DIR [PIECE_FILTER]] [--harness]\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    std::ifstream in(args[0], std::ios::binary);
    const std::vector<std::uint8_t> pattern((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string outDir = args[1];
    const std::string dev = args.size() > 2 ? args[2] : OmrDevDir();
    if (dev.empty()) {
        std::printf("omr-dev folder absent\n");
        return 0;
    }
    const std::string filter = args.size() > 3 ? args[3] : "";
    for (const OmrPage& page : ListOmrPages(dev)) {
        if (!filter.empty() && page.piece.find(filter) == std::string::npos) continue;
        RecognitionContext ctx;
        ctx.PatternBuffer = pattern;
        ctx.AllocFailureHandler = EngineFailureHandler;
        ctx.GrowFailureHandler = EngineFailureHandler;
        std::unique_ptr<partivona::PreparedImage> prepared;
        if (!(harness ? LoadOmrPage(page.imagePath, ctx) : partivona::tools::LoadPreparedPage(page.imagePath, ctx, prepared))) continue;
        double ms = 0;
        try {
            if (InitSymbolTables(ctx) != nullptr) {
                std::fprintf(stderr, "pattern data unusable\n");
                return 1;
            }
            if (const char* r = RunThroughPageComponents(ctx)) {
                std::printf("%s: the steps before the text lines failed (%s)\n", page.imagePath.c_str(), r);
                continue;
            }
            const auto t0 = std::chrono::steady_clock::now();
            FindTextLines(ctx, 1, 1);
            ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        } catch (const RecognitionFailure& e) {
            std::printf("%s: internal failure: %s\n", page.imagePath.c_str(), e.what());
            continue;
        }
        QJsonObject out;
        out["staves"] = staves(ctx);
        out["spacing"] = ctx.PageSpacing / 1024.0;
        out["clusters"] = lines(ctx, TextList::Clusters);
        out["components"] = lines(ctx, TextList::Components);
        const std::string dir = outDir + (page.scan ? "/scan/" : "/clean/") + page.piece;
        std::filesystem::create_directories(dir);
        QFile f(QString::fromStdString(dir + "/page" + std::to_string(page.number) + ".json"));
        if (f.open(QIODevice::WriteOnly)) f.write(QJsonDocument(out).toJson(QJsonDocument::Indented));
        if (std::getenv("OMR_TEXT_DUMP")) dumpClusters(ctx, dir);
        std::printf("%-34s step 42 %6.1f ms  pass-1 clusters %4d  components %5d  hard words %4d  lines %3d / %4d\n",
                    (page.piece + (page.scan ? "/scan" : "/page") + std::to_string(page.number)).c_str(), ms,
                    ctx.text.counts.clusters, ctx.text.counts.components, ctx.text.counts.hardWords,
                    GetLineCount(ctx, TextList::Clusters), GetLineCount(ctx, TextList::Components));
        std::fflush(stdout);
    }
    return 0;
}

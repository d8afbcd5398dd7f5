/*
 * Finds the engraved pages on disk, turns a page image into the context's 1-bit page, and reads
 * the expected systems and stroke counts from the JSON beside it. ListOmrPages pairs each image
 * with its truth file; a caller hands imagePath to LoadOmrPage and truthPath to the two truth
 * readers. A file that cannot be opened is reported through the result: false from the loader, an
 * empty list or known left false from the readers. ReadTruthSystems also searches the truth file's
 * own folder for the engraving source, so the two must stay together.
 */
#include "recognition/tests/omr_pages.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QFile>

#include <algorithm>
#include <filesystem>
#include <set>
#include <tuple>

#include "recognition/page/page_image.h"

namespace recognition::testing {

namespace {
// Darker pixels are ink. Scans are blurred, which greys thin lines, so they are cut lighter.
constexpr int kInkBelowGreyClean = 128;
constexpr int kInkBelowGreyScan = 170;
}

// The ".." is folded away as text only after the folder was found: /a/src/../shared/omr-dev
// becomes /a/shared/omr-dev. The empty result can go straight into ListOmrPages, which then
// returns no pages.
std::string OmrDevDir() {
    const std::filesystem::path dir = std::filesystem::path(PARTIVONA_SOURCE_DIR) / ".." / "shared" / "omr-dev";
    return std::filesystem::is_directory(dir) ? dir.lexically_normal().string() : "";
}

std::vector<OmrPage> ListOmrPages(const std::string& dir) {
    namespace fs = std::filesystem;
    std::vector<OmrPage> pages;
    // directory_iterator throws on an empty path, so an absent folder has to end here.
    if (dir.empty()) return pages;
    std::vector<fs::path> pieces;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.is_directory() && e.path().filename().string() != "tools") pieces.push_back(e.path());
    // Directory iteration has no specified order; sorting gives the same page order on each
    // machine.
    std::sort(pieces.begin(), pieces.end());
    // "pageN.png" or "scanN.jpg": the kind and the page number, or false for any other file.
    const auto parsePageName = [](const std::string& name, bool& scan, std::string& number) {
        // Four letters in front and four characters of extension make 8, so a longer name leaves
        // at least one character for the number.
        const bool page = name.rfind("page", 0) == 0 && name.size() > 8 && name.ends_with(".png");
        scan = name.rfind("scan", 0) == 0 && name.size() > 8 && name.ends_with(".jpg");
        if (!page && !scan) return false;
        // "page12.png" has 10 characters, so 2 are taken from offset 4: "12".
        number = name.substr(4, name.size() - 8);
        // Digits only, because std::stoi below would throw on letters; "pageA.png" is passed over.
        return std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    for (const fs::path& piece : pieces) {
        std::vector<OmrPage> found;
        for (const auto& e : fs::directory_iterator(piece)) {
            const std::string name = e.path().filename().string();
            bool scan = false;
            std::string number;
            if (!parsePageName(name, scan, number)) continue;
            OmrPage p;
            p.piece = piece.filename().string();
            p.number = std::stoi(number);
            p.imagePath = e.path().string();
            // The number is reused as spelled in the image name, and a page and its scan share one
            // truth file.
            p.truthPath = (piece / ("truth-page" + number + ".json")).string();
            p.scan = scan;
            if (fs::exists(p.truthPath)) found.push_back(p);
        }
        // Compared as numbers, page 10 follows page 9; false sorts before true, so the clean page
        // precedes its scan.
        std::sort(found.begin(), found.end(), [](const OmrPage& a, const OmrPage& b) {
            return a.number != b.number ? a.number < b.number : a.scan < b.scan;
        });
        pages.insert(pages.end(), found.begin(), found.end());
    }
    return pages;
}

bool LoadOmrPage(const std::string& path, RecognitionContext& ctx) {
    const bool scan = path.size() >= 4 && path.compare(path.size() - 4, 4, ".jpg") == 0;
    // A grey of 150 is ink in a .jpg and paper in any other file.
    const int inkBelow = scan ? kInkBelowGreyScan : kInkBelowGreyClean;
    QImage image(QString::fromStdString(path));
    if (image.isNull()) return false;
    // One byte per pixel, so that row[x] below is the grey value whatever format the file had.
    image = image.convertToFormat(QImage::Format_Grayscale8);
    ctx.page = PageImage{};
    if (!AllocBitImage(ctx, ctx.page, image.width(), image.height())) return false;
    for (int y = 0; y < image.height(); ++y) {
        const uchar* row = image.constScanLine(y);
        for (int x = 0; x < image.width(); ++x)
            if (row[x] < inkBelow) ctx.page.setBlack(x, y);
    }
    // Has to follow the pixel loop, which would otherwise put ink back into the cleared border.
    ClearPageBorder(ctx.page);
    return true;
}

namespace {

// Whether the piece's engraving draws bar lines from staff to staff (see ReadTruthSystems).
bool PieceBarsThroughStaves(const std::filesystem::path& piece) {
    namespace fs = std::filesystem;
    const auto contains = [](const fs::path& file, const char* needle) {
        QFile f(QString::fromStdString(file.string()));
        return f.open(QIODevice::ReadOnly) && f.readAll().contains(needle);
    };
    // The LilyPond sources are asked first: one .ly file with a ChoirStaff settles the answer
    // before any MusicXML is looked at.
    if (fs::is_directory(piece / "source"))
        for (const auto& e : fs::directory_iterator(piece / "source"))
            if (e.path().extension() == ".ly" && contains(e.path(), "ChoirStaff")) return false;
    const fs::path xml = piece / "score.musicxml";
    if (fs::exists(xml))
        return contains(xml, "<staves>2</staves>") || contains(xml, "<group-barline>yes</group-barline>");
    return true;
}

}  // namespace

std::vector<TruthSystem> ReadTruthSystems(const std::string& path) {
    std::vector<TruthSystem> systems;
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) return systems;
    // Found once for the whole piece, since each of its systems comes from the same engraving.
    const bool barred = PieceBarsThroughStaves(std::filesystem::path(path).parent_path());
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
    for (const QJsonValue& v : doc.object().value("systems").toArray()) {
        const QJsonObject o = v.toObject();
        TruthSystem s;
        s.staves = o.value("staves").toInt();
        // MusicXML pieces number measures by their place in the file; LilyPond pieces only by bar number.
        const bool byIndex = o.contains("first_measure_idx");
        const int first = o.value(byIndex ? "first_measure_idx" : "first_measure").toInt();
        const int last = o.value(byIndex ? "last_measure_idx" : "last_measure").toInt();
        // Both ends count: measures 5 to 8 are 4.
        s.measures = last - first + 1;
        s.barredThrough = barred && s.staves > 1;
        systems.push_back(s);
    }
    return systems;
}

TruthStrokes ReadTruthStrokes(const std::string& path) {
    TruthStrokes truth;
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) return truth;
    const QJsonObject t = QJsonDocument::fromJson(file.readAll()).object();
    // A partial truth or one without slur counts returns with known still false, so its zeros are
    // not taken for expected counts.
    if (t.value("partial").toBool() || !t.contains("slurs")) return truth;
    truth.known = true;
    truth.slursAndTies = t.value("slurs").toInt() + t.value("ties").toInt();
    truth.hairpins = t.value("hairpins").toInt();
    // The notes of one chord share system, staff, measure and chord number, so the set counts them
    // once.
    std::set<std::tuple<int, int, QString, int>> chords;
    for (const QJsonValue& v : t.value("notes").toArray()) {
        const QJsonObject n = v.toObject();
        const QString stem = n.value("stem").toString();
        if (stem != "up" && stem != "down" && stem != "double") continue;
        // The measure is keyed as text because toInt would turn a measure stored as a string into
        // 0 and merge chords of different measures.
        chords.insert({n.value("system").toInt(), n.value("staff").toInt(), n.value("measure").toVariant().toString(),
                       n.value("chord").toInt()});
    }
    truth.stemmedChords = static_cast<std::int32_t>(chords.size());
    return truth;
}

}  // namespace recognition::testing

/*
 * Turns the components of a page into two lists of read text lines and gives access to their words
 * by item number. FindTextLines groups text-sized components into clusters, renders a cluster as
 * one deskewed bitmap and has it read, then repeats this with each component alone; both passes
 * share one store of readings. Cluster boxes are in deskewed rows, and the line records are mapped
 * back to page rows. A list keeps its lines and their component numbers under the same index.
 * BuildChordGroups relies on that to match single readings to cluster lines, so it has to run
 * after FindTextLines.
 */
#include "recognition/text/text_lines.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "recognition/frame/fixed_math.h"
#include "recognition/frame/recognition_context.h"
#include "recognition/frame/recognition_engine.h"
#include "recognition/page/nearest_merge.h"
#include "recognition/text/character_codes.h"
#include "recognition/text/word_recogniser.h"

namespace recognition {

namespace {

// Sizes in percent of the page's line spacing s.
constexpr std::int32_t kMinTextWidth = 15;
constexpr std::int32_t kMaxTextWidth = 600;
constexpr std::int32_t kMinTextHeight = 15;
constexpr std::int32_t kMaxTextHeight = 400;
constexpr std::int32_t kMinTextHeightPixels = 2;
constexpr std::int32_t kTextWidthPerHeight = 3;      // width at most 50% of s plus three times the height
constexpr std::int32_t kTextWidthAllowance = 50;
constexpr std::int32_t kClusterReach = 200;          // above, below and as the gap unit
constexpr std::int32_t kClusterRightReach = 400;
constexpr std::int32_t kClusterHeight = 400;         // two clusters together at most this high
constexpr std::int32_t kClusterCell = 32;
// Lies above kMergeBelow, the limit given to RunMerge, so a refused pair cannot pass as a cheap
// one. ClusterDistance also caps its sums here.
constexpr std::int32_t kNoMerge = 1025;
constexpr std::int32_t kMergeBelow = 1024;
constexpr std::int32_t kMinClusterHeight = 70;
constexpr std::int32_t kMaxClusterHeight = 400;
constexpr std::int32_t kMinClusterWidth = 70;
constexpr std::int32_t kNarrowRowSlack = 10;         // a tenth of the row cluster's height
constexpr std::int32_t kBarWidth = 200;              // a horizontal bar: at least 200% of s wide and
constexpr std::int32_t kBarLengthFactor = 20;        // 20 times (height - 25% of s)
constexpr std::int32_t kBarThickness = 25;
constexpr double kCostLetterExponent = -0.3;
constexpr std::int32_t kCostWithoutLetters = 2;
constexpr std::int32_t kReadMode = 1;
constexpr std::int32_t kRereadMode = 2;
// LineReadings stops storing a reading that would exceed this count or the pixel limit below. Such
// a reading is still returned, and nothing already stored is evicted.
constexpr std::size_t kMaxLineReadings = 8192;
constexpr std::size_t kMaxLineReadingWords = std::size_t{4} << 20;  // 16 MB of stored pixels

struct LineBox {
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;  // right and bottom exclusive
};

// A cluster being read: its members and, once read, its words.
struct Cluster {
    // Indexes into ctx.components.items. An empty list marks a cluster absorbed by another one,
    // which the later steps skip.
    std::vector<std::int32_t> members;
    LineBox box;  // deskewed
    bool read = false;
    WordLine result;
};

// The readings of the step's line bitmaps by their pixels. A reading depends on the pixels and the mode alone,
// and many bitmaps come again: equal note heads and rests, a pass-1 cluster of one component in pass 2.
class LineReadings {
public:
    // Looks the bitmap up by hash, then compares mode, size and all pixel words, so two bitmaps
    // with the same hash cannot be confused. Only a miss runs the recogniser.
    WordLine read(RecognitionContext& ctx, const PageImage& image, std::int32_t mode) {
        const std::size_t words = static_cast<std::size_t>(image.stride) * static_cast<std::size_t>(image.height);
        const std::uint32_t* bits = image.bits();
        // FNV-1a constants, applied to whole 32-bit words instead of bytes. Width and height go in
        // as well because bitmaps of different width can pad to the same words.
        std::uint64_t hash = 14695981039346656037ULL ^ static_cast<std::uint64_t>(mode) ^ (static_cast<std::uint64_t>(image.width) << 8) ^
                             (static_cast<std::uint64_t>(image.height) << 36);
        for (std::size_t i = 0; i < words; ++i) hash = (hash ^ bits[i]) * 1099511628211ULL;
        std::vector<std::size_t>& bucket = index_[hash];
        for (std::size_t k : bucket) {
            const Entry& e = entries_[k];
            if (e.mode == mode && e.width == image.width && e.height == image.height && std::equal(e.bits.begin(), e.bits.end(), bits)) {
                // A hit adds the stored hard words again, so the total is the same as if the
                // bitmap had been read anew.
                ctx.text.counts.hardWords += e.hardWords;
                return e.line;
            }
        }
        std::int32_t hardWords = 0;
        WordLine line = RecogniseWordBitmap(ctx, image, mode, &hardWords);
        ctx.text.counts.hardWords += hardWords;
        if (entries_.size() < kMaxLineReadings && storedWords_ + words <= kMaxLineReadingWords) {
            storedWords_ += words;
            bucket.push_back(entries_.size());
            entries_.push_back(Entry{mode, image.width, image.height, std::vector<std::uint32_t>(bits, bits + words), line, hardWords});
        }
        return line;
    }

private:
    struct Entry {
        std::int32_t mode;
        std::int32_t width;
        std::int32_t height;
        std::vector<std::uint32_t> bits;  // the image's rows, padding included (white)
        WordLine line;
        std::int32_t hardWords;  // words of the reading that went to the hard search
    };
    std::unordered_map<std::uint64_t, std::vector<std::size_t>> index_;  // hash of mode, size and pixels
    std::vector<Entry> entries_;
    std::size_t storedWords_ = 0;
};

std::int32_t spacing(const RecognitionContext& ctx, std::int32_t percent) { return ScaleFixed(percent, ctx.PageSpacing); }

// Rows the page's skew moves a point at column x down in the deskewed frame.
std::int32_t skewOffset(const RecognitionContext& ctx, std::int32_t x) {
    // The slope is in 1/1024 row per column, and 512 rounds to the nearest row. With slope 10 and
    // page width 2000, column 0 moves down 20512 >> 10 = 20 rows and column 2000 moves 0. For a
    // positive slope the width term keeps the offset from going negative inside the page.
    const std::int64_t s = ctx.PageSlope;
    return static_cast<std::int32_t>(((s > 0 ? s * ctx.page.width : 0) - s * x + 512) >> 10);
}

// With a spacing of 20 pixels a component must be 3 to 119 wide and 3 to 79 high, and one 10
// pixels high may be at most 10 + 3 * 10 = 40 wide. The last test rejects long flat shapes.
bool isTextComponentSize(const RecognitionContext& ctx, const PageComponent& c) {
    return c.width >= spacing(ctx, kMinTextWidth) && c.width < spacing(ctx, kMaxTextWidth) && c.height >= kMinTextHeightPixels &&
           c.height >= spacing(ctx, kMinTextHeight) && c.height < spacing(ctx, kMaxTextHeight) &&
           c.width <= spacing(ctx, kTextWidthAllowance) + kTextWidthPerHeight * c.height;
}

// With a spacing of 20 pixels a shape up to 7 high is a bar from width 40 on, since 20 * (7 - 5) =
// 40. At height 8 it needs a width of 60.
bool isHorizontalBar(const RecognitionContext& ctx, const PageComponent& c) {
    return c.width >= spacing(ctx, kBarWidth) &&
           std::int64_t{c.width} >= std::int64_t{kBarLengthFactor} * (c.height - spacing(ctx, kBarThickness));
}

const PageComponent& component(const RecognitionContext& ctx, std::int32_t i) {
    EngineCheck(i >= 0 && i < static_cast<std::int32_t>(ctx.components.items.size()), "component index out of range");
    return ctx.components.items[static_cast<std::size_t>(i)];
}

// Each component is shifted as a whole by the offset at its left column, so its width and height
// stay as they are. renderCluster must use the same shift, or pixels would fall outside this box.
// Without members the box comes out inverted, with right below left.
LineBox deskewedBox(const RecognitionContext& ctx, const std::vector<std::int32_t>& members) {
    LineBox b{0x7fffffff, 0x7fffffff, 0, 0};
    for (std::int32_t m : members) {
        const PageComponent& c = component(ctx, m);
        const std::int32_t top = c.top + skewOffset(ctx, c.left);
        b.left = std::min(b.left, c.left);
        b.top = std::min(b.top, top);
        b.right = std::max(b.right, c.left + c.width);
        b.bottom = std::max(b.bottom, top + c.height);
    }
    return b;
}

// Clusters of the text-sized components (pass 1).
std::vector<Cluster> clusterComponents(RecognitionContext& ctx) {
    std::vector<std::int32_t> candidates;
    for (std::int32_t i = 0; i < static_cast<std::int32_t>(ctx.components.items.size()); ++i) {
        const PageComponent& c = ctx.components.items[static_cast<std::size_t>(i)];
        if (c.width > 1 && isTextComponentSize(ctx, c)) candidates.push_back(i);
    }
    std::vector<Cluster> clusters;
    if (candidates.empty()) return clusters;
    std::vector<LineBox> boxes(candidates.size());
    // Clustering works on page rows, not deskewed ones. The item numbers of the merge are
    // positions in candidates and index boxes directly, so candidates must not change until the
    // groups are read out.
    for (std::size_t k = 0; k < candidates.size(); ++k) {
        const PageComponent& c = component(ctx, candidates[k]);
        boxes[k] = LineBox{c.left, c.top, c.left + c.width, c.top + c.height};
    }
    const std::int32_t reach = spacing(ctx, kClusterReach);
    const std::int32_t rightReach = spacing(ctx, kClusterRightReach);
    StartMergeItems(ctx);
    for (std::size_t k = 0; k < candidates.size(); ++k) AddMergeItem(ctx, static_cast<std::int32_t>(k));
    auto box = [&](std::int32_t head) -> LineBox& { return boxes[static_cast<std::size_t>(head)]; };
    auto distance = [&](std::int32_t a, std::int32_t b) -> std::int32_t {
        const LineBox& p = box(a);
        const LineBox& q = box(b);
        return ClusterDistance(TextBox{p.left, p.top, p.right, p.bottom}, TextBox{q.left, q.top, q.right, q.bottom}, ctx.PageSpacing);
    };
    auto reference = [&](std::int32_t head) {
        const LineBox& b = box(head);
        return GridPoint{b.left, (b.top + b.bottom) / 2};
    };
    // Starts at the group's own left edge because ClusterDistance refuses a q that begins left of
    // p. A pair is therefore found from its left partner, whose window extends to the right.
    auto window = [&](std::int32_t head) {
        const LineBox& b = box(head);
        return GridRect{std::max(0, b.left), std::max(0, b.top - reach), std::min(ctx.page.width + 1, b.right + rightReach + 1),
                        std::min(ctx.page.height + 1, b.bottom + reach + 1)};
    };
    // Only the box of a grows to the union. The box of b is left as it was and no longer describes
    // a group.
    auto join = [&](std::int32_t a, std::int32_t b) {
        LineBox& p = box(a);
        const LineBox& q = box(b);
        p.left = std::min(p.left, q.left);
        p.top = std::min(p.top, q.top);
        p.right = std::max(p.right, q.right);
        p.bottom = std::max(p.bottom, q.bottom);
    };
    RunMergeSetup(ctx, kClusterCell, distance, reference, window, kClusterCell);
    RunMerge(ctx, distance, join, window, nullptr, kMergeBelow);
    std::vector<std::int32_t> heads;
    ForEachGroup(ctx, [&](std::int32_t head) { heads.push_back(head); });
    // Sorting makes the cluster order follow the component order, whatever order the groups are
    // visited in. The order matters because a cluster that is read early can absorb later ones.
    std::sort(heads.begin(), heads.end());
    for (std::int32_t head : heads) {
        Cluster cluster;
        for (std::int32_t item : MergeGroupItems(ctx, head)) cluster.members.push_back(candidates[static_cast<std::size_t>(item)]);
        clusters.push_back(std::move(cluster));
    }
    FreeMerge(ctx);
    return clusters;
}

// The cluster's bitmap in the deskewed frame, every member but horizontal bars copied; false when too few
// members could be copied.
bool renderCluster(RecognitionContext& ctx, const Cluster& cluster, PageImage& image) {
    const LineBox& b = cluster.box;
    const std::int32_t width = b.right - b.left;
    const std::int32_t height = b.bottom - b.top;
    if (cluster.members.empty() || width <= 0 || height <= 0) return false;
    image = PageImage{};
    if (!AllocBitImage(ctx, image, width, height)) return false;
    std::size_t copied = 0;
    for (std::int32_t m : cluster.members) {
        const PageComponent& c = component(ctx, m);
        if (isHorizontalBar(ctx, c)) continue;
        // The offset is taken at the component's left column for all its rows, exactly as in
        // deskewedBox, which keeps every copied pixel inside the bitmap.
        const std::int32_t dy = c.top + skewOffset(ctx, c.left) - b.top;
        const std::int32_t dx = c.left - b.left;
        for (std::int32_t r = 0; r < c.height; ++r)
            for (std::int32_t col = 0; col < c.width; ++col)
                if (c.ink(r, col)) image.setBlack(dx + col, dy + r);
        ++copied;
    }
    // The half is rounded down: of 5 members 2 are enough. The test for at least one copy is
    // needed for a single member, where 1 / 2 is 0, so a bar alone is never read.
    return copied > 0 && copied >= cluster.members.size() / 2;
}

// Reads one cluster and, if a word lies high, absorbs fitting neighbours and reads the enlarged
// cluster once more. The second reading replaces the first and does not lead to further absorbing.
// If the enlarged cluster cannot be rendered, its result stays empty and it yields no line.
void readCluster(RecognitionContext& ctx, LineReadings& readings, std::vector<Cluster>& clusters, std::size_t index, std::int32_t mode) {
    Cluster& cluster = clusters[index];
    cluster.read = true;
    cluster.result = WordLine{};
    PageImage image;
    if (!renderCluster(ctx, cluster, image)) return;
    cluster.result = readings.read(ctx, image, mode);
    bool lowLine = false;
    // Both values are in rows of the bitmap. With a size value of 30, a word whose line value is
    // 22 counts as high.
    for (const WordResult& w : cluster.result.words)
        if (w.lineValue < cluster.result.sizeValue) lowLine = true;
    if (!lowLine) return;
    // Text that sits high in its bitmap may have parts in clusters of their own: absorb those that lie
    // inside this cluster's columns and rows (up to half the size value above it).
    bool absorbed = false;
    // A copy of the box from before the absorbing. All candidates are measured against it, so
    // taking one in does not widen the area for the next.
    const LineBox mine = cluster.box;
    const std::int32_t halfSize = cluster.result.sizeValue / 2;
    for (std::size_t j = 0; j < clusters.size(); ++j) {
        Cluster& other = clusters[j];
        if (j == index || other.members.empty()) continue;
        const LineBox& o = other.box;
        if (o.left < mine.left || o.right > mine.right || o.top < mine.top - halfSize || o.bottom > mine.bottom) continue;
        Cluster& self = clusters[index];
        self.members.insert(self.members.end(), other.members.begin(), other.members.end());
        // The members move over, so a component belongs to at most one cluster of a pass. The
        // result is dropped too, since the other cluster may already have been read.
        other.members.clear();
        other.result = WordLine{};
        absorbed = true;
    }
    if (!absorbed) return;
    Cluster& self = clusters[index];
    self.box = deskewedBox(ctx, self.members);
    self.result = WordLine{};
    if (!renderCluster(ctx, self, image)) return;
    self.result = readings.read(ctx, image, kRereadMode);
    (void)mode;
}

std::int32_t lettersAndDigits(std::string_view text) {
    std::int32_t n = 0;
    for (char ch : text)
        if (HasProperty(static_cast<std::uint8_t>(ch), kLetter | kDigit)) ++n;
    return n;
}

// Converts a reading from bitmap coordinates to page coordinates. The reading must have at least
// one word, which readClusters checks before the call.
TextLine buildTextLineRecord(const RecognitionContext& ctx, const Cluster& cluster) {
    const WordLine& r = cluster.result;
    TextLine line;
    line.sizeValue = r.sizeValue;
    std::array<std::int64_t, kStyleBits> sums{};
    for (const WordResult& w : r.words)
        for (std::size_t k = 0; k < sums.size(); ++k) sums[k] += w.styles[k];
    line.styleClass = StyleClassOf(sums);
    const LineBox& b = cluster.box;
    const WordResult& first = r.words.front();
    const WordResult& last = r.words.back();
    line.startX = first.left + b.left;
    // Box top plus line value is a deskewed row, and subtracting the offset at this column gives
    // the page row. Top 120, line value 30 and offset 20 give 130. The result can fall below 0 at
    // the page's upper edge, hence the limit.
    line.startY = std::max(0, first.lineValue + b.top - skewOffset(ctx, line.startX));
    line.endX = last.right + b.left;
    line.endY = std::max(0, last.lineValue + b.top - skewOffset(ctx, line.endX));
    for (const WordResult& w : r.words) {
        TextWord word;
        word.left = w.left + b.left;
        word.right = w.right + b.left;
        word.top = std::max(0, w.top + b.top - skewOffset(ctx, word.left));
        // Derived from the limited top, so the word keeps its height even when the top was raised
        // to 0.
        word.bottom = word.top + (w.bottom - w.top);
        word.text = CleanRecognisedText(w.text);
        // The cost uses the cleaned text, in which a ligature counts as two letters.
        word.cost = TextWordCost(w.meanCost, word.text);
        if (!w.firstText.empty()) word.firstText = CleanRecognisedText(w.firstText);
        // Character positions are kept only if cleaning left the length unchanged. A single code
        // 158 becomes "fi", two characters for one position, and then both lists stay empty.
        if (word.text.size() == w.characterLefts.size() && word.text.size() == w.text.size())
            for (std::size_t i = 0; i < w.characterLefts.size(); ++i) {
                word.characterLefts.push_back(w.characterLefts[i] + b.left);
                word.characterRights.push_back(w.characterRights[i] + b.left);
            }
        line.words.push_back(std::move(word));
    }
    return line;
}

bool tallEnough(const RecognitionContext& ctx, const LineBox& b) {
    const std::int32_t h = b.bottom - b.top;
    return h >= spacing(ctx, kMinClusterHeight) && h <= spacing(ctx, kMaxClusterHeight);
}

// With a spacing of 20 pixels the width must be at least 14 and also at least half the height, so
// a cluster 40 high needs a width of 20.
bool wideEnough(const RecognitionContext& ctx, const LineBox& b) {
    const std::int32_t w = b.right - b.left;
    return w >= spacing(ctx, kMinClusterWidth) && 2 * w >= b.bottom - b.top;
}

// A cluster too narrow to be read alone (a capital I, a 1 set apart under its note) is read when it stands on
// the row of a cluster that is read: inside that cluster's rows (a tenth of its height beyond), at least half
// as tall and no farther from it than the clustering's right reach.
bool onReadRow(const RecognitionContext& ctx, const std::vector<Cluster>& clusters, const std::vector<bool>& sized, std::size_t index) {
    const LineBox& n = clusters[index].box;
    const std::int32_t reach = spacing(ctx, kClusterRightReach);
    for (std::size_t k = 0; k < clusters.size(); ++k) {
        // Only clusters that passed the size filter can vouch for a narrow one. The narrow cluster
        // itself has not passed, so it cannot match itself, nor can a chain of narrow ones support
        // each other.
        if (!sized[k] || clusters[k].members.empty()) continue;
        const LineBox& b = clusters[k].box;
        const std::int32_t h = b.bottom - b.top;
        const std::int32_t slack = h / kNarrowRowSlack;
        // For a row cluster in rows 100 to 140 the slack is 4: the narrow one must lie within 96
        // to 144 and be at least 20 high. Overlapping columns give a negative gap below and pass
        // the reach test.
        if (n.top < b.top - slack || n.bottom > b.bottom + slack || 2 * (n.bottom - n.top) < h) continue;
        if (std::max(b.left - n.right, n.left - b.right) <= reach) return true;
    }
    return false;
}

// Reads every cluster (with the size filter in pass 1) and fills a line list.
void readClusters(RecognitionContext& ctx, LineReadings& readings, std::vector<Cluster>& clusters, bool sizeFilter, TextLineList& list) {
    // All boxes are needed before the first reading, because onReadRow and the absorbing in
    // readCluster also look at clusters further on in the list.
    for (Cluster& c : clusters) c.box = deskewedBox(ctx, c.members);
    std::vector<bool> sized(clusters.size(), true);
    if (sizeFilter)
        for (std::size_t i = 0; i < clusters.size(); ++i) sized[i] = tallEnough(ctx, clusters[i].box) && wideEnough(ctx, clusters[i].box);
    for (std::size_t i = 0; i < clusters.size(); ++i) {
        Cluster& c = clusters[i];
        if (c.members.empty()) continue;
        if (!sized[i] && !(tallEnough(ctx, c.box) && onReadRow(ctx, clusters, sized, i))) continue;
        // After a stop request the clusters read so far still go into the list; the others have no
        // words and are left out.
        if (ctx.stopRequested()) break;
        readCluster(ctx, readings, clusters, i, kReadMode);
    }
    // The list is filled only after all reading, since a later cluster can still absorb one that
    // was read before it. Lines and members are appended together to keep their indexes equal.
    for (const Cluster& c : clusters) {
        if (c.members.empty() || c.result.words.empty()) continue;
        list.lines.push_back(buildTextLineRecord(ctx, c));
        list.members.push_back(c.members);
    }
}

TextLineList& listOf(RecognitionContext& ctx, TextList list) { return ctx.text.lists[static_cast<std::size_t>(list)]; }
const TextLineList& listOf(const RecognitionContext& ctx, TextList list) { return ctx.text.lists[static_cast<std::size_t>(list)]; }

const TextLine& lineOf(const RecognitionContext& ctx, TextList list, std::int32_t line) {
    const TextLineList& l = listOf(ctx, list);
    EngineCheck(line >= 0 && line < static_cast<std::int32_t>(l.lines.size()), "text line number out of range");
    return l.lines[static_cast<std::size_t>(line)];
}

// An item number is line * kTextItemFactor + word, so division gives the line and the remainder
// the word. The check comes first because the indexing itself is unchecked.
TextWord& wordOf(RecognitionContext& ctx, TextList list, std::int32_t item) {
    CheckLineWordId(ctx, list, item);
    return listOf(ctx, list).lines[static_cast<std::size_t>(item / kTextItemFactor)].words[static_cast<std::size_t>(item % kTextItemFactor)];
}

const char* wordTablesStage(RecognitionContext& ctx, std::int32_t) { return InitTextRecogniser(ctx); }

const char* textLinesStage(RecognitionContext& ctx, std::int32_t) {
    return FindTextLines(ctx, ctx.ChordSymbolSwitchA, ctx.ChordSymbolSwitchB);
}

}  // namespace

// Merge cost of two boxes with p as the left one: vertical offset relative to the heights plus
// horizontal gap in units of the reach, both scaled to 1024. Boxes without common rows or too high
// together are refused.
std::int32_t ClusterDistance(const TextBox& p, const TextBox& q, std::int32_t spacingFx) {
    const std::int32_t reach = ScaleFixed(kClusterReach, spacingFx);
    if (q.left < p.left) return kNoMerge;
    if (std::max(p.bottom, q.bottom) - std::min(p.top, q.top) > ScaleFixed(kClusterHeight, spacingFx)) return kNoMerge;
    const std::int64_t first = std::int64_t{p.bottom} - q.top;
    const std::int64_t second = std::int64_t{q.bottom} - p.top;
    const std::int64_t sum = first + second;
    const std::int64_t overlap = std::min(first, second);
    // Past this test both terms are positive, so their sum can serve as the divisor below.
    if (overlap <= 0) return kNoMerge;
    // The numerator is twice the distance between the box centres and sum is both heights
    // together. With rows 100 to 140 and 110 to 150 the overlap is 30 and the sum 80, giving 20 *
    // 1024 / 80 = 256. A gap of 10 at a reach of 40 adds another 256, in total 512.
    const std::int64_t d = RoundDiv((sum - 2 * overlap) * 1024, sum) +
                           RoundDiv(std::max<std::int64_t>(0, std::int64_t{q.left} - p.right) * 1024, std::max(reach, 1));
    return static_cast<std::int32_t>(std::min<std::int64_t>(d, kNoMerge));
}

// The style with the lowest sum wins, and on a tie the one with the lower number. Styles 8 to 11
// are then folded into 4 and 6, so these four are never returned.
std::int32_t StyleClassOf(const std::array<std::int64_t, kStyleBits>& sums) {
    std::int32_t style = 0;
    for (std::int32_t k = 1; k < kStyleBits; ++k)
        if (sums[static_cast<std::size_t>(k)] < sums[static_cast<std::size_t>(style)]) style = k;
    if (style == 8 || style == 9) style = 4;
    if (style == 10 || style == 11) style = 6;
    return style;
}

// Longer words get a lower cost for the same mean. A mean cost of 100 stays 100 with one letter or
// digit and falls to 66 with four, as 4 to the power -0.3 is about 0.66. Without any it doubles to
// 200.
std::int32_t TextWordCost(std::int32_t meanCost, std::string_view text) {
    const std::int32_t n = lettersAndDigits(text);
    return n > 0 ? RoundToInt(meanCost * std::pow(static_cast<double>(n), kCostLetterExponent)) : kCostWithoutLetters * meanCost;
}

std::string CleanRecognisedText(std::string_view text) {
    std::string out;
    for (char ch : text) {
        // The cast is needed where char is signed: codes above 127 would be negative and miss
        // every case. The output can be shorter or longer than the input.
        switch (static_cast<std::uint8_t>(ch)) {
        case 143: break;
        case 144:
        case 145: out += '\''; break;
        case 148:
        case 149: out += '"'; break;
        case 158: out += "fi"; break;
        case 159: out += "fl"; break;
        default: out += ch; break;
        }
    }
    return out;
}

const char* FindTextLines(RecognitionContext& ctx, std::int32_t switchA, std::int32_t switchB) {
    if (switchA == 0 && switchB == 0) return nullptr;
    EngineCheck(!ctx.text.listsSet, "text lines already set");
    // Switch A alone gets as far as the check above but reads nothing; only switch B starts the
    // reading.
    if (switchB == 0) return nullptr;
    ctx.text.listsSet = true;
    ctx.text.counts = TextReadCounts{};
    // Pass 1: clusters of text-sized components.
    std::vector<Cluster> clusters = clusterComponents(ctx);
    ctx.text.counts.clusters = static_cast<std::int32_t>(clusters.size());
    LineReadings readings;
    readClusters(ctx, readings, clusters, true, listOf(ctx, TextList::Clusters));
    // Pass 2: every component alone.
    clusters.clear();
    // No component is left out here, whatever its size, and the size filter is off. Horizontal
    // bars still drop out in renderCluster.
    for (std::int32_t i = 0; i < static_cast<std::int32_t>(ctx.components.items.size()); ++i) {
        Cluster c;
        c.members.push_back(i);
        clusters.push_back(std::move(c));
    }
    ctx.text.counts.components = static_cast<std::int32_t>(clusters.size());
    readClusters(ctx, readings, clusters, false, listOf(ctx, TextList::Components));
    // The recogniser's work and the classification memo serve both passes, so they are released
    // only after the second.
    FreeRecogniserWork(ctx);
    FreeClassificationMemo(ctx);
    return nullptr;
}

void FreeTextLines(RecognitionContext& ctx) {
    for (TextLineList& l : ctx.text.lists) {
        l.lines.clear();
        l.lines.shrink_to_fit();
    }
    FreeRecogniserWork(ctx);
    FreeClassificationMemo(ctx);
}

// Registers each stage as a pair of the function that runs it and the one that frees its results.
void AddTextStages(RecognitionStages& stages) {
    stages[Stage::WordTables] = {wordTablesStage, FreeTextRecogniser};
    stages[Stage::TextLines] = {textLinesStage, FreeTextLines};
}

std::int32_t GetLineCount(const RecognitionContext& ctx, TextList list) {
    return static_cast<std::int32_t>(listOf(ctx, list).lines.size());
}

std::int32_t GetLineWordCount(const RecognitionContext& ctx, TextList list, std::int32_t line) {
    return static_cast<std::int32_t>(lineOf(ctx, list, line).words.size());
}

// Checks the line part first, through lineOf, then the word part against that line's word count. A
// bad number is an internal failure, not an empty result.
void CheckLineWordId(const RecognitionContext& ctx, TextList list, std::int32_t item) {
    EngineCheck(item >= 0, "text item number out of range");
    const TextLine& line = lineOf(ctx, list, item / kTextItemFactor);
    EngineCheck(item % kTextItemFactor < static_cast<std::int32_t>(line.words.size()), "text item number out of range");
}

const TextWord& GetLineWord(const RecognitionContext& ctx, TextList list, std::int32_t item) {
    CheckLineWordId(ctx, list, item);
    return listOf(ctx, list).lines[static_cast<std::size_t>(item / kTextItemFactor)].words[static_cast<std::size_t>(item % kTextItemFactor)];
}

TextBox GetLineWordBox(const RecognitionContext& ctx, TextList list, std::int32_t item) {
    const TextWord& w = GetLineWord(ctx, list, item);
    return TextBox{w.left, w.top, w.right, w.bottom};
}

std::int32_t GetLine2WordCount(const RecognitionContext& ctx, std::int32_t line) { return GetLineWordCount(ctx, TextList::Graph, line); }
TextBox GetLine2WordBox(const RecognitionContext& ctx, std::int32_t item) { return GetLineWordBox(ctx, TextList::Graph, item); }
void ClearLine2Word(RecognitionContext& ctx, std::int32_t item) { wordOf(ctx, TextList::Graph, item).kept = false; }

std::int32_t GetTextItemScore(const RecognitionContext& ctx, TextList list, std::int32_t item) {
    return std::min(GetLineWord(ctx, list, item).cost, kTextItemScoreCap);
}

// The size value belongs to the line, so all words of a line give the same value. The word part is
// checked nevertheless.
std::int32_t GetTextItemValue(const RecognitionContext& ctx, TextList list, std::int32_t item) {
    CheckLineWordId(ctx, list, item);
    return lineOf(ctx, list, item / kTextItemFactor).sizeValue;
}

bool IsTextItemKept(const RecognitionContext& ctx, TextList list, std::int32_t item) { return GetLineWord(ctx, list, item).kept; }

void ClearTextItemKept(RecognitionContext& ctx, TextList list, std::int32_t item) { wordOf(ctx, list, item).kept = false; }

// Builds one group per cluster line, in the same order, holding the pass-2 readings of that line's
// components. A group may be empty if none of its components was read alone.
std::vector<ChordGroup> BuildChordGroups(const RecognitionContext& ctx) {
    const TextLineList& clusters = listOf(ctx, TextList::Clusters);
    const TextLineList& singles = listOf(ctx, TextList::Components);
    // Maps a component to its pass-2 line, or -1 if it has none. One entry is enough because
    // absorbing moves a component and never copies it.
    std::vector<std::int32_t> lineOfComponent(ctx.components.items.size(), -1);
    for (std::size_t k = 0; k < singles.members.size(); ++k)
        for (std::int32_t m : singles.members[k])
            if (m >= 0 && static_cast<std::size_t>(m) < lineOfComponent.size()) lineOfComponent[static_cast<std::size_t>(m)] = static_cast<std::int32_t>(k);
    std::vector<ChordGroup> groups;
    for (std::size_t j = 0; j < clusters.lines.size(); ++j) {
        ChordGroup g;
        g.line = static_cast<std::int32_t>(j);
        const TextLine& line = clusters.lines[j];
        // A pass-2 line that took in other components (a letter in pieces) is one reading of all of them: its
        // words join the group once.
        std::vector<std::int32_t> taken;
        for (std::int32_t m : clusters.members[j]) {
            if (m < 0 || static_cast<std::size_t>(m) >= lineOfComponent.size()) continue;
            const std::int32_t k = lineOfComponent[static_cast<std::size_t>(m)];
            if (k < 0 || std::find(taken.begin(), taken.end(), k) != taken.end()) continue;
            taken.push_back(k);
            const TextLine& single = singles.lines[static_cast<std::size_t>(k)];
            for (std::size_t w = 0; w < single.words.size(); ++w) {
                const TextWord& sw = single.words[w];
                ChordCharacter c;
                c.item = k * kTextItemFactor + static_cast<std::int32_t>(w);
                const std::int32_t cx = (sw.left + sw.right) / 2;
                const std::int32_t cy = (sw.top + sw.bottom) / 2;
                for (std::size_t v = 0; v < line.words.size(); ++v) {
                    const TextWord& pw = line.words[v];
                    // The centre decides, with right and bottom exclusive: a reading in columns 10
                    // to 20 has centre 15 and belongs to a word from 15 to 30, not to one from 0
                    // to 15. The first word that fits is taken.
                    if (cx >= pw.left && cx < pw.right && cy >= pw.top && cy < pw.bottom) {
                        c.coveringWord = static_cast<std::int32_t>(j) * kTextItemFactor + static_cast<std::int32_t>(v);
                        break;
                    }
                }
                g.characters.push_back(c);
            }
        }
        // The dot of an i or j read on its own is no character of the name: a reading less than half as high
        // as another of the group, wholly above it and over its columns.
        const auto box = [&](const ChordCharacter& c) { return GetLineWordBox(ctx, TextList::Components, c.item); };
        std::vector<ChordCharacter> kept;
        for (const ChordCharacter& c : g.characters) {
            const TextBox d = box(c);
            const std::int32_t cx = (d.left + d.right) / 2;
            // Compared with the whole group, not with those kept so far, so the order does not
            // matter. A reading in rows 10 to 14 above one in rows 18 to 38 is dropped: 8 < 20 and
            // 14 <= 18. No reading can drop itself, as it is not less than half its own height.
            const bool dot = std::any_of(g.characters.begin(), g.characters.end(), [&](const ChordCharacter& other) {
                const TextBox o = box(other);
                return 2 * (d.bottom - d.top) < o.bottom - o.top && d.bottom <= o.top && cx >= o.left && cx < o.right;
            });
            if (!dot) kept.push_back(c);
        }
        g.characters = std::move(kept);
        // Orders the characters from left to right; those with the same left edge keep the order
        // of the cluster's members.
        std::stable_sort(g.characters.begin(), g.characters.end(), [&](const ChordCharacter& a, const ChordCharacter& b) {
            return box(a).left < box(b).left;
        });
        groups.push_back(std::move(g));
    }
    return groups;
}

// A character outside every word of its cluster line is never in use. For the others the kept flag
// of the covering word decides, so clearing that flag puts all its characters out of use.
bool ChordCharacterInUse(const RecognitionContext& ctx, const ChordCharacter& character) {
    return character.coveringWord >= 0 && IsTextItemKept(ctx, TextList::Clusters, character.coveringWord);
}

}  // namespace recognition

/*
 * Splits the page's ink into connected objects, indexes its vertical runs, and searches or clears
 * spans of single rows. The component path erases what it reads: ExtractPageComponents saves the
 * page, lets FindComponents fill objects one after another into ctx.components, filters that list
 * and copies the page back. The run index is separate: VerticalRunIndex fills ctx.VerticalRuns and
 * ctx.RunColumnStart together, and the two lookups after it read both. Column spans are half-open
 * throughout, with the end column excluded.
 */
#include "recognition/page/components.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>

#include "recognition/frame/fixed_math.h"
#include "recognition/frame/recognition_context.h"
#include "recognition/page/probes.h"
#include "recognition/staff/staff_connections.h"

namespace recognition {

namespace {

constexpr std::int32_t kTextMaxWidth = 5000;    // pixels; components wider are not listed
constexpr std::int32_t kTextMaxHeight = 500;    // rows; components taller are not listed
constexpr std::int32_t kTextRunLimit = 500;     // runs; objects with as many are not listed
constexpr std::int32_t kTinyPercent = 10;       // of the page spacing: a component this thin is noise
constexpr std::int32_t kQueueDropWhenStuck = 100;  // runs dropped from a full queue with none processed

struct QueuedRun {
    std::int32_t row = 0;
    std::int32_t x0 = 0;
    std::int32_t x1 = 0;  // first white x after the run
};

// First black column at or after x in the row, or end when none before end.
std::int32_t nextBlack(const PageImage& page, const std::uint32_t* row, std::int32_t x, std::int32_t end) {
    while (x < end) {
        // The shift drops the columns left of x, so the trailing zeros count the distance from x:
        // with x = 37 and the next ink at 40, bit 3 is the lowest and 37 + 3 = 40. The word may
        // hold ink past end, hence the min below.
        const std::uint32_t w = row[x >> 5] >> (x & 31);
        if (w != 0) {
            const std::int32_t hit = x + std::countr_zero(w);
            return std::min(hit, end);
        }
        x = (x | 31) + 1;
    }
    (void)page;
    return end;
}

// First white column at or after x in the row, or end.
std::int32_t nextWhite(const std::uint32_t* row, std::int32_t x, std::int32_t end) {
    while (x < end) {
        // Inverts first, then shifts: the zeros shifted in at the top then mean no white here, and
        // the search goes on to the next word. The other order would make them false white
        // columns.
        const std::uint32_t w = ~row[x >> 5] >> (x & 31);
        if (w != 0) return std::min(x + std::countr_zero(w), end);
        x = (x | 31) + 1;
    }
    return end;
}

// Clears bits x0..x1-1 of a row.
void clearSpan(std::uint32_t* row, std::int32_t x0, std::int32_t x1) {
    if (x1 > x0) ClearBitSpan(x0, x1 - x0, row);
}

// Fills one object at a time, run by run. The queue keeps the processed runs in front of the
// waiting ones, because record needs them all for the box and the bitmap.
class ComponentFiller {
public:
    ComponentFiller(RecognitionContext& ctx, ComponentList& list) : ctx_(ctx), page_(ctx.page), list_(list) {
        queue_.resize(kRunQueueCapacity);
    }

    void fill(std::int32_t row, std::int32_t x) {
        count_ = 0;
        processed_ = 0;
        list_.tooManyRuns = false;
        std::uint32_t* r = page_.row(row);
        const std::int32_t end = nextWhite(r, x, page_.width);
        // Ink is erased as soon as it is queued, which marks it as visited. Left standing, it
        // would be found again from the neighbouring row and the fill would not end.
        clearSpan(r, x, end);
        push({row, x, end});
        while (processed_ < count_) {
            // A copy, not a reference: push may shift the queue while scanRow still uses this run.
            const QueuedRun run = queue_[static_cast<std::size_t>(processed_)];
            ++processed_;
            scanRow(run, run.row + 1);
            scanRow(run, run.row - 1);
        }
        // An object over the run limit stays erased but gets neither a number nor an entry.
        if (!list_.tooManyRuns) {
            const std::int32_t number = numberCounter_++;
            record(number);
        }
    }

private:
    void scanRow(const QueuedRun& run, std::int32_t y) {
        // The first and the last image rows count as white.
        if (y <= 0 || y >= page_.height - 1) return;
        std::uint32_t* r = page_.row(y);
        // One more column on either side makes diagonal neighbours connected: a run over columns
        // 10 to 19 (x1 = 20) looks at columns 9 to 20.
        const std::int32_t from = std::max(run.x0 - 1, 0);
        const std::int32_t to = std::min(run.x1 + 1, page_.width);  // span end, exclusive
        std::int32_t x = from;
        // Only ink on the first column can begin left of the span. Later runs follow a white
        // column seen here, so their left ends are known.
        if (x < to && page_.black(x, y)) {
            // Grows leftwards and rightwards.
            std::int32_t left = x;
            while (left > 0 && page_.black(left - 1, y)) --left;
            const std::int32_t right = nextWhite(r, x, page_.width);
            clearSpan(r, left, right);
            push({y, left, right});
            x = right;
        }
        while (x < to) {
            x = nextBlack(page_, r, x, to);
            if (x >= to) break;
            const std::int32_t right = nextWhite(r, x, page_.width);
            clearSpan(r, x, right);
            push({y, x, right});
            x = right;
        }
    }

    void push(const QueuedRun& run) {
        // The run limit is at most the capacity, so tooManyRuns is already set when the queue is
        // full. record will then not run, and the processed runs can be given up.
        if (count_ == kRunQueueCapacity) {
            // Only objects over the run limit get here: compact the queue.
            const std::int32_t drop = processed_ > 0 ? processed_ : kQueueDropWhenStuck;
            std::copy(queue_.begin() + drop, queue_.begin() + count_, queue_.begin());
            count_ -= drop;
            processed_ = std::max(processed_ - drop, 0);
        }
        queue_[static_cast<std::size_t>(count_)] = run;
        ++count_;
        // With a limit of 500, an object of 499 runs is listed and one of 500 is not. The flag
        // stays set even when compaction lowers count_ again.
        if (count_ >= list_.runLimit) list_.tooManyRuns = true;
    }

    void record(std::int32_t number) {
        std::int32_t top = INT32_MAX, bottom = INT32_MIN, left = INT32_MAX, right = INT32_MIN;
        for (std::int32_t i = 0; i < count_; ++i) {
            const QueuedRun& q = queue_[static_cast<std::size_t>(i)];
            top = std::min(top, q.row);
            bottom = std::max(bottom, q.row);
            left = std::min(left, q.x0);
            right = std::max(right, q.x1);
        }
        // bottom is the object's last row but right is the column after its last, so only the
        // height adds 1.
        const std::int32_t height = bottom - top + 1;
        const std::int32_t width = right - left;
        // The number is used up even when the object is too large, so listed numbers can have gaps
        // and are no index into the list.
        if (height > list_.maxHeight || width > list_.maxWidth) return;
        PageComponent c;
        c.top = top;
        c.left = left;
        c.height = height;
        c.width = width;
        c.state = -1;
        c.number = number;
        const std::int64_t bitCount = static_cast<std::int64_t>(height) * width;
        try {
            c.bits.assign(static_cast<std::size_t>((bitCount + 31) / 32), 0u);
        } catch (const std::bad_alloc&) {
            if (ctx_.AllocFailureHandler) ctx_.AllocFailureHandler("component bitmap allocation failed");
            InternalFailure("component bitmap allocation failed");
        }
        for (std::int32_t i = 0; i < count_; ++i) {
            const QueuedRun& q = queue_[static_cast<std::size_t>(i)];
            for (std::int32_t xx = q.x0; xx < q.x1; ++xx) {
                // Rows are packed without padding: in a box 10 wide, row 3, column 5 is bit 35,
                // which is bit 3 of word 1.
                const std::int64_t b = static_cast<std::int64_t>(q.row - top) * width + (xx - left);
                c.bits[static_cast<std::size_t>(b >> 5)] |= 1u << (b & 31);
            }
        }
        list_.boxTop = std::min(list_.boxTop, top);
        list_.boxLeft = std::min(list_.boxLeft, left);
        list_.boxBottom = std::max(list_.boxBottom, bottom + 1);
        list_.boxRight = std::max(list_.boxRight, right);
        AppendGrowing(ctx_, list_.items, std::move(c), kGrowRecords);
    }

    RecognitionContext& ctx_;
    PageImage& page_;
    ComponentList& list_;
    std::vector<QueuedRun> queue_;
    std::int32_t count_ = 0;
    std::int32_t processed_ = 0;
    std::int32_t numberCounter_ = 0;
};

// Decision: the run table grows geometrically. Growing it in fixed steps of 1000 records copies the
// table once per step, which is quadratic on a page of some 200000 runs.
void appendRuns(RecognitionContext& ctx, std::vector<VerticalRun>& runs, const std::vector<VerticalRun>& more) {
    try {
        runs.insert(runs.end(), more.begin(), more.end());
    } catch (const std::bad_alloc&) {
        if (ctx.GrowFailureHandler) ctx.GrowFailureHandler("run table growth failed");
        InternalFailure("run table growth failed");
    }
}

}  // namespace

// Returns null on success and a text when there is no run to list. The runs come out by column,
// then from top to bottom, the order FindVerticalRun's binary search needs.
const char* VerticalRunIndex(RecognitionContext& ctx) {
    const PageImage& page = ctx.page;
    EngineCheck(!page.empty(), "run index without a page image");
    std::vector<VerticalRun>& runs = ctx.VerticalRuns;
    runs.clear();
    runs.reserve(kGrowRecords);
    const std::int32_t w = page.width;
    const std::int32_t h = page.height;
    // A word column (32 image columns) at a time, walking its rows once.
    std::vector<std::int32_t> start(32);
    std::vector<std::vector<VerticalRun>> perColumn(32);
    for (std::int32_t wx = 0; wx < page.stride; ++wx) {
        std::fill(start.begin(), start.end(), -1);
        for (auto& v : perColumn) v.clear();
        std::uint32_t open = 0;
        for (std::int32_t y = 0; y < h; ++y) {
            const std::uint32_t word = page.row(y)[wx];
            // Bits that differ from the row above are where runs start or end. A column black in
            // rows 3 to 5 changes at row 3, which stores the start, and at row 6, which lists the
            // run with y0 = 3 and y1 = 6.
            std::uint32_t changed = word ^ open;
            open = word;
            while (changed) {
                const int b = std::countr_zero(changed);
                changed &= changed - 1;
                const auto ub = static_cast<std::size_t>(b);
                if (word & (1u << b)) {
                    start[ub] = y;
                } else {
                    perColumn[ub].push_back({wx * 32 + b, start[ub], y, 0, 0, 0});
                    start[ub] = -1;
                }
            }
        }
        // Runs still open reach the last row: not listed.
        for (std::int32_t b = 0; b < 32 && wx * 32 + b < w; ++b)
            appendRuns(ctx, runs, perColumn[static_cast<std::size_t>(b)]);
    }
    if (runs.empty()) return "error";
    // Column starts for FindVerticalRun.
    ctx.RunColumnStart.assign(static_cast<std::size_t>(w) + 1, 0);
    std::size_t i = 0;
    // Column x owns the runs from entry x up to, not including, entry x + 1; the extra entry at w
    // closes the last column. Runs in columns 0, 0 and 2 of a page 3 wide give 0, 2, 2, 3, so
    // column 1 is empty.
    for (std::int32_t x = 0; x <= w; ++x) {
        while (i < runs.size() && runs[i].x < x) ++i;
        ctx.RunColumnStart[static_cast<std::size_t>(x)] = static_cast<std::int32_t>(i);
    }
    return nullptr;
}

// Columns left of the page give 0 and those right of it the run count, so the range between x and
// x + 1 is empty there.
std::int32_t FirstRunOfColumn(const RecognitionContext& ctx, std::int32_t x) {
    const auto& starts = ctx.RunColumnStart;
    if (starts.empty()) return 0;
    if (x < 0) return 0;
    if (x >= static_cast<std::int32_t>(starts.size())) return static_cast<std::int32_t>(ctx.VerticalRuns.size());
    return starts[static_cast<std::size_t>(x)];
}

std::int32_t FindVerticalRun(const RecognitionContext& ctx, std::int32_t x, std::int32_t y) {
    const auto& runs = ctx.VerticalRuns;
    const auto& starts = ctx.RunColumnStart;
    // Binary search over (column, first row), within the column when its runs are indexed.
    std::size_t lo = 0, hi = runs.size();
    if (x >= 0 && static_cast<std::size_t>(x) + 1 < starts.size()) {
        lo = static_cast<std::size_t>(starts[static_cast<std::size_t>(x)]);
        hi = static_cast<std::size_t>(starts[static_cast<std::size_t>(x) + 1]);
    }
    // Finds the column's first run that ends after y. Runs of a column do not overlap, so no other
    // can hold y: with rows 3 to 5 and 9 to 11, y = 7 lands on the second, which starts too late,
    // and the result is -1.
    while (lo < hi) {
        const std::size_t mid = (lo + hi) / 2;
        const VerticalRun& r = runs[mid];
        if (r.x < x || (r.x == x && r.y1 <= y))
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo < runs.size() && runs[lo].x == x && runs[lo].y0 <= y && y < runs[lo].y1) return static_cast<std::int32_t>(lo);
    return -1;
}

void InitComponentList(RecognitionContext& ctx) {
    ComponentList& list = ctx.components;
    EngineCheck(!list.created, "component table allocated twice");
    list = ComponentList{};
    list.created = true;
    list.items.reserve(kGrowRecords);
    list.boxTop = INT32_MAX;
    list.boxLeft = INT32_MAX;
    list.boxBottom = 0;
    list.boxRight = 0;
}

void FindComponents(RecognitionContext& ctx, std::int32_t maxWidth, std::int32_t maxHeight, std::int32_t runLimit) {
    EngineCheck(runLimit <= kRunQueueCapacity, "run limit above the run queue");
    EngineCheck(!ctx.page.empty(), "components without a page image");
    ComponentList& list = ctx.components;
    EngineCheck(list.created, "components without a component list");
    list.maxWidth = maxWidth;
    list.maxHeight = maxHeight;
    list.runLimit = runLimit;
    const PageRect area = StaffAreaRectWide(ctx);
    ComponentFiller filler(ctx, list);
    PageImage& page = ctx.page;
    const std::int32_t left = area.left & ~31;
    const std::int32_t right = std::min(area.right, page.width);
    // Goes from the bottom row up, which sets the order of the list. The page's first and last
    // rows are left out, as in scanRow. The area limits only where an object is met; the fill
    // follows its ink beyond.
    for (std::int32_t y = std::min(area.bottom - 2, page.height - 2); y >= area.top + 1 && y >= 1; --y) {
        const std::uint32_t* r = page.row(y);
        std::int32_t x = left;
        while (x < right) {
            x = nextBlack(page, r, x, right);
            if (x >= right) break;
            // x need not move: fill has erased the run there, so the next search finds later ink.
            filler.fill(y, x);
        }
    }
}

void FilterComponents(RecognitionContext& ctx, const ComponentPredicate& dropIt) {
    ComponentList& list = ctx.components;
    if (list.items.empty()) return;
    const std::int32_t left = list.boxLeft, top = list.boxTop;
    list.grid.reset();
    CreatePointGrid(
        ctx, kFilterGridCell, kFilterGridCell, list.grid,
        [&list, left, top](std::int32_t item) {
            const PageComponent& c = list.items[static_cast<std::size_t>(item)];
            return GridPoint{c.left - left, c.top - top};
        },
        std::max(list.boxRight - left, 1), std::max(list.boxBottom - top, 1));
    for (std::size_t i = 0; i < list.items.size(); ++i) GridInsert(ctx, static_cast<std::int32_t>(i), *list.grid);
    list.scratch.assign(kFilterScratchBytes, 0);
    // Only marks the dropped items: removing them here would shift the others, and the grid refers
    // to items by index.
    for (PageComponent& c : list.items)
        if (dropIt(ctx, c)) c.state = -2;
    list.grid.reset();
    list.scratch = {};
    // Dropped items gather at the end, where they are popped, and the rest keep their order.
    std::stable_partition(list.items.begin(), list.items.end(), [](const PageComponent& c) { return c.state != -2; });
    while (!list.items.empty() && list.items.back().state == -2) list.items.pop_back();
}

// One thin side is enough, so a long hairline counts as tiny too.
bool IsTinyComponent(const RecognitionContext& ctx, const PageComponent& component) {
    const std::int32_t limit = ScaleFixed(kTinyPercent, ctx.PageSpacing);
    return component.width <= limit || component.height <= limit;
}

void FreeComponents(RecognitionContext& ctx) { ctx.components = ComponentList{}; }

void SavePageImage(RecognitionContext& ctx) {
    // An allocated backup table means a save is still open; RestorePageImage frees it, so the two
    // calls must alternate.
    EngineCheck(!ctx.pageBackup.table.allocated(), "page image saved twice");
    EngineCheck(!ctx.page.empty(), "page image missing");
    if (!AllocEngineTable(ctx, ctx.page.table.size(), ctx.pageBackup.table)) InternalFailure("page backup");
    std::copy(ctx.page.table.begin(), ctx.page.table.end(), ctx.pageBackup.table.begin());
    ctx.pageBackup.width = ctx.page.width;
    ctx.pageBackup.height = ctx.page.height;
    ctx.pageBackup.stride = ctx.page.stride;
}

void RestorePageImage(RecognitionContext& ctx) {
    EngineCheck(!ctx.page.empty() && ctx.pageBackup.table.allocated(), "page image restore without a backup");
    EngineCheck(ctx.pageBackup.table.size() == ctx.page.table.size(), "page backup of another size");
    std::copy(ctx.pageBackup.table.begin(), ctx.pageBackup.table.end(), ctx.page.table.begin());
    ctx.pageBackup.table.free();
    ctx.pageBackup = PageImage{};
}

void ExtractPageComponents(RecognitionContext& ctx) {
    SavePageImage(ctx);
    InitComponentList(ctx);
    ctx.postStep(40);
    FindComponents(ctx, kTextMaxWidth, kTextMaxHeight, kTextRunLimit);
    ctx.postStep(41);
    if (!ctx.components.items.empty())
        FilterComponents(ctx, IsTinyComponent);
    // The tiny test reads only recorded sizes, so it can run on the erased page;
    // BuildLeftoverRegions gets the restored ink.
    RestorePageImage(ctx);
    BuildLeftoverRegions(ctx);
}

// The buffer must hold rows * columns bytes. Pixels outside the page stay 0 from the memset.
void ExtractByteImage(const RecognitionContext& ctx, std::int32_t left, std::int32_t top, std::uint8_t* buffer,
                      std::int32_t rows, std::int32_t columns) {
    EngineCheck(!ctx.page.empty(), "byte image without a page image");
    if (rows <= 0 || columns <= 0) return;
    std::memset(buffer, 0, static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns));
    const PageImage& page = ctx.page;
    const std::int32_t x0 = std::max(left, 0);
    const std::int32_t x1 = std::min(left + columns, page.width);
    for (std::int32_t r = 0; r < rows; ++r) {
        const std::int32_t y = top + r;
        if (y < 0 || y >= page.height) continue;
        // With left = -3 the page's column 0 belongs in the buffer's column 3, so writing starts
        // there.
        std::uint8_t* out = buffer + static_cast<std::ptrdiff_t>(r) * columns + (x0 - left);
        for (std::int32_t x = x0; x < x1; ++x) *out++ = page.black(x, y) ? 1 : 0;
    }
}

void BuildByteImage(const RecognitionContext& ctx, ByteImage& image) {
    EngineCheck(image.pixels.empty() && image.rowPointers.empty() && image.rows > 0 && image.columns > 0,
                "byte image already built or without size");
    image.pixels.assign(static_cast<std::size_t>(image.rows) * static_cast<std::size_t>(image.columns), 0);
    // The row pointers point into pixels, which must not be resized after this.
    image.rowPointers.resize(static_cast<std::size_t>(image.rows));
    for (std::int32_t r = 0; r < image.rows; ++r)
        image.rowPointers[static_cast<std::size_t>(r)] = image.pixels.data() + static_cast<std::ptrdiff_t>(r) * image.columns;
    ExtractByteImage(ctx, image.left, image.top, image.pixels.data(), image.rows, image.columns);
}

// Clears firstX up to endX - 1: 10 and 15 clear columns 10 to 14. Whatever lies outside the page
// is cut off.
void EraseRowSpan(RecognitionContext& ctx, std::int32_t firstX, std::int32_t row, std::int32_t endX) {
    PageImage& page = ctx.page;
    if (row < 0 || row >= page.height) return;
    const std::int32_t x0 = std::max(firstX, 0);
    const std::int32_t x1 = std::min(endX, page.width);
    if (x1 <= x0) return;
    ClearBitSpan(x0, x1 - x0, page.row(row));
}

// A white pixel at x gives x itself, an empty run. A row outside the page counts as white too, and
// there a negative x becomes 0.
std::int32_t FindRunEnd(const RecognitionContext& ctx, std::int32_t limit, std::int32_t x, std::int32_t row) {
    const PageImage& page = ctx.page;
    if (row < 0 || row >= page.height) return std::max(x, 0);
    limit = std::min(limit, page.width);
    if (x < 0) x = 0;
    if (x >= limit) return limit;
    return nextWhite(page.row(row), x, limit);
}

// Returns the limit, cut to the page width, when no ink is found before it.
std::int32_t FindNextBlackPixel(const RecognitionContext& ctx, std::int32_t limit, std::int32_t x, std::int32_t row) {
    const PageImage& page = ctx.page;
    limit = std::min(limit, page.width);
    if (row < 0 || row >= page.height) return limit;
    if (x < 0) x = 0;
    if (x >= limit) return limit;
    return nextBlack(page, page.row(row), x, limit);
}

}  // namespace recognition

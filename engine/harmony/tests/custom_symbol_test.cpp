// Custom symbols: bounding rectangles, copies, per-axis scaling, the record (layout, both text-entry forms,
// older texts, damaged and oversized records) and the rescaling of a stored symbol.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <limits>
#include <vector>

#include "engine/harmony/custom_symbol.h"
#include "engine/harmony/tests/custom_symbol_fixture.h"
#include "engine/model/engine_context.h"
#include "engine/model/engine_error.h"
#include "engine/model/kv_msg.h"
#include "engine/model/picture_bitmap.h"
#include "platform/core/byte_stream.h"

namespace {

// Checks the object operations first, then the binary record, then the rescaling of a symbol held
// in a message. Small builders create strokes, texts and bitmaps and call FinishStroke, so
// rectangles are settled before a test reads them. A record is a header of 20 bytes, stroke
// headers with their points, text entries with their items, and bitmaps, each part led by a count;
// the sizes below let tests compute offsets and damage chosen fields. Several tests write records
// by hand, to reach forms and values that ToRecord does not produce.
constexpr std::size_t kHeaderBytes = 20;
constexpr std::size_t kStrokeBytes = 40;
// The fixed part of a text item: position 16, font 60, size 16, 16 more bytes and the text length
// 4. The characters follow it, so an item with empty text takes exactly this many bytes.
constexpr std::size_t kTextItemBytes = 112;
// Box 16, file header 14, information header 40 and image size 4; the packed image follows.
constexpr std::size_t kBitmapBytes = 74;

// The font height and face name are set so that tests can tell whether scaling or storing altered
// the font.
CCustomSymbolTextObject textItem(double x, double y, double w, double h, std::u16string text = u"ab") {
    CCustomSymbolTextObject t;
    t.x_ = x;
    t.y_ = y;
    t.width_ = w;
    t.height_ = h;
    t.text_ = std::move(text);
    t.font_.lfHeight = 12;
    t.font_.setFaceName("Liberation Serif");
    return t;
}

// The style arguments are mostly distinct, so the layout test can tell them apart in the record:
// line style 2, end style 3, fill 1 and arrow head 1.
std::unique_ptr<CCustomSymbolObject> stroke(int kind, std::vector<CPoint> points, int pen = 1) {
    auto o = std::make_unique<CCustomSymbolObject>(pen, 0xABCD0001u, kind, 1, 0, 2, 3, 0, 1, 0);
    o->points_ = std::move(points);
    o->FinishStroke();
    return o;
}

// FinishStroke has to come after the items are in place, because it derives the rectangle from
// them.
std::unique_ptr<CCustomSymbolObject> texts(std::vector<CCustomSymbolTextObject> items) {
    auto o = std::make_unique<CCustomSymbolObject>();
    o->kind_ = CustomObjectKind::Texts;
    o->texts_ = std::move(items);
    o->FinishStroke();
    return o;
}

using custom_symbol_test::bitmap;

// Takes ownership of the bitmaps; the list is moved, since unique_ptr cannot be copied.
std::unique_ptr<CCustomSymbolObject> bitmaps(std::vector<std::unique_ptr<CKvBitmapObject>> list) {
    auto o = std::make_unique<CCustomSymbolObject>();
    o->kind_ = CustomObjectKind::Bitmaps;
    o->bitmaps_ = std::move(list);
    o->FinishStroke();
    return o;
}

// A line drawn from right to left, a text object of two items and a bitmap.
CCustomSymbol sample() {
    CCustomSymbol s;
    s.value_ = 7;
    s.attribute_ = 0x0102;
    s.objects_.push_back(stroke(CustomObjectKind::Line, {{30, 50}, {10, 20}}, 3));
    // The second item starts at 42 = 12 + 30, right after the first, so the items already form the
    // row that the rectangle assumes.
    s.objects_.push_back(texts({textItem(12, 25, 30, 10), textItem(42, 25, 8, 12, u"c")}));
    std::vector<std::unique_ptr<CKvBitmapObject>> list;
    list.push_back(bitmap(5, 6, 20, 10));
    s.objects_.push_back(bitmaps(std::move(list)));
    return s;
}

std::vector<std::uint8_t> recordOf(const CCustomSymbol& s) {
    const auto record = s.ToRecord();
    // A failed write is reported without ending the test, and the caller gets an empty vector to
    // go on with.
    EXPECT_TRUE(record.has_value());
    return record.value_or(std::vector<std::uint8_t>{});
}

// ---- objects -------------------------------------------------------------------------------------------------

TEST(CustomSymbolObject, BoundingRectangles) {
    // A single point gets a square of the pen's width: 100 - 5 / 2 = 98 in whole numbers, and 98 +
    // 5 = 103.
    EXPECT_EQ(stroke(CustomObjectKind::Freehand, {{100, 100}}, 5)->GetBoundingRect(0), CRect(98, 98, 103, 103));
    // The rectangle of a stroke spans the smallest and largest coordinates as they are, with
    // nothing added for the pen.
    EXPECT_EQ(stroke(CustomObjectKind::Polyline, {{5, 9}, {1, 2}, {7, -3}})->GetBoundingRect(0), CRect(1, -3, 7, 9));
    EXPECT_EQ(stroke(CustomObjectKind::Rectangle, {})->GetBoundingRect(0), CRect());
    auto line = stroke(CustomObjectKind::Line, {{100, 0}, {0, 100}});
    EXPECT_EQ(line->points_[0], CPoint(0, 100)) << "a line's ends are kept left to right";
    EXPECT_EQ(line->GetBoundingRect(0), CRect(0, 0, 100, 100));

    // Texts: one row from the first item's position; widths add up, the tallest height counts.
    EXPECT_EQ(texts({textItem(10, 20, 30, 40), textItem(99, 99, 12, 25)})->GetBoundingRect(0), CRect(10, 20, 52, 60));
    CCustomSymbolTextObject offset = textItem(10, 20, 30, 40);
    // The box offsets shift the rectangle without changing its size: the left edge is 10 - 2 = 8,
    // the top 20 + 3 = 23, and the far corner (8 + 30, 23 + 40).
    offset.boxOffsetX_ = -2;
    offset.boxOffsetY_ = 3;
    EXPECT_EQ(texts({offset})->GetBoundingRect(0), CRect(8, 23, 38, 63));
    auto none = texts({});
    none->bound_ = CRect(1, 2, 3, 4);
    none->FinishStroke();
    EXPECT_EQ(none->GetBoundingRect(0), CRect(1, 2, 3, 4)) << "no items: the rectangle stays";

    // Bitmaps: the union of the boxes of those that hold an image.
    std::vector<std::unique_ptr<CKvBitmapObject>> list;
    list.push_back(bitmap(5, 6, 20, 10));
    list.push_back(std::make_unique<CKvBitmapObject>());
    // Index 1 of the position is x and index 0 is y. This large box far to the left has no image,
    // so it must not widen the union of (5, 6, 25, 16) and (40, 0, 42, 2).
    list.back()->position_[1] = -100;
    list.back()->displayWidth_ = 500;
    list.back()->displayHeight_ = 500;
    list.push_back(bitmap(40, 0, 2, 2));
    EXPECT_EQ(bitmaps(std::move(list))->GetBoundingRect(0), CRect(5, 0, 42, 16));
}

TEST(CustomSymbolObject, OffsetMovesPointsTextsAndBitmaps) {
    CCustomSymbol s = sample();
    // The offset is added to points, text items and bitmap positions alike, and the rectangles
    // move with them: the bitmap's left edge goes from 5 to -5 and its top from 6 to 11.
    for (auto& o : s.objects_) o->OffsetStroke(POINT{-10, 5});
    EXPECT_EQ(s.objects_[0]->points_[0], CPoint(0, 25));
    EXPECT_EQ(s.objects_[1]->texts_[1].x_, 32.0);
    EXPECT_EQ(s.objects_[2]->bitmaps_[0]->position_[1], -5);
    EXPECT_EQ(s.objects_[2]->GetBoundingRect(0), CRect(-5, 11, 15, 21));
    // The text rectangle was (12, 25, 50, 37) and became (2, 30, 40, 42) through OffsetStroke.
    // Moving only the items by another 100 leaves it there.
    s.objects_[1]->OffsetText(POINT{100, 0});
    EXPECT_EQ(s.objects_[1]->GetBoundingRect(0), CRect(2, 30, 40, 42)) << "OffsetText leaves the rectangle";
}

TEST(CustomSymbolObject, AssignmentCopiesDeeplyAndDropsEmptyBitmaps) {
    CCustomSymbolObject source;
    source.kind_ = CustomObjectKind::Bitmaps;
    source.bitmaps_.push_back(bitmap(1, 2, 3, 4));
    source.bitmaps_.push_back(std::make_unique<CKvBitmapObject>());  // no image
    source.handlesActive_ = 1;
    CCustomSymbolObject target;
    // The target starts with more bitmaps than it may keep, so a copy that appends or overwrites
    // in place would leave a wrong count.
    target.bitmaps_.push_back(bitmap(9, 9, 9, 9));
    target.bitmaps_.push_back(bitmap(8, 8, 8, 8));
    target = source;
    ASSERT_EQ(target.bitmaps_.size(), 1u);
    // Different pointers show that each side owns its own bitmap; sharing one between two
    // unique_ptr lists would delete it twice.
    EXPECT_NE(target.bitmaps_[0].get(), source.bitmaps_[0].get());
    EXPECT_EQ(target.bitmaps_[0]->position_[1], 1);
    EXPECT_EQ(target.bitmaps_[0]->packedImage().size(), source.bitmaps_[0]->packedImage().size());
    EXPECT_EQ(target.handlesActive_, 1);

    CCustomSymbol a = sample();
    CCustomSymbol b;
    // The object already in the target must be replaced, not kept in front of the three copied
    // ones.
    b.objects_.push_back(stroke(1, {{0, 0}}));
    b = a;
    ASSERT_EQ(b.objects_.size(), 3u);
    EXPECT_EQ(b.value_, 7u);
    EXPECT_NE(b.objects_[0].get(), a.objects_[0].get());
    // Comparing records covers the stored fields of the objects at once, without naming each of
    // them here.
    EXPECT_EQ(recordOf(b), recordOf(a));
}

TEST(CustomSymbolObject, ResizeScalesPerAxis) {
    // Points with the multiply-divide rounding.
    auto rect = stroke(CustomObjectKind::Rectangle, {{0, 0}, {100, 51}});
    // The first pair holds the numerators and the second the denominators: x is 100 x 1 / 3 = 33,
    // y is 51 x 2 / 1 = 102.
    rect->ResizeObject(0, CPoint(1, 2), CPoint(3, 1));
    EXPECT_EQ(rect->points_[1], CPoint(33, 102));
    EXPECT_EQ(rect->GetBoundingRect(0), CRect(0, 0, 33, 102));

    // Texts keep one row: positions from the first item, widths and sizes unchanged.
    auto row = texts({textItem(10, 20, 30, 40), textItem(40, 20, 12, 25)});
    // The second item is placed at the new start plus the unchanged width, 20 + 30 = 50; scaling
    // its own x would give 80 and tear the row apart.
    row->ResizeObject(0, CPoint(2, 2), CPoint(1, 1));
    EXPECT_EQ(row->texts_[0].x_, 20.0);
    EXPECT_EQ(row->texts_[0].y_, 40.0);
    EXPECT_EQ(row->texts_[1].x_, 50.0);
    EXPECT_EQ(row->texts_[1].y_, 40.0);
    EXPECT_EQ(row->texts_[1].width_, 12.0);
    EXPECT_EQ(row->texts_[1].height_, 25.0);
    EXPECT_EQ(row->texts_[0].font_.lfHeight, 12);

    // Bitmaps: position and displayed size, the zoom percentages when both are set.
    std::vector<std::unique_ptr<CKvBitmapObject>> list;
    list.push_back(bitmap(10, 20, 30, 40));
    list.back()->fileHeader_.bfReserved1 = 50;
    list.back()->fileHeader_.bfReserved2 = 100;
    auto pics = bitmaps(std::move(list));
    // The ratio 600 / 96 is 6.25, and halves round up: x is 62.5, stored as 63, and the width
    // 187.5, stored as 188. The zoom values scale the same way, 50 to 313 and 100 to 625. The
    // right edge is the sum of the rounded values, 63 + 188 = 251.
    pics->ResizeObject(0, CPoint(600, 600), CPoint(96, 96));
    const CKvBitmapObject& b = *pics->bitmaps_[0];
    EXPECT_EQ(b.position_[1], 63);
    EXPECT_EQ(b.position_[0], 125);
    EXPECT_EQ(b.displayWidth_, 188);
    EXPECT_EQ(b.displayHeight_, 250);
    EXPECT_EQ(b.fileHeader_.bfReserved1, 313);
    EXPECT_EQ(b.fileHeader_.bfReserved2, 625);
    EXPECT_EQ(pics->GetBoundingRect(0), CRect(63, 125, 251, 375));

    auto empty = texts({});
    // The row is laid out from its first item, so an object without items is refused.
    EXPECT_THROW(empty->ResizeObject(0, CPoint(1, 1), CPoint(1, 1)), quorbel::InvalidArgument);
}

// ---- the record ---------------------------------------------------------------------------------------------

TEST(CustomSymbolRecord, LayoutOfEveryPart) {
    const CCustomSymbol s = sample();
    const std::vector<std::uint8_t> record = recordOf(s);
    // The packed image is its own information header, two colours of 4 bytes and two rows of 4
    // bytes, 56 bytes in all.
    const std::size_t image = 40 + 2 * 4 + 8;
    // Two fixed parts plus two bytes for each UTF-16 unit of "ab" and "c" make 230 bytes.
    const std::size_t items = 2 * kTextItemBytes + 2 * 2 + 2 * 1;
    // The 32 stands for the header of 20 bytes and three counts of 4: points, text entries and
    // text items. The 4 beside the image is the bitmap count. The total is 472 bytes.
    ASSERT_EQ(record.size(), 32 + kStrokeBytes + 2 * 16 + 4 + items + (kBitmapBytes + 4 + image));
    // The reads below follow the stored order strictly, so a field added, dropped or resized
    // shifts whatever comes after it.
    platform::ByteReader in(record);
    EXPECT_EQ(in.u32(), 7u);
    EXPECT_EQ(in.u32(), 8u);
    EXPECT_EQ(in.u32(), 0x00325330u);  // "0S2" and a zero byte
    EXPECT_EQ(in.u16(), 0x0102);       // carried word
    EXPECT_EQ(in.u16(), 2);            // points in all
    EXPECT_EQ(in.u32(), 1u);           // stroke headers
    EXPECT_EQ(in.u16(), 2);            // running end index
    EXPECT_EQ(in.u16(), CustomObjectKind::Line);
    in.skip(4);
    EXPECT_EQ(in.f64(), 3.0);  // pen width
    EXPECT_EQ(in.u16(), 2);    // line style
    EXPECT_EQ(in.u16(), 0);    // closed
    EXPECT_EQ(in.u16(), 3);    // end style
    EXPECT_EQ(in.u16(), 1);    // fill
    EXPECT_EQ(in.u16(), 0);    // bracket style
    EXPECT_EQ(in.u16(), 1);    // arrow head
    EXPECT_EQ(in.u16(), 0);    // arrow end
    in.skip(2);
    EXPECT_EQ(in.u32(), 0xABCD0001u);
    in.skip(4);
    EXPECT_EQ(in.u32(), 2u);  // point count
    EXPECT_EQ(in.f64(), 10.0) << "the left end first";
    EXPECT_EQ(in.f64(), 20.0);
    EXPECT_EQ(in.f64(), 30.0);
    EXPECT_EQ(in.f64(), 50.0);
    EXPECT_EQ(in.u32(), 1u);                 // text entries
    // The high word is where this object's items end in the common item list. With one object of
    // two items it is 2.
    EXPECT_EQ(in.u32(), 10u | (2u << 16));   // running end index of the items
    EXPECT_EQ(in.u32(), 2u);                 // text items
    EXPECT_EQ(in.f64(), 12.0);
    EXPECT_EQ(in.f64(), 25.0);
    EXPECT_EQ(platform::readLogFont(in)->faceName(), "Liberation Serif");
    EXPECT_EQ(in.f64(), 30.0);
    EXPECT_EQ(in.f64(), 10.0);
    in.skip(16);
    // The length counts UTF-16 units, not bytes: 2 is followed by four bytes of text.
    EXPECT_EQ(in.u32(), 2u);
    EXPECT_EQ(in.u16(), u'a');
    EXPECT_EQ(in.u16(), u'b');
    // Passes the second item: its fixed part and the one unit of "c".
    in.skip(kTextItemBytes + 2);
    EXPECT_EQ(in.u32(), 1u);  // bitmaps
    EXPECT_EQ(in.i32(), 5);
    EXPECT_EQ(in.i32(), 6);
    EXPECT_EQ(in.i32(), 20);
    EXPECT_EQ(in.i32(), 10);
    // Skips the file header and the information header. The information header occurs again at the
    // start of the packed image, whose size comes next.
    in.skip(14 + 40);
    EXPECT_EQ(in.u32(), image);
    in.skip(image);
    // Nothing may be left over, which ties the field sizes to the total checked at the start.
    EXPECT_EQ(in.remaining(), 0u);
}

TEST(CustomSymbolRecord, ReadsBackWhatItWrote) {
    const std::vector<std::uint8_t> record = recordOf(sample());
    const auto back = CCustomSymbol::FromRecord(record);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->value_, 7u);
    EXPECT_EQ(back->attribute_, 0x0102);
    ASSERT_EQ(back->objects_.size(), 3u);
    // The ends come back in the order FinishStroke gave them, left end first, not as they were
    // drawn.
    EXPECT_EQ(back->objects_[0]->points_[0], CPoint(10, 20));
    EXPECT_EQ(back->objects_[0]->penWidth_, 3);
    EXPECT_EQ(back->objects_[0]->value_, 0xABCD0001u);
    EXPECT_EQ(back->objects_[1]->texts_.size(), 2u);
    EXPECT_EQ(back->objects_[1]->texts_[1].text_, u"c");
    // The rectangle is not read from the record but follows from the items: 12 + 30 + 8 = 50 on
    // the right, and the taller height, 25 + 12 = 37, at the bottom.
    EXPECT_EQ(back->objects_[1]->GetBoundingRect(0), CRect(12, 25, 50, 37));
    EXPECT_EQ(back->objects_[2]->GetBoundingRect(0), CRect(5, 6, 25, 16));
    EXPECT_EQ(back->objects_[2]->bitmaps_[0]->GetBits()[0], 0x80);
    // Writing what was read has to give identical bytes, so opening and saving a symbol does not
    // alter it.
    EXPECT_EQ(recordOf(*back), record);
}

// One combination of parts, with the offsets at which the two later counts must appear.
struct ShapeCase {
    const char* name;
    bool strokes;
    bool textObjects;
    int bitmapCount;
    std::size_t textCountAt;    // offset of the text-entry count
    std::size_t bitmapCountAt;  // offset of the bitmap count
};

class RecordShapes : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(RecordShapes, PartsFollowEachOtherAndReadBack) {
    const ShapeCase c = GetParam();
    CCustomSymbol s;
    if (c.strokes) s.objects_.push_back(stroke(CustomObjectKind::Polyline, {{0, 0}, {5, 5}, {9, 1}}));
    // The text is empty so that the item has exactly its fixed size, which the expected offsets
    // count on.
    if (c.textObjects) s.objects_.push_back(texts({textItem(1, 2, 3, 4, u"")}));
    if (c.bitmapCount > 0) {
        std::vector<std::unique_ptr<CKvBitmapObject>> list;
        // Each bitmap gets its own position, so the boxes differ.
        for (int i = 0; i < c.bitmapCount; ++i) list.push_back(bitmap(i, i, 4, 4));
        s.objects_.push_back(bitmaps(std::move(list)));
    }
    const std::vector<std::uint8_t> record = recordOf(s);
    platform::ByteReader at(record);
    at.seek(c.textCountAt);
    EXPECT_EQ(at.u32(), c.textObjects ? 1u : 0u) << c.name;
    at.seek(c.bitmapCountAt);
    EXPECT_EQ(at.u32(), static_cast<std::uint32_t>(c.bitmapCount)) << c.name;
    const auto back = CCustomSymbol::FromRecord(record);
    ASSERT_TRUE(back) << c.name;
    // A bitmap object of several bitmaps comes back as one object per bitmap.
    EXPECT_EQ(back->objects_.size(),
              (c.strokes ? 1u : 0u) + (c.textObjects ? 1u : 0u) + static_cast<std::size_t>(c.bitmapCount))
        << c.name;
}

// Counts that depend on another part are left out with it. Without strokes there is no point
// count, so the text-entry count follows the header at 20; without texts there is no item count,
// so the bitmap count comes 4 bytes later. With one stroke of three points the text-entry count
// lies at 20 + 40 + 4 + 48 = 112.
INSTANTIATE_TEST_SUITE_P(
    Cases, RecordShapes,
    ::testing::Values(ShapeCase{"texts only", false, true, 0, kHeaderBytes, kHeaderBytes + 8 + 4 + kTextItemBytes},
                      ShapeCase{"bitmaps only", false, false, 2, kHeaderBytes, kHeaderBytes + 4},
                      ShapeCase{"strokes and texts", true, true, 0, kHeaderBytes + kStrokeBytes + 4 + 3 * 16,
                                kHeaderBytes + kStrokeBytes + 4 + 3 * 16 + 8 + 4 + kTextItemBytes},
                      ShapeCase{"empty", false, false, 0, kHeaderBytes, kHeaderBytes + 4}),
    [](const auto& info) {
        // GoogleTest accepts only letters, digits and underscores in the names of parameterised
        // cases, so spaces are replaced.
        std::string name = info.param.name;
        for (char& ch : name)
            if (ch == ' ') ch = '_';
        return name;
    });

TEST(CustomSymbolRecord, ARecordEndingBeforeItsBitmapCountHasNoBitmaps) {
    CCustomSymbol s;
    s.objects_.push_back(stroke(CustomObjectKind::Line, {{0, 0}, {5, 5}}));
    // Without bitmaps the record's last four bytes are the bitmap count, and that is what the cut
    // below removes.
    s.objects_.push_back(texts({textItem(1, 2, 3, 4)}));
    std::vector<std::uint8_t> record = recordOf(s);
    record.resize(record.size() - 4);  // an older record: it ends after its last text item
    const auto back = CCustomSymbol::FromRecord(record);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->objects_.size(), 2u);
    EXPECT_EQ(recordOf(*back).size(), record.size() + 4) << "written again with a bitmap count of 0";
}

// The text entries hold running end indexes (the current writer) or item counts (an earlier form).
TEST(CustomSymbolRecord, TextEntriesInBothForms) {
    struct Case {
        std::vector<std::uint16_t> words;
        std::uint32_t items;
        std::vector<std::size_t> groups;  // items per text object; empty: the record does not parse
    };
    // A running list must not fall and must end at the item count; a list of counts must add up to
    // it. {1, 3} adds up to 4 and can only be running, {2, 1} falls and can only be counts. If
    // both tests pass, the words before the last are all 0, so both readings give the same groups
    // and the choice does not matter.
    const Case cases[] = {
        {{3}, 3, {3}},           // one object: both forms alike
        {{1, 3}, 3, {1, 2}},     // running
        {{2, 1}, 3, {2, 1}},     // counts (falls)
        {{1, 1}, 2, {1, 1}},     // counts (the last word is not the item count)
        {{0, 3}, 3, {0, 3}},     // both forms fit and group alike
        {{2, 2}, 3, {}},         // neither
        {{1}, 3, {}},
    };
    for (const Case& c : cases) {
        // The record ends after its items with no bitmap count, which is allowed. The header's 20
        // bytes are 4 + 4 + 8 and the stroke count of 4.
        platform::ByteWriter out;
        out.u32(0);
        out.u32(8);
        out.zeros(4 + 2 + 2);
        out.u32(0);  // no strokes
        out.u32(static_cast<std::uint32_t>(c.words.size()));
        for (std::uint16_t w : c.words) out.u32(10u | (std::uint32_t{w} << 16));
        out.u32(c.items);
        for (std::uint32_t i = 0; i < c.items; ++i) {
            // An item of zeros with a text length of 0; only the number of items per object
            // matters here.
            out.zeros(kTextItemBytes - 4);
            out.u32(0);
        }
        const auto back = CCustomSymbol::FromRecord(out.buffer());
        if (c.groups.empty()) {
            EXPECT_FALSE(back) << c.words.size();
            continue;
        }
        ASSERT_TRUE(back);
        std::vector<std::size_t> groups;
        for (const auto& o : back->objects_) groups.push_back(o->texts_.size());
        EXPECT_EQ(groups, c.groups);
        // Written again in the running form.
        const std::vector<std::uint8_t> again = recordOf(*back);
        platform::ByteReader in(again);
        // Skips the header and the text-entry count to stand on the first entry; there are no
        // strokes in between.
        in.seek(kHeaderBytes + 4);
        std::uint32_t running = 0;
        for (std::size_t g : c.groups) {
            // The counts {2, 1} are therefore written back as 2 and 3.
            running += static_cast<std::uint32_t>(g);
            EXPECT_EQ(in.u32() >> 16, running);
        }
    }
}

TEST(CustomSymbolRecord, OlderTextsAreCodePageBytes) {
    platform::ByteWriter out;
    out.zeros(16);
    out.u32(0);  // no strokes
    out.u32(1);
    out.u32(10u | (1u << 16));
    out.u32(1);
    out.zeros(kTextItemBytes - 4);
    // In this form the length counts bytes, one for each letter here. Read as UTF-16, the same 3
    // would ask for 6 bytes where only 3 remain, so the caller has to say which form it holds.
    out.u32(3);
    out.bytes("abc", 3);
    const auto old = CCustomSymbol::FromRecord(out.buffer(), CustomTextForm::CodePage);
    ASSERT_TRUE(old);
    EXPECT_EQ(old->objects_[0]->texts_[0].text_, u"abc");
    EXPECT_FALSE(CCustomSymbol::FromRecord(out.buffer())) << "3 bytes are no whole UTF-16 text";
}

TEST(CustomSymbolRecord, EveryCutAndDamageFailsCleanly) {
    const std::vector<std::uint8_t> record = recordOf(sample());
    // The sample's only bitmap ends the record, so stepping back over its 74 + 56 bytes and the
    // count of 4 gives 472 - 134 = 338.
    const std::size_t bitmapCountAt = record.size() - (kBitmapBytes + 56) - 4;
    for (std::size_t n = 0; n < record.size(); ++n) {
        const auto cut = CCustomSymbol::FromRecord(std::span(record).first(n));
        // A cut at 338 to 341 leaves no whole bitmap count, and such a record reads as one without
        // bitmaps. A cut at any other place must fail.
        if (n >= bitmapCountAt && n < bitmapCountAt + 4) {
            ASSERT_TRUE(cut) << n;
            EXPECT_EQ(cut->objects_.size(), 2u) << n;
        } else {
            EXPECT_FALSE(cut) << "cut at " << n;
        }
    }
    // Counts beyond the bytes, an end index past the points, one running backwards.
    const auto damaged = [&](std::size_t at, std::uint32_t value, bool wide) {
        // Works on a fresh copy each time and stores the value low byte first, as the record does,
        // in four bytes or in two.
        std::vector<std::uint8_t> bytes = record;
        for (int i = 0; i < (wide ? 4 : 2); ++i)
            bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
        return CCustomSymbol::FromRecord(bytes).has_value();
    };
    EXPECT_FALSE(damaged(16, 0xFFFFFFFFu, true));
    // The stroke's end index becomes 3 although the record holds only two points.
    EXPECT_FALSE(damaged(kHeaderBytes, 3, false));
    // At 16 bytes a point this count comes to 2 to the power 32, which is 0 in 32-bit arithmetic,
    // so the check against the remaining bytes must not wrap.
    EXPECT_FALSE(damaged(kHeaderBytes + kStrokeBytes, 0x10000000u, true));
    EXPECT_FALSE(damaged(bitmapCountAt, 2, true));
    // The image size field lies just before the 56 image bytes; 57 asks for one more than there
    // is.
    EXPECT_FALSE(damaged(record.size() - 56 - 4, 57, true));
}

TEST(CustomSymbolRecord, StoredCoordinatesAreTruncatedAndUnfitValuesAreZero) {
    platform::ByteWriter out;
    out.zeros(16);
    out.u32(1);
    out.u16(4);
    out.u16(CustomObjectKind::Polyline);
    out.zeros(4);
    // The pen width is stored as a double and truncated toward zero like the coordinates, so -2.9
    // is read as -2.
    out.f64(-2.9);
    out.zeros(24);
    out.u32(4);
    // Not finite, or truncated beyond 32 bits (a damaged record): 0.
    for (double v : {10.9, -10.9, std::nan(""), 1e300, -std::numeric_limits<double>::infinity(), 2147483647.9,
                     2147483648.0, -2147483648.9})
        out.f64(v);
    out.u32(0);
    const auto back = CCustomSymbol::FromRecord(out.buffer());
    ASSERT_TRUE(back);
    const auto& p = back->objects_[0]->points_;
    EXPECT_EQ(p[0], CPoint(10, -10));
    EXPECT_EQ(p[1], CPoint(0, 0));
    // 2147483647.9 still fits once its fraction is dropped, while 2147483648.0 in the next point
    // does not and becomes 0. The limit is tested after truncation, not before.
    EXPECT_EQ(p[2], CPoint(0, std::numeric_limits<std::int32_t>::max()));
    EXPECT_EQ(p[3], CPoint(0, std::numeric_limits<std::int32_t>::min()));
    EXPECT_EQ(back->objects_[0]->penWidth_, -2);
}

TEST(CustomSymbolRecord, ADamagedRecordKeepsTheObjectsReadWhole) {
    const std::vector<std::uint8_t> record = recordOf(sample());
    std::vector<std::uint8_t> damaged = record;
    const std::size_t bitmapCountAt = record.size() - (kBitmapBytes + 56) - 4;
    // Changes the low byte of the count from 1 to 2.
    damaged[bitmapCountAt] = 2;  // two bitmaps, room for one
    CCustomSymbol drawing;
    // Unlike FromRecord, which gives nothing for a damaged record, ReadObjects returns false but
    // leaves in the drawing what it had finished.
    EXPECT_FALSE(CCustomSymbol::ReadObjects(damaged, CustomTextForm::Utf16, drawing));
    ASSERT_EQ(drawing.objects_.size(), 2u) << "the line and the texts";
    EXPECT_EQ(drawing.objects_[1]->texts_.size(), 2u);
    // The same drawing is used again: its two objects are dropped before reading, otherwise there
    // would be five.
    EXPECT_TRUE(CCustomSymbol::ReadObjects(record, CustomTextForm::Utf16, drawing));
    EXPECT_EQ(drawing.objects_.size(), 3u) << "emptied first";
}

TEST(CustomSymbolRecord, AnUncompressedPictureWithoutImageSizeKeepsItsRows) {
    CCustomSymbol s;
    std::vector<std::unique_ptr<CKvBitmapObject>> list;
    list.push_back(bitmap(0, 0, 4, 4));
    list[0]->GetBits()[4] = 0x40;  // second row
    // A size of 0 is allowed for uncompressed bitmaps, so the writer must work it out from the
    // dimensions. Two pixels at one bit take one byte, padded to 4 for each row, and two rows make
    // 8.
    list[0]->infoHeader_.biSizeImage = 0;
    s.objects_.push_back(bitmaps(std::move(list)));
    const std::vector<std::uint8_t> record = recordOf(s);
    // s = header + two colours + two rows of four bytes.
    const std::size_t sAt = kHeaderBytes + 4 + 4 + 70;
    EXPECT_EQ(record[sAt], 40 + 8 + 8);
    const auto back = CCustomSymbol::FromRecord(record);
    ASSERT_TRUE(back);
    const auto image = back->objects_[0]->bitmaps_[0]->packedImage();
    ASSERT_EQ(image.size(), 56u);
    // The second row starts after the header of 40, the colours of 8 and the first row of 4;
    // losing the rows would lose this byte.
    EXPECT_EQ(image[40 + 8 + 4], 0x40);
    EXPECT_EQ(back->ToRecord(), record);
}

// A record with every kind of object, every line style, arrows, waves, brackets, fills, texts in two fonts
// and pictures (made by tools/rendersheet): reading and writing it gives the same bytes.
TEST(CustomSymbolRecord, GoldenRecordOfEveryKind) {
    const std::filesystem::path path =
        std::filesystem::path(PARTIVONA_SOURCE_DIR) / "engine/harmony/tests/data/custom_symbol_every_kind.bin";
    std::ifstream file(path, std::ios::binary);
    ASSERT_TRUE(file) << path;
    // The extra parentheses keep the compiler from taking this line for a function declaration.
    const std::vector<std::uint8_t> golden((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const auto drawing = CCustomSymbol::FromRecord(golden);
    ASSERT_TRUE(drawing);
    std::set<int> kinds;
    for (const auto& o : drawing->objects_) kinds.insert(o->kind_);
    // Makes sure the file really contains the kinds 1 to 10, so the byte comparison below covers
    // each of them.
    EXPECT_EQ(kinds, (std::set<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(drawing->ToRecord(), golden);
}

TEST(CustomSymbolRecord, ARecordLongerThanAHeadIsNotWritten) {
    CCustomSymbol s;
    // 32 + 40 + 16 P + 4 bytes: 2043 points fit in 32767, 2044 do not.
    s.objects_.push_back(stroke(CustomObjectKind::Polyline, std::vector<CPoint>(2043)));
    const auto fits = s.ToRecord();
    ASSERT_TRUE(fits);
    EXPECT_EQ(fits->size(), 32764u);
    // One more point adds 16 bytes, and 32764 + 16 = 32780 is beyond 32767, the largest size a
    // short can carry to SetHead. ToRecord then gives nothing instead of a shortened record.
    s.objects_[0]->points_.resize(2044);
    EXPECT_FALSE(s.ToRecord());
}

// ---- rescaling a stored symbol ------------------------------------------------------------------------------

void store(CKvMsg& msg, const CCustomSymbol& drawing, short x, short y) {
    msg.m_nKind = MsgKind::CustomSymbol;
    msg.m_nX = x;
    msg.m_nY = y;
    const std::vector<std::uint8_t> record = recordOf(drawing);
    msg.SetHead(static_cast<short>(record.size()), record.data());
    // The value 1 is a marker that no record size here equals. Rescaling sets both fields to the
    // new size, so a field still at 1 shows that nothing was rewritten.
    msg.m_wType = msg.m_wFlags = 1;
}

TEST(ModifyCustomSymbol, ScalesMovesAndRewrites) {
    CCustomSymbol d;
    d.objects_.push_back(stroke(CustomObjectKind::Rectangle, {{4, 6}, {104, 56}}, 5));
    d.objects_.push_back(stroke(CustomObjectKind::Freehand, {{0, 0}}, 1));
    CKvMsg msg;
    store(msg, d, 100, 50);
    // Numerators 1 and denominators 2 halve the drawing. The rectangle's corner (4, 6) becomes (2,
    // 3), and the dot stays at the origin.
    msg.ModifyCustomSymbol(0, CPoint(1, 1), CPoint(2, 2));
    EXPECT_EQ(msg.headSize(), msg.m_wType);
    EXPECT_EQ(msg.headSize(), msg.m_wFlags);
    // as_const selects the const form of head, so checking the result cannot change the message.
    const auto back = CCustomSymbol::FromRecord(std::as_const(msg).head());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->objects_[0]->penWidth_, 3) << "5 / 2 rounds up";
    EXPECT_EQ(back->objects_[1]->penWidth_, 1) << "never below 1";
    // The freehand dot's square of side 1 now starts the drawing at (0, 0); the rectangle lies at (2, 3).
    EXPECT_EQ(back->boundingRect().TopLeft(), CPoint(0, 0));
    EXPECT_EQ(back->objects_[0]->points_[0], CPoint(2, 3));
    // The scaled drawing still begins at (0, 0), so there is nothing to add to the position.
    EXPECT_EQ(msg.m_nX, 100);
    EXPECT_EQ(msg.m_nY, 50);
    EXPECT_EQ(msg.m_nCtrlNum, 5) << "control points rebuilt";
}

TEST(ModifyCustomSymbol, EqualRatioTruncatesAndMovesToTheBoxCorner) {
    platform::ByteWriter out;
    out.zeros(16);
    out.u32(1);
    out.u16(2);
    out.u16(CustomObjectKind::Line);
    out.zeros(4);
    out.f64(1);
    out.zeros(24);
    out.u32(2);
    // Two points, truncated on reading to (10, 20) and (30, 25). Writing the doubles by hand is
    // the way to get fractions into a record, since CPoint holds whole numbers.
    for (double v : {10.7, 20.2, 30.5, 25.9}) out.f64(v);
    out.u32(0);
    CKvMsg msg;
    msg.m_nKind = MsgKind::CustomSymbol;
    msg.m_nX = 1;
    msg.m_nY = 2;
    msg.SetHead(static_cast<short>(out.size()), out.buffer().data());
    // Even at a ratio of 1 the drawing is shifted so that its box starts at the origin. The corner
    // (10, 20) goes into the message position, 1 + 10 = 11 and 2 + 20 = 22, and the second point
    // becomes (30 - 10, 25 - 20).
    msg.ModifyCustomSymbol(0, CPoint(96, 96), CPoint(96, 96));
    EXPECT_EQ(msg.m_nX, 11);
    EXPECT_EQ(msg.m_nY, 22);
    const auto back = CCustomSymbol::FromRecord(std::as_const(msg).head());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->objects_[0]->points_[0], CPoint(0, 0));
    EXPECT_EQ(back->objects_[0]->points_[1], CPoint(20, 5));
}

TEST(ModifyCustomSymbol, LeavesTheSymbolAsItWasWhenItCannot) {
    CCustomSymbol d;
    d.objects_.push_back(stroke(CustomObjectKind::Line, {{10, 10}, {20, 20}}));
    CKvMsg reference;
    store(reference, d, 7, 8);
    // Compares the position, the marker and the head bytes; the form of std::equal with both ends
    // given also fails on different lengths.
    const auto unchanged = [&](const CKvMsg& m) {
        return m.m_nX == 7 && m.m_nY == 8 && m.m_wType == 1 &&
               std::equal(m.head().begin(), m.head().end(), reference.head().begin(), reference.head().end());
    };
    CKvMsg zero;
    store(zero, d, 7, 8);
    // Only the x denominator is 0, which is enough to reject the call for both axes.
    zero.ModifyCustomSymbol(0, CPoint(600, 600), CPoint(0, 96));
    EXPECT_TRUE(unchanged(zero)) << "zero denominator";

    CKvMsg cut;
    store(cut, d, 7, 8);
    // Thirty bytes end inside the first stroke header, which spans 20 to 60.
    const std::vector<std::uint8_t> head(cut.head().begin(), cut.head().begin() + 30);
    cut.SetHead(30, head.data());
    cut.ModifyCustomSymbol(0, CPoint(2, 2), CPoint(1, 1));
    EXPECT_EQ(cut.headSize(), 30) << "a record that does not parse";
    EXPECT_EQ(cut.m_nX, 7);

    CCustomSymbol empties;
    // A rectangle without points has an empty box, so no corner may be added to the position.
    empties.objects_.push_back(stroke(CustomObjectKind::Rectangle, {}));
    CKvMsg empty;
    store(empty, empties, 7, 8);
    empty.ModifyCustomSymbol(0, CPoint(2, 2), CPoint(1, 1));
    EXPECT_EQ(empty.m_nX, 7) << "empty rectangles leave the position";
    EXPECT_EQ(empty.m_nY, 8);

    CCustomSymbol textWithoutItems;
    // ResizeObject throws for a text object without items, but no exception may leave this call;
    // the head keeps its size and the marker stays 1.
    textWithoutItems.objects_.push_back(texts({}));
    CKvMsg noItems;
    store(noItems, textWithoutItems, 7, 8);
    const std::uint16_t before = noItems.headSize();
    noItems.ModifyCustomSymbol(0, CPoint(2, 2), CPoint(1, 1));
    EXPECT_EQ(noItems.headSize(), before);
    EXPECT_EQ(noItems.m_wType, 1);
}

}  // namespace

/*
 * Turns page descriptions into the big-endian bytes that the page conversion reads, and offers
 * short makers for common symbols and one page with a wide mix of records. writePageData writes a
 * header, the page's graphics and its staves, and each staff nests its symbols, specials and
 * graphics. Nesting goes through record and block, which patch their lengths in once the content
 * is complete. writeEnvelope puts the part with width and height in front of that data. Fields
 * must be written in ascending order, because padTo only fills up to an offset counted from the
 * record's start.
 */
#include "engine/import/tests/page_data_builder.h"

#include <algorithm>

#include "platform/core/byte_stream.h"

namespace pagetest {

namespace {

using platform::ByteWriter;

void i16be(ByteWriter& w, std::int16_t v) { w.u16be(static_cast<std::uint16_t>(v)); }
void i32be(ByteWriter& w, std::int32_t v) { w.u32be(static_cast<std::uint32_t>(v)); }

// The offset counts from start, not from the beginning of the buffer. If the record is already
// past it, nothing happens, and the fields that follow end up too far along.
void padTo(ByteWriter& w, std::size_t start, std::size_t offset) {
    if (w.size() - start < offset) w.zeros(offset - (w.size() - start));
}

// A record: length patched at the end.
template <class F>
void record(ByteWriter& w, std::int32_t kind, F&& body) {
    // The length covers the whole record with its own four bytes, so an empty body gives 8. The
    // body receives start because its fixed offsets count from there.
    const std::size_t start = w.size();
    w.u32be(0);
    i32be(w, kind);
    body(start);
    w.patchU32be(start, static_cast<std::uint32_t>(w.size() - start));
}

// A block: its byte count patched at the end.
template <class F>
void block(ByteWriter& w, F&& body) {
    // Unlike a record's length, this count leaves out its own four bytes, so an empty block is a
    // single zero.
    const std::size_t countAt = w.size();
    w.u32be(0);
    body();
    w.patchU32be(countAt, static_cast<std::uint32_t>(w.size() - countAt - 4));
}

void writeSpecial(ByteWriter& w, const SpecialDesc& s) {
    record(w, s.kind, [&](std::size_t start) {
        padTo(w, start, 16);
        i16be(w, s.tag);
        w.u8(s.a);
        w.u8(0);
        i16be(w, s.b);
        i16be(w, s.c);
        w.u8(s.ownerByte);
        w.zeros(3);
        i32be(w, s.d);
        i32be(w, s.e);
        // Other kinds end after the shared fields, at 36 bytes. Kinds 1 and 2 go on at 68 with a
        // payload of fixed size: a short one is filled with zeros and a long one cut, which makes
        // records of 101 and 92 bytes.
        if (s.kind == 1 || s.kind == 2) {
            padTo(w, start, 68);
            std::vector<std::uint8_t> payload = s.payload;
            payload.resize(s.kind == 1 ? 33 : 24);
            w.bytes(payload);
        }
    });
}

void writeSpecials(ByteWriter& w, const std::vector<SpecialDesc>& specials) {
    block(w, [&] {
        for (const auto& s : specials) writeSpecial(w, s);
    });
}

void writeLyric(ByteWriter& w, const std::optional<LyricDesc>& lyric) {
    const std::size_t start = w.size();
    if (lyric) {
        i16be(w, 0x0101);
        i16be(w, 0x0202);
        i16be(w, lyric->x);
        // A length given in the description replaces the text's size, so a test can write a length
        // byte that disagrees with the text.
        w.u8(lyric->length.value_or(static_cast<std::uint8_t>(lyric->text.size())));
        w.fixedString(lyric->text, 15);
        w.zeros(2);
        i16be(w, 0x0303);
        w.u8(lyric->style);
        w.u8(0);
        i16be(w, lyric->size);
        w.zeros(4);
        w.bytes(lyric->colour.data(), lyric->colour.size());
    }
    // An absent lyric also takes 48 bytes, all zero, so the slots behind it keep their positions.
    padTo(w, start, 48);
}

void writeSymbol(ByteWriter& w, const SymbolDesc& s) {
    record(w, s.kind, [&](std::size_t start) {
        padTo(w, start, 16);
        i16be(w, s.tag);
        w.zeros(2);
        i32be(w, s.extra);
        w.zeros(4);
        w.u8(s.symbolByte);
        w.u8(s.slide);
        w.u8(0xAB);
        w.u8(0xCD);
        i16be(w, s.value);
        i16be(w, 0x7777);  // replaced by the computed x
        // The shared part ends at 36, and a kind's own fields start at 68, or at 80 for kind 4. A
        // kind without a case, such as the 6 in fullPage, consists of the shared part alone.
        switch (s.kind) {
        case 1:
            padTo(w, start, 68);
            w.u8(static_cast<std::uint8_t>(s.glyph));
            w.zeros(3);
            writeSpecials(w, s.specials);
            break;
        case 2:
            padTo(w, start, 68);
            i16be(w, s.glyph);
            i16be(w, s.line);
            writeSpecials(w, s.specials);
            break;
        case 3:
            padTo(w, start, 68);
            w.u8(static_cast<std::uint8_t>(s.glyph));
            w.zeros(3);
            i32be(w, s.numerator);
            i32be(w, s.denominator);
            writeSpecials(w, s.specials);
            break;
        case 5:
            padTo(w, start, 68);
            w.u8(static_cast<std::uint8_t>(s.glyph));
            w.u8(0);
            i16be(w, s.line);
            // For a key this field is the number of accidentals, which key() stores in line.
            i16be(w, s.keyValue);
            w.zeros(2);
            writeSpecials(w, s.specials);
            break;
        case 4: {
            padTo(w, start, 80);
            for (const auto& lyric : s.lyrics) writeLyric(w, lyric);
            writeSpecials(w, s.specials);
            ByteWriter heads;
            for (const auto& h : s.heads) {
                heads.i8(h.step);
                heads.u8(0x11);
                heads.u8(h.dots);
                heads.u8(h.accidental);
                i16be(heads, 0x2222);
                heads.u8(h.shape);
                heads.u8(0);
            }
            std::vector<std::uint8_t> headBytes = heads.take();
            // The override lets the stated count disagree with the heads. Three heads take 24
            // bytes: a count of 10 keeps one head and two bytes of the next, 100 is written in
            // front of the unchanged 24, and a negative count is written as it is with no heads
            // behind it.
            const std::int32_t headCount = s.headBlockCount.value_or(static_cast<std::int32_t>(headBytes.size()));
            // A count below the heads' size cuts them to the count.
            headBytes.resize(std::min<std::size_t>(static_cast<std::size_t>(std::max(0, headCount)), headBytes.size()));
            i32be(w, headCount);
            w.bytes(headBytes);
            // A property entry takes 16 bytes and an entry of the block after it 4. The patched
            // count is in bytes, not in entries.
            block(w, [&] {
                for (const auto& p : s.props) {
                    i16be(w, 0x3333);
                    w.u8(0x44);
                    w.i8(p.p);
                    w.u8(p.stemUp);
                    w.u8(0);
                    i16be(w, p.stemLength);
                    w.i8(p.value);
                    w.u8(p.beamed);
                    i16be(w, p.group);
                    w.u8(p.grace);
                    w.u8(p.isNote);
                    w.zeros(2);
                }
            });
            block(w, [&] {
                for (const auto& x : s.extras) {
                    i16be(w, x.value);
                    w.u8(x.byte);
                    w.u8(0);
                }
            });
            break;
        }
        default: break;
        }
    });
}

void writeGraphic(ByteWriter& w, const GraphDesc& g) {
    record(w, g.kind, [&](std::size_t start) {
        padTo(w, start, 16);
        w.u8(g.ownerByte);
        w.u8(g.a);
        w.u8(g.b);
        w.u8(0);
        for (auto v : g.rect1) i16be(w, v);
        for (auto v : g.rect2) i16be(w, v);
        w.u8(g.c);
        w.zeros(3);
        i16be(w, g.anchor[0]);
        i16be(w, g.anchor[1]);
        padTo(w, start, 84);
        i32be(w, g.d);
        i32be(w, g.e);
        i32be(w, g.f);
        // This leaves only the body, and record still patches the length, so a kind 7 record ends
        // at 96 bytes.
        if (g.kind == 7) return;
        padTo(w, start, 124);
        // Kind 12 has two runs of bytes with their lengths in front instead of points, so its size
        // depends on text and style.
        if (g.kind == 12) {
            w.zeros(8);
            w.u32be(static_cast<std::uint32_t>(g.text.size()));
            w.bytes(g.text);
            w.u32be(static_cast<std::uint32_t>(g.style.size()));
            w.bytes(g.style);
            return;
        }
        for (const auto& p : g.points) {
            i16be(w, p[0]);
            i16be(w, p[1]);
        }
        if (g.kind == 6) {
            // The pair overwrites bytes already written, so it must come after the loop. Points
            // start at 124 and take 4 bytes each, which makes 132 the third one: in fullPage its
            // 5, 6 become 9, 10.
            w.patchU16be(start + 132, static_cast<std::uint16_t>(g.line[0]));
            w.patchU16be(start + 134, static_cast<std::uint16_t>(g.line[1]));
        }
    });
}

void writeStaff(ByteWriter& w, const StaffDesc& s) {
    record(w, 0x53544146, [&](std::size_t start) {
        padTo(w, start, 20);
        i16be(w, s.zoneTop);
        i16be(w, s.above);
        i16be(w, s.space);
        i16be(w, s.below);
        i16be(w, s.lyricLines);
        for (auto h : s.heights) i16be(w, h);
        i32be(w, s.leftX);
        i32be(w, s.rightIndent);
        i32be(w, s.thirdX);
        for (std::size_t i = 0; i < 5; ++i) i16be(w, s.values[i]);
        w.zeros(14);
        i16be(w, s.values[5]);
        padTo(w, start, 124);
        // The three blocks carry no mark of their content, so only this order tells symbols,
        // specials and graphics apart.
        block(w, [&] {
            for (const auto& sym : s.symbols) writeSymbol(w, sym);
        });
        writeSpecials(w, s.specials);
        block(w, [&] {
            for (const auto& g : s.graphics) writeGraphic(w, g);
        });
    });
}

}  // namespace

std::vector<std::uint8_t> writePageData(const PageDesc& page) {
    ByteWriter w;
    w.zeros(4);
    const std::size_t headerAt = w.size();
    // The header states its own size as a constant. Its fields reach 26 bytes and padTo adds the
    // last two, so a field that does not fit there would need a larger constant in both places.
    w.u32be(28);
    w.zeros(12);
    i16be(w, page.a);
    w.zeros(2);
    w.u8(page.flag);
    w.u8(0);
    i16be(w, page.b);
    i16be(w, page.c);
    padTo(w, headerAt, 28);
    block(w, [&] {
        for (const auto& g : page.graphics) writeGraphic(w, g);
    });
    block(w, [&] {
        for (const auto& s : page.staves) writeStaff(w, s);
    });
    return w.take();
}

std::vector<std::uint8_t> writeEnvelope(const PageDesc& page, std::int16_t width, std::int16_t height) {
    constexpr std::uint16_t kDocAt = 2;
    constexpr std::uint32_t kDocBytes = 96;
    constexpr std::uint32_t kL2 = 4;
    ByteWriter w;
    // The first word points just behind itself, to a part of 96 bytes that ends with width and
    // height at 92 and 94 from its start. A count of 4 follows at 98, then the 4 bytes it counts
    // and 4 more, so the page data begins at 110.
    w.u16be(kDocAt);
    w.u32be(kDocBytes);
    padTo(w, kDocAt, 92);
    i16be(w, width);
    i16be(w, height);
    w.u32be(kL2);
    w.zeros(kL2 + 4);
    w.bytes(writePageData(page));
    return w.take();
}

SymbolDesc bar(std::uint8_t glyph) {
    SymbolDesc s;
    s.kind = 1;
    s.glyph = glyph;
    return s;
}

SymbolDesc clef(std::int16_t glyph, std::int16_t line) {
    SymbolDesc s;
    s.kind = 2;
    s.glyph = glyph;
    s.line = line;
    return s;
}

// Glyph and terms are both stored. A meter meant to be read from its glyph is made with terms of
// 0, as in meter(0, 0, 147).
SymbolDesc meter(std::int32_t numerator, std::int32_t denominator, std::uint8_t glyph) {
    SymbolDesc s;
    s.kind = 3;
    s.glyph = glyph;
    s.numerator = numerator;
    s.denominator = denominator;
    return s;
}

SymbolDesc key(std::uint8_t glyph, std::int16_t count) {
    SymbolDesc s;
    s.kind = 5;
    s.glyph = glyph;
    s.line = count;
    s.keyValue = 0x1234;
    return s;
}

// Makes a single property entry however many heads there are. A test that needs a note without one
// clears props afterwards.
SymbolDesc note(std::vector<HeadDesc> heads, PropDesc prop) {
    SymbolDesc s;
    s.kind = 4;
    s.heads = std::move(heads);
    s.props = {prop};
    return s;
}

PageDesc fullPage() {
    PageDesc page;
    page.a = 72;
    page.flag = 0;
    page.b = 3;
    page.c = 4;
    // Kinds 1 to 16 take every path of writeGraphic: the early end of 7, the text of 12, the
    // overwritten point of 6 and the plain points of the others.
    for (std::int32_t kind = 1; kind <= 16; ++kind) {
        GraphDesc g;
        g.kind = kind;
        g.a = 1;
        g.b = 2;
        g.c = 3;
        g.rect1 = {10, 20, 30, 40};
        g.rect2 = {50, 60, 70, 80};
        g.anchor = {5, 6};
        g.d = -7;
        g.e = 8;
        g.f = 0x01020304;
        g.points = {{{1, 2}, {3, 4}, {5, 6}, {7, 8}}};
        g.line = {9, 10};
        if (kind == 12) {
            g.text = {'T', 'i', 't', 'l', 'e'};
            g.style = {1, 2, 3};
        }
        page.graphics.push_back(g);
    }

    // This staff has symbols of kinds 1 to 6, specials with and without payload, graphics, lyrics
    // and extras. The truncation test therefore cuts inside many different structures and nesting
    // levels.
    StaffDesc first;
    first.zoneTop = 40;
    first.lyricLines = 2;
    first.heights = {12, 14};
    first.leftX = 10 << 16;
    first.specials = {SpecialDesc{.kind = 0, .tag = 1}, SpecialDesc{.kind = 1, .tag = 2, .payload = {3, 'f', 'f', 'f'}},
                      SpecialDesc{.kind = 2, .tag = 3, .payload = {9, 9}}, SpecialDesc{.kind = 7}};
    first.graphics = {GraphDesc{.kind = 6, .line = {11, 12}}, GraphDesc{.kind = 9}, GraphDesc{.kind = 12}};
    // The glyph has a bit set above its low byte 0x21, and 0x0122 in the second staff does too, so
    // both staves open with a clef whose high byte is not zero.
    SymbolDesc c = clef(0x0121);
    c.specials = {SpecialDesc{.kind = 1, .payload = {2, 'p', 'p'}}};
    first.symbols.push_back(c);
    first.symbols.push_back(key(75, 2));
    first.symbols.push_back(meter(3, 4));
    SymbolDesc n = note({{.step = -4, .dots = 1, .accidental = 0x12, .shape = 9}, {.step = -2}, {.step = 0}},
                        {.value = 3, .beamed = 1, .group = 1});
    n.slide = 2;
    n.extras = {{.value = 5, .byte = 6}};
    n.lyrics[0] = LyricDesc{.x = -3, .text = "la", .size = 16, .colour = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66}};
    n.lyrics[1] = LyricDesc{.x = 2, .text = "\x82\xa0", .size = 12};
    n.lyrics[8] = LyricDesc{.text = "unused"};
    first.symbols.push_back(n);
    first.symbols.push_back(note({{.step = -3}}, {.value = 3, .beamed = 1, .group = 1}));
    first.symbols.push_back(bar());
    first.symbols.push_back(note({{.step = -4}}, {.value = 7, .isNote = 0}));
    first.symbols.push_back(SymbolDesc{.kind = 6});
    first.symbols.push_back(bar(116));

    StaffDesc second;
    second.zoneTop = 160;
    second.space = 6;
    second.symbols = {clef(0x0122), meter(0, 0, 150), note({{.step = 2}}, {.value = 2}), bar(114)};
    page.staves = {first, second};
    return page;
}

}  // namespace pagetest

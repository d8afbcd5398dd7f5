/*
 * Turns short musical descriptions into raw Encore records and assembles them into one fixed
 * two-page score. Each symbol helper ends in symbolOf, directly or through marking; it packs kind,
 * voice and staff and takes an ordered list of Datum values as the record body. scoreFixture lays
 * out tracks, pages, systems and measures, fills the measures, lets addLinkedSymbols append a
 * second batch and closes with finish. That order matters: several measures get their symbol list
 * by assignment, which would discard anything appended earlier.
 */
#include "engine/import/tests/enc_score_builder.h"

#include <utility>

namespace enctest {

namespace {

// Voice comes before staff here, while the public helpers take the staff first. Both are
// std::uint8_t, so a swapped pair still compiles and silently puts the symbol on another staff.
SymbolDesc symbolOf(std::uint8_t kind, std::uint8_t voice, std::uint8_t byStaff, std::uint8_t byKind,
                    std::vector<Datum> data) {
    SymbolDesc s;
    // Kind goes in the high nibble and voice in the low one: kind 9, voice 1 gives 0x91. The mask
    // drops the upper bits of a voice above 15, which would otherwise change the kind.
    s.byType_Voice = static_cast<std::uint8_t>(kind << 4 | (voice & 15));
    s.byStaff = byStaff;
    s.byKind = byKind;
    s.data = std::move(data);
    return s;
}

// The inner cast cuts a negative value to its single two's-complement byte before widening: -3
// becomes 253, where a direct conversion to 32 bits would give 0xFFFFFFFD.
Datum sb(int v) { return b(static_cast<std::uint32_t>(static_cast<std::uint8_t>(v))); }

}  // namespace

// Declared here because scoreFixture calls it ahead of its definition at the end, and the header
// does not offer it.
void addLinkedSymbols(EncFixture& f);

ENC_TRACK plainTrack(const std::string& name, std::uint8_t staves, std::uint8_t byReserved4) {
    ENC_TRACK t;
    t.szName = text<32>(name);
    t.byStaffNum = staves;
    t.byBreakBarLine = 0;
    t.byClef = {0, 1, 0, 0};
    for (std::uint8_t i = 0; i < 8; ++i) {
        t.byCharnel[i] = 0;
        t.byInstrument[i] = 1;
        t.byVolume[i] = 100;
    }
    t.byReserved4 = byReserved4;
    return t;
}

ENC_STAFF plainStaff(std::uint16_t y, std::uint8_t byEnha) {
    ENC_STAFF s;
    s.byEnha = byEnha;
    s.byChordLabel = 2;
    s.byState = 1;
    s.wY = y;
    return s;
}

ENC_MEAS plainMeasure(std::uint16_t width, std::uint8_t pakArea) {
    ENC_MEAS m;
    m.wTempo = 120;
    m.byPak1 = 4;
    m.byPak2 = 4;
    m.byPakArea = pakArea;
    m.byLeftBar = 0;
    m.byRightBar = 0;
    m.wMeasDistance = width;
    m.wMeasLen = width;
    return m;
}

LineDesc plainSystem(std::uint16_t page, std::uint16_t first, std::uint16_t count, std::uint16_t x,
                     const std::vector<std::uint16_t>& staffYs, std::uint8_t byEnha) {
    LineDesc l;
    l.line.wPageNo = page;
    l.line.wX = x;
    // The system takes the y of its first staff, so {180, 260, 340} gives 180. The test for an
    // empty list is needed because front() on an empty vector is undefined; such a system gets y 0
    // and no staves.
    l.line.wY = staffYs.empty() ? 0 : staffYs.front();
    l.line.wStartMeasNo = first;
    l.line.wMeasNumb = count;
    for (std::uint16_t y : staffYs) l.staves.push_back(plainStaff(y, byEnha));
    return l;
}

// The order of the values is the layout of the record, so inserting or moving one shifts those
// behind it. Head and value share byKind: head 7 with value 3 gives 0x73. The two parameter bytes
// and the colour are not part of the data list, so they are set on the finished symbol.
SymbolDesc note(const NoteDesc& n) {
    SymbolDesc s = symbolOf(9, n.voice, n.byStaff, static_cast<std::uint8_t>(n.head << 4 | (n.value & 15)),
                            {c16(n.x), sb(n.y), b(n.tuplet), b(n.dots), b(n.key), c16(480), b(100), b(64), b(n.stem),
                             b(n.accidental), c16(0), b(n.upMark), sb(n.upMarkPos), b(n.downMark), sb(n.downMarkPos)});
    s.byParam1 = n.byParam1;
    s.byParam2 = n.byParam2;
    s.wColor = n.wColor;
    return s;
}

// Follows the first six values of note. The three zero bytes stand where a note has tuplet, dots
// and key, so this helper cannot make a dotted or tuplet rest. The value fills byKind alone,
// without a head nibble.
SymbolDesc rest(std::uint8_t byStaff, std::uint8_t voice, std::int16_t x, std::int8_t y, std::uint8_t value) {
    return symbolOf(8, voice, byStaff, value, {c16(x), sb(y), b(0), b(0), b(0), c16(480)});
}

// Writes four zero bytes and then one block per entry, in the order given. With no entries the
// symbol keeps the four bytes and a count of 0.
SymbolDesc beam(std::uint8_t byStaff, std::uint8_t voice, const std::vector<BeamEntry>& entries, std::uint8_t byParam2) {
    std::vector<Datum> d = {b(0), b(0), b(0), b(0)};
    for (const BeamEntry& e : entries) {
        // The zero fillers hold the later fields at their offsets: two 16-bit x values, two
        // heights and a 16-bit zero put flags at byte 8, bracket at 9 and direction at 13 of the
        // entry.
        for (Datum x : {c16(e.x1), c16(e.x2), sb(e.h1), sb(e.h2), c16(0), b(e.flags), b(e.bracket), b(e.note1),
                        b(e.note2), b(0), b(e.direction), b(0), b(0)})
            d.push_back(x);
    }
    // byKind carries the number of entries. It is one byte, so 256 entries would wrap to 0.
    SymbolDesc s = symbolOf(4, voice, byStaff, static_cast<std::uint8_t>(entries.size()), std::move(d));
    s.byParam2 = byParam2;
    return s;
}

SymbolDesc tie(std::uint8_t byStaff, std::uint8_t voice, std::int16_t x1, std::int16_t x2, std::int8_t height,
               std::int8_t bend, std::uint8_t leaves) {
    // The signed bend is stored in byKind as an unsigned byte: -2 becomes 254. Height goes through
    // sb for the same reason.
    SymbolDesc s = symbolOf(3, voice, byStaff, static_cast<std::uint8_t>(bend), {c16(x1), c16(x2), sb(height), b(0), c16(0)});
    s.byParam1 = leaves;
    return s;
}

SymbolDesc clefChange(std::uint8_t byStaff, std::uint8_t code, std::int16_t x) {
    return symbolOf(1, 0, byStaff, code, {c16(x), c16(0), c16(0)});
}

SymbolDesc keyChange(std::uint8_t byStaff, std::uint8_t key) { return symbolOf(2, 0, byStaff, key, {b(0), b(0), c16(0)}); }

SymbolDesc marking(std::uint8_t byStaff, std::uint8_t voice, std::uint8_t byKind, std::vector<Datum> data) {
    return symbolOf(5, voice, byStaff, byKind, std::move(data));
}

// The measures are filled by index and positions are written by hand, so a change to a note's x
// usually needs the same change in the beam, tie or mark that refers to it.
EncFixture scoreFixture() {
    EncFixture f;
    f.header.byMeasNumDispType = 1;
    f.header.byMeasIncNumb = 1;
    f.header.byMeasNumDispOffset = 2;
    f.header.byRestEditStatus = 0;

    ENC_TRACK piano = plainTrack("Piano", 2, 0);
    piano.byBracket = {0x0A, 0x06, 0, 0};  // a brace from the first staff to the second
    ENC_TRACK drums = plainTrack("Drums", 1, 0);
    drums.byClef = {7, 0, 0, 0};
    drums.byBreakBarLine = 1;
    // Position in this list is the track number that staffByte packs: piano is 0 and drums is 1.
    // Swapping them would move the symbols to the other instrument.
    f.tracks = {piano, drums};
    f.pages = {PageDesc{}, PageDesc{}};

    // These come to 0, 0x40 and 1: the second piano staff differs from the first only in the bits
    // above the track number.
    const std::uint8_t up = staffByte(0, 0), low = staffByte(0, 1), drum = staffByte(1, 0);
    // Each system lists three staff positions, two for the piano and one for the drums. The
    // measure ranges 0-1, 2-3 and 4-5 join without a gap and cover the six measures created below.
    f.systems = {plainSystem(0, 0, 2, 40, {180, 260, 340}, 9), plainSystem(0, 2, 2, 40, {480, 560, 640}, 9),
                 plainSystem(1, 4, 2, 40, {180, 260, 340}, 2)};

    for (int i = 0; i < 6; ++i) {
        MeasDesc md;
        // Even measures open a system, so they are wider and their note area starts further in (70
        // against 20).
        md.meas = plainMeasure(i % 2 == 0 ? 300 : 280, i % 2 == 0 ? 70 : 20);
        f.measures.push_back(md);
    }
    auto& m = f.measures;
    m[0].meas.byChPak = 'c';

    // Measure 0: quarters with marks and accidentals, a chord, a dotted half in the bass, drum hits.
    m[0].symbols = {
        note({.byStaff = up, .x = 20, .y = 8, .dots = 0x80, .upMark = 4, .upMarkPos = 3}),
        note({.byStaff = up, .x = 70, .y = 9, .accidental = 1 | 2 << 3, .dots = 0x40, .downMark = 22, .downMarkPos = -3}),
        note({.byStaff = up, .x = 120, .y = 6, .stem = 0x85}),
        note({.byStaff = up, .x = 120, .y = 10, .stem = 0x85}),
        note({.byStaff = up, .x = 170, .y = 7, .stem = 7, .dots = 0x80, .upMark = 3, .upMarkPos = 2}),
        note({.byStaff = low, .voice = 1, .x = 20, .y = 4, .value = 2, .stem = 0x87, .dots = 1}),
        rest(low, 1, 170, 6, 3),
        note({.byStaff = drum, .x = 20, .y = 4, .key = 36}),
        note({.byStaff = drum, .x = 70, .y = 8, .head = 7, .key = 38}),
        note({.byStaff = drum, .x = 120, .y = 4, .key = 36}),
        note({.byStaff = drum, .x = 170, .y = 8, .head = 7, .key = 38}),
        marking(up, 0, 172 + 4, {c16(45), c16(14), c16(0)}),
        marking(up, 0, 205, {c16(95), c16(2), c16(0)}),
    };
    // Measure 1: eight eighths beamed in fours, the second group secondary-broken; a tie inside the bass.
    for (int i = 0; i < 8; ++i)
        m[1].symbols.push_back(note({.byStaff = up, .x = static_cast<std::int16_t>(10 + 30 * i), .y = static_cast<std::int8_t>(5 + i % 4), .value = 4}));
    m[1].symbols.push_back(beam(up, 0, {{.x1 = 10, .x2 = 100, .h1 = 14, .h2 = 15}}));
    // The group's notes stand at 130, 160, 190 and 220. The secondary entry starts and ends at
    // 160, the second note, which matches note1 and note2 being 1 when counted from 0.
    m[1].symbols.push_back(beam(up, 0, {{.x1 = 130, .x2 = 220, .h1 = 15, .h2 = 14}, {.x1 = 160, .x2 = 160, .flags = 0x80, .note1 = 1, .note2 = 1}}));
    // The tie is described in three places that must agree: this note carries the start flag at x
    // 10, the next one the end flag at x 140, and the tie symbol runs from 10 to 140 at their
    // height, 6.
    m[1].symbols.push_back(note({.byStaff = low, .voice = 1, .x = 10, .y = 6, .value = 2, .byParam1 = 1, .stem = 0x87}));
    m[1].symbols.push_back(note({.byStaff = low, .voice = 1, .x = 140, .y = 6, .value = 2, .byParam1 = 2, .stem = 0x87}));
    m[1].symbols.push_back(tie(low, 1, 10, 140, 6, 3));
    m[1].symbols.push_back(note({.byStaff = drum, .x = 10, .value = 1, .key = 42}));
    // Measure 2: an ending, a jump text, a triplet with its bracket, a free slur, a clef change in the bass.
    m[2].meas.byBoldaSymbol = 0x80;
    m[2].meas.byBoldaValue = 1;
    m[2].meas.byReserved1 = 6;
    m[2].meas.byReserved2 = 2;
    m[2].meas.byCodaSymbol = 0x15;
    m[2].meas.byCodaPosY = 16;
    m[2].meas.dwCodaPosX = 200;
    for (int i = 0; i < 3; ++i)
        m[2].symbols.push_back(note({.byStaff = up, .x = static_cast<std::int16_t>(20 + 30 * i), .y = static_cast<std::int8_t>(6 + i), .value = 4, .tuplet = 0x32}));
    // The ends match the first and last triplet notes, at 20 and 80. The notes carry the ratio as
    // the nibbles 3 and 2 of 0x32; the bracket is asked for here.
    m[2].symbols.push_back(beam(up, 0, {{.x1 = 20, .x2 = 80, .h1 = 14, .h2 = 15, .bracket = 1}}));
    m[2].symbols.push_back(note({.byStaff = up, .x = 120, .y = 8, .value = 2}));
    m[2].symbols.push_back(tie(up, 0, 130, 190, 11, -2));
    m[2].symbols.push_back(clefChange(low, 0, 120));
    m[2].symbols.push_back(note({.byStaff = low, .voice = 1, .x = 20, .y = 2, .value = 1}));
    m[2].symbols.push_back(note({.byStaff = drum, .x = 20, .value = 1, .key = 49}));
    // Measure 3: the ending's end, a cross-staff beam of the piano, a grace note, marks of the other
    // converters (dynamics, a hairpin, a pedal mark), a lyric and a chord symbol.
    m[3].meas.byBoldaSymbol = 0x40;
    // Repeats the value set in measure 2, so the start and the end of the ending belong together.
    // Both measures lie in the second system.
    m[3].meas.byBoldaValue = 1;
    m[3].meas.byRightBar = 6;
    // The beam belongs to the upper staff, but its notes at 50, 90, 130 and 170 alternate between
    // the staves. The lower ones use voice 0 like the beam, while the bass whole note stays in
    // voice 1.
    m[3].symbols = {
        note({.byStaff = up, .x = 30, .y = 4, .value = 5, .byParam1 = 0x20, .byParam2 = 4, .stem = 5, .accidental = 2 | 1 << 3}),
        note({.byStaff = up, .x = 50, .y = 6, .value = 4}),
        note({.byStaff = low, .x = 90, .y = 10, .value = 4}),
        note({.byStaff = up, .x = 130, .y = 6, .value = 4}),
        note({.byStaff = low, .x = 170, .y = 10, .value = 4}),
        beam(up, 0, {{.x1 = 50, .x2 = 170, .h1 = 0, .h2 = 0}}),
        note({.byStaff = low, .voice = 1, .x = 20, .y = 4, .value = 1}),
        note({.byStaff = drum, .x = 20, .value = 1, .key = 42}),
        marking(up, 0, 130, {c16(20), c16(-4), c16(0)}),
        marking(up, 0, 29, {c16(0), c16(0), c16(60), c16(-100), c16(0), c16(170), c16(-80), s16(0), s16(0)}),
        marking(low, 0, 165, {c16(20), c16(-6), c16(0)}),
        marking(up, 0, 172 + 63, {c16(100), c16(12), c16(0)}),
    };
    // Page 2: a key change, rests and a multi-measure rest, a final bar.
    m[4].symbols = {keyChange(up, 3), keyChange(low, 3), rest(up, 0, 100, 8, 1), rest(low, 0, 100, 4, 1),
                    rest(drum, 0, 100, 6, 1)};
    m[5].meas.byLeftBar = 1;
    m[5].symbols = {rest(up, 0, 100, 8, 1), rest(low, 0, 100, 4, 1), rest(drum, 0, 100, 6, 1)};

    // Must follow the assignments to symbols above, which replace the whole list, and come before
    // finish.
    addLinkedSymbols(f);

    // The block is 78 bytes of zeros, the first two as one 16-bit value, then 24 entries of four
    // bytes. Only entry 1 is not zero: its first byte is 200.
    std::vector<Datum> color = {c16(0)};
    for (int i = 2; i < 78; ++i) color.push_back(b(0));
    for (std::uint32_t e = 0; e < 24; ++e)
        for (std::uint32_t c : {e == 1 ? 200u : 0u, 0u, 0u, 0u}) color.push_back(b(c));
    f.color = color;
    // The explicit length is needed because the names are separated by zero bytes; without it the
    // string would stop after "Serif". Both names with their terminators make 6 + 5 = 11.
    const std::string fonts("Serif\0Sans\0", 11);
    f.fonts = std::vector<std::uint8_t>(fonts.begin(), fonts.end());
    finish(f);
    return f;
}

// The verse counts from 1 and is stored from 0 in the voice nibble: verse 2 gives 0x61. Verse 0
// would wrap to 255 and be masked to 15. The text ends with a zero byte, so an empty text still
// writes that terminator.
SymbolDesc lyric(std::uint8_t byStaff, std::uint8_t verse, std::int16_t x, const std::string& text, std::uint16_t font,
                 std::int16_t height) {
    std::vector<Datum> d = {c16(x), c16(font), c16(height), c16(0), c16(0)};
    // The cast keeps code-page bytes above 0x7F from being sign-extended where char is signed, as
    // with the 0x82 of the second verse.
    for (char c : text) d.push_back(b(static_cast<std::uint8_t>(c)));
    d.push_back(b(0));
    return symbolOf(6, static_cast<std::uint8_t>(verse - 1), byStaff, 0, std::move(d));
}

SymbolDesc chordSymbol(std::uint8_t byStaff, std::int16_t x, std::uint8_t root, std::uint8_t bass, std::uint8_t suffix,
                       std::uint8_t byParam1) {
    SymbolDesc s = symbolOf(7, 0, byStaff, suffix, {c16(x), b(root), b(bass), c16(0)});
    s.byParam1 = byParam1;
    return s;
}

SymbolDesc lineSymbol(std::uint8_t byStaff, std::uint8_t byKind, std::int16_t sx, std::int16_t sy, std::int16_t count,
                      std::int16_t ex, std::int16_t ey, std::int16_t style, std::int16_t direction) {
    // The seven values up to the end y are converted for these kinds; style and direction are not.
    return marking(byStaff, 0, byKind, {c16(0), c16(0), c16(sx), c16(sy), c16(count), c16(ex), c16(ey), s16(static_cast<std::uint16_t>(style)),
                                        s16(static_cast<std::uint16_t>(direction))});
}

// The length is not checked: each value passed becomes one field, so a shorter list makes a
// shorter record. Unlike in lineSymbol, the last two values go through c16 too.
SymbolDesc spanSymbol(std::uint8_t byStaff, std::uint8_t byKind, std::vector<std::int16_t> nine) {
    std::vector<Datum> d;
    for (std::int16_t v : nine) d.push_back(c16(v));
    return marking(byStaff, 0, byKind, std::move(d));
}

SymbolDesc framedText(std::uint8_t byStaff, std::int16_t left, std::int16_t top, std::int16_t count, std::int16_t right,
                      std::int16_t bottom, std::int16_t align, std::uint16_t stringNo) {
    return marking(byStaff, 0, 30, {c16(0), c16(0), c16(left), c16(top), c16(count), c16(right), c16(bottom), c16(0), c16(24),
                                    c16(0), c16(align), c16(stringNo)});
}

SymbolDesc metronome(std::uint8_t byStaff, std::int16_t x, std::int16_t y, std::uint8_t beat, std::uint8_t second,
                     std::uint16_t tempo) {
    std::vector<Datum> d = {c16(x), c16(y)};
    for (int i = 0; i < 7; ++i) d.push_back(c16(0));
    d.push_back(b(beat));
    d.push_back(b(second));
    // The cast gives the braced list a single element type; std::uint16_t beside int literals
    // would not deduce.
    for (std::int32_t v : {static_cast<std::int32_t>(tempo), 1, 16, 1}) d.push_back(c16(v));
    return marking(byStaff, 0, 50, std::move(d));
}

// Appends to measures 0 to 5 and changes the first staff of each system, so the fixture must
// already hold six measures and no system may be without staves. The octave line is two separate
// symbols, kind 16 in measure 1 and kind 17 in measure 2; both must stay on the upper staff and on
// either side of the system break.
void addLinkedSymbols(EncFixture& f) {
    const std::uint8_t up = staffByte(0, 0), low = staffByte(0, 1);
    // Verse lines under the upper staff, the chord row above it.
    for (LineDesc& system : f.systems) {
        system.staves[0].bySongPos = {-5, -8, 0, 0, 0, 0, 0, 0};
        system.staves[0].byChordLabel = 14;
    }
    auto& m = f.measures;
    // Measure 0: lyrics in two verses (the second in Japanese), a metronome mark, a tie into measure 1, a
    // segno and a MIDI event.
    m[0].symbols.push_back(lyric(up, 1, 20, "la", 0, 24));
    m[0].symbols.push_back(lyric(up, 1, 70, "li", 0, 24));
    m[0].symbols.push_back(lyric(up, 2, 20, "\x82\xA0\x82\xA2", 1, 24));
    m[0].symbols.push_back(metronome(up, 90, 18, 3, 0, 96));
    m[0].symbols.push_back(marking(up, 0, 162, {c16(250), c16(14), c16(0)}));
    m[0].symbols.push_back(marking(up, 0, 52, {c16(20), c16(0), c16(0), c16(0), c16(0), c16(0), c16(0), b(0), b(0), b(0), b(144),
                                              b(60), b(100), c32(0), c32(0)}));
    // The last argument sets byParam1 to 1 for a tie that leaves the measure, so x2 is not the
    // position of a second note. The tie inside measure 1 leaves it 0.
    m[0].symbols.push_back(tie(low, 1, 20, 30, 4, 3, 1));
    // Measure 1: an octave line that starts here and ends on the next system, a chord symbol with a bass.
    m[1].symbols.push_back(marking(up, 0, 16, {c16(40), c16(16), c16(0)}));
    m[1].symbols.push_back(chordSymbol(up, 10, 0, 4, 1, 2));
    m[1].symbols.push_back(chordSymbol(up, 130, 0x13, 0, 0, 4));
    // Measure 2: the octave line's end, a framed text, dynamics of the second family, lines and shapes.
    m[2].symbols.push_back(marking(up, 0, 17, {c16(100), c16(16), c16(0)}));
    m[2].symbols.push_back(framedText(up, 120, -90, 0, 250, -60, -2, 0));
    m[2].symbols.push_back(marking(low, 0, 170, {c16(60), c16(-3), c16(0)}));
    m[2].symbols.push_back(marking(low, 0, 171, {c16(160), c16(-3), c16(0)}));
    m[2].symbols.push_back(lineSymbol(low, 28, 80, 60, 0, 160, 40, 1, 1));
    m[2].symbols.push_back(lineSymbol(low, 44, 180, 40, 0, 260, 40, 0, 0));
    m[2].symbols.push_back(spanSymbol(up, 33, {40, 12, 90, 15, 0, 160, 12, 0, 0}));
    // Measure 3: a decrescendo, shapes and brackets, an arpeggio, trills, two lines and a polyline.
    m[3].symbols.push_back(lineSymbol(low, 29, 100, 30, 0, 200, 40, 0, 1));
    // The same kind as the line before, with direction 0 instead of 1, so that both directions
    // occur.
    m[3].symbols.push_back(lineSymbol(low, 29, 20, 30, 0, 90, 40, 0, 0));
    m[3].symbols.push_back(lineSymbol(low, 25, 10, -60, 0, 60, -40, 1, 0));
    m[3].symbols.push_back(lineSymbol(low, 26, 70, -60, 0, 120, -40, 1, 0));
    m[3].symbols.push_back(lineSymbol(low, 27, 130, -60, 0, 180, -40, 1, 0));
    m[3].symbols.push_back(spanSymbol(up, 34, {0, 0, 40, -20, 0, 40, 20, 0, 0}));
    m[3].symbols.push_back(spanSymbol(up, 54, {0, 0, 120, -20, 0, 120, 20, 0, 0}));
    m[3].symbols.push_back(spanSymbol(up, 53, {0, 0, 20, -50, 0, 120, -50, 0, 0}));
    // Measure 4: the other extents and glyphs, a second verse line, a measure-repeat sign.
    m[4].symbols.push_back(spanSymbol(up, 55, {0, 0, 20, -50, 1, 60, -50, 0, 0}));
    m[4].symbols.push_back(spanSymbol(up, 48, {20, 10, 80, 14, 0, 200, 10, 0, 0}));
    m[4].symbols.push_back(lineSymbol(up, 36, 230, -40, 0, 230, -10, 0, 0));
    m[4].symbols.push_back(marking(low, 0, 31, {c16(20), c16(0), c16(0), s16(0), s16(0), s16(200), s16(60), s16(0), s16(0)}));
    m[4].symbols.push_back(marking(low, 0, 37, {c16(200), c16(0), c16(0), s16(0), s16(0), s16(260), s16(60), s16(0), s16(0)}));
    m[4].symbols.push_back(marking(up, 0, 166, {c16(260), c16(14), c16(0)}));
    for (std::uint8_t k : {167, 168, 169})
        m[4].symbols.push_back(marking(up, 0, k, {c16(40 + (k - 167) * 40), c16(10), c16(0)}));
    for (std::uint8_t k : {175, 237, 238, 239})
        m[4].symbols.push_back(marking(low, 0, k, {c16(40 + (k % 4) * 40), c16(4), c16(0)}));
    // Measure 5: every dynamic of the first family, the circle marks and a measure-repeat sign.
    for (std::uint8_t k = 128; k <= 138; ++k)
        m[5].symbols.push_back(marking(low, 0, k, {c16(10 + (k - 128) * 24), c16(-2), c16(0)}));
    // Spaced by code: 240, 241 and 246 land at x 40, 60 and 160.
    for (std::uint8_t k : {240, 241, 246}) m[5].symbols.push_back(marking(up, 0, k, {c16(40 + (k - 240) * 20), c16(12), c16(0)}));
    m[5].symbols.push_back(marking(up, 0, 163, {c16(120), c16(6), c16(0)}));

    TextEntryDesc entry;
    // "Allegro" has seven letters, so 7 is the offset of the line break. The second numbers, 0 and
    // 1, match the two entries of sub.
    entry.pos = {{0, 0}, {7, 1}};
    entry.sub = {{0, 24, 1}, {1, 20, 2}};
    entry.text = "Allegro\r\nmolto";
    f.texts = std::vector<TextEntryDesc>{entry};

    ENC_TITLE title;
    const auto line = [](ENC_SUBTITTLE& r, const std::string& t, std::uint16_t height) {
        r.szText = text<64>(t);
        r.wFontHt = height;
    };
    line(title.Subtitle[0], "Fixture Title", 24);
    line(title.Subtitle[3], "Words: Anon", 12);
    line(title.Subtitle[6], "Music: Anon", 12);
    line(title.Subtitle[10], "Header", 10);
    line(title.Subtitle[12], "Footer", 10);
    title.Copyright[0].szText = text<128>("(c) Fixture");
    title.Copyright[0].wFontHt = 10;
    f.title = title;
}

}  // namespace enctest

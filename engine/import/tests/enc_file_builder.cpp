/*
 * Turns an in-memory description of an ENC score into file bytes in either byte order, and
 * supplies two ready-made descriptions. A fixture is filled in first, then finish() derives its
 * marks, sizes and measure count, and build() writes header, tracks, pages, systems, measures and
 * the optional chunks in that order. build() does not recompute what finish() set, so a field
 * changed between the two calls reaches the file as it stands. All output goes through Writer,
 * which separates values that follow the file's byte order from values stored low byte first in
 * both orders.
 */
#include "engine/import/tests/enc_file_builder.h"

#include <stdexcept>

namespace enctest {

namespace {

// Collects output bytes. The stored functions write low byte first whatever the order, while the
// conv functions follow it: 0x1234 becomes 34 12 through stored16, but 12 34 through conv16 in a
// big-endian file. Picking the wrong family for a field shows up only in big-endian output.
class Writer {
public:
    explicit Writer(Order order) : big_(order == Order::Big) {}

    // Keeps the low eight bits and drops the rest without complaint, which the wider writers and
    // negative values rely on.
    void u8(std::uint32_t v) { out_.push_back(static_cast<std::uint8_t>(v)); }
    void i8(std::int8_t v) { u8(static_cast<std::uint8_t>(v)); }
    void stored16(std::uint32_t v) {
        u8(v & 0xFF);
        u8((v >> 8) & 0xFF);
    }
    void stored32(std::uint32_t v) {
        stored16(v & 0xFFFF);
        stored16(v >> 16);
    }
    void conv16(std::uint32_t v) {
        if (!big_) return stored16(v);
        u8((v >> 8) & 0xFF);
        u8(v & 0xFF);
    }
    void conv32(std::uint32_t v) {
        if (!big_) return stored32(v);
        for (int shift = 24; shift >= 0; shift -= 8) u8((v >> shift) & 0xFF);
    }
    template <std::size_t N>
    void bytes(const std::array<std::uint8_t, N>& a) {
        out_.insert(out_.end(), a.begin(), a.end());
    }
    template <std::size_t N>
    void bytes(const std::array<std::int8_t, N>& a) {
        for (const std::int8_t v : a) i8(v);
    }
    void bytes(const std::vector<std::uint8_t>& v) { out_.insert(out_.end(), v.begin(), v.end()); }
    // Reads exactly four characters, so the string must have at least that many; its terminator is
    // not written.
    void tag(const char* t) {
        for (int i = 0; i < 4; ++i) u8(static_cast<std::uint8_t>(t[i]));
    }
    void datum(const Datum& d) {
        switch (d.kind) {
        case Datum::Byte: u8(d.value); break;
        case Datum::Conv16: conv16(d.value); break;
        case Datum::Stored16: stored16(d.value); break;
        case Datum::Conv32: conv32(d.value); break;
        }
    }
    std::size_t size() const { return out_.size(); }
    // Returns a mutable reference so that a caller can move the buffer out. Nothing may use size()
    // or the contents after that.
    std::vector<std::uint8_t>& out() { return out_; }

private:
    bool big_;
    std::vector<std::uint8_t> out_;
};

// Must agree with what Writer::datum emits for each kind, because symbol lengths and measure sizes
// are added up from these numbers before anything is written.
std::size_t datumBytes(const Datum& d) {
    switch (d.kind) {
    case Datum::Byte: return 1;
    case Datum::Conv16:
    case Datum::Stored16: return 2;
    case Datum::Conv32: return 4;
    }
    // Reached only by a kind outside the enumerators; Writer::datum writes nothing for such a
    // value either, so the two still match.
    return 0;
}

std::size_t dataBytes(const std::vector<Datum>& data) {
    std::size_t n = 0;
    for (const Datum& d : data) n += datumBytes(d);
    return n;
}

// The fixed part is eight bytes: two for wTime and one each for six byte fields. The optional
// colour word adds two, so three 16-bit data values with a colour word give 10 + 6 = 16.
std::size_t symbolBytes(const SymbolDesc& s) { return (s.colorWord ? 10 : 8) + dataBytes(s.data); }

// The magic comes from the order argument and the fields from the writer's own order, so both must
// be given the same one or the header contradicts its contents.
void writeHeader(Writer& w, const ENC_HEADER& h, Order order) {
    w.tag(order == Order::Big ? "SCO5" : "SCOW");
    w.conv32(h.dwSize);
    w.bytes(h.szTittle);
    w.conv16(h.wVersion);
    w.conv16(h.wMemSzK);
    w.conv16(h.wPakCount);
    w.conv16(h.wSysNumb);
    w.conv16(h.wPageNumb);
    w.u8(h.byInstruPerSys);
    w.u8(h.byStaffPerSys);
    w.conv16(h.wMeasNumb);
    for (std::uint8_t v : {h.byRecStfNo, h.bySoloTrkNumb, h.byFirstMeasNumType, h.byIsMeasNumDispInBox,
                           h.byMeasNumDispType, h.byMeasIncNumb, h.byMeasNumDispOffset, h.byTrkNameAndRuler,
                           h.byIsViewChanged, h.byRestEditStatus})
        w.u8(v);
    w.bytes(h.byLineRoot);
    w.bytes(h.byPageRoot);
    w.bytes(h.byMeasRoot);
    w.conv16(h.wMeasInfoEnd);
    w.bytes(h.byPrntRoot);
}

// Unlike the other records, a track has no order-dependent field: dwSize and wPlayF go out low
// byte first and the rest is single bytes, so the record is identical in both orders.
void writeTrack(Writer& w, const ENC_TRACK& t) {
    w.bytes(t.dwMark);
    w.stored32(t.dwSize);
    w.bytes(t.szName);
    w.u8(t.byReserved1);
    w.u8(t.byStaffNum);
    w.u8(t.byBreakBarLine);
    w.stored16(t.wPlayF);
    w.i8(t.byKey);
    w.u8(t.bySolo);
    w.u8(t.byReserved3);
    w.bytes(t.byBracket);
    w.bytes(t.byClef);
    w.bytes(t.bySize);
    w.bytes(t.byCharnel);
    w.bytes(t.byInstrument);
    w.bytes(t.byVolume);
    w.u8(t.byReserved4);
    w.u8(t.byDeviceID);
    w.u8(t.byBankID);
    w.u8(t.byIsRoland);
    w.bytes(t.byUnKnown);
}

// After the mark and size come 14 bytes of numbers and the 12 of byNone, which is the 26 that
// finish() counts before adding extra.
void writePage(Writer& w, const PageDesc& p) {
    w.bytes(p.page.dwMark);
    w.conv32(p.page.dwSize);
    w.conv16(p.page.wStartLineNo);
    w.conv16(p.page.wLineNumb);
    w.conv16(p.page.wMoreInfFlag);
    w.conv16(p.page.wMoreInfSize);
    w.conv32(p.page.dwReserved);
    w.conv16(p.page.wStaffNumb);
    w.bytes(p.page.byNone);
    w.bytes(p.extra);
}

// Writes 30 bytes: ten single bytes, six 16-bit words and eight signed positions. finish()
// multiplies the staff count by this figure, so a change here needs the same change there.
void writeStaff(Writer& w, const ENC_STAFF& s) {
    for (std::uint8_t v : {s.byStaffSizeNo, s.byClef, s.byEnha, s.byStaffNo, s.byChordLabel, s.bySongLabel, s.byState})
        w.u8(v);
    w.bytes(s.byReserved);
    w.u8(s.byTrkNo);
    for (std::uint16_t v : {s.wLnWd, s.wReserved, s.wDoY, s.wHt, s.wY, s.wY1}) w.conv16(v);
    w.bytes(s.bySongPos);
}

void writeLine(Writer& w, const LineDesc& l) {
    w.bytes(l.line.dwMark);
    w.conv32(l.line.dwSize);
    // wStuffNumb is written as given, not taken from staves.size(), so the declared and actual
    // staff counts can differ.
    for (std::uint16_t v : {l.line.wPageNo, l.line.wX, l.line.wY, l.line.wRevX, l.line.wActiveX, l.line.wStartMeasNo,
                            l.line.wMeasNumb, l.line.wStuffNumb})
        w.conv16(v);
    w.u8(l.line.byPakzaDispNo);
    w.u8(l.line.byEnhaF);
    w.conv32(l.line.dwReserved);
    w.conv32(l.line.dwlpStf);
    for (const ENC_STAFF& s : l.staves) writeStaff(w, s);
    w.bytes(l.tail);
}

void writeSymbol(Writer& w, const SymbolDesc& s) {
    w.conv16(s.wTime);
    w.u8(s.byType_Voice);
    // Without an override the length is the real size cut to eight bits, so a symbol of 256 bytes
    // or more would declare a wrapped value. An override changes only this byte, not the data that
    // follows.
    w.u8(s.byLength.value_or(static_cast<std::uint8_t>(symbolBytes(s))));
    w.u8(s.byStaff);
    w.u8(s.byKind);
    w.u8(s.byParam1);
    w.u8(s.byParam2);
    // The colour word is low byte first even in a big-endian file, unlike wTime in the same
    // record.
    if (s.colorWord) w.stored16(s.wColor);
    for (const Datum& d : s.data) w.datum(d);
}

void writeMeas(Writer& w, const MeasDesc& m) {
    const ENC_MEAS& r = m.meas;
    // Stray bytes go ahead of the mark and are not part of dwNotesSize; dataTail at the end is
    // counted in it.
    w.bytes(m.strayBefore);
    w.bytes(r.dwMark);
    w.conv32(r.dwNotesSize);
    w.conv16(r.wTempo);
    w.u8(r.byChPak);
    w.u8(r.byPad11);
    w.conv16(r.wPakLen);
    w.conv16(r.wMeasLen);
    for (std::uint8_t v : {r.byPak1, r.byPak2, r.byReserved0, r.byPakArea, r.byLeftBar, r.byRightBar,
                           r.byBoldaSymbol, r.byBoldaValue})
        w.u8(v);
    w.conv16(r.wMeasDistance);
    w.u8(r.byReserved1);
    w.u8(r.byReserved2);
    w.conv32(r.dwMeasPosX);
    w.conv16(r.wLogWd);
    w.u8(r.byCodaSymbol);
    w.u8(r.byCodaPosY);
    w.conv16(r.dwCodaPosX);
    w.bytes(r.byCodaPosXHigh);
    w.conv16(r.byLineRoot);
    w.bytes(r.byReserved3);
    w.u8(r.byRtFixDisp);
    w.bytes(r.byReserved4);
    for (const SymbolDesc& s : m.symbols) writeSymbol(w, s);
    w.bytes(m.dataTail);
}

// One template serves both kinds of title line, which differ only in the length N of szText.
template <std::size_t N>
void writeTitleText(Writer& w, const ENC_TITLETEXT<N>& t) {
    w.bytes(t.byReserved1);
    for (std::uint16_t v : {t.wFontNo, t.wFontHt, t.wStyle, t.wAlign}) w.conv16(v);
    w.bytes(t.byReserved2);
    w.u8(t.byAttribute);
    w.conv16(t.wFirstPage);
    w.conv16(t.wPageStep);
    w.bytes(t.byReserved3);
    w.bytes(t.szText);
}

std::vector<std::uint8_t> titleBody(const ENC_TITLE& t, Order order) {
    Writer w(order);
    for (const auto& line : t.Subtitle) writeTitleText(w, line);
    for (const auto& line : t.Copyright) writeTitleText(w, line);
    for (std::uint16_t v : t.wField) w.conv16(v);
    w.bytes(t.byKept);
    // out() yields an lvalue, so without the move the whole buffer would be copied.
    return std::move(w.out());
}

// Counts what follows the size word, not the word itself: four bytes for the two counts, four per
// position pair, six per sub-text, then the text and its optional terminator. Two pairs, two
// sub-texts and six characters give 4 + 8 + 12 + 6 = 30, or 31 with the terminator.
std::size_t textEntryBytes(const TextEntryDesc& e) {
    return 4 + 4 * e.pos.size() + 6 * e.sub.size() + e.text.size() + (e.terminated ? 1 : 0);
}

std::vector<std::uint8_t> textBody(const std::vector<TextEntryDesc>& entries, Order order) {
    Writer w(order);
    // The eight leading bytes all differ, so a value left unswapped, or swapped at the wrong
    // width, is visible.
    w.conv16(0x0102);
    w.conv16(0x0304);
    w.conv32(0x05060708);
    for (const TextEntryDesc& e : entries) {
        // The three overrides let an entry declare a size or counts that disagree with its
        // contents; the loops below still write what the vectors hold.
        w.conv16(e.wTextSize.value_or(static_cast<std::uint16_t>(textEntryBytes(e))));
        w.conv16(e.pairCount.value_or(static_cast<std::uint16_t>(e.pos.size())));
        w.conv16(e.subCount.value_or(static_cast<std::uint16_t>(e.sub.size())));
        for (const ENC_TEXTPOS& p : e.pos) {
            w.conv16(p.wPos);
            w.conv16(p.wProperty);
        }
        for (const ENC_SUBTEXT& s : e.sub) {
            w.conv16(s.wFontNo);
            w.conv16(s.wFontHt);
            w.conv16(s.wReserved3);
        }
        for (const char c : e.text) w.u8(static_cast<std::uint8_t>(c));
        if (e.terminated) w.u8(0);
    }
    return std::move(w.out());
}

void writeChunk(Writer& w, const char* tag, const std::vector<std::uint8_t>& body) {
    w.tag(tag);
    // The size covers the body alone, so a six-byte body takes 14 bytes in the file.
    w.conv32(static_cast<std::uint32_t>(body.size()));
    w.bytes(body);
}

std::array<std::uint8_t, 4> mark(const char* t) {
    return {static_cast<std::uint8_t>(t[0]), static_cast<std::uint8_t>(t[1]), static_cast<std::uint8_t>(t[2]),
            static_cast<std::uint8_t>(t[3])};
}

}  // namespace

// In little-endian order the conv and stored kinds produce the same bytes, so the result gives one
// normal form for data described with either.
std::vector<std::uint8_t> littleEndian(const std::vector<Datum>& data) {
    Writer w(Order::Little);
    for (const Datum& d : data) w.datum(d);
    return std::move(w.out());
}

// Call it after the vectors are complete. Marks and sizes of pages, systems and measures are
// overwritten, so deliberately wrong values must be set afterwards. The header's page and system
// counts are left as the caller set them.
void finish(EncFixture& f) {
    // 194 is the length of the header that writeHeader produces; a nonzero value from the caller
    // is kept.
    if (f.header.dwSize == 0) f.header.dwSize = 194;
    f.header.wMeasNumb = static_cast<std::uint16_t>(f.measures.size());
    // Only a track whose first two mark bytes are zero gets the default, so a custom mark
    // survives.
    for (ENC_TRACK& t : f.tracks)
        if (t.dwMark[0] == 0 && t.dwMark[1] == 0) t.dwMark = {'T', 'K', 0, 0};
    for (PageDesc& p : f.pages) {
        p.page.dwMark = mark("PAGE");
        p.page.dwSize = static_cast<std::uint32_t>(26 + p.extra.size());
    }
    for (LineDesc& l : f.systems) {
        l.line.dwMark = mark("LINE");
        l.line.dwSize = static_cast<std::uint32_t>(26 + 30 * l.staves.size() + l.tail.size());
    }
    for (MeasDesc& m : f.measures) {
        m.meas.dwMark = mark("MEAS");
        // Uses the real symbol sizes, not any byLength override, so dwNotesSize still spans the
        // data when one symbol declares a wrong length.
        std::size_t n = m.dataTail.size();
        for (const SymbolDesc& s : m.symbols) n += symbolBytes(s);
        m.meas.dwNotesSize = static_cast<std::uint32_t>(n);
    }
}

EncFile build(const EncFixture& f, Order order) {
    Writer w(order);
    EncFile file;
    writeHeader(w, f.header, order);
    for (const ENC_TRACK& t : f.tracks) writeTrack(w, t);
    for (const PageDesc& p : f.pages) writePage(w, p);
    for (const LineDesc& l : f.systems) writeLine(w, l);
    for (const MeasDesc& m : f.measures) writeMeas(w, m);
    // The first entry is the end of the last measure. Each later one is the offset just after a
    // chunk, so every entry is a place where the file can be cut without splitting a chunk.
    file.trailingChunkStarts.push_back(w.size());
    if (f.prec) {
        writeChunk(w, "PREC", *f.prec);
        file.trailingChunkStarts.push_back(w.size());
    }
    // titleBytes alone is enough to get a TITL chunk, built from a default title. The resize then
    // cuts the body short or pads it with zeros to that length.
    if (f.title || f.titleBytes) {
        std::vector<std::uint8_t> body = titleBody(f.title.value_or(ENC_TITLE{}), order);
        body.resize(f.titleBytes.value_or(body.size()));
        writeChunk(w, "TITL", body);
        file.trailingChunkStarts.push_back(w.size());
    }
    if (f.texts) {
        writeChunk(w, "TEXT", textBody(*f.texts, order));
        file.trailingChunkStarts.push_back(w.size());
    }
    if (f.fonts) {
        writeChunk(w, "FONT", *f.fonts);
        file.trailingChunkStarts.push_back(w.size());
    }
    if (f.color) {
        // The body needs its own writer because writeChunk puts the size ahead of the data; it
        // takes the same order so that 16-bit values match the rest of the file.
        Writer body(order);
        for (const Datum& d : *f.color) body.datum(d);
        writeChunk(w, "COLR", body.out());
        file.trailingChunkStarts.push_back(w.size());
    }
    // No offset is recorded after this chunk, so when it is present the last entry of
    // trailingChunkStarts is its start, not the end of the file.
    if (f.drum) writeChunk(w, "DRUM", f.drumBody);
    file.bytes = std::move(w.out());
    return file;
}

namespace {

ENC_TRACK track(const std::string& name, std::uint8_t staves, std::uint8_t seed) {
    ENC_TRACK t;
    // Already starts with a nonzero mark, so finish() leaves it alone and the seed in the last
    // byte tells the tracks apart.
    t.dwMark = {'T', 'K', 0x01, seed};
    t.dwSize = 0x11223300u + seed;  // stored: same bytes in both orders
    t.szName = text<32>(name);
    t.byReserved1 = seed;
    t.byStaffNum = staves;
    t.byBreakBarLine = 1;
    t.wPlayF = static_cast<std::uint16_t>(0xA1B2 + seed);
    // A negative value checks that the signed byte survives: -3 is written as 0xFD.
    t.byKey = -3;
    t.bySolo = 1;
    t.byReserved3 = 7;
    t.byBracket = {0x12, 0x34, 0, 0};
    t.byClef = {0, 1, 2, 3};
    t.bySize = {4, 5, 6, 7};
    for (std::uint8_t i = 0; i < 8; ++i) {
        t.byCharnel[i] = i;
        t.byInstrument[i] = static_cast<std::uint8_t>(i + 40);
        t.byVolume[i] = static_cast<std::uint8_t>(100 + i);
    }
    t.byReserved4 = 2;
    t.byDeviceID = 9;
    t.byBankID = 10;
    t.byIsRoland = 1;
    t.byUnKnown[0] = 0xEE;
    t.byUnKnown[23] = 0xDD;
    return t;
}

ENC_STAFF staff(std::uint8_t seed) {
    ENC_STAFF s;
    s.byStaffSizeNo = seed;
    s.byClef = 1;
    s.byEnha = 9;
    s.byStaffNo = seed;
    s.byChordLabel = 4;
    s.bySongLabel = 2;
    s.byState = 1;
    s.byReserved = {0x5A, 0xA5};
    s.byTrkNo = 0;
    s.wLnWd = 0x0102;
    s.wReserved = 0x0304;
    s.wDoY = 0x0506;
    s.wHt = 0x0708;
    // Gives each staff its own position: 256, 336 and 416 for seeds 0, 1 and 2.
    s.wY = static_cast<std::uint16_t>(0x0100 + 80 * seed);
    s.wY1 = 0x0B0C;
    s.bySongPos = {-4, -2, 0, 2, 4, 6, -8, 127};
    return s;
}

ENC_MEAS measure(std::uint8_t seed) {
    ENC_MEAS m;
    m.wTempo = 0x0078;
    m.byChPak = 'c';
    m.byPad11 = 0x11;
    m.wPakLen = 0x1234;
    m.wMeasLen = 0x0300;
    m.byPak1 = 4;
    m.byPak2 = 4;
    m.byReserved0 = 0x18;
    m.byPakArea = 20;
    m.byLeftBar = 1;
    m.byRightBar = 5;
    m.byBoldaSymbol = 0;
    m.byBoldaValue = 3;
    m.wMeasDistance = 0x0190;
    // Several reserved bytes hold their own offset in the record, here 26 and 27, and further down
    // 42 to 44, 46 and 61. A layout shifted by one byte therefore shows up as a value that is off
    // by one.
    m.byReserved1 = 26;
    m.byReserved2 = 27;
    m.dwMeasPosX = 0x01020304u + seed;
    m.wLogWd = 0x0A0B;
    m.byCodaSymbol = 0x15;
    m.byCodaPosY = 6;
    m.dwCodaPosX = 0x0123;
    m.byCodaPosXHigh = {0x38, 0x39};
    m.byLineRoot = 0;
    m.byReserved3 = {42, 43, 44};
    m.byRtFixDisp = 0;
    m.byReserved4[0] = 46;
    m.byReserved4[15] = 61;
    return m;
}

SymbolDesc symbol(std::uint8_t kind, std::uint8_t voice, std::uint8_t byStaff, std::uint8_t byKind,
                  std::vector<Datum> data) {
    SymbolDesc s;
    s.wTime = static_cast<std::uint16_t>(0x0100 + kind);
    // The kind takes the high nibble and the voice the low one, so kind 9 with voice 1 gives 0x91.
    // A voice above 15 would spill into the kind.
    s.byType_Voice = static_cast<std::uint8_t>(kind << 4 | voice);
    s.byStaff = byStaff;
    s.byKind = byKind;
    s.byParam1 = 0x61;
    s.byParam2 = 0x72;
    s.wColor = 0x0201;
    s.data = std::move(data);
    return s;
}

// Each word has a low byte one above its high byte, as in 0x0102, 0x0203, 0x0304, so no word reads
// the same when its bytes are swapped.
std::vector<Datum> sixteenBits(int count, int first) {
    std::vector<Datum> d;
    for (int i = 0; i < count; ++i) d.push_back(c16(first + 0x0101 * i));
    return d;
}

}  // namespace

EncFixture fullFixture() {
    EncFixture f;
    ENC_HEADER& h = f.header;
    h.szTittle = text<32>("Fixture");
    h.wVersion = 0x0105;
    h.wMemSzK = 0x0203;
    h.wPakCount = 0x0304;
    h.wSysNumb = 2;
    h.wPageNumb = 2;
    h.byInstruPerSys = 2;
    h.byStaffPerSys = 3;
    h.byRecStfNo = 1;
    h.bySoloTrkNumb = 0;
    h.byFirstMeasNumType = 0;
    h.byIsMeasNumDispInBox = 1;
    h.byMeasNumDispType = 1;
    h.byMeasIncNumb = 5;
    h.byMeasNumDispOffset = 0x83;
    h.byTrkNameAndRuler = 1;
    h.byIsViewChanged = 0;
    h.byRestEditStatus = 0xF0;
    // The marker values in these root tables are file offsets. The fields before byLineRoot take 4
    // + 4 + 32 + 10 + 2 + 2 + 10 = 64 bytes, so its first element sits at offset 64, and 193 marks
    // the last byte of the header.
    h.byLineRoot[0] = 64;
    h.byPageRoot[31] = 127;
    h.byMeasRoot[47] = 175;
    h.wMeasInfoEnd = 0x1B2C;
    h.byPrntRoot[15] = 193;

    // Track 0: two staves (global 0, 1); track 1: one staff (global 2), its name in CP932 ("ピアノ").
    f.tracks.push_back(track("Strings", 2, 0));
    f.tracks.push_back(track("\x83\x73\x83\x41\x83\x6d", 1, 1));

    PageDesc page0;
    page0.page.wStartLineNo = 0;
    page0.page.wLineNumb = 1;
    page0.page.wMoreInfFlag = 0x0102;
    page0.page.wMoreInfSize = 0x0304;
    page0.page.dwReserved = 0x0A0B0C0D;
    page0.page.wStaffNumb = 3;
    // Eleven characters and a zero fill the twelve bytes exactly.
    page0.page.byNone = text<12>("carried-12b");
    PageDesc page1 = page0;
    page1.page.wStartLineNo = 1;
    f.pages = {page0, page1};

    LineDesc line0;
    line0.line.wPageNo = 0;
    line0.line.wX = 0x0140;
    line0.line.wY = 0x0250;
    line0.line.wRevX = 0x0102;
    line0.line.wActiveX = 0x0304;
    // The systems split the measures without overlap: this one takes 0 and 1, and line1 starts at
    // 2 with a count of one. Changing the number of measures means changing these ranges too.
    line0.line.wStartMeasNo = 0;
    line0.line.wMeasNumb = 2;
    line0.line.wStuffNumb = 3;
    line0.line.byPakzaDispNo = 1;
    line0.line.byEnhaF = 2;
    line0.line.dwReserved = 0x01020304;
    line0.line.dwlpStf = 0x05060708;
    line0.staves = {staff(0), staff(1), staff(2)};
    LineDesc line1 = line0;
    line1.line.wPageNo = 1;
    line1.line.wStartMeasNo = 2;
    line1.line.wMeasNumb = 1;
    f.systems = {line0, line1};

    // Measure 0: one symbol of every conversion rule. byStaff: track in the low six bits, staff above.
    MeasDesc m0;
    m0.meas = measure(0);
    m0.meas.byBoldaSymbol = 0x80;
    // With the track layout above, these select global staves 0, 1 and 2: track 0 staff 0, track 0
    // staff 1, and track 1 staff 0.
    const std::uint8_t upper = 0x00, lower = 0x40, third = 0x01;
    m0.symbols = {
        symbol(1, 0, upper, 3, {c16(0x0120), c16(0x0203), c16(0x0304)}),
        symbol(2, 0, lower, 9, {b(0xAA), b(0xBB), c16(0x0405)}),
        symbol(3, 1, upper, 0xFE, {c16(0x0140), c16(0x0180), b(0xFD), b(0), c16(0x0506)}),
        symbol(4, 0, upper, 2,
               {b(1), b(2), b(3), b(4),  // prefix
                c16(0x0110), c16(0x0130), b(2), b(0xFE), c16(0x0708), b(0x80), b(1), b(0), b(1), b(0), b(1), b(0), b(0),
                c16(0x0150), c16(0x0170), b(3), b(4), c16(0x090A), b(0x40), b(0), b(1), b(1), b(0), b(0), b(0), b(0)}),
        symbol(5, 0, upper, 16, {c16(0x0111), c16(-4), c16(0x0222)}),
        symbol(5, 0, upper, 128, {c16(0x0121), c16(5), c16(0x0333), b(9)}),
        symbol(5, 0, upper, 200, {c16(0x0131), c16(-2), c16(0x0444)}),
        symbol(5, 0, third, 25, sixteenBits(7, 0x0102)),
        symbol(5, 0, third, 30, sixteenBits(12, 0x0203)),
        symbol(5, 0, third, 33, [] { auto d = sixteenBits(9, 0x0304); d.push_back(s16(0xC1C2)); return d; }()),
        symbol(5, 0, third, 50,
               [] {
                   auto d = sixteenBits(9, 0x0405);
                   // Two single bytes sit between runs of 16-bit values, so code that swaps the
                   // whole block in pairs would exchange 2 and 0x82.
                   for (Datum x : {b(2), b(0x82), c16(0x0078), c16(0x0001), c16(0x000C), c16(0x0001)}) d.push_back(x);
                   return d;
               }()),
        symbol(5, 0, third, 52,
               [] {
                   auto d = sixteenBits(7, 0x0506);
                   // The 32-bit values expose a swap at the wrong width: 01 02 03 04 reversed as a
                   // whole is 04 03 02 01, but as two 16-bit words it is 02 01 04 03.
                   for (Datum x : {b(144), b(60), b(100), b(0), b(0), b(0), c32(0x01020304), c32(0x0A0B0C0D)})
                       d.push_back(x);
                   return d;
               }()),
        symbol(5, 0, third, 100, {s16(0x0102), s16(0x0304)}),
        symbol(6, 1, upper, 0, {c16(0x0120), c16(0x0002), c16(0x000C), c16(0x0102), c16(0x0304), b('l'), b('a'), b(0)}),
        symbol(7, 0, upper, 24, {c16(0x0160), b(3), b(7), c16(0x0203)}),
        symbol(8, 2, lower, 3, {c16(0x0150), b(0xFA), b(0), b(0), b(0), c16(0x01E0)}),
        symbol(9, 0, upper, 3,
               {c16(0x0150), b(0x04), b(0x13), b(0xC1), b(60), c16(0x01E0), b(100), b(64), b(0xF8), b(0x49), c16(0x0102),
                b(5), b(6), b(7), b(8)}),
        symbol(9, 1, upper, 4,
               {c16(0x0150), b(0x06), b(0), b(0), b(62), c16(0x00F0), b(90), b(64), b(8), b(0), c16(0x0304), b(0), b(0),
                b(0), b(0)}),
        symbol(0, 0, upper, 1, {s16(0x0A0B), b(0xCC)}),
        symbol(12, 3, upper, 1, {s16(0x0C0D)}),
    };

    MeasDesc m1;
    m1.meas = measure(1);
    m1.meas.byBoldaSymbol = 0x40;
    m1.meas.byLineRoot = 0x0200;
    m1.symbols = {symbol(9, 0, third, 2, {c16(0x0030), b(0xFE), b(0), b(0), b(64), c16(0x03C0), b(80), b(64), b(0), b(0),
                                          c16(0), b(0), b(0), b(0), b(0)})};

    // No symbols are added here, which covers a measure record that is followed by no symbol data.
    MeasDesc m2;
    m2.meas = measure(2);
    m2.meas.byChPak = 'C';

    f.measures = {m0, m1, m2};

    f.prec = std::vector<std::uint8_t>{'P', 'R', 0x01, 0x02, 0x03, 0x04};

    ENC_TITLE title;
    title.Subtitle[0].byReserved1[0] = 0x10;
    title.Subtitle[0].wFontNo = 1;
    title.Subtitle[0].wFontHt = 0x0120;
    title.Subtitle[0].wStyle = 0x0001;
    title.Subtitle[0].wAlign = 0xFFFF;
    title.Subtitle[0].byReserved2 = {1, 2, 3};
    title.Subtitle[0].byAttribute = 0x21;
    title.Subtitle[0].wFirstPage = 0x0102;
    title.Subtitle[0].wPageStep = 0x0304;
    title.Subtitle[0].byReserved3 = {9, 8, 7, 6, 5, 4};
    title.Subtitle[0].szText = text<64>("Title \x83\x5e\x83\x43\x83\x67\x83\x8b");
    title.Subtitle[13].szText = text<64>("Footer");
    title.Copyright[0].wFontNo = 2;
    title.Copyright[0].wFirstPage = 0x0001;
    title.Copyright[5].szText = text<128>("(c) fixture");
    // Gives 0x0001, 0x0102, 0x0203 and so on, so each word identifies its index and changes when
    // swapped.
    for (std::size_t i = 0; i < title.wField.size(); ++i) title.wField[i] = static_cast<std::uint16_t>(0x0100 * i + i + 1);
    for (std::size_t i = 0; i < title.byKept.size(); ++i) title.byKept[i] = static_cast<std::uint8_t>(0xC0 + i);
    f.title = title;

    TextEntryDesc t0;
    t0.pos = {{0, 0}, {3, 1}};
    t0.sub = {{1, 0x0120, 0x0001}, {2, 0x0140, 0x0102}};
    t0.text = "abcdef";
    // Has no position pairs, so its pair count is zero and the sub-text follows the counts
    // directly.
    TextEntryDesc t1;
    t1.sub = {{0, 0x00C0, 0}};
    t1.text = "end\x04";
    f.texts = std::vector<TextEntryDesc>{t0, t1};

    // The explicit length is needed because the literal contains zeros; without it the string
    // would end after "Arial".
    const std::string fonts("Arial\0\0Times\0", 13);
    f.fonts = std::vector<std::uint8_t>(fonts.begin(), fonts.end());

    // The body adds up to 2 + 76 + 24 * 4 = 174 bytes, the size of the document's m_byColor. Bytes
    // 2 to 77 hold their own offset, and the largest entry byte below 0xFF is 232, so nothing is
    // truncated.
    std::vector<Datum> color = {c16(0x0102)};
    for (int i = 2; i < 78; ++i) color.push_back(b(static_cast<std::uint32_t>(i)));
    for (std::uint32_t e = 0; e < 24; ++e) {
        color.push_back(b(e * 10));
        color.push_back(b(e * 10 + 1));
        color.push_back(b(e * 10 + 2));
        color.push_back(b(0xFF));
    }
    f.color = color;
    // Must come last, since the sizes and the measure count are taken from the vectors filled
    // above.
    finish(f);
    return f;
}

// One single-staff track and one default page, with no systems or measures, so finish() sets the
// measure count to zero and the first trailing offset falls right after the page.
EncFixture minimalFixture() {
    EncFixture f;
    f.tracks.push_back(track("Solo", 1, 0));
    f.pages.push_back(PageDesc{});
    finish(f);
    return f;
}

}  // namespace enctest

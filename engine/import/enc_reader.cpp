// The reader of Encore files: the whole file, in one pass from its start, into the model of enc_doc.h.
//
// Every size and count from the file is checked against the bytes left before it is used, so a damaged or
// hostile file fails cleanly (result 0) and nothing is allocated beyond a small multiple of its length.
// Decisions and mends:
//  - A file that ends where the "DRUM" chunk would begin reads successfully (the chunk is dropped anyway and
//    such files exist); any other bytes there still fail.
//  - The free-memory check asks for three times the file length in 64 bits.
//  - "PAGE" and "LINE" chunks shorter than their 34-byte records fail; a longer page chunk's rest is
//    skipped; a staff part that is not a whole number of 30-byte records ignores its tail.
//  - A track with more than four staves fails the read (the model holds four per track).
//  - Text entries keep their place in the list when cut: counts are cut to what fits in the entry and
//    the string ends at the entry's end. Font names are cut to 255 bytes.
//  - Symbol data conversion and the sort keys read only inside the symbol's data (a missing key is 0).
//  - Each record class reads one record; the lists (tracks, pages, systems, measures) are walked here.
//    CEncStaff::Read returns 0 instead of reading past its buffer.
#include <algorithm>
#include <array>
#include <limits>
#include <new>

#include "engine/editing/engine_limits.h"
#include "engine/import/enc_doc.h"
#include "engine/import/import_support.h"
#include "engine/import/load_progress.h"
#include "platform/core/byte_stream.h"
#include "platform/core/codepage.h"

namespace {

using platform::ByteReader;
using Tag = std::array<std::uint8_t, 4>;
using SymbolList = std::vector<std::unique_ptr<CEncSymbol>>;

constexpr Tag tag(const char (&s)[5]) {
    return {static_cast<std::uint8_t>(s[0]), static_cast<std::uint8_t>(s[1]), static_cast<std::uint8_t>(s[2]),
            static_cast<std::uint8_t>(s[3])};
}

constexpr Tag kTagPage = tag("PAGE");
constexpr Tag kTagLine = tag("LINE");
constexpr Tag kTagMeas = tag("MEAS");
constexpr Tag kTagPrinter = tag("PREC");
constexpr Tag kTagTitle = tag("TITL");
constexpr Tag kTagText = tag("TEXT");
constexpr Tag kTagFont = tag("FONT");
constexpr Tag kTagColor = tag("COLR");
constexpr Tag kTagDrum = tag("DRUM");

constexpr std::size_t kTagBytes = 4;
constexpr std::size_t kChunkHeadBytes = 8;       // tag and 32-bit size
constexpr std::uint32_t kHeaderSize = 194;
constexpr std::uint32_t kHeaderSizeLater = 196;  // read like 194
constexpr std::uint8_t kMaxStavesPerTrack = 4;
constexpr std::size_t kTextHeadBytes = 8;        // two 16-bit values and a 32-bit value, not held
constexpr std::size_t kTextEntryLengthBytes = 2; // wTextSize counts the bytes after itself
constexpr std::size_t kMaxFontNameBytes = 255;
constexpr std::size_t kSymbolListReserve = 250;
constexpr std::int64_t kMemoryFactor = 3;        // memory asked for, per byte of the file

constexpr std::uint8_t kKindClef = 1;
constexpr std::uint8_t kKindKey = 2;
constexpr std::uint8_t kKindTie = 3;
constexpr std::uint8_t kKindBeam = 4;
constexpr std::uint8_t kKindMarks = 5;
constexpr std::uint8_t kKindRest = 8;
constexpr std::uint8_t kKindNote = 9;
constexpr std::uint8_t kFirstOctaveMark = 16;
constexpr std::uint8_t kLastOctaveMark = 19;

struct Step {
    int percent;
    const char* text;
};

constexpr Step kStepHeader{0, "Reading the header of Encore file ..."};
constexpr Step kStepTracks{10, "Reading the tracks of Encore file ..."};
constexpr Step kStepPages{30, "Reading the pages of Encore file ..."};
constexpr Step kStepSystems{40, "Reading the systems of Encore file ..."};
constexpr Step kStepMeasures{50, "Reading the measures of Encore file ..."};
constexpr Step kStepPrinter{90, "Reading the printer info of Encore file ..."};
constexpr Step kStepTitle{92, "Reading the title info of Encore file ..."};
constexpr Step kStepText{97, "Reading the text info of Encore file ..."};
constexpr Step kStepFont{98, "Reading the font info of Encore file ..."};
constexpr Step kStepColor{99, "Reading the font info of Encore file ..."};
constexpr Step kStepEnd{100, "End the reading of Encore file ..."};

void report(quorbel::LoadProgress* progress, const Step& step) {
    if (progress) progress->OnLoadProgress(step.percent, step.text);
}

bool swapsBytes(const CEncDoc* doc) { return doc && doc->m_bSwapBytes != 0; }

// The next four bytes without consuming them; false when fewer remain.
bool peekTag(const ByteReader& in, Tag& t) {
    if (in.remaining() < kTagBytes) return false;
    std::copy_n(in.data().begin() + static_cast<std::ptrdiff_t>(in.position()), kTagBytes, t.begin());
    return true;
}

std::uint32_t readSize(ByteReader& in, bool swap) {
    const std::uint32_t size = in.u32();
    return swap ? quorbel::enc::swap32(size) : size;
}

// A whole chunk from its tag: the tag, the size and size bytes; empty (the reader failed) when it does
// not fit.
std::span<const std::uint8_t> readChunk(ByteReader& in, bool swap) {
    const std::size_t start = in.position();
    in.skip(kTagBytes);
    const std::uint32_t size = readSize(in, swap);
    if (in.failed() || size > in.remaining()) {
        in.fail();
        return {};
    }
    in.skip(size);
    return in.data().subspan(start, kChunkHeadBytes + size);
}

// A chunk body after its tag; empty (the reader failed) when it does not fit.
std::span<const std::uint8_t> readBody(ByteReader& in, bool swap) {
    const std::uint32_t size = readSize(in, swap);
    if (in.failed() || size > in.remaining()) {
        in.fail();
        return {};
    }
    return in.view(size);
}

// Orders rests, notes and beam groups: x ascending, then y descending, then voice ascending.
int CompareEncSymbols(const CEncSymbol& a, const CEncSymbol& b) {
    const auto x = [](const CEncSymbol& s) { return int{s.dataI16(0).value_or(0)}; };
    const auto y = [](const CEncSymbol& s) {
        const std::uint8_t kind = s.WhatIsSymbol();
        if (kind == kKindRest || kind == kKindNote) return int{s.dataI8(2).value_or(0)};
        return int{s.dataU8(4).value_or(0)};
    };
    if (x(a) != x(b)) return x(a) < x(b) ? -1 : 1;
    if (y(a) != y(b)) return y(a) > y(b) ? -1 : 1;
    if (a.WhatIsVoice() != b.WhatIsVoice()) return a.WhatIsVoice() < b.WhatIsVoice() ? -1 : 1;
    return 0;
}

void sortSymbols(SymbolList& list) {
    if (list.size() < 2) return;
    std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return CompareEncSymbols(*a, *b) < 0; });
}

}  // namespace

// ---------------------------------------------------------------------------------------------------
// Records

int CEncTrack::Read(platform::ByteReader& file) {
    ENC_TRACK track;
    if (!quorbel::enc::readRecord(file, track) || track.byStaffNum > kMaxStavesPerTrack) return 0;
    m_Track = track;
    return 1;
}

int CEncStaff::Read(std::span<const std::uint8_t> buffer, std::size_t& nCursor) {
    if (nCursor > buffer.size() || buffer.size() - nCursor < quorbel::enc::kStaffBytes) return 0;
    ByteReader in(buffer.subspan(nCursor, quorbel::enc::kStaffBytes));
    quorbel::enc::readRecord(in, m_Staff);
    if (swapsBytes(m_pSystem ? m_pSystem->m_pDoc : nullptr)) quorbel::enc::swapRecord(m_Staff);
    nCursor += quorbel::enc::kStaffBytes;
    return 1;
}

int CEncSystem::Read(platform::ByteReader& file) {
    Tag t{};
    if (!peekTag(file, t) || t != kTagLine) return 0;
    const bool swap = swapsBytes(m_pDoc);
    const auto chunk = readChunk(file, swap);
    if (file.failed() || chunk.size() < quorbel::enc::kLineBytes) return 0;
    ByteReader record(chunk.first(quorbel::enc::kLineBytes));
    quorbel::enc::readRecord(record, m_Line);
    if (swap) quorbel::enc::swapRecord(m_Line);
    const auto staves = chunk.subspan(quorbel::enc::kLineBytes);
    m_arrStaff.reserve(staves.size() / quorbel::enc::kStaffBytes);
    for (std::size_t cursor = 0;;) {
        auto staff = std::make_unique<CEncStaff>(this);
        if (!staff->Read(staves, cursor)) break;
        m_arrStaff.push_back(std::move(staff));
    }
    return 1;
}

int CEncPage::Read(platform::ByteReader& file) {
    Tag t{};
    if (!peekTag(file, t) || t != kTagPage) return 0;
    const bool swap = swapsBytes(m_pDoc);
    const auto chunk = readChunk(file, swap);
    if (file.failed() || chunk.size() < quorbel::enc::kPageBytes) return 0;
    ByteReader record(chunk.first(quorbel::enc::kPageBytes));
    quorbel::enc::readRecord(record, m_Page);
    if (swap) quorbel::enc::swapRecord(m_Page);
    return 1;
}

int CEncSymbol::readAt(std::span<const std::uint8_t> buffer, std::size_t& cursor) {
    constexpr std::size_t kLengthOffset = 3;
    if (cursor > buffer.size() || buffer.size() - cursor < kTagBytes) return 0;
    const CEncDoc* doc = m_pMeas ? m_pMeas->m_pDoc : nullptr;
    const std::size_t header = doc ? quorbel::enc::symbolHeaderBytes(doc->m_Header.wVersion) : quorbel::enc::kSymbolHeaderBytes;
    const std::uint8_t length = buffer[cursor + kLengthOffset];
    if (length < header || buffer.size() - cursor < length) return 0;
    ByteReader in(buffer.subspan(cursor, length));
    wTime = in.u16();
    byType_Voice = in.u8();
    byLength = in.u8();
    byStaff = in.u8();
    byKind = in.u8();
    byParam1 = in.u8();
    byParam2 = in.u8();
    // Without a colour word the symbol takes colour entry 0.
    wColor = header == quorbel::enc::kSymbolHeaderBytes ? in.u16() : 0;
    const auto data = in.view(in.remaining());
    m_pData.assign(data.begin(), data.end());
    m_nDataLen = static_cast<std::int32_t>(m_pData.size());
    if (swapsBytes(doc)) {
        wTime = quorbel::enc::swap16(wTime);
        quorbel::enc::swapSymbolData(WhatIsSymbol(), byKind, m_pData);
    }
    cursor += length;
    return 1;
}

int CEncSymbol::Read(std::span<const std::uint8_t> buffer, std::uint32_t& nCursor) {
    std::size_t cursor = nCursor;
    if (!readAt(buffer, cursor)) return 0;
    nCursor = static_cast<std::uint32_t>(cursor);
    return 1;
}

int CEncSymbol::Read(platform::ByteReader& file) {
    if (file.failed()) return 0;
    std::size_t cursor = file.position();
    if (!readAt(file.data(), cursor)) return 0;
    file.seek(cursor);
    return 1;
}

int CEncMeas::Read(platform::ByteReader& file) {
    // Stray bytes before the tag carry nothing.
    const auto rest = file.data().subspan(file.position());
    const auto found = std::search(rest.begin(), rest.end(), kTagMeas.begin(), kTagMeas.end());
    if (file.failed() || found == rest.end()) return 0;
    file.skip(static_cast<std::size_t>(found - rest.begin()));

    const bool swap = swapsBytes(m_pDoc);
    if (!quorbel::enc::readRecord(file, m_Meas)) return 0;
    if (swap) quorbel::enc::swapRecord(m_Meas);
    if (m_Meas.dwNotesSize > file.remaining()) {
        file.fail();
        return 0;
    }
    const auto data = file.view(m_Meas.dwNotesSize);

    SymbolList* lists[] = {&m_arrSymKind1, &m_arrSymKind2, &m_arrSymNote,   &m_arrSymKind4,
                           &m_arrSymKind3, &m_arrSymKind5Low, &m_arrSymOther};
    for (SymbolList* list : lists) list->reserve(kSymbolListReserve);

    const std::size_t tracks = m_pDoc ? m_pDoc->m_arrTrack.size() : 0;
    for (std::uint32_t cursor = 0; cursor < data.size();) {
        auto symbol = std::make_unique<CEncSymbol>(this);
        if (!symbol->Read(data, cursor)) break;
        const std::size_t track = static_cast<std::size_t>(symbol->byStaff & kTrackBits);
        const int staff = symbol->byStaff >> kStaffShift;
        if (track >= tracks || staff >= m_pDoc->m_arrTrack[track]->m_Track.byStaffNum) continue;
        switch (symbol->WhatIsSymbol()) {
        case kKindClef: m_arrSymKind1.push_back(std::move(symbol)); break;
        case kKindKey: m_arrSymKind2.push_back(std::move(symbol)); break;
        case kKindTie: m_arrSymKind3.push_back(std::move(symbol)); break;
        case kKindBeam: m_arrSymKind4.push_back(std::move(symbol)); break;
        case kKindRest:
        case kKindNote: m_arrSymNote.push_back(std::move(symbol)); break;
        case kKindMarks:
            if (symbol->byKind >= kFirstOctaveMark && symbol->byKind <= kLastOctaveMark) {
                m_arrSymKind5Low.push_back(std::move(symbol));
                break;
            }
            [[fallthrough]];
        default: m_arrSymOther.push_back(std::move(symbol)); break;
        }
    }
    sortSymbols(m_arrSymNote);
    sortSymbols(m_arrSymKind4);
    for (SymbolList* list : lists) list->shrink_to_fit();
    return 1;
}

// ---------------------------------------------------------------------------------------------------
// The whole file

namespace {

class Reader {
public:
    Reader(CEncDoc& doc, quorbel::LoadProgress* progress, std::span<const std::uint8_t> file)
        : doc_(doc), progress_(progress), in_(file) {}

    int run();

private:
    // The tag after a chunk: a whole tag, the end of the file, or a short read.
    enum class Next { Tag, End, Short };
    Next nextTag(Tag& t);

    bool readHeader();
    bool readTracks();
    void numberStaves();
    bool readPages();
    bool readSystems();
    bool readMeasures();
    void readTitle(std::span<const std::uint8_t> body);
    void readTexts(std::span<const std::uint8_t> body);
    void readColors(std::span<const std::uint8_t> body);
    void readFonts(std::span<const std::uint8_t> body);

    CEncDoc& doc_;
    quorbel::LoadProgress* progress_;
    ByteReader in_;
    bool swap_ = false;
};

bool enoughMemoryFor(std::size_t fileBytes) {
    const bool fits = fileBytes <= static_cast<std::size_t>(std::numeric_limits<std::int64_t>::max() / kMemoryFactor) &&
                      quorbel::freeMemoryBytes() >= kMemoryFactor * static_cast<std::int64_t>(fileBytes);
    if (!fits) ReportEngineError(kEngineErrorOutOfMemory);
    return fits;
}

Reader::Next Reader::nextTag(Tag& t) {
    if (in_.remaining() == 0) return Next::End;
    if (!peekTag(in_, t)) return Next::Short;
    in_.skip(kTagBytes);
    return Next::Tag;
}

bool Reader::readHeader() {
    const int order = CEncDoc::byteOrderFromMagic(in_.data());
    if (order < 0) return false;
    doc_.m_bSwapBytes = order;
    swap_ = order == 1;
    in_.skip(kTagBytes);
    std::uint32_t size = readSize(in_, swap_);
    if (size == kHeaderSizeLater) size = kHeaderSize;
    if (in_.failed() || size != kHeaderSize) return false;
    in_.seek(0);
    if (!quorbel::enc::readRecord(in_, doc_.m_Header)) return false;
    if (swap_) quorbel::enc::swapRecord(doc_.m_Header);
    return quorbel::enc::isReadableVersion(doc_.m_Header.wVersion);
}

bool Reader::readTracks() {
    constexpr std::uint8_t kTrackMark[] = {'T', 'K'};
    for (Tag t{}; peekTag(in_, t);) {
        if (t[0] != 0 && !(t[0] == kTrackMark[0] && t[1] == kTrackMark[1])) return !doc_.m_arrTrack.empty();
        auto track = std::make_unique<CEncTrack>(&doc_);
        if (!track->Read(in_)) return false;
        doc_.m_arrTrack.push_back(std::move(track));
    }
    return false;
}

void Reader::numberStaves() {
    std::uint16_t next = 0;
    for (const auto& track : doc_.m_arrTrack)
        for (std::uint8_t s = 0; s < track->m_Track.byStaffNum; ++s) track->m_wStaffIndex[s] = next++;
}

bool Reader::readPages() {
    for (Tag t{}; peekTag(in_, t);) {
        if (t != kTagPage) return !doc_.m_arrPage.empty();
        auto page = std::make_unique<CEncPage>(&doc_);
        if (!page->Read(in_)) return false;
        doc_.m_arrPage.push_back(std::move(page));
    }
    return false;
}

bool Reader::readSystems() {
    for (Tag t{}; peekTag(in_, t);) {
        if (t != kTagLine) return true;  // a file may have no systems
        auto system = std::make_unique<CEncSystem>(&doc_);
        if (!system->Read(in_) || system->m_Line.wPageNo >= doc_.m_arrPage.size()) return false;
        doc_.m_arrPage[system->m_Line.wPageNo]->m_arrSystem.push_back(std::move(system));
    }
    return false;
}

bool Reader::readMeasures() {
    doc_.m_arrMeas.reserve(std::min<std::size_t>(doc_.m_Header.wMeasNumb, in_.remaining() / quorbel::enc::kMeasBytes));
    for (std::uint32_t i = 0; i < doc_.m_Header.wMeasNumb; ++i) {
        auto meas = std::make_unique<CEncMeas>(&doc_);
        if (!meas->Read(in_)) return false;
        if (meas->m_Meas.byBoldaSymbol == 0 && !doc_.m_arrMeas.empty()) {
            ENC_MEAS& previous = doc_.m_arrMeas.back()->m_Meas;
            if (previous.byBoldaSymbol != 0 && previous.byRtFixDisp == 0) previous.byRtFixDisp = 1;
        }
        doc_.m_arrMeas.push_back(std::move(meas));
    }
    return true;
}

// A title chunk of another size is dropped; the title stays zero.
void Reader::readTitle(std::span<const std::uint8_t> body) {
    if (body.size() != quorbel::enc::kTitleBytes) return;
    ByteReader title(body);
    quorbel::enc::readRecord(title, doc_.m_Title);
    if (swap_) quorbel::enc::swapRecord(doc_.m_Title);
}

void Reader::readColors(std::span<const std::uint8_t> body) {
    const std::size_t n = std::min(body.size(), doc_.m_byColor.size());
    std::copy_n(body.begin(), n, doc_.m_byColor.begin());
    if (swap_) quorbel::enc::swapColorBlock(std::span(doc_.m_byColor).first(n));
}

void Reader::readTexts(std::span<const std::uint8_t> body) {
    for (std::size_t at = kTextHeadBytes; at < body.size();) {
        auto entry = std::make_unique<ENC_TEXTDATA>(quorbel::enc::parseTextEntry(body.subspan(at), swap_));
        at += kTextEntryLengthBytes + entry->wTextSize;
        doc_.m_arrText.push_back(std::move(entry));
    }
}

void Reader::readFonts(std::span<const std::uint8_t> body) {
    auto start = body.begin();
    for (auto nul = std::find(start, body.end(), 0); nul != body.end(); nul = std::find(start, body.end(), 0)) {
        const std::string name(start, nul);
        doc_.m_saFontName.emplace_back(platform::cutCodePage(name, kMaxFontNameBytes));
        start = nul + 1;
    }
}

int Reader::run() {
    if (!enoughMemoryFor(in_.size())) return 0;

    report(progress_, kStepHeader);
    if (!readHeader()) return 0;

    report(progress_, kStepTracks);
    if (!readTracks()) {
        doc_.m_arrTrack.clear();
        return 0;
    }
    numberStaves();

    report(progress_, kStepPages);
    if (!readPages()) {
        doc_.m_arrPage.clear();
        return 0;
    }

    report(progress_, kStepSystems);
    if (!readSystems()) return 0;

    report(progress_, kStepMeasures);
    if (!readMeasures()) return 0;

    // The optional chunks, each announced whether it is there or not.
    report(progress_, kStepPrinter);
    Tag t{};
    Next next = nextTag(t);
    const auto chunk = [&](const Tag& wanted, auto&& use) {
        if (next != Next::Tag || t != wanted) return true;
        const auto body = readBody(in_, swap_);
        if (in_.failed()) return false;
        use(body);
        next = nextTag(t);
        return true;
    };
    if (!chunk(kTagPrinter, [&](auto body) {
            doc_.m_pPrecData.assign(body.begin(), body.end());
            doc_.m_dwPrecSize = static_cast<std::uint32_t>(body.size());
        }))
        return 0;
    report(progress_, kStepTitle);
    if (!chunk(kTagTitle, [&](auto body) { readTitle(body); })) return 0;
    report(progress_, kStepText);
    if (!chunk(kTagText, [&](auto body) { readTexts(body); })) return 0;
    report(progress_, kStepFont);
    if (!chunk(kTagFont, [&](auto body) { readFonts(body); })) return 0;
    report(progress_, kStepColor);
    if (!chunk(kTagColor, [&](auto body) { readColors(body); })) return 0;

    // The drum chunk is read and dropped; a file that ends in its place reads without it.
    if (next == Next::Short || (next == Next::Tag && t != kTagDrum)) return 0;
    if (next == Next::Tag) {
        readBody(in_, swap_);
        if (in_.failed()) return 0;
    }
    report(progress_, kStepEnd);
    return 1;
}

}  // namespace

int CEncDoc::Read(quorbel::LoadProgress* pDlg, std::span<const std::uint8_t> file) {
    try {
        return Reader(*this, pDlg, file).run();
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

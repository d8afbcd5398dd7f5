/*
 * Builds, reads and upgrades the little-endian byte heads that hold texts, lyric syllables and
 * chord names. Two layouts carry text: a stream of tagged items, walked item by item with
 * textItemOperandBytes giving the step, and a lyric record with fixed offsets and a one-byte
 * character count. The two convertOld functions widen code-page characters to UTF-16 and return a
 * new head, while readTextInfo goes back to the code page and accepts runs of either kind. Nothing
 * is kept between calls; results travel in return values or in buffers the caller owns.
 */
#include "engine/model/text_records.h"

#include <algorithm>
#include <cstring>

#include "engine/model/text_item_stream.h"
#include "platform/core/codepage.h"

namespace quorbel {

namespace {

// Alignment, font, style, size, colour and the empty item take 3 + 3 + 2 + 3 + 5 + 5 bytes, and
// the run's tag and length 3 more. MakeTextMsgInfo computes its length from this sum instead of
// measuring the buffer, so it must change together with appendTextRecord.
constexpr std::size_t kTextRecordBytes = 24;      // the items before a single text's characters
constexpr std::size_t kTextRecordTailBytes = 3;   // zero bytes after the characters, counted in the length
constexpr std::size_t kOldRunReserveFactor = 8;   // room reserved for a converted stream, per old byte

void put16(std::vector<std::uint8_t>& b, std::uint16_t v) {
    b.push_back(static_cast<std::uint8_t>(v & 0xFF));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void put32(std::vector<std::uint8_t>& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>((v >> (8 * i)) & 0xFF));
}
// Does no bounds check: the caller must have made sure that pos + 1 lies inside b.
std::uint16_t get16(std::span<const std::uint8_t> b, std::size_t pos) {
    return static_cast<std::uint16_t>(b[pos] | (b[pos + 1] << 8));
}

// Writes code units, not whole characters, so a surrogate pair takes four bytes and counts as two
// in the length fields.
void appendUtf16(std::vector<std::uint8_t>& b, std::u16string_view text) {
    for (char16_t c : text) put16(b, static_cast<std::uint16_t>(c));
}

// One text's record; a non-zero lineBreak puts tag 10 before the run.
void appendTextRecord(std::vector<std::uint8_t>& b, short align, short font, unsigned char style, short size,
                      unsigned long colour, std::string_view text, bool lineBreak) {
    b.push_back(kTextTagAlign);
    put16(b, static_cast<std::uint16_t>(align));
    b.push_back(kTextTagFont);
    put16(b, static_cast<std::uint16_t>(font));
    b.push_back(kTextTagStyle);
    b.push_back(style);
    b.push_back(kTextTagSize);
    put16(b, static_cast<std::uint16_t>(size));
    b.push_back(kTextTagColour);
    put32(b, static_cast<std::uint32_t>(colour));
    b.push_back(kTextTagFour);
    put32(b, 0);
    if (lineBreak) b.push_back(kTextTagLineBreak);
    b.push_back(kTextTagRun);
    put16(b, static_cast<std::uint16_t>(text.size()));
    b.insert(b.end(), text.begin(), text.end());
    b.insert(b.end(), kTextRecordTailBytes, 0);
}

}  // namespace

// Each field has its own size test, so a short head still yields its leading fields: 5 bytes give
// font and style but leave size at 0.
std::optional<LyricRecord> readLyricRecord(std::span<const std::uint8_t> head) {
    if (head.empty()) return std::nullopt;
    LyricRecord r;
    if (head.size() >= 2) r.font = get16(head, 0);
    if (head.size() >= 4) r.style = get16(head, 2);
    if (head.size() >= 6) r.size = static_cast<std::int16_t>(get16(head, 4));
    if (head.size() >= kLyricColourOffset + 4)
        r.colour = static_cast<std::uint32_t>(get16(head, 8)) | (static_cast<std::uint32_t>(get16(head, 10)) << 16);
    if (head.size() > kLyricHeaderBytes) {
        // The smaller of the stored count and the whole units present wins: a 21-byte head with
        // count 5 gives (21 - 16) / 2 = 2 characters. The size test above keeps the subtraction
        // from wrapping.
        const std::size_t n = std::min<std::size_t>(head[kLyricCountOffset], (head.size() - kLyricHeaderBytes) / 2);
        for (std::size_t i = 0; i < n; ++i) {
            const auto c = static_cast<char16_t>(get16(head, kLyricHeaderBytes + 2 * i));
            if (c == 0) break;
            r.text.push_back(c);
        }
    }
    return r;
}

std::vector<std::uint8_t> writeLyricRecord(const LyricRecord& record) {
    std::vector<std::uint8_t> b;
    // The count is stored in one byte, so text past 255 units is cut, and the same n must limit
    // the characters written below.
    const std::size_t n = std::min<std::size_t>(record.text.size(), 255);
    put16(b, record.font);
    put16(b, record.style);
    put16(b, static_cast<std::uint16_t>(record.size));
    // Two filler bytes put the colour at offset 8; the three zeros after the count likewise fill
    // the header up to 16 bytes.
    put16(b, 0);
    put32(b, record.colour);
    b.push_back(static_cast<std::uint8_t>(n));
    b.insert(b.end(), 3, 0);
    appendUtf16(b, std::u16string_view(record.text).substr(0, n));
    return b;
}

bool setLyricColour(std::vector<std::uint8_t>& head, std::uint32_t colour) {
    // The size is tested before the first write, so a head that is refused stays unchanged.
    if (head.size() < kLyricColourOffset + 4) return false;
    for (std::size_t i = 0; i < 4; ++i) head[kLyricColourOffset + i] = static_cast<std::uint8_t>((colour >> (8 * i)) & 0xFF);
    return true;
}

int MakeTextMsgInfo(std::vector<std::uint8_t>& buffer, long& length, short nAlign, short nFont, unsigned char nStyle,
                    short nSize, unsigned long dwColor, std::string_view text) {
    appendTextRecord(buffer, nAlign, nFont, nStyle, nSize, dwColor, text, false);
    // Counts only the bytes added by this call, not what the buffer held before.
    length = static_cast<long>(text.size() + kTextRecordBytes + kTextRecordTailBytes);
    return 1;
}

int MakeTextMsgInfo(std::vector<std::uint8_t>& buffer, long& length, short nAlign1, short nFont1,
                    unsigned char nStyle1, short nSize1, unsigned long dwColor1, std::string_view text1,
                    short nAlign2, short nFont2, unsigned char nStyle2, short nSize2, unsigned long dwColor2,
                    std::string_view text2) {
    appendTextRecord(buffer, nAlign1, nFont1, nStyle1, nSize1, dwColor1, text1, false);
    appendTextRecord(buffer, nAlign2, nFont2, nStyle2, nSize2, dwColor2, text2, true);
    // The extra 1 is the line-break tag, which only the second record has.
    length = static_cast<long>(text1.size() + text2.size() + 2 * (kTextRecordBytes + kTextRecordTailBytes) + 1);
    return 1;
}

// Items other than runs are copied byte for byte; only runs change length. An empty head gives an
// empty stream, not null.
std::optional<std::vector<std::uint8_t>> convertOldTextHead(std::span<const std::uint8_t> head) {
    std::vector<std::uint8_t> out;
    // Capped because a result above kMaxHeadBytes is rejected anyway, so a large head need not
    // reserve eight times its size.
    out.reserve(std::min(head.size() * kOldRunReserveFactor, kMaxHeadBytes + 1));
    std::size_t pos = 0;
    while (pos < head.size()) {
        const std::uint8_t tag = head[pos];
        if (tag != kTextTagRun) {
            const std::size_t n = 1 + textItemOperandBytes(tag);
            if (pos + n > head.size()) break;
            out.insert(out.end(), head.begin() + static_cast<std::ptrdiff_t>(pos),
                       head.begin() + static_cast<std::ptrdiff_t>(pos + n));
            pos += n;
        } else {
            if (pos + 3 > head.size()) break;
            const std::size_t n = get16(head, pos + 1);
            if (pos + 3 + n > head.size()) break;
            std::string chars(reinterpret_cast<const char*>(head.data() + pos + 3), n);
            std::string joined;
            // Keeps the CR and steps over the LF that follows it; a lone CR or LF stays. This has
            // to come before the widening, because the new run length is taken from the joined
            // text.
            for (std::size_t i = 0; i < chars.size(); ++i) {
                joined.push_back(chars[i]);
                if (chars[i] == '\r' && i + 1 < chars.size() && chars[i + 1] == '\n') ++i;
            }
            const std::u16string wide = platform::codePageToUtf16(joined);
            // For the bytes "A", CR, LF, "B", three characters remain; at one UTF-16 unit each,
            // that is 2 * 3 + 8 = 14 bytes.
            const std::size_t runBytes = 2 * wide.size() + kRunTrailerBytes;
            // Tested before the length is narrowed to 16 bits, where a larger value would lose its
            // high bits.
            if (runBytes > kMaxHeadBytes) return std::nullopt;
            out.push_back(kTextTagRun);
            put16(out, static_cast<std::uint16_t>(runBytes));
            appendUtf16(out, wide);
            out.insert(out.end(), kRunTrailerBytes, 0);
            pos += 3 + n;
        }
        // The test above covers one run alone; this one covers the sum of the items written so
        // far.
        if (out.size() > kMaxHeadBytes) return std::nullopt;
    }
    return out;
}

std::optional<std::vector<std::uint8_t>> convertOldLyricHead(std::span<const std::uint8_t> head) {
    if (head.size() < kLyricHeaderBytes) return std::nullopt;
    // Here the count is in bytes, one per code-page byte, so the space left is not halved as it is
    // in readLyricRecord.
    const std::size_t n = std::min<std::size_t>(head[kLyricCountOffset], head.size() - kLyricHeaderBytes);
    const std::string chars(reinterpret_cast<const char*>(head.data() + kLyricHeaderBytes), n);
    std::u16string wide = platform::codePageToUtf16(chars);
    if (wide.size() > 255) wide.resize(255);
    std::vector<std::uint8_t> out(head.begin(), head.begin() + kLyricHeaderBytes);
    // The count must be rewritten, since a multi-byte code page can turn several old bytes into
    // one UTF-16 unit. The rest of the header is kept as it was.
    out[kLyricCountOffset] = static_cast<std::uint8_t>(wide.size());
    appendUtf16(out, wide);
    if (out.size() > kMaxHeadBytes) return std::nullopt;
    return out;
}

// Texts of successive runs are joined with no separator. Sizes are compared as signed values
// starting from 0, so a negative size never becomes the result.
int readTextInfo(std::span<const std::uint8_t> head, std::string& out) {
    out.clear();
    int largest = 0;
    std::size_t pos = 0;
    while (pos < head.size()) {
        const std::uint8_t tag = head[pos++];
        if (tag == kTextTagSize) {
            if (pos + 2 > head.size()) break;
            largest = std::max<int>(largest, static_cast<std::int16_t>(get16(head, pos)));
            pos += 2;
        } else if (tag == kTextTagRun) {
            if (pos + 2 > head.size()) break;
            // A run that claims more bytes than remain is shortened to what is there, whereas
            // convertOldTextHead drops such a run.
            const std::size_t n = std::min<std::size_t>(get16(head, pos), head.size() - pos - 2);
            const std::span<const std::uint8_t> run = head.subspan(pos + 2, n);
            // The kind is decided run by run, so one stream may mix UTF-16 and code-page runs.
            if (runHasTrailer(run)) {
                // The subtraction relies on runHasTrailer accepting only runs of at least
                // kRunTrailerBytes.
                const std::span<const std::uint8_t> chars = run.first(n - kRunTrailerBytes);
                std::u16string wide;
                for (std::size_t i = 0; i + 1 < chars.size(); i += 2) {
                    const auto c = static_cast<char16_t>(get16(chars, i));
                    if (c == 0) break;
                    wide.push_back(c);
                }
                out += platform::utf16ToCodePage(wide);
            } else {
                const std::string bytes(reinterpret_cast<const char*>(run.data()), run.size());
                out.append(bytes.c_str(), ::strnlen(bytes.c_str(), bytes.size()));
            }
            pos += 2 + n;
        } else {
            // This may step past the end for a cut item; the loop condition then stops the walk
            // before another read.
            pos += textItemOperandBytes(tag);
        }
    }
    return largest;
}

// Splits off the bass, then the bracketed tensions, then reads root, accidental and suffix from
// what is left. "C#m7(9,11)/Bb" gives type 0, accidental 1, suffixLength 2, tensions 2, bass 2 and
// the head 'm' '7' 1 '9' 2 '1' '1' 6.
ChordNameFields encodeChordName(std::string_view text) {
    ChordNameFields f;
    const auto letterIndex = [](char c) -> int {
        switch (c) {
        case 'C': case 'c': return 0;
        case 'D': case 'd': return 1;
        case 'E': case 'e': return 2;
        case 'F': case 'f': return 3;
        case 'G': case 'g': return 4;
        case 'A': case 'a': return 5;
        case 'B': case 'b': return 6;
        default: return -1;
        }
    };
    std::string_view chord = text;
    std::string_view bass;
    const std::size_t slash = text.rfind('/');
    // A slash counts as the bass separator only when a note letter follows, so "C6/9" keeps "6/9"
    // as its suffix.
    if (slash != std::string_view::npos && slash >= 1 && slash + 1 < text.size() && letterIndex(text[slash + 1]) >= 0) {
        chord = text.substr(0, slash);
        bass = text.substr(slash + 1);
    }
    std::string_view tensions;
    bool hasTensions = false;
    if (const std::size_t open = chord.find('('); open != std::string_view::npos) {
        const std::string_view rest = chord.substr(open + 1);
        // Without a closing bracket, find returns npos and the tensions run to the end of the
        // chord part.
        tensions = rest.substr(0, rest.find(')'));
        hasTensions = true;
        chord = chord.substr(0, open);
    }
    if (!chord.empty()) {
        if (chord[0] == ' ') {
            f.type = 7;
            f.typeSet = true;
        } else if (const int i = letterIndex(chord[0]); i >= 0) {
            f.type = static_cast<std::uint16_t>(i);
            f.typeSet = true;
        }
        // The first character is skipped even when it is no root letter. Then typeSet stays false,
        // which is the only way to tell that case from a C, as type is 0 in both.
        std::string_view suffix = chord.substr(1);
        if (chord.size() > 1 && (chord[1] == '#' || chord[1] == 'b')) {
            f.accidental = chord[1] == '#' ? 1 : 2;
            suffix = chord.substr(2);
        }
        if (!suffix.empty()) {
            f.suffixLength = static_cast<std::uint32_t>(suffix.size());
            f.head.assign(suffix.begin(), suffix.end());
            f.head.push_back(0);
        }
    }
    if (hasTensions && !tensions.empty()) {
        f.head.resize(f.suffixLength);  // the first length byte takes the suffix's zero
        std::size_t start = 0;
        while (true) {
            const std::size_t comma = tensions.find(',', start);
            const std::string_view piece = tensions.substr(start, comma == std::string_view::npos ? tensions.npos : comma - start);
            // Each tension is stored as a length byte and its characters; an empty piece between
            // commas still counts, with length 0.
            f.head.push_back(static_cast<std::uint8_t>(piece.size()));
            f.head.insert(f.head.end(), piece.begin(), piece.end());
            ++f.tensions;
            if (comma == std::string_view::npos) break;
            start = comma + 1;
        }
        f.head.push_back(0);
    }
    if (!bass.empty() && letterIndex(bass[0]) >= 0) {
        // The bass index replaces the closing zero instead of following it. For "C/G" the head is
        // still empty, so it becomes the single byte 4.
        if (!f.head.empty() && f.head.back() == 0) f.head.pop_back();
        f.head.push_back(static_cast<std::uint8_t>(letterIndex(bass[0])));
        // Moving from -1 to 0 marks that a bass is present; a bass of C also stores a 0 byte, so
        // the head alone cannot show it.
        f.bass = 0;
        if (bass.size() > 1 && bass[1] == '#') f.bass = 1;
        else if (bass.size() > 1 && bass[1] == 'b') f.bass = 2;
    }
    return f;
}

}  // namespace quorbel

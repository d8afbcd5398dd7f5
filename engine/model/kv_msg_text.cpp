// Text and fret data to symbols (kv_msg.h).
#include <utility>
#include <algorithm>
#include <cstring>

#include "engine/model/kv_msg.h"
#include "engine/model/text_item_stream.h"
#include "engine/model/text_records.h"

namespace {
constexpr std::size_t kFretHeadBytes = 50;       // fret values and the two 32-bit values
constexpr std::size_t kFretEmptyHeadBytes = 8;   // the two 32-bit values only
// With 41 frets the two 32-bit values end at byte 49, still inside the 50-byte head.
constexpr std::size_t kMaxFrets = 41;
}  // namespace

// Kind and style change even for empty text, which returns 0 and leaves the other fields as they
// were.
short CKvMsg::TextToKvMsg(const std::string& text) {
    m_nKind = MsgKind::ChordNameText;
    m_wStyle = 0;
    if (text.empty()) return 0;
    const quorbel::ChordNameFields f = quorbel::encodeChordName(text);
    if (f.typeSet) m_wType = f.type;
    m_wValue = f.accidental;
    m_dwLinkID = f.suffixLength;
    m_nY2 = f.tensions;
    m_nX2 = f.bass;
    std::vector<std::uint8_t> head(std::as_const(*this).head().begin(), std::as_const(*this).head().end());
    // The head only grows here: old bytes beyond the encoded ones are kept.
    if (head.size() < f.head.size()) head.resize(f.head.size());
    std::copy(f.head.begin(), f.head.end(), head.begin());
    SetHead(static_cast<short>(head.size()), head.data());
    return 1;
}

void CKvMsg::FretDataToMsg(tagFRETDATA record) {
    const std::size_t n = std::min<std::size_t>(record.count, kMaxFrets);
    std::vector<std::uint8_t> head(n > 0 ? kFretHeadBytes : kFretEmptyHeadBytes, 0);
    std::copy(record.frets, record.frets + n, head.begin());
    for (int i = 0; i < 4; ++i) {
        // Both values follow the last fret directly, low byte first. With 6 frets they take bytes
        // 6-9 and 10-13, so a reader needs the count kept in m_dwLinkID to find them.
        head[n + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>((record.first >> (8 * i)) & 0xFF);
        head[n + 4 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>((record.second >> (8 * i)) & 0xFF);
    }
    SetHead(static_cast<short>(head.size()), head.data());
    m_nKind = MsgKind::FretData;
    m_wType = record.type;
    m_wValue = record.value;
    m_dwLinkID = static_cast<std::uint32_t>(n);
}

int CKvMsg::GetTextInfo(std::string& out) const {
    if (m_nKind != MsgKind::MultiLineText && m_nKind != MsgKind::RichText2) return -1;
    return quorbel::readTextInfo(head(), out);
}

// Returns the characters of the first text run only, zero-terminated and owned by the caller; null
// for other kinds or when no run is found.
std::unique_ptr<char16_t[]> CKvMsg::GetUnicodeTextInfo() const {
    if (m_nKind != MsgKind::MultiLineText && m_nKind != MsgKind::RichText2) return nullptr;
    const std::span<const std::uint8_t> h = head();
    std::size_t pos = 0;
    while (pos < h.size()) {
        const std::uint8_t tag = h[pos++];
        if (tag != quorbel::kTextTagRun) {
            // Operands are skipped whole, so that a byte in them equal to the run tag is not taken
            // for a run.
            pos += quorbel::textItemOperandBytes(tag);
            continue;
        }
        if (pos + 2 > h.size()) return nullptr;
        // The length counts bytes, low byte first, and is cut to what the head still holds.
        const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(h[pos] | (h[pos + 1] << 8)), h.size() - pos - 2);
        // The extra element stays zero as terminator. A length of 5 gives two characters, and the
        // odd last byte is dropped.
        auto text = std::make_unique<char16_t[]>(n / 2 + 1);
        for (std::size_t i = 0; i + 1 < n; i += 2)
            text[i / 2] = static_cast<char16_t>(h[pos + 2 + i] | (h[pos + 3 + i] << 8));
        return text;
    }
    return nullptr;
}

/*
 * Splits a chord suffix's marked-up full name into its short name, base-line part, raised part and
 * tension group, and turns interval steps into record bytes or text and back. SetRealName is the
 * way in: it stores the name, then runs RealToShortName and AnalyzeName, so the derived fields
 * match the name only if it is changed there. Reading a record and assigning a suffix both go
 * through it. The steps are independent of the name and are set separately.
 */
#include "engine/harmony/chord_surfix.h"

#include <algorithm>

#include "engine/model/text_helpers.h"
#include "platform/core/byte_stream.h"

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isTensionAccidental(char c) { return c == 'b' || c == '#' || c == '$'; }

// One item of a tension group: an optional accidental, then one or more digits.
bool isTensionItem(std::string_view item) {
    // At most one accidental is taken off, and a digit must follow, so "b9" passes while "b" and
    // "bb9" do not.
    if (!item.empty() && isTensionAccidental(item.front())) item.remove_prefix(1);
    return !item.empty() && std::all_of(item.begin(), item.end(), isDigit);
}

}  // namespace

std::uint8_t CChordSurfixInfo::GetAt(int i) const {
    return i >= 0 && i < GetSize() ? steps_[static_cast<std::size_t>(i)] : kNoStepValue;
}

CChordSurfix& CChordSurfix::operator=(const CChordSurfix& src) {
    if (this == &src) return *this;
    // The short name, display parts and tension fields are worked out again from the name, not
    // copied, so values written straight into those fields of src do not carry over.
    SetRealName(src.m_strRealName);
    m_Info = src.m_Info;
    m_bFixed = src.m_bFixed;
    return *this;
}

int CChordSurfix::WriteToMem(platform::ByteWriter& out) const {
    unsigned long position = 0;
    WriteCStringToMem(out, &position, m_strRealName);
    const std::size_t count = std::min(m_Info.steps().size(), kMaxSurfixSteps);
    out.u8(static_cast<std::uint8_t>(count));
    out.bytes(m_Info.steps().data(), count);
    return 1;
}

int CChordSurfix::ReadFromMem(platform::ByteReader& in) {
    const std::int16_t length = in.i16();
    if (in.failed() || length < 0) {
        in.fail();
        return 0;
    }
    std::string name = in.fixedString(static_cast<std::size_t>(length));
    const std::uint8_t count = in.u8();
    const auto steps = in.view(count);
    // Nothing has been stored up to here, so a record that breaks off leaves this suffix as it
    // was.
    if (in.failed()) return 0;
    SetRealName(name);
    for (std::uint8_t step : steps) m_Info.AddInfo(step);
    return 1;
}

void CChordSurfix::SetRealName(const std::string& name) {
    m_strRealName = name;
    RealToShortName();
    AnalyzeName();
}

void CChordSurfix::RealToShortName() {
    m_strShortName.clear();
    for (char c : m_strRealName)
        if (c != kRaiseMark && c != kBaseLineMark) m_strShortName += c;
}

void CChordSurfix::ResetNames() {
    m_strUpper.clear();
    m_strLower.clear();
    m_strTension.clear();
}

int CChordSurfix::IsTension(const std::string& text) const {
    if (text.size() < 3 || text.front() != '(' || text.back() != ')') return 0;
    std::string_view inside(text);
    inside = inside.substr(1, inside.size() - 2);
    // Each round checks one item up to the next comma. After a trailing comma, as in "(9,)", the
    // last item is empty and the text is refused.
    for (std::size_t start = 0;;) {
        const std::size_t comma = inside.find(',', start);
        const std::string_view item = inside.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
        if (!isTensionItem(item)) return 0;
        if (comma == std::string_view::npos) return 1;
        start = comma + 1;
    }
}

void CChordSurfix::AnalyzeName() {
    ResetNames();
    m_nTensionNum = 0;
    m_byTensionAcci = {};
    m_TensionDigits = {};
    if (m_strRealName.empty()) return;

    bool raised = false;
    std::size_t start = 0;
    if (m_strRealName[0] == kRaiseMark) {
        raised = true;
        start = 1;
    } else if (m_strRealName[0] == kBaseLineMark) {
        start = 1;
    }
    // Base-line and raised pieces add up over the whole name, but a later tension group replaces
    // an earlier one. A bracketed group on the base line is ordinary base-line text.
    const auto takePiece = [&](std::string_view piece) {
        if (!raised) {
            m_strLower += piece;
        } else if (const std::string text(piece); IsTension(text)) {
            m_strTension = text;
        } else {
            m_strUpper += piece;
        }
    };
    // The loop runs one past the last character so that the final piece is taken too. "7~(9,13)"
    // gives base line "7" and tension "(9,13)"; "m~7" gives base line "m" and raised "7".
    for (std::size_t i = start; i <= m_strRealName.size(); ++i) {
        const bool end = i == m_strRealName.size();
        if (!end && m_strRealName[i] != kRaiseMark && m_strRealName[i] != kBaseLineMark) continue;
        if (i > start) {
            takePiece(std::string_view(m_strRealName).substr(start, i - start));
            if (!end) raised = m_strRealName[i] == kRaiseMark;
        }
        start = i + 1;
    }

    // A base-line "(major)" empties all three display parts, raised text and tension included; the
    // full and short names keep it.
    if (m_strLower.find(kMajorSurfixName) != std::string::npos) ResetNames();
    if (m_strTension.empty()) return;

    // Accidental and digits of each tension, scanned after the opening bracket.
    int state = 0;
    // IsTension has already checked the form, so this scan needs no error path. "(b9,13)" gives an
    // accidental with digit 9, then no accidental with digits 1 and 3, and a count of 2.
    for (std::size_t i = 1; i < m_strTension.size(); ++i) {
        const char c = m_strTension[i];
        if (c == ')') {
            ++m_nTensionNum;
            break;
        }
        if (c == ',') {
            ++m_nTensionNum;
            state = 0;
            // After the third comma the count is 3, one past the last array index, so the scan
            // must stop here; a fourth tension is not stored.
            if (m_nTensionNum > 2) break;
            continue;
        }
        const auto t = static_cast<std::size_t>(m_nTensionNum);
        ChordTensionDigits& digits = m_TensionDigits[t];
        switch (state) {
        case 0:
            if (isDigit(c)) {
                m_byTensionAcci[t] = 0;
                digits.first = c;
                digits.count = 1;
                state = 2;
            } else {
                m_byTensionAcci[t] = static_cast<std::uint8_t>(AsciiToAcci(c));
                state = 1;
            }
            break;
        case 1:
            digits.first = c;
            digits.count = 1;
            state = 2;
            break;
        case 2:
            digits.second = c;
            digits.count = 2;
            state = 3;
            break;
        default:
            break;
        }
    }
}

void CChordSurfix::InfoFromString(std::string_view text) {
    m_Info.Reset();
    for (char c : text.substr(0, kMaxSurfixSteps)) m_Info.AddInfo(AsciiToBYTE(c));
}

std::string CChordSurfix::StringFromInfo() const {
    std::string text;
    for (std::uint8_t step : m_Info.steps()) text += BYTEToAscii(step);
    return text;
}

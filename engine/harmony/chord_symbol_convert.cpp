// Conversions into chord symbols: chords of the foreign score import and chord names of older documents,
// and the suffix's alignment with the engine's suffix table.
#include <algorithm>
#include <array>
#include <optional>

#include "engine/harmony/chord_root_bass.h"
#include "engine/harmony/chord_symbol.h"
#include "engine/harmony/harmony_files.h"
#include "engine/model/text_helpers.h"
#include "platform/core/codepage.h"
#include "platform/core/ini_profile.h"
#include "platform/core/rounding.h"

namespace {

constexpr const char* kImportSection = "Enc4.1->Kvc2.2";
constexpr const char* kOldNameSection = "ChordConv2.0->2.2";
constexpr std::size_t kConversionValueChars = 99;
constexpr char kIntervalSeparator = '\\';
constexpr const char* kMajorIntervals = "43";
constexpr const char* kOldMajorText = " (major)";
constexpr std::int16_t kShownDiagramRaise = 24;  // an imported chord showing its diagram moves up by this

// Root numbers of the natural letters C D E F G A B, and how many roots a letter's wrap spans.
constexpr std::array<std::int16_t, 7> kNaturalRoots = {0, 3, 6, 7, 10, 13, 16};
constexpr int kOldRootSpan = 17;
constexpr int kOldSharp = 1;
constexpr int kOldFlat = 2;

// Cuts both profile values and unconverted suffix texts to the same 99-character limit, in
// code-page bytes.
std::string cutValue(const std::string& text) {
    return std::string(platform::cutCodePage(text, kConversionValueChars));
}

// The value of key (code-page bytes) in a section of the chord conversion profile; none without the
// profile or the key.
std::optional<std::string> conversionValue(const char* section, const std::string& key) {
    // Without a profile the callers get nullopt and use their own fallback. The key goes to UTF-8
    // for the lookup and the value comes back as code-page bytes. hasKey is asked first so that a
    // key with an empty value stays distinct from a missing key: MakeFromEncChordSymbol turns the
    // former into a major chord but keeps the imported text for the latter.
    const std::string path = quorbel::harmonyFilePath(quorbel::kChordConvertFileStringId, quorbel::kDefaultChordConvertFile);
    if (path.empty() || !quorbel::profileFits(path)) return std::nullopt;
    const platform::IniProfile profile(path);
    const std::string utf8Key = platform::codePageToUtf8(key);
    if (!profile.hasKey(section, utf8Key)) return std::nullopt;
    return cutValue(platform::utf8ToCodePage(profile.getString(section, utf8Key)));
}

bool hasAny(std::string_view text, const char* set) { return text.find_first_of(set) != std::string_view::npos; }

}  // namespace

// Steps one root number up or down from the natural letter and wraps within 0 to 16. D flat is 3 -
// 1 = 2; C flat is -1 and wraps to 16, the number of B; B sharp is 17 and wraps to 0, the number
// of C. A letter outside 0 to 6 gives 0.
std::int16_t CChordSymbol::RootNoFromOldVersion(int nLetter, int nAccidental) {
    if (nLetter < 0 || static_cast<std::size_t>(nLetter) >= kNaturalRoots.size()) return 0;
    int root = kNaturalRoots[static_cast<std::size_t>(nLetter)];
    if (nAccidental == kOldSharp) ++root;
    if (nAccidental == kOldFlat) --root;
    if (root >= kOldRootSpan) root -= kOldRootSpan;
    if (root < 0) root += kOldRootSpan;
    return static_cast<std::int16_t>(root);
}

// Takes over the table entry's steps and leaves the suffix name alone. With null the present steps
// stay.
void CChordSymbol::takeTableSteps(const CChordSurfix* tableSurfix) {
    if (tableSurfix) m_Surfix.SetInfo(tableSurfix->m_Info);
}

int CChordSymbol::MakeFromEncChordSymbol(const std::string& suffixKey) {
    // The import's inputs sit in the fields that receive the results, so they are read out before
    // the first assignment. An m_wValue of 0x0201 means a sharp root (1) and a flat bass (2).
    const int rootLetter = m_nRootNo;
    const int bassLetter = m_nBassNo;
    const int rootAccidental = m_wValue & 0xFF;
    const int bassAccidental = m_wValue >> 8;
    const bool showDiagram = m_bShowFret == 1;

    m_nRootNo = RootNoFromOldVersion(rootLetter, rootAccidental);

    // A suffix missing from the profile stands for itself. The value splits at the first backslash
    // into name and intervals; without a backslash the whole value is the name and the intervals
    // are those of a major chord.
    const std::string value = conversionValue(kImportSection, suffixKey).value_or(cutValue(suffixKey));
    const std::size_t separator = value.find(kIntervalSeparator);
    std::string fullName = value.substr(0, separator);
    std::string intervals = separator == std::string::npos ? kMajorIntervals : value.substr(separator + 1);
    // An empty name means major and overrides intervals that follow the separator.
    if (fullName.empty()) {
        fullName = kMajorSurfixName;
        intervals = kMajorIntervals;
    }
    if (intervals.empty()) intervals = kMajorIntervals;
    m_Surfix.SetRealName(fullName);
    m_Surfix.InfoFromString(intervals);

    // Bass numbers are root numbers plus one, because 0 means no bass. A bass equal to the root is
    // dropped: root G is 10, bass G is 11, so the bass becomes 0.
    m_nBassNo = bassLetter < 0 ? 0 : static_cast<std::int16_t>(RootNoFromOldVersion(bassLetter, bassAccidental) + 1);
    if (m_nBassNo == m_nRootNo + 1) m_nBassNo = 0;
    m_bShowName = 1;
    m_bShowFret = showDiagram ? 1 : 0;

    // The diagram is looked up by the chord, so root, suffix and bass must be final here.
    ReadFretInfo(fretProfilePath());
    if (m_bShowFret) m_nY = platform::wrap16(m_nY - kShownDiagramRaise);
    m_pRhythm.reset();
    m_nKind = MsgKind::ChordSymbol;
    return 1;
}

int CChordSymbol::ConvertSurfixFromOld(std::string& name) const {
    const auto converted = conversionValue(kOldNameSection, name);
    if (!converted) return 0;
    name = *converted;
    return 1;
}

// Sorts the bracket groups of the old text into base-line, tension and raised parts, then joins
// them with raise marks. A major group discards everything gathered so far and leaves an empty
// name.
void CChordSymbol::AnalyzeOldSurfixName(const std::string& oldName) {
    m_Surfix.ResetNames();
    std::string text = oldName;
    std::string raised;
    std::string tension;
    std::string baseLineGroups;
    std::string group;
    while (GetStringInBracket(group, text)) {
        if (group == kMajorSurfixName || group == "(Major)") {
            raised.clear();
            tension.clear();
            baseLineGroups.clear();
            text.clear();
            break;
        }
        const std::string_view inner = std::string_view(group).substr(1);
        // One group can be the tension. A later group with an accidental falls through to the next
        // tests and ends in the raised or the base-line part.
        if (tension.empty() && hasAny(inner, "#b$"))
            tension = group;
        else if (hasAny(inner, "+-"))
            raised += group;
        else
            baseLineGroups += group;
    }
    std::string fullName = text + baseLineGroups;
    if (!tension.empty()) fullName += kRaiseMark + tension;
    if (!raised.empty()) fullName += kRaiseMark + raised;
    m_Surfix.SetRealName(fullName);
}

int CChordSymbol::MakeFromOldChordSymbol() {
    // Saved now because m_nKind is overwritten at the end. In an old chord m_wType is the root
    // letter, m_wValue its accidental, m_dwLinkID the suffix length, m_nY2 the number of tension
    // items and m_nX2 the bass accidental, negative for no bass.
    const bool fretData = m_nKind == MsgKind::FretData;
    m_nRootNo = RootNoFromOldVersion(m_wType, m_wValue);

    // The head holds the suffix text, the tension items (a length byte and the characters each), then the
    // bass letter. A damaged head gives what fits.
    const auto head = this->head();
    const std::size_t suffixLength = std::min<std::size_t>(m_dwLinkID, head.size());
    std::string text(head.begin(), head.begin() + static_cast<std::ptrdiff_t>(suffixLength));
    std::size_t at = suffixLength;
    for (int t = 0; t < m_nY2 && at < head.size(); ++t) {
        const std::size_t length = head[at];
        // A length that runs past the head is cut, but the position still advances by the full
        // length. With 10 bytes, position 7 and length 5, two characters are kept and the position
        // becomes 13, so no bass letter is read.
        const std::size_t kept = std::min(length, head.size() - at - 1);
        text.append(head.begin() + static_cast<std::ptrdiff_t>(at + 1),
                    head.begin() + static_cast<std::ptrdiff_t>(at + 1 + kept));
        at += 1 + length;
    }
    const int bassLetter = at < head.size() ? head[at] : -1;  // -1: the head holds no bass letter

    if (fretData && !text.empty()) {
        // The whole chord name: root, suffix and "/bass".
        m_nBassNo = 0;
        m_nRootNo = procChordRtBsInfo.GetRootNoFromStr(text);
        for (std::size_t i = 1; i + 1 < text.size(); ++i) {
            // A slash followed by a character below 'A' belongs to the suffix: in "6/9" the '9'
            // keeps the text whole.
            if (text[i] != '/' || static_cast<unsigned char>(text[i + 1]) < 'A') continue;
            std::string bass = text.substr(i + 1);
            m_nBassNo = procChordRtBsInfo.GetBaseNoFromStr(bass);
            text.erase(i);
            break;
        }
    }
    if (text.empty()) text = kOldMajorText;

    m_Surfix.SetRealName(text);
    CChordSurfixProc& table = quorbel::chordSurfixTable();
    if (const CChordSurfix* known = table.GetAt(table.FindSurfixShortName(text))) {
        m_Surfix.SetRealName(known->GetRealName());
        takeTableSteps(known);
    } else if (std::string converted = text; ConvertSurfixFromOld(converted)) {
        m_Surfix.SetRealName(converted);
        const CChordSurfix* found = table.GetAt(table.FindSurfixRealName(converted));
        // A converted name that the table lacks keeps its name but takes the steps of the major
        // chord.
        takeTableSteps(found ? found : table.GetAt(table.FindSurfixShortName(kMajorSurfixName)));
    } else {
        AnalyzeOldSurfixName(text);
        takeTableSteps(table.GetAt(table.FindSurfixShortName(kMajorSurfixName)));
    }

    if (!fretData) {
        m_nBassNo = (m_nX2 < 0 || bassLetter < 0)
                        ? 0
                        : static_cast<std::int16_t>(RootNoFromOldVersion(bassLetter, m_nX2) + 1);
    }
    if (m_nBassNo == m_nRootNo + 1) m_nBassNo = 0;
    m_bShowName = 1;
    m_bShowFret = fretData ? 1 : 0;
    ReadFretInfo(fretProfilePath());
    m_pRhythm.reset();
    m_nKind = MsgKind::ChordSymbol;
    return 1;
}

void CChordSymbol::CorrectSufixInfo() {
    std::string name = m_Surfix.GetRealName();
    if (name.empty()) name = kOldMajorText;
    m_Surfix.SetRealName(name);
    CChordSurfixProc& table = quorbel::chordSurfixTable();
    // Tries the short name first, which also replaces the full name by the table's. Otherwise the
    // full name is tried for the steps alone, and a miss there changes no steps.
    if (const CChordSurfix* known = table.GetAt(table.FindSurfixShortName(m_Surfix.GetShortName()))) {
        m_Surfix.SetRealName(known->GetRealName());
        takeTableSteps(known);
    } else {
        takeTableSteps(table.GetAt(table.FindSurfixRealName(name)));
    }
}

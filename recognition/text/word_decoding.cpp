#include "recognition/text/word_decoding.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>
#include <array>

#include "recognition/frame/engine_table.h"
#include "recognition/frame/fixed_math.h"
#include "recognition/frame/stage_helpers.h"
#include "recognition/text/character_codes.h"
#include "recognition/text/segmentation.h"

namespace recognition {

namespace {

constexpr std::int32_t kMinWidthValue = 6;
constexpr std::int32_t kGapTableSize = 64;
constexpr std::int32_t kJoinCosts[6] = {0, 0, 300, 1200, 2800, 5000};
constexpr std::int32_t kJoinBeyond = 20000;
constexpr std::int32_t kSplitCosts[6] = {10000, 5000, 2800, 1200, 300, 0};
constexpr std::int32_t kCrossingFactor = 10;
constexpr std::int32_t kWordWidthKeys[7] = {0, 200, 300, 1500, 3000, 6000, 24000};
constexpr std::int32_t kWordWidthCosts[7] = {8000, 1600, 400, 0, 800, 4000, 25000};
constexpr std::int32_t kWideWord = 29520;
constexpr std::int32_t kSmallWordWidth = 250;
constexpr std::int32_t kSmallWordHeight = 350;

constexpr std::int32_t kDecodeWidthKeys[7] = {60, 160, 400, 800, 1350, 1950, 2250};  // times s
constexpr std::int32_t kDecodeWidthCosts[7] = {3000, 500, 0, 0, 0, 200, 5000};       // times 10
constexpr std::int32_t kDecodeGapStart = 2560;
constexpr std::int32_t kDecodeWidthTarget = 800;
constexpr std::int32_t kGapFactorKeys[4] = {0, 512, 896, 1024};
constexpr std::int32_t kGapFactorValues[4] = {100, 100, 900, 1024};
constexpr std::int32_t kCutFactorKeys[4] = {1024, 1280, 1536, 1792};
constexpr std::int32_t kCutFactorValues[4] = {1024, 800, 200, 100};
constexpr std::int64_t kPenaltyBase = 100000;
constexpr std::int64_t kPenaltyOffset = 333;

constexpr std::int64_t kNoCandidateLanguageBase = 61440;
constexpr std::int64_t kNoCandidateLanguagePerCharacter = 5120;
constexpr std::int32_t kNoCandidateScore = 14336;
constexpr std::int32_t kLanguageTextLimit = 31;
constexpr std::int64_t kLongTextCost = 71400;
constexpr std::int64_t kShortTextCost = 5100;
constexpr std::int32_t kShortText = 7;
constexpr std::int64_t kModeTwoPerCharacter = 4080;
constexpr std::int64_t kModeTwoBase = 1020;
constexpr std::int64_t kLanguageScale = 102;

constexpr std::int32_t kHardFirstPaths = 10;
constexpr std::int32_t kHardMorePaths = 80;
constexpr std::int64_t kNoCandidateSpanCost = 60000;
constexpr std::int64_t kConfusablePenalty = 1000;
constexpr std::int32_t kFirstClassWeight = 9 * 256;  // of 1024
constexpr std::int32_t kSecondClassWeight = 784;
constexpr std::int32_t kFirstUnclassified = 2;       // times p
constexpr std::int32_t kSecondUnclassified = 6;
constexpr std::int32_t kDoubtfulAllowance = 100;

std::int32_t gapCost(std::int32_t gap, std::int32_t s, const std::int32_t* values, std::int32_t beyond) {
    s = std::max(s, kMinWidthValue);
    const std::int32_t keys[6] = {0, s / 3, 2 * s / 3, s, 3 * s / 2, 2 * s};
    if (gap > keys[5]) return beyond;
    return interpolate(keys, values, 6, std::max(gap, 0));
}

// Spans of a piece-boundary list.
std::size_t characterCount(const std::vector<std::int32_t>& boundaries) { return boundaries.empty() ? 0 : boundaries.size() - 1; }

// The text with the raised quote read as an apostrophe and the ligatures spelt out, into out as far as it has
// room; the length of the whole.
std::size_t normalise(std::string_view text, std::array<char, kLanguageTextLimit>& out) {
    std::size_t n = 0;
    auto put = [&](char ch) {
        if (n < out.size()) out[n] = ch;
        ++n;
    };
    for (char ch : text) {
        const auto c = static_cast<std::uint8_t>(ch);
        if (c == 145) {
            put('\'');
        } else if (c == 158 || c == 159) {
            put('f');
            put(c == 158 ? 'i' : 'l');
        } else {
            put(ch);
        }
    }
    return n;
}

std::int64_t lengthCost(std::string_view text) {
    if (text.size() == 1) return SingleCharacterCost(static_cast<std::uint8_t>(text[0]));
    return 60 * static_cast<std::int64_t>(text.size()) + 90;
}

std::int64_t markCost(std::string_view marks, bool (*inTable)(std::string_view), std::uint32_t cheap) {
    if (marks.empty() || inTable(marks)) return 20 * static_cast<std::int64_t>(marks.size());
    std::int64_t cost = 0;
    bool stillCheap = true;
    for (char ch : marks) {
        stillCheap = stillCheap && HasProperty(static_cast<std::uint8_t>(ch), cheap);
        cost += stillCheap ? 60 : 80;
    }
    return cost;
}

// Class of a word core: 0 lower-case word, 1 capitalised, 2 upper-case, 3 number, 4 anything else.
std::int32_t coreClass(std::string_view core) {
    if (core.empty()) return 4;
    auto has = [](char ch, std::uint32_t bits) { return HasProperty(static_cast<std::uint8_t>(ch), bits); };
    const std::size_t n = core.size();
    if (has(core[0], kStartsLetterWord)) {
        for (std::size_t i = 1; i + 1 < n; ++i)
            if (!has(core[i], kInsideLetterWord)) return 4;
        if (!has(core[n - 1], kEndsLetterWord)) return 4;
        bool allLower = true, allUpper = true, restLower = true;
        bool firstCased = true;
        bool capital = false;
        for (char ch : core) {
            const bool upper = has(ch, kUpperCase);
            const bool lower = has(ch, kLowerCase);
            if (!upper && !lower) continue;
            if (upper) allLower = false;
            if (lower) allUpper = false;
            if (firstCased) {
                capital = upper;
                firstCased = false;
            } else if (upper) {
                restLower = false;
            }
        }
        if (allLower) return 0;
        if (capital && restLower) return 1;
        if (allUpper) return 2;
        return 4;
    }
    if (has(core[0], kStartsNumber)) {
        for (std::size_t i = 1; i + 1 < n; ++i)
            if (!has(core[i], kInsideNumber)) return 4;
        return has(core[n - 1], kEndsNumber) ? 3 : 4;
    }
    return 4;
}

std::int32_t wordValueS(const RecogniserWork& w) { return std::max(w.measures.widthValue, kMinWidthValue); }

const Span& characterSpan(const RecogniserWork& w, const std::vector<std::int32_t>& boundaries, std::size_t i) {
    return SpanOf(w, boundaries[i], boundaries[i + 1]);
}

// The best candidate's code of span i of the path, kNoCandidateCode when it has none.
std::uint8_t firstCode(const RecogniserWork& w, const std::vector<std::int32_t>& boundaries, std::size_t i) {
    const CandidateResult* r = FindCandidateResult(w, boundaries[i], boundaries[i + 1]);
    EngineCheck(r != nullptr, "word character not classified");
    return r->count > 0 ? r->candidates[0].code : kNoCandidateCode;
}

std::string firstCandidates(const RecogniserWork& w, const std::vector<std::int32_t>& boundaries) {
    std::string text;
    for (std::size_t i = 0; i + 1 < boundaries.size(); ++i) text += static_cast<char>(firstCode(w, boundaries, i));
    return text;
}

// A text of the beam: its last character is a node of the decode's arena, which links back to the one before.
struct BeamEntry {
    std::int64_t cost = 0;
    std::int32_t node = -1;               // -1 for the empty text
    std::uint8_t caseState = kCaseStart;  // of the case-pattern check after the text
};

struct TextNode {
    std::int32_t previous;
    std::uint8_t code;
};

}  // namespace

std::int32_t GapJoinCost(std::int32_t gap, std::int32_t s) { return gapCost(gap, s, kJoinCosts, kJoinBeyond); }
std::int32_t GapSplitCost(std::int32_t gap, std::int32_t s) { return gapCost(gap, s, kSplitCosts, 0); }

std::int32_t WordWidthCost(std::int32_t e, std::int32_t w) {
    if (e > kWordWidthKeys[6]) return kWideWord;
    std::int32_t cost = interpolate(kWordWidthKeys, kWordWidthCosts, 7, e);
    if (e < kSmallWordWidth && w < kSmallWordHeight) cost += 2 * (6750 - 15 * w);
    return cost;
}

bool SplitWords(TextReader& reader) {
    RecogniserWork& w = reader.work;
    w.wordBoundaries.clear();
    const std::size_t chars = characterCount(w.path);
    if (chars == 0) return false;
    const std::int32_t s = wordValueS(w);
    std::int32_t joinTable[kGapTableSize], splitTable[kGapTableSize];
    for (std::int32_t i = 0; i < kGapTableSize; ++i) {
        joinTable[i] = GapJoinCost(i, s);
        splitTable[i] = GapSplitCost(i, s);
    }
    auto join = [&](std::int32_t g) { return g >= 0 && g < kGapTableSize ? joinTable[g] : GapJoinCost(g, s); };
    auto split = [&](std::int32_t g) { return g >= 0 && g < kGapTableSize ? splitTable[g] : GapSplitCost(g, s); };
    const std::int64_t b = (std::int64_t{s} + 1024) / (2 * std::int64_t{s});
    auto firstPiece = [&](std::int32_t i) -> const Piece& { return w.pieces[static_cast<std::size_t>(w.path[static_cast<std::size_t>(i)])]; };
    const auto paths = FindBestPaths(static_cast<std::int32_t>(chars), kMaxWordCharacters, 1, kMaxLineWords, [&](std::int32_t a, std::int32_t e) {
        const Piece& p = firstPiece(a);
        std::int64_t cost = split(p.gapMeasure) + std::int64_t{kCrossingFactor} * p.crossingWeight;
        std::int32_t top = 0x7fffffff, bottom = 0, left = 0x7fffffff, right = 0;
        for (std::int32_t i = a; i < e; ++i) {
            if (i > a) cost += join(firstPiece(i).gapMeasure);
            const Span& sp = SpanOf(w, w.path[static_cast<std::size_t>(i)], w.path[static_cast<std::size_t>(i) + 1]);
            top = std::min(top, sp.top);
            bottom = std::max(bottom, sp.bottom);
            left = std::min(left, sp.left);
            right = std::max(right, sp.right);
        }
        const std::int64_t wordE = std::min<std::int64_t>(b * (right - left), 0x3fffffff);
        const std::int64_t wordW = std::min<std::int64_t>(b * (bottom - top), 0x3fffffff);
        return cost + WordWidthCost(static_cast<std::int32_t>(wordE), static_cast<std::int32_t>(wordW));
    });
    if (paths.empty()) return false;
    w.wordBoundaries = paths[0].boundaries;
    return true;
}

std::int32_t DecodeWidthCost(std::int32_t width, std::int32_t s) {
    s = std::max(s, 1);
    std::int32_t keys[7];
    for (std::int32_t i = 0; i < 7; ++i) keys[i] = kDecodeWidthKeys[i] * s;
    return 10 * interpolate(keys, kDecodeWidthCosts, 7, std::int64_t{width} * 1024);
}

std::int32_t HardWordPenalty(const RecogniserWork& w) {
    std::int64_t sum = 0;
    std::int64_t count = 0;
    for (std::size_t i = 0; i + 1 < w.path.size(); ++i) {
        const CandidateResult* r = FindCandidateResult(w, w.path[i], w.path[i + 1]);
        if (r == nullptr || r->count == 0) continue;
        // A span whose best distance does not exceed its bias says nothing about the line's distances.
        const std::int64_t net = std::int64_t{r->candidates[0].distance} - r->candidates[0].bias;
        if (net <= 0) continue;
        sum += kPenaltyBase / net;
        ++count;
    }
    const std::int64_t mean = std::max<std::int64_t>(1, (kPenaltyOffset + sum) / (1 + count));
    return static_cast<std::int32_t>(9 * (kPenaltyBase / mean));
}

void SetDecodeCosts(TextReader& reader) {
    RecogniserWork& w = reader.work;
    w.decodeGapScale = kDecodeGapStart;
    w.decodeCutScale = 1024;
    const std::int32_t s = wordValueS(w);
    const std::int32_t z = w.measures.sizeValue;
    std::int64_t widths = 0, count = 0;
    for (std::size_t i = 0; i + 1 < w.trialPath.size(); ++i) {
        const Span& sp = SpanOf(w, w.trialPath[i], w.trialPath[i + 1]);
        if (2 * (sp.bottom - sp.top) > z) {
            widths += sp.right - sp.left;
            ++count;
        }
    }
    if (count > 0) {
        const std::int64_t d = (widths * 1024 / (std::int64_t{s} * count)) * 1024 / kDecodeWidthTarget;
        if (d < 1024)
            w.decodeGapScale = static_cast<std::int32_t>(std::int64_t{kDecodeGapStart} * interpolate(kGapFactorKeys, kGapFactorValues, 4, d) / 1024);
        else if (d > 1024)
            w.decodeCutScale = interpolate(kCutFactorKeys, kCutFactorValues, 4, d);
    }
    w.hardPenalty = HardWordPenalty(w);
}

std::int64_t PunctuationCost(std::string_view prefix, std::string_view suffix) {
    return markCost(suffix, IsClosingMark, kCheapClosingMark) + markCost(prefix, IsOpeningMark, kCheapOpeningMark);
}

namespace {

// LanguageCost with the punctuation costs given by punctuation(prefix, suffix).
template <typename Punctuation>
std::int64_t languageCost(std::string_view raw, std::int32_t mode, const Punctuation& punctuation) {
    std::array<char, kLanguageTextLimit> normalised;
    const std::size_t length = normalise(raw, normalised);
    if (length > static_cast<std::size_t>(kLanguageTextLimit)) return kLongTextCost;
    if (mode == 2) return kModeTwoPerCharacter * static_cast<std::int64_t>(length) + kModeTwoBase;
    if (length <= static_cast<std::size_t>(kShortText)) return kShortTextCost;
    const std::string_view t(normalised.data(), length);
    std::size_t i = 0;
    while (i < 3 && i < t.size() && HasProperty(static_cast<std::uint8_t>(t[i]), kMayOpenWord)) ++i;
    std::size_t j = t.size();
    while (t.size() - j < 3 && j > i && HasProperty(static_cast<std::uint8_t>(t[j - 1]), kMayCloseWord)) --j;
    const std::string_view prefix = t.substr(0, i);
    const std::string_view core = t.substr(i, j - i);
    const std::string_view suffix = t.substr(j);
    const std::int32_t cls = coreClass(core);
    if (cls != 4) return (punctuation(prefix, suffix) + 40 * static_cast<std::int64_t>(core.size()) + 10) * kLanguageScale;
    if (core.empty()) return lengthCost(t) * kLanguageScale;
    return (lengthCost(core) + punctuation(prefix, suffix)) * kLanguageScale;
}

}  // namespace

std::int64_t LanguageCost(std::string_view raw, std::int32_t mode) { return languageCost(raw, mode, PunctuationCost); }

std::int64_t VisualCost(const RecogniserWork& w, const std::vector<std::int32_t>& boundaries, std::string_view text) {
    std::int64_t weighted = 0, widths = 0;
    const std::size_t n = characterCount(boundaries);
    for (std::size_t i = 0; i < n && i < text.size(); ++i) {
        const Span& sp = characterSpan(w, boundaries, i);
        const std::int64_t width = std::max(1, sp.right - sp.left);
        weighted += std::int64_t{CandidateCost(w, boundaries[i], boundaries[i + 1], static_cast<std::uint8_t>(text[i]))} * width;
        widths += width;
    }
    if (widths == 0) return 0;
    return static_cast<std::int64_t>(n) * weighted / widths;
}

std::int32_t WordScore(const RecogniserWork& w, const std::vector<std::int32_t>& boundaries, std::string_view text) {
    std::int64_t sum = 0;
    const std::size_t n = std::min(characterCount(boundaries), text.size());
    for (std::size_t i = 0; i < n; ++i)
        sum += CandidateLikelihoodCost(w, boundaries[i], boundaries[i + 1], static_cast<std::uint8_t>(text[i]));
    auto hold = [](double v) { return std::clamp(v, 0.00001, 0.99999); };
    const double l = hold(std::exp(-static_cast<double>(sum) / 1024.0));
    const double e = hold(n < 32 ? std::pow(0.9, static_cast<double>(n) + 2) : 0.0);
    return RoundToInt(-1024.0 * std::log(1.0 / (1.0 + std::sqrt((1 - l) * (1 - e) / (e * l)))));
}

namespace {

// The beam after a path prefix: entries [firstEntry, endEntry) of the decoder's entries, in increasing cost.
// The prefixes that extend it by one span are a list through firstChild and nextSibling.
struct Prefix {
    std::size_t firstEntry;
    std::size_t endEntry;
    std::int32_t word;  // index into the decoder's words once the prefix was decoded as a whole path
    std::int32_t firstChild;
    std::int32_t nextSibling;
    std::int32_t end;   // end piece of its last span
};

// The arrays of a decoder, kept for the next decoder of the thread so that their room is not allocated again
// for every word. Decoders are not nested.
struct BeamArrays {
    std::vector<Prefix> prefixes;
    std::vector<BeamEntry> entries;
    std::vector<TextNode> nodes;
    bool inUse = false;
};

BeamArrays& takeBeamArrays() {
    thread_local BeamArrays arrays;
    EngineCheck(!arrays.inUse, "beam decoders nested");
    arrays.inUse = true;
    arrays.prefixes.clear();
    arrays.entries.clear();
    arrays.nodes.clear();
    return arrays;
}

// Decodes character paths that begin at the same piece with a beam of B texts. The beam after some of a
// path's characters depends on those characters' spans alone, so the beams are kept in a tree of path
// prefixes: a path decoded later that begins with the same spans starts from the beam where they end, and a
// path decoded again gives the word found before.
class BeamDecoder {
public:
    BeamDecoder(const TextReader& reader, std::int32_t beam, std::int32_t mode)
        : reader_(reader), beam_(beam), mode_(mode), arrays_(takeBeamArrays()) {
        prefixes_.push_back(Prefix{0, 1, -1, -1, -1, 0});
        entries_.push_back(BeamEntry{});
    }
    ~BeamDecoder() { arrays_.inUse = false; }
    BeamDecoder(const BeamDecoder&) = delete;
    BeamDecoder& operator=(const BeamDecoder&) = delete;

    // The word of the path; it stays valid until the next call.
    const DecodedWord& decode(const std::vector<std::int32_t>& boundaries) {
        const RecogniserWork& w = reader_.work;
        const std::size_t n = characterCount(boundaries);
        if (n == 0) {
            single_ = DecodedWord{};
            single_.boundaries = boundaries;
            return single_;
        }
        if (anyWithoutCandidates(boundaries)) {
            const std::string first = firstCandidates(w, boundaries);
            single_ = DecodedWord{};
            single_.boundaries = boundaries;
            single_.text = first.substr(0, kMaxWordCharacters);
            single_.languageCost = kNoCandidateLanguagePerCharacter * static_cast<std::int64_t>(n) + kNoCandidateLanguageBase;
            single_.score = kNoCandidateScore;
            single_.visualCost = VisualCost(w, boundaries, single_.text);
            return single_;
        }
        std::size_t prefix = 0;
        for (std::size_t i = 0; i < n; ++i) prefix = child(prefix, boundaries[i], boundaries[i + 1]);
        if (prefixes_[prefix].word < 0) {
            prefixes_[prefix].word = static_cast<std::int32_t>(words_.size());
            words_.push_back(chooseWord(prefixes_[prefix], boundaries));
        }
        return words_[static_cast<std::size_t>(prefixes_[prefix].word)];
    }

private:
    // True when a span's first code is kNoCandidateCode (or it has no candidate).
    bool anyWithoutCandidates(const std::vector<std::int32_t>& boundaries) const {
        for (std::size_t i = 0; i + 1 < boundaries.size(); ++i)
            if (firstCode(reader_.work, boundaries, i) == kNoCandidateCode) return true;
        return false;
    }

    // The prefix that extends `parent` by the span first..end, made when it is new.
    std::size_t child(std::size_t parent, std::int32_t first, std::int32_t end) {
        for (std::int32_t c = prefixes_[parent].firstChild; c >= 0; c = prefixes_[static_cast<std::size_t>(c)].nextSibling)
            if (prefixes_[static_cast<std::size_t>(c)].end == end) return static_cast<std::size_t>(c);
        const std::size_t firstEntry = entries_.size();
        extend(prefixes_[parent], first, end);
        const auto made = static_cast<std::int32_t>(prefixes_.size());
        prefixes_.push_back(Prefix{firstEntry, entries_.size(), -1, -1, prefixes_[parent].firstChild, end});
        prefixes_[parent].firstChild = made;
        return static_cast<std::size_t>(made);
    }

    // Appends to entries_ the beam of the parent's entries extended by the candidates of the span. Every entry
    // is extended by every candidate; the extensions are taken in increasing total cost (earlier entries first
    // on ties, then cheaper candidates) while the beam has room, and an extension the case pattern rejects is
    // only taken first. The entries are in increasing cost, so the extensions by one candidate are too: the
    // candidates' lists are merged.
    void extend(Prefix parent, std::int32_t first, std::int32_t end) {
        const CandidateResult* r = FindCandidateResult(reader_.work, first, end);
        const auto count = static_cast<std::size_t>(r->count);
        // The candidates in increasing cost, the first of equal ones first.
        std::array<std::int32_t, kMaxCandidates> order{};
        std::array<std::int64_t, kMaxCandidates> candidateCost{};
        for (std::size_t c = 0; c < count; ++c) order[c] = static_cast<std::int32_t>(c);
        auto costOf = [&](std::int32_t c) {
            const Candidate& cand = r->candidates[static_cast<std::size_t>(c)];
            return std::int64_t{cand.distance} + cand.context;
        };
        for (std::size_t c = 1; c < count; ++c)
            for (std::size_t d = c; d > 0 && costOf(order[d]) < costOf(order[d - 1]); --d) std::swap(order[d], order[d - 1]);
        std::array<std::uint8_t, kMaxCandidates> code{};
        for (std::size_t c = 0; c < count; ++c) {
            candidateCost[c] = costOf(order[c]);
            code[c] = r->candidates[static_cast<std::size_t>(order[c])].code;
        }
        // The case-pattern step of every candidate from every state, looked up when first needed.
        constexpr std::uint8_t kUnknown = 0xff;
        std::array<std::array<std::uint8_t, kCaseReject + 1>, kMaxCandidates> steps;
        for (std::size_t c = 0; c < count; ++c) steps[c].fill(kUnknown);
        // The entry next in every candidate's list and the cost of extending it (kNoExtension past the end).
        constexpr std::int64_t kNoExtension = std::numeric_limits<std::int64_t>::max();
        std::array<std::size_t, kMaxCandidates> nextEntry;
        nextEntry.fill(parent.firstEntry);
        std::array<std::int64_t, kMaxCandidates> head;
        auto setHead = [&](std::size_t k) {
            head[k] = nextEntry[k] < parent.endEntry ? entries_[nextEntry[k]].cost + candidateCost[k] : kNoExtension;
        };
        for (std::size_t k = 0; k < count; ++k) setHead(k);
        const std::size_t firstNew = entries_.size();
        while (entries_.size() - firstNew < static_cast<std::size_t>(beam_)) {
            // The extensions taken so far are the first of the order (cost, entry, candidate), which grows with
            // the entry and with the candidate, so a later candidate's list never stands at a later entry. A list
            // at the same entry as the one before it cannot come next; of the others, a later one of equal cost
            // stands at an earlier entry and comes first.
            std::size_t rank = count;
            std::int64_t cost = kNoExtension - 1;  // a list past its end never comes next
            std::size_t previous = parent.endEntry + 1;
            for (std::size_t k = 0; k < count; ++k) {
                const std::size_t e = nextEntry[k];
                if (e == previous) continue;
                previous = e;
                if (head[k] <= cost) {
                    rank = k;
                    cost = head[k];
                }
                if (e == parent.firstEntry) break;  // the lists after it have not been drawn from either
            }
            if (rank == count) break;
            const BeamEntry from = entries_[nextEntry[rank]++];
            setHead(rank);
            std::uint8_t state = from.caseState <= kCaseReject ? steps[rank][from.caseState] : kUnknown;
            if (state == kUnknown) {
                state = CasePatternStep(from.caseState, code[rank]);
                if (from.caseState <= kCaseReject) steps[rank][from.caseState] = state;
            }
            if (entries_.size() > firstNew && state == kCaseReject) continue;
            nodes_.push_back(TextNode{from.node, code[rank]});
            entries_.push_back(BeamEntry{cost, static_cast<std::int32_t>(nodes_.size() - 1), state});
        }
    }

    void textOf(const BeamEntry& entry, std::size_t n, std::string& text) const {
        text.assign(n, '\0');
        std::size_t i = n;
        for (std::int32_t node = entry.node; node >= 0 && i > 0; node = nodes_[static_cast<std::size_t>(node)].previous)
            text[--i] = static_cast<char>(nodes_[static_cast<std::size_t>(node)].code);
    }

    // The text of the path's beam that costs least with its language cost, and its scores. Language costs are
    // not negative and the beam is in increasing cost, so the entries past the point where nine times the
    // beam cost alone reaches the best total cannot win.
    DecodedWord chooseWord(const Prefix& path, const std::vector<std::int32_t>& boundaries) const {
        const std::size_t n = characterCount(boundaries);
        std::size_t chosen = path.firstEntry;
        std::int64_t chosenCost = 0;
        std::int64_t chosenLanguage = 0;
        std::string text;
        for (std::size_t e = path.firstEntry; e < path.endEntry; ++e) {
            if (e != path.firstEntry && 9 * entries_[e].cost >= chosenCost) break;
            textOf(entries_[e], n, text);
            const std::int64_t language = languageCost(text, mode_, [&](std::string_view prefix, std::string_view suffix) {
                return punctuationCost(prefix, suffix);
            });
            const std::int64_t total = language + 9 * entries_[e].cost;
            if (e == path.firstEntry || total < chosenCost) {
                chosen = e;
                chosenCost = total;
                chosenLanguage = language;
            }
        }
        textOf(entries_[chosen], n, text);
        DecodedWord word;
        word.boundaries = boundaries;
        word.text = text.substr(0, kMaxWordCharacters);
        word.languageCost = chosenLanguage;
        word.score = WordScore(reader_.work, boundaries, word.text);
        word.visualCost = VisualCost(reader_.work, boundaries, word.text);
        return word;
    }

    // PunctuationCost through a memo: the texts of a word's beams share a few prefixes and suffixes (of at
    // most three characters each).
    std::int64_t punctuationCost(std::string_view prefix, std::string_view suffix) const {
        if (prefix.size() > 3 || suffix.size() > 3) return PunctuationCost(prefix, suffix);
        std::uint64_t key = (prefix.size() << 4) | suffix.size();
        for (char ch : prefix) key = (key << 8) | static_cast<std::uint8_t>(ch);
        for (char ch : suffix) key = (key << 8) | static_cast<std::uint8_t>(ch);
        const auto [it, added] = punctuation_.try_emplace(key, 0);
        if (added) it->second = PunctuationCost(prefix, suffix);
        return it->second;
    }

    const TextReader& reader_;
    std::int32_t beam_;
    std::int32_t mode_;
    mutable std::unordered_map<std::uint64_t, std::int64_t> punctuation_;  // by lengths and characters
    BeamArrays& arrays_;
    std::vector<Prefix>& prefixes_ = arrays_.prefixes;    // 0: the empty prefix
    std::vector<BeamEntry>& entries_ = arrays_.entries;   // the beams of all prefixes
    std::vector<TextNode>& nodes_ = arrays_.nodes;        // the characters of the entries' texts
    std::vector<DecodedWord> words_;
    DecodedWord single_;              // a word decoded without the beam
};

}  // namespace

DecodedWord DecodeString(const TextReader& reader, const std::vector<std::int32_t>& boundaries, std::int32_t beam,
                         std::int32_t mode) {
    BeamDecoder decoder(reader, beam, mode);
    return decoder.decode(boundaries);
}

std::vector<std::pair<std::int32_t, std::int32_t>> ConfusableSpans(const DecodedWord& word) {
    std::vector<std::pair<std::int32_t, std::int32_t>> spans;
    for (std::size_t i = 0; i < word.text.size() && i + 1 < word.boundaries.size(); ++i) {
        const std::size_t len = ConfusableSequenceAt(word.text, i);
        for (std::size_t j = i; j < i + len && j + 1 < word.boundaries.size(); ++j) {
            const std::pair<std::int32_t, std::int32_t> span{word.boundaries[j], word.boundaries[j + 1]};
            if (std::find(spans.begin(), spans.end(), span) == spans.end()) spans.push_back(span);
        }
    }
    return spans;
}

void DecodeWordHard(TextReader& reader, DecodedWord& word, std::int32_t penalty, std::int32_t mode) {
    RecogniserWork& w = reader.work;
    if (word.boundaries.size() < 2) return;
    const std::int32_t start = word.boundaries.front();
    const std::int32_t positions = word.boundaries.back() - start;
    const std::int32_t s = wordValueS(w);
    const std::int64_t g = w.decodeGapScale;
    w.spansClassified = 0;

    // The word's own lattice: spans of 1..14 of its pieces, indexed by local start and length. A span's
    // accumulated cost (crossing weight and gaps) is what a word's lattice cost sums; the width cost, the
    // classification costs and the confusable penalties steer which segmentations are tried.
    struct LatticeSpan {
        std::int64_t base = 0;            // crossing weight and gaps
        std::int64_t classification = 0;  // set after the first rounds
        std::int64_t confusable = 0;
        bool widthRemoved = false;
        std::int64_t width = 0;
    };
    std::vector<LatticeSpan> lattice(static_cast<std::size_t>(positions) * kMaxSpanPieces);
    auto at = [&](std::int32_t a, std::int32_t b) -> LatticeSpan& {
        return lattice[static_cast<std::size_t>(a) * kMaxSpanPieces + static_cast<std::size_t>(b - a - 1)];
    };
    for (std::int32_t a = 0; a < positions; ++a) {
        const Piece& p = w.pieces[static_cast<std::size_t>(start + a)];
        std::int64_t cost = p.crossingWeight > 0 ? std::int64_t{p.crossingWeight} * w.decodeCutScale / 1024 : 0;
        for (std::int32_t b = a + 1; b <= positions && b - a <= kMaxSpanPieces; ++b) {
            if (b > a + 1) {
                const std::int32_t u = w.pieces[static_cast<std::size_t>(start + b - 1)].gapMeasure;
                if (u > 0) cost += u * g / s + g / 10;
            }
            LatticeSpan& ls = at(a, b);
            const Span& sp = SpanOf(w, start + a, start + b);
            ls.width = DecodeWidthCost(sp.right - sp.left, s);
            ls.base = cost;
        }
    }
    auto spanCost = [&](std::int32_t a, std::int32_t b) -> std::int64_t {
        const LatticeSpan& ls = at(a, b);
        std::int64_t cost = ls.base + (ls.widthRemoved ? 0 : ls.width) + ls.classification + ls.confusable;
        const CandidateResult* r = FindCandidateResult(w, start + a, start + b);
        if (r != nullptr && r->count == 0) cost += kNoCandidateSpanCost;
        return cost;
    };

    BeamDecoder decoder(reader, kHardBeam, mode);
    bool found = false;
    bool accepted = false;
    DecodedWord best;
    std::int64_t bestKey = 0;
    std::int32_t tried = 0;  // paths tried over all rounds
    bool bestDoubtful = false;
    std::vector<std::int32_t> boundaries;
    auto tryPaths = [&](std::int32_t k) {
        const auto paths = FindBestPaths(positions, kMaxSpanPieces, k, kMaxWordCharacters, spanCost);
        for (const BestPath& path : paths) {
            boundaries.clear();
            for (std::int32_t b : path.boundaries) boundaries.push_back(start + b);
            for (std::size_t i = 0; i + 1 < boundaries.size(); ++i) {
                const std::int32_t r = ClassifySpan(reader, boundaries[i], boundaries[i + 1]);
                if (r < 0) {
                    accepted = true;  // the line's results are used up: take the best found so far
                    return;
                }
                if (r > 0) ++w.spansClassified;
            }
            const DecodedWord& candidate = decoder.decode(boundaries);
            std::int64_t latticeCost = 0;
            for (std::size_t i = 0; i + 1 < path.boundaries.size(); ++i) latticeCost += at(path.boundaries[i], path.boundaries[i + 1]).base;
            const auto n = static_cast<std::int64_t>(characterCount(boundaries));
            const Span& firstSpan = SpanOf(w, boundaries[0], boundaries[1]);
            std::int32_t left = firstSpan.left, right = firstSpan.right;
            for (std::size_t i = 0; i + 1 < boundaries.size(); ++i) {
                const Span& sp = SpanOf(w, boundaries[i], boundaries[i + 1]);
                left = std::min(left, sp.left);
                right = std::max(right, sp.right);
            }
            const std::int64_t key = (std::int64_t{right - left} * candidate.visualCost / (std::int64_t{s} * n)) * 1200 / 1024 +
                                     latticeCost + candidate.languageCost;
            if (!found || key < bestKey) {
                best = candidate;
                best.latticeCost = latticeCost;
                bestDoubtful = ContainsDoubtfulText(best.text);
                bestKey = key;
                found = true;
            }
            const std::int64_t bestN = static_cast<std::int64_t>(characterCount(best.boundaries));
            std::int64_t limit = ((std::int64_t{tried} + 3 * std::int64_t{w.spansClassified} + 1) * 10 / (bestN + 1)) * 9000 / 1024 + 400;
            if (bestDoubtful) limit -= kDoubtfulAllowance;
            ++tried;
            if (best.score < limit) {
                accepted = true;
                return;
            }
        }
    };
    // The classification costs of the third round replace those of the second (both weightings are of the
    // same spans); the confusable penalties stay.
    auto addClassificationCosts = [&](std::int32_t classWeight, std::int32_t unclassified) {
        for (std::int32_t a = 0; a < positions; ++a)
            for (std::int32_t b = a + 1; b <= positions && b - a <= kMaxSpanPieces; ++b) {
                LatticeSpan& ls = at(a, b);
                const Span& sp = SpanOf(w, start + a, start + b);
                const std::int64_t width = sp.right - sp.left;
                const CandidateResult* r = FindCandidateResult(w, start + a, start + b);
                if (r != nullptr) {
                    const std::int64_t net = r->count > 0 ? std::min<std::int64_t>(3072, std::int64_t{r->candidates[0].distance} +
                                                                                           r->candidates[0].context - r->candidates[0].bias)
                                                           : 3072;
                    ls.classification = width * (net * classWeight / 1024) / s;
                    ls.widthRemoved = true;
                } else {
                    ls.classification = width * unclassified * penalty / s;
                }
            }
    };

    tryPaths(kHardFirstPaths);
    if (!accepted) {
        addClassificationCosts(kFirstClassWeight, kFirstUnclassified);
        if (found)
            for (const auto& [first, end] : ConfusableSpans(best))
                at(first - start, end - start).confusable = kConfusablePenalty;
        tryPaths(kHardMorePaths);
    }
    if (!accepted) {
        addClassificationCosts(kSecondClassWeight, kSecondUnclassified);
        tryPaths(kHardMorePaths);
    }
    if (found) word = std::move(best);
}

std::int32_t DecodeWords(TextReader& reader, std::int32_t mode) {
    RecogniserWork& w = reader.work;
    w.words.clear();
    std::int32_t hard = 0;
    for (std::size_t k = 0; k + 1 < w.wordBoundaries.size(); ++k) {
        std::vector<std::int32_t> boundaries(w.path.begin() + w.wordBoundaries[k], w.path.begin() + w.wordBoundaries[k + 1] + 1);
        DecodedWord word = DecodeString(reader, boundaries, kLineBeam, mode);
        if (word.score > kHardWordScore) {
            ++hard;
            std::string firstText = word.text;
            DecodeWordHard(reader, word, w.hardPenalty, mode);
            if (word.text != firstText) word.firstText = std::move(firstText);
        }
        w.words.push_back(std::move(word));
    }
    return hard;
}

}  // namespace recognition

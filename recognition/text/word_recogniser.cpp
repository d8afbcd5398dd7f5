/*
 * Loads the character tables once, then turns single line bitmaps into word records. Loading reads
 * and checks everything in a local set before installing it and deriving the faster multiplier
 * rows. Reading a line passes one shared work object through runs, segmentation, classification,
 * measuring, splitting and decoding; each step uses what earlier ones left there, so their order
 * is fixed. The work is emptied before each line, while the classification memo stays across lines
 * until it is freed separately.
 */
#include "recognition/text/word_recogniser.h"

#include <algorithm>
#include <memory>
#include <new>

#include "recognition/frame/pattern_data.h"
#include "recognition/frame/recognition_context.h"
#include "recognition/frame/recognition_engine.h"
#include "recognition/heads/shape_features.h"
#include "recognition/heads/templates.h"
#include "recognition/heads/wide_distance.h"
#include "recognition/text/character_codes.h"
#include "recognition/text/segmentation.h"
#include "recognition/text/word_decoding.h"

namespace recognition {

namespace {

// Cost of a style the candidate was not found in: 16000 / 32 adds 500 per character.
constexpr std::int32_t kMissingStyleCost = 16000;
constexpr std::int32_t kStyleCostDivisor = 32;
// Bounds the ink term, so one character adds at most 16000 / 96 = 166 to a style.
constexpr std::int32_t kInkTermCap = 16000;
constexpr std::int32_t kInkTermDivisor = 96;
// The largest 16-bit value, so the narrowing at the end of ScoreWordStyles cannot wrap upwards.
constexpr std::int64_t kStyleScoreCap = 32767;
// Index given to code 0; other codes without a statistics record keep index 0.
constexpr std::uint8_t kCodeZeroIndex = 255;

// The position is shared with the caller: readTables passes the same one for the header and the
// body, so the body read goes on from where the header read left it.
std::vector<std::uint8_t> readSection(const RecognitionContext& ctx, std::int32_t selector, std::size_t& position, std::size_t bytes) {
    std::vector<std::uint8_t> raw(bytes);
    ReadTemplateBlock(ctx, selector, position, raw.data(), 1, bytes);
    return raw;
}

// The templates' cost rows as multipliers where the cost table's rows are linear (fitted at step 0) and the
// processor has AVX2: the classifier then sums a template's costs eight at a time, and a group's or
// sub-group's too.
void fillTemplateMultipliers(const ShapeFeatureTables& shape, TextRecogniserTables& t) {
    // The flag goes down first and up only on the last line, so every early return leaves the wide
    // path off even when some multipliers are already written.
    t.wideRows = false;
    t.wideGroups.clear();
    t.wideSubGroups.clear();
    // The size test protects the indexing of templateRows below, which InstallCharacterTables has
    // to create first.
    if (!WideDistanceUsable(shape.linearCost) || t.templateRows.size() != t.templates.size()) return;
    for (std::size_t i = 0; i < t.templates.size(); ++i)
        for (std::size_t k = 0; k < kCharacterVectorBytes; ++k) {
            // Features are byte pairs, the value at 2k and its weight class at 2k + 1. A single
            // class without a multiplier gives up the wide path for all templates.
            const std::uint8_t weightClass = t.templates[i].feature[2 * k + 1];
            if (weightClass >= kCostClasses) return;
            t.templateRows[i].multiplier[k] = shape.linearCost.multiplier[weightClass];
        }
    const auto classesInside = [](const auto& records, std::size_t n) {
        return std::all_of(records.begin(), records.end(), [&](const auto& r) {
            return WeightClassesInside(static_cast<std::int32_t>(n), r.feature.data());
        });
    };
    // Both levels are checked before either list is built, so the lists are complete or empty,
    // never half filled.
    if (!classesInside(t.groups, kShapeThirdBytes) || !classesInside(t.subGroups, kShapeSecondBytes)) return;
    // Pushed in table order, so wideGroups[i] belongs to groups[i]; the sub-groups below follow
    // the same rule.
    for (const CharacterGroup& g : t.groups)
        t.wideGroups.push_back(MakeWideTemplate(shape.linearCost, kShapeThirdBytes, g.feature.data()));
    for (const CharacterSubGroup& s : t.subGroups)
        t.wideSubGroups.push_back(MakeWideTemplate(shape.linearCost, kShapeSecondBytes, s.feature.data()));
    t.wideRows = true;
}

// The tables of section 0 and the model block, or the reason they cannot be used.
const char* readTables(const RecognitionContext& ctx, TextRecogniserTables& t) {
    std::size_t position = 0;
    const std::vector<std::uint8_t> head = readSection(ctx, kCharacterSection, position, kCharacterHeaderBytes);
    platform::ByteReader headReader(head);
    CharacterTableSet set;
    set.header = ReadCharacterHeader(headReader);
    // The layout is checked before any count of the header is used for a size or a loop.
    if (headReader.failed() || set.header.magic != kCharacterHeaderMagic || set.header.version != kCharacterLayoutVersion)
        return "unknown character table layout";
    // Bounds the body allocation that follows, since its size comes from counts in the data.
    if (CharacterSectionSize(set.header) > kCharacterSectionBytes) return "character tables larger than their section";
    const std::vector<std::uint8_t> body = readSection(ctx, kCharacterSection, position, CharacterSectionSize(set.header) - kCharacterHeaderBytes);
    platform::ByteReader in(body);
    set.stats.reserve(set.header.statsCount);
    for (std::uint32_t i = 0; i < set.header.statsCount; ++i) set.stats.push_back(ReadCharacterStats(in));
    set.groups.reserve(set.header.groupCount);
    // Stops at the first bad record instead of filling the list up to the count; the test after
    // the loops turns the failure into a reason.
    for (std::uint32_t i = 0; i < set.header.groupCount && !in.failed(); ++i) set.groups.push_back(ReadCharacterGroup(in));
    set.subGroups.reserve(set.header.subGroupCount);
    for (std::uint32_t i = 0; i < set.header.subGroupCount && !in.failed(); ++i) set.subGroups.push_back(ReadCharacterSubGroup(in));
    set.templates.reserve(set.header.templateCount);
    for (std::uint32_t i = 0; i < set.header.templateCount && !in.failed(); ++i) set.templates.push_back(ReadCharacterTemplate(in));
    if (in.failed()) return "character record marker wrong";

    std::size_t modelPosition = 0;
    const std::vector<std::uint8_t> model = readSection(ctx, kCharacterModelSection, modelPosition, kCharacterModelBytes);
    platform::ByteReader modelReader(model);
    set.model = ReadCharacterModel(modelReader);
    EngineCheck(!modelReader.failed() && set.model.alphabet == kModelAlphabet, "character model alphabet is not 27");
    // Has to pass before the installation, which follows the first and end indices of groups and
    // sub-groups without testing them.
    if (const char* why = CheckCharacterTables(set)) return why;

    InstallCharacterTables(std::move(set), t);
    // Comes after the installation because it fills in the multipliers of the rows created there.
    fillTemplateMultipliers(ctx.shapeTables, t);
    return nullptr;
}

}  // namespace

void InstallCharacterTables(CharacterTableSet&& set, TextRecogniserTables& t) {
    t.header = set.header;
    t.stats = std::move(set.stats);
    t.groups = std::move(set.groups);
    t.subGroups = std::move(set.subGroups);
    t.templates = std::move(set.templates);
    t.model = set.model;
    t.statsIndex.fill(0);
    // With two records of one code the later one would win.
    for (std::size_t i = 0; i < t.stats.size(); ++i) t.statsIndex[static_cast<std::size_t>(t.stats[i].code)] = static_cast<std::uint8_t>(i);
    // Set after the loop so that it also overrides a record stored under code 0.
    t.statsIndex[0] = kCodeZeroIndex;
    // Usable marks: templates of accepted characters, and their sub-groups and groups.
    t.groupUsable.assign(t.groups.size(), 0);
    t.subGroupUsable.assign(t.subGroups.size(), 0);
    t.templateUsable.assign(t.templates.size(), 0);
    // Ranges are half-open indices into the next level. One accepted template is enough to mark
    // its sub-group and group; an empty range leaves them at 0.
    for (std::size_t g = 0; g < t.groups.size(); ++g)
        for (std::int32_t s = t.groups[g].first; s < t.groups[g].end; ++s)
            for (std::int32_t i = t.subGroups[static_cast<std::size_t>(s)].first; i < t.subGroups[static_cast<std::size_t>(s)].end; ++i)
                if (IsAcceptedCharacter(static_cast<std::uint8_t>(t.templates[static_cast<std::size_t>(i)].code))) {
                    t.templateUsable[static_cast<std::size_t>(i)] = 1;
                    t.subGroupUsable[static_cast<std::size_t>(s)] = 1;
                    t.groupUsable[g] = 1;
                }
    t.templateRows.assign(t.templates.size(), {});
    for (std::size_t i = 0; i < t.templates.size(); ++i)
        for (std::size_t k = 0; k < kCharacterVectorBytes; ++k) {
            t.templateRows[i].value[k] = t.templates[i].feature[2 * k];
            // The weight class becomes the offset of its 256-entry cost row: class 3 gives 768.
            // The largest byte gives 65280, which still fits 16 bits.
            t.templateRows[i].row[k] = static_cast<std::uint16_t>(t.templates[i].feature[2 * k + 1] * 256);
        }
    BuildGaussianTable(t.gaussian);
    t.pathTablesCreated = true;
    t.loaded = true;
}

const char* LoadTextRecogniserTables(const RecognitionContext& ctx, TextRecogniserTables& tables) {
    // Loaded tables are never overwritten; FreeTextRecogniser has to run before a second load.
    if (tables.loaded) return kError;
    try {
        // The particular reason is dropped here and callers see only the general error. Up to the
        // last check readTables writes to its own set, so rejected data leaves the given tables
        // unchanged.
        if (readTables(ctx, tables)) return kError;
    } catch (const std::bad_alloc&) {
        return kError;
    }
    return nullptr;
}

const char* InitTextRecogniser(RecognitionContext& ctx) {
    if (!PatternDataUsable(ctx.PatternBuffer)) return kError;
    return LoadTextRecogniserTables(ctx, ctx.text.tables);
}

namespace {

// Empties the work where it lies: assigning a fresh one would clear the result buckets of a temporary and then
// copy them over.
void emptyWork(RecogniserWork& w) {
    // The new object takes the same storage, so the reference ReadWordLine already holds goes on
    // to name the fresh work.
    std::destroy_at(&w);
    std::construct_at(&w);
}

}  // namespace

void FreeRecogniserWork(RecognitionContext& ctx) {
    emptyWork(ctx.text.work);
}

void FreeClassificationMemo(RecognitionContext& ctx) { ctx.text.memo = ClassificationMemo{}; }

void FreeTextRecogniser(RecognitionContext& ctx) {
    ctx.text.tables = TextRecogniserTables{};
    FreeRecogniserWork(ctx);
    FreeClassificationMemo(ctx);
}

// Adds up, for each style, how badly the word's letters and digits fit it; lower is better. A
// character without a classification, candidate or statistics is left out of all twelve sums
// alike, so the styles stay comparable. A word with no usable character scores 0 throughout.
std::array<std::int16_t, kStyleBits> ScoreWordStyles(const TextReader& reader, const DecodedWord& word) {
    const RecogniserWork& w = reader.work;
    std::array<std::int64_t, kStyleBits> sums{};
    // Character i lies between boundaries i and i + 1, so text beyond the last span is ignored.
    for (std::size_t i = 0; i < word.text.size() && i + 1 < word.boundaries.size(); ++i) {
        const auto code = static_cast<std::uint8_t>(word.text[i]);
        if (!HasProperty(code, kLetterOrDigitForStyle)) continue;
        const CandidateResult* r = FindCandidateResult(w, word.boundaries[i], word.boundaries[i + 1]);
        if (r == nullptr) continue;
        const Candidate* candidate = nullptr;
        for (std::int32_t c = 0; c < r->count; ++c)
            if (r->candidates[static_cast<std::size_t>(c)].code == code) candidate = &r->candidates[static_cast<std::size_t>(c)];
        if (candidate == nullptr) continue;
        const std::uint8_t index = reader.tables.statsIndex[code];
        if (index >= reader.tables.stats.size()) continue;
        const CharacterStats& s = reader.tables.stats[index];
        const std::int64_t cost = CandidateCostOf(*candidate);
        auto inkTerm = [&](std::int32_t expected, std::int32_t spread) {
            // Deviation in spreads with ten fraction bits. Expected ink 100, spread 20 and
            // measured ink 110 give d = 512 and a term of 512 * 512 / 1024 = 256, which adds 256 /
            // 96 = 2. The floor of 1 avoids dividing by a zero spread.
            const std::int64_t d = std::int64_t{std::abs(expected - r->ink)} * 1024 / std::max(spread, 1);
            return std::min<std::int64_t>(kInkTermCap, d * d / 1024);
        };
        const std::int64_t bold = inkTerm(s.boldInk, s.boldInkSpread);
        const std::int64_t regular = inkTerm(s.regularInk, s.regularInkSpread);
        for (std::int32_t k = 0; k < kStyleBits; ++k) {
            // Odd style bits are measured against the bold ink, even ones against the regular ink.
            // A candidate cost of 640 adds 20 where the style bit is set and 500 where it is not.
            const std::int64_t styleCost = (candidate->styles >> k) & 1u ? cost : kMissingStyleCost;
            sums[static_cast<std::size_t>(k)] += styleCost / kStyleCostDivisor + ((k & 1) ? bold : regular) / kInkTermDivisor;
        }
    }
    std::array<std::int16_t, kStyleBits> styles{};
    for (std::size_t k = 0; k < styles.size(); ++k) styles[k] = static_cast<std::int16_t>(std::min(sums[k], kStyleScoreCap));
    return styles;
}

// Needs at least two boundaries, which ReadWordLine ensures before calling.
WordResult BuildWordResult(const TextReader& reader, const DecodedWord& word) {
    const RecogniserWork& w = reader.work;
    WordResult result;
    result.left = 0x7fffffff;
    result.top = 0x7fffffff;
    for (std::int32_t p = word.boundaries.front(); p < word.boundaries.back(); ++p) {
        const Piece& piece = w.pieces[static_cast<std::size_t>(p)];
        result.left = std::min(result.left, piece.left);
        result.top = std::min(result.top, piece.top);
        result.right = std::max(result.right, piece.right);
        result.bottom = std::max(result.bottom, piece.bottom);
    }
    // The line record is taken at the horizontal middle of the finished box, so the box has to be
    // complete first.
    result.lineValue = LineRecordAt(w, (result.left + result.right) / 2).line[0];
    // One character fewer than boundaries, and at least 1 for the division. Four boundaries with a
    // total cost of 1500 give n = 3 and a mean of 1500 / 30 = 50.
    const std::int64_t n = std::max<std::int64_t>(1, static_cast<std::int64_t>(word.boundaries.size()) - 1);
    result.meanCost = static_cast<std::int32_t>(std::min<std::int64_t>((word.languageCost + word.visualCost) / (10 * n), 0x7fffffff));
    result.text = word.text.substr(0, kMaxWordCharacters);
    // Character edges are given only when each character has its own span and the text was not
    // cut; otherwise both lists stay empty, so an edge index is always a text index.
    if (word.text.size() + 1 == word.boundaries.size() && result.text.size() == word.text.size())
        for (std::size_t i = 0; i + 1 < word.boundaries.size(); ++i) {
            std::int32_t left = 0x7fffffff, right = 0;
            for (std::int32_t p = word.boundaries[i]; p < word.boundaries[i + 1]; ++p) {
                left = std::min(left, w.pieces[static_cast<std::size_t>(p)].left);
                right = std::max(right, w.pieces[static_cast<std::size_t>(p)].right);
            }
            result.characterLefts.push_back(left);
            result.characterRights.push_back(right);
        }
    result.firstText = word.firstText.substr(0, kMaxWordCharacters);
    // Scores the whole decoded text, even where the result's text was cut.
    result.styles = ScoreWordStyles(reader, word);
    return result;
}

WordLine ReadWordLine(TextReader& reader, const PageImage& line, std::int32_t mode, std::int32_t* hardWords) {
    RecogniserWork& w = reader.work;
    // Emptied here as well as after the reading, because this function can be called directly with
    // a reader whose work is still filled.
    emptyWork(w);
    WordLine out;
    if (line.empty() || line.width <= 0) return out;
    CollectBitmapRuns(line, w);
    if (w.runs.empty()) return out;  // an inkless line has no words
    if (!SegmentLine(w)) return out;
    // Neighbouring path entries bound one character. All spans are classified before MeasureLine
    // and SplitWords run on the same work.
    for (std::size_t i = 0; i + 1 < w.path.size(); ++i) ClassifySpan(reader, w.path[i], w.path[i + 1]);
    MeasureLine(reader);
    // Stored before the split, so a line that yields no words still reports its size value.
    out.sizeValue = w.measures.sizeValue;
    if (!SplitWords(reader)) return out;
    SetDecodeCosts(reader);
    const std::int32_t hard = DecodeWords(reader, mode);
    // Added, not assigned, so a caller can total several lines in one counter.
    if (hardWords) *hardWords += hard;
    // With fewer than two boundaries a word covers no piece and has no box.
    for (const DecodedWord& word : w.words)
        if (word.boundaries.size() >= 2) out.words.push_back(BuildWordResult(reader, word));
    return out;
}

WordLine RecogniseWordBitmap(RecognitionContext& ctx, const PageImage& line, std::int32_t mode, std::int32_t* hardWords) {
    EngineCheck(ctx.text.tables.loaded, "word recogniser tables missing");
    TextReader reader{ctx.text.tables, ctx.shapeTables, ctx.text.work, &ctx.text.memo};
    WordLine out = ReadWordLine(reader, line, mode, hardWords);
    // Only the work goes; the memo stays for the next line.
    FreeRecogniserWork(ctx);
    return out;
}

}  // namespace recognition

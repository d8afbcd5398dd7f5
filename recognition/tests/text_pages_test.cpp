// Step 42 on the engraved lead sheets of ../shared/omr-dev (skipped when the folder is absent): the chord
// symbols above the staves and the lyric syllables below them are read as the truth files print them.
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "recognition/heads/shape_features.h"
#include "recognition/page/components.h"
#include "recognition/tests/omr_pages.h"
#include "recognition/tests/pattern_file.h"
#include "recognition/tests/staff_pipeline.h"
#include "recognition/text/text_lines.h"
#include "recognition/text/word_recogniser.h"

namespace recognition::testing {
namespace {

// Lead sheets used to choose the tables' constants; the held-out one (d03) is not checked here.
const char* const kLeadSheets[] = {"d01_daisy_bell", "d02_home_fires", "d04_danny_boy", "d05_toyland"};
// Used twice at the end, as the lower limit for both recall and precision of the chords.
constexpr double kChordRecall = 0.85;
constexpr double kSyllableRecall = 0.6;
constexpr std::int32_t kChordReach = 5;  // line spacings above the top line

// Truth counts what the truth file prints, found what was read, and matched what agrees. Syllables
// are judged by recall alone, so their found stays 0.
struct Counts {
    long truth = 0, found = 0, matched = 0;
};

// Counts agreements with repeats, ignoring position. The truth map is a copy, and each match uses
// up one entry: two printed "C" against three read gives 2.
long matches(std::map<std::string, long> truth, const std::vector<std::string>& found) {
    long n = 0;
    for (const std::string& f : found)
        if (truth[f] > 0) {
            --truth[f];
            ++n;
        }
    return n;
}

TEST(OmrDevText, LeadSheetsReadTheirChordsAndSyllables) {
    const std::string dev = OmrDevDir();
    if (dev.empty()) GTEST_SKIP() << "../shared/omr-dev is absent";
    const std::vector<std::uint8_t> pattern = LoadPatternFile();
    ASSERT_EQ(pattern.size(), kPatternBufferBytes) << "the build's pattern data is missing or damaged";
    Counts chords, syllables;
    for (const OmrPage& page : ListOmrPages(dev)) {
        // Scanned pages and pieces outside the list are passed over.
        if (page.scan || std::find(std::begin(kLeadSheets), std::end(kLeadSheets), page.piece) == std::end(kLeadSheets)) continue;
        RecognitionContext ctx;
        ctx.PatternBuffer = pattern;
        ctx.AllocFailureHandler = EngineFailureHandler;
        ctx.GrowFailureHandler = EngineFailureHandler;
        ASSERT_TRUE(LoadOmrPage(page.imagePath, ctx));
        ASSERT_EQ(InitShapeFeatures(ctx), nullptr);
        ASSERT_EQ(InitTextRecogniser(ctx), nullptr);
        // Has to precede the text stage, since the staves, systems and page spacing used below
        // come from it. The components are then listed before FindTextLines, which reads them.
        ASSERT_EQ(RunThroughBarLines(ctx), nullptr);
        ExtractPageComponents(ctx);
        ASSERT_EQ(FindTextLines(ctx, 1, 1), nullptr);
        // Words of the first list by system: above the top staff (chord zone) or below a staff.
        const std::int32_t spacing = ctx.PageSpacing >> 10;
        // Both maps are keyed by system number, the same key the truth entries carry.
        std::map<std::int32_t, std::vector<std::string>> above, below;
        for (const TextLine& line : ctx.text.lists[0].lines)
            for (const TextWord& w : line.words) {
                const std::int32_t middle = (w.top + w.bottom) / 2, cx = (w.left + w.right) / 2;
                std::int32_t nearest = -1, distance = 1 << 30;
                bool isAbove = false;
                for (std::int32_t i = 0; i < StaffCount(ctx); ++i) {
                    // The column is clamped to the staff's own range, as EndX is exclusive, so a
                    // word beyond either end is measured against the nearest column of the line.
                    const std::int32_t top = StaffLineAt(ctx, i, std::clamp(cx, StaffAt(ctx, i).FirstX, StaffAt(ctx, i).EndX - 1), 0);
                    const std::int32_t bottom = StaffLineAt(ctx, i, std::clamp(cx, StaffAt(ctx, i).FirstX, StaffAt(ctx, i).EndX - 1), 4);
                    // With the staff from row 200 to 280, a middle at 150 gives 50, one at 300
                    // gives 20 and one inside the staff gives 0.
                    const std::int32_t d = middle < top ? top - middle : middle > bottom ? middle - bottom : 0;
                    // The strict comparison keeps the earlier staff when two are equally near.
                    if (d < distance) {
                        distance = d;
                        nearest = i;
                        isAbove = middle < top;
                    }
                }
                if (nearest < 0) continue;
                const std::int32_t system = StaffAt(ctx, nearest).SystemNumber;
                // Only the first staff of a system has a chord zone: at a spacing of 20 pixels it
                // reaches 100 pixels up. A word above a lower staff, or higher than that, is left
                // out of both maps.
                if (isAbove && StaffIndexInSystem(ctx, nearest) == 0 && distance <= kChordReach * spacing) {
                    // Words that do not begin with a letter from A to H are not taken as chords,
                    // so they do not lower the precision.
                    if (!w.text.empty() && w.text[0] >= 'A' && w.text[0] <= 'H') above[system].push_back(w.text);
                } else if (!isAbove) {
                    // A word whose middle lies on the staff also comes here, because isAbove is
                    // false for distance 0.
                    std::string rest = w.text;
                    while (!rest.empty()) {  // a hyphen inside a word separates syllables; a lone one is none
                        // "Dai-sy" gives "Dai" and "sy". A dash at index 0 adds nothing and is
                        // stepped over, so "-" alone yields no syllable.
                        const std::size_t dash = rest.find('-');
                        if (dash != 0) below[system].push_back(rest.substr(0, dash));
                        if (dash == std::string::npos) break;
                        rest = rest.substr(dash + 1);
                    }
                }
            }
        QFile f(QString::fromStdString(page.truthPath));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QJsonObject truth = QJsonDocument::fromJson(f.readAll()).object();
        std::map<std::int32_t, std::map<std::string, long>> truthChords, truthSyllables;
        Counts pageChords, pageSyllables;
        for (const QJsonValue& v : truth.value("chord_symbols").toArray()) {
            const QJsonObject c = v.toObject();
            // Alterations other than 1 and -1 give no sign, and so does a missing value, which
            // toInt() turns into 0.
            const auto accidental = [](int alter) { return alter == 1 ? "#" : alter == -1 ? "b" : ""; };
            // Spells the symbol as it is printed: root B with alteration -1 and kind text "7"
            // becomes "Bb7", and a bass of D makes it "Bb7/D".
            std::string text = c.value("root").toString().toStdString() + accidental(c.value("root_alter").toInt()) +
                               c.value("kind_text").toString().toStdString();
            if (c.value("bass").isString()) text += "/" + c.value("bass").toString().toStdString() + accidental(c.value("bass_alter").toInt());
            ++truthChords[c.value("system").toInt()][text];
            ++pageChords.truth;
        }
        for (const QJsonValue& v : truth.value("lyrics").toArray()) {
            const QJsonObject l = v.toObject();
            // One lyric entry may hold several words. They are counted apart because the words
            // read from the page are compared one at a time.
            for (const QString& part : l.value("text").toString().split(QRegularExpression("\\s"), Qt::SkipEmptyParts)) {
                ++truthSyllables[l.value("system").toInt()][part.toStdString()];
                ++pageSyllables.truth;
            }
        }
        // Visits only the systems where something was read. Chords of the other systems are
        // already in pageChords.truth and so count as missed.
        for (const auto& [system, words] : above) {
            pageChords.found += static_cast<long>(words.size());
            pageChords.matched += matches(truthChords[system], words);
        }
        for (const auto& [system, words] : below) pageSyllables.matched += matches(truthSyllables[system], words);
        std::printf("%s: chords %ld of %ld (%ld found), syllables %ld of %ld\n", page.piece.c_str(), pageChords.matched,
                    pageChords.truth, pageChords.found, pageSyllables.matched, pageSyllables.truth);
        // The limits apply to the sums over all sheets, so a weak sheet can be offset by a better
        // one; the printed line shows each by itself.
        chords.truth += pageChords.truth;
        chords.found += pageChords.found;
        chords.matched += pageChords.matched;
        syllables.truth += pageSyllables.truth;
        syllables.matched += pageSyllables.matched;
    }
    // Without this check, a run that matched no sheets would pass, since 0 >= 0 holds in each
    // comparison below.
    ASSERT_GT(chords.truth, 0);
    EXPECT_GE(chords.matched, kChordRecall * static_cast<double>(chords.truth));
    // With 100 chords printed and 110 read, recall asks for 85 matches but precision for 94, so
    // surplus readings raise the bar.
    EXPECT_GE(chords.matched, kChordRecall * static_cast<double>(chords.found)) << "precision";
    EXPECT_GE(syllables.matched, kSyllableRecall * static_cast<double>(syllables.truth));
}

}  // namespace
}  // namespace recognition::testing

// The word recogniser on lines drawn in a font the character tables never saw (DejaVu): chord symbols and a
// lyric line read as their words, with boxes within 2 pixels of the ink.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "recognition/frame/recognition_context.h"
#include "recognition/heads/shape_features.h"
#include "recognition/tests/pattern_file.h"
#include "recognition/tests/rendered_text.h"
#include "recognition/text/word_recogniser.h"

namespace recognition::testing {
namespace {

constexpr const char* kSerif = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";
constexpr const char* kSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
// A piece carrying one of these code points has empty text. The expected word spells the sign in
// ASCII, the sharp as # and the flat as b.
constexpr char32_t kMusicFlat = 0x1AA;   // TessarinC flat
constexpr char32_t kMusicSharp = 0x1A9;  // TessarinC sharp
// Pixels, for each edge on its own; EXPECT_NEAR includes the limit, so an edge 2 off passes and
// one 3 off fails.
constexpr std::int32_t kBoxTolerance = 2;

class RenderedText : public ::testing::Test {
protected:
    void SetUp() override {
        pattern_ = LoadPatternFile();
        // A fatal failure in SetUp makes gtest skip the test body, so nothing is read with short
        // pattern data or after an initialiser that returned non-null.
        ASSERT_EQ(pattern_.size(), kPatternBufferBytes) << "the build's pattern data is missing or damaged";
        ctx_.PatternBuffer = pattern_;
        ASSERT_EQ(InitShapeFeatures(ctx_), nullptr);
        ASSERT_EQ(InitTextRecogniser(ctx_), nullptr);
    }

    // Declared before ctx_ and so destroyed after it: the bytes outlive the context they are
    // handed to.
    std::vector<std::uint8_t> pattern_;
    RecognitionContext ctx_;
};

std::string musicFont() { return std::string(PARTIVONA_SOURCE_DIR) + "/resources/fonts/TessarinC.ttf"; }

struct LineCase {
    const char* name;
    std::vector<TextPiece> pieces;
    const char* font;
    double em;
    std::vector<std::string> words;
};

TEST_F(RenderedText, ReadsChordSymbolsAndLyrics) {
    // Pieces without a U" " between them form one word: F, the sign and m7 are expected as F#m7.
    // The en dash is expected as "-" and the right quote as the single byte 0x91; that hex escape
    // ends at T only because T is no hex digit.
    const std::vector<LineCase> cases = {
        {"Cmaj7", {{U"Cmaj7"}}, kSans, 48, {"Cmaj7"}},
        {"F#m7", {{U"F"}, {U"", kMusicSharp}, {U"m7"}}, kSerif, 48, {"F#m7"}},
        {"Bb/D", {{U"B"}, {U"", kMusicFlat}, {U"/D"}}, kSerif, 48, {"Bb/D"}},
        {"lyric", {{U"There"}, {U" "}, {U"is"}, {U" "}, {U"a"}, {U" "}, {U"flo"}, {U" "}, {U"\u2013"}, {U" "}, {U"wer"}}, kSerif, 42,
         {"There", "is", "a", "flo", "-", "wer"}},
        // A comma and a right quote have one shape: their place on the line tells them apart.
        {"quote", {{U"heart,"}, {U" "}, {U"wife,"}, {U" "}, {U"\u2019Tis"}}, kSerif, 42, {"heart,", "wife,", "\x91Tis"}},
        {"commas", {{U"gen,"}, {U" "}, {U"de,"}, {U" "}, {U"ken,"}}, kSans, 38, {"gen,", "de,", "ken,"}},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.name);
        const RenderedLine line = RenderTextLine(c.pieces, c.font, c.em, musicFont());
        ASSERT_FALSE(line.image.empty());
        const WordLine read = RecogniseWordBitmap(ctx_, line.image, 1);
        // Brackets show where the words were split: [Bb][/D] against [Bb/D].
        std::string got;
        for (const WordResult& w : read.words) got += "[" + w.text + "]";
        std::printf("%s -> %s\n", c.name, got.c_str());
        // Fatal, because the loop below indexes read.words by the expected count; it also ends the
        // test, leaving later cases unread.
        ASSERT_EQ(read.words.size(), c.words.size()) << got;
        for (std::size_t i = 0; i < c.words.size(); ++i) {
            EXPECT_EQ(read.words[i].text, c.words[i]);
            // The text is checked against the case, but the box against the one the renderer
            // reports for the same word.
            EXPECT_NEAR(read.words[i].left, line.words[i].left, kBoxTolerance);
            EXPECT_NEAR(read.words[i].top, line.words[i].top, kBoxTolerance);
            EXPECT_NEAR(read.words[i].right, line.words[i].right, kBoxTolerance);
            EXPECT_NEAR(read.words[i].bottom, line.words[i].bottom, kBoxTolerance);
        }
    }
}

}  // namespace
}  // namespace recognition::testing

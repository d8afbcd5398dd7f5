// Checks the committed music font against what the renderer assumes of it: every code the glyph tables
// name has a glyph at its character, and the few metrics the drawing routines build on hold.

#include "engine/model/glyph_tables.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QGuiApplication>
#include <QPainterPath>
#include <QRawFont>
#include <QString>

#include <cstdlib>

namespace {

constexpr double kEm = 1000;         // font units per em at pixel size 1000: the staff height
constexpr double kSpace = kEm / 4;   // staff space
constexpr double kTolerance = 1.5;   // rounding of outlines to whole font units

QString fontPath() {
    return QString::fromLocal8Bit(PARTIVONA_SOURCE_DIR) +
           QStringLiteral("/resources/fonts/TessarinC.ttf");
}

struct Ink {
    double advance = 0;
    double left = 0, right = 0, bottom = 0, top = 0;  // y upward from the baseline
    bool empty = true;
};

class MusicFont : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Kept until the process ends: Qt's font database must outlive every QRawFont.
        if (!QGuiApplication::instance()) {
            static int argc = 1;
            static char name[] = "engine_render_tests";
            static char* argv[] = {name, nullptr};
            if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
                qputenv("QT_QPA_PLATFORM", "offscreen");
            new QGuiApplication(argc, argv);
        }
    }

    void SetUp() override {
        font_ = QRawFont(fontPath(), kEm, QFont::PreferNoHinting);
        ASSERT_TRUE(font_.isValid()) << qPrintable(fontPath());
    }

    bool has(char16_t ch) const { return font_.supportsCharacter(QChar(ch)); }

    Ink ink(char16_t ch) const {
        Ink result;
        const QList<quint32> ids = font_.glyphIndexesForString(QString(QChar(ch)));
        if (ids.size() != 1 || ids.front() == 0)
            return result;
        result.advance = font_.advancesForGlyphIndexes(ids).front().x();
        const QRectF box = font_.pathForGlyph(ids.front()).boundingRect();
        result.empty = box.isEmpty();
        result.left = box.left();
        result.right = box.right();
        result.top = -box.top();
        result.bottom = -box.bottom();
        return result;
    }
    Ink glyph(std::uint8_t code) const { return ink(musicGlyphChar(code)); }

    QRawFont font_;
};

TEST_F(MusicFont, FaceIsTessarinCWithoutReservedNames) {
    EXPECT_EQ(font_.familyName(), QStringLiteral("TessarinC"));
    EXPECT_EQ(font_.unitsPerEm(), kEm);
    QFile file(fontPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    for (const char* reserved : {"Emmentaler", "Feta"}) {
        const QString name = QString::fromLatin1(reserved);
        QByteArray utf16be;
        for (const QChar c : name)
            utf16be.append('\0').append(char(c.unicode()));
        EXPECT_FALSE(bytes.contains(name.toLatin1())) << reserved;
        EXPECT_FALSE(bytes.contains(utf16be)) << reserved;
    }
}

TEST_F(MusicFont, EveryTableCodeHasAGlyph) {
    for (const std::uint8_t code : tableGlyphCodes()) {
        const char16_t ch = musicGlyphChar(code);
        ASSERT_TRUE(has(ch)) << std::hex << int(code);
        const Ink g = glyph(code);
        EXPECT_GT(g.advance, 0) << std::hex << int(code);
        if (code != 0x20) {  // the blank
            EXPECT_FALSE(g.empty) << "no ink for code " << std::hex << int(code);
        }
    }
    // Wide characters drawn as they are: ukulele frames, and the time-signature text.
    for (const char16_t ch : {char16_t(codeBoardUkulele[0]), char16_t(codeBoardUkulele[1]),
                              char16_t(codeBoardUkulele[2]), u'(', u')', u'+', u':', u';'})
        EXPECT_FALSE(ink(ch).empty) << std::hex << int(ch);
    for (char16_t digit = u'0'; digit <= u'9'; ++digit)
        EXPECT_FALSE(ink(digit).empty) << char(digit);
}

TEST_F(MusicFont, NoteHeadsHaveTheModelsWidthsAndSitOnTheirLine) {
    struct Case {
        std::uint8_t code;
        double width;   // the model's head width: breve 0.614, whole 0.412, others 0.3 of the staff height
        double height;  // one space; the breve's side bars reach further
    };
    for (const Case c : {Case{0xD6, 614, 1.33 * kSpace}, Case{0xD7, 412, kSpace}, Case{0xD8, 300, kSpace},
                         Case{0xD9, 300, kSpace}}) {
        const Ink g = glyph(c.code);
        EXPECT_NEAR(g.advance, c.width, kTolerance) << std::hex << int(c.code);
        EXPECT_NEAR((g.top + g.bottom) / 2, 0, kTolerance) << "head not centred on its line";
        EXPECT_NEAR(g.top - g.bottom, c.height, 0.1 * kSpace) << std::hex << int(c.code);
        EXPECT_GE(g.left, -kTolerance);
        EXPECT_LE(g.right, g.advance + kTolerance);
    }
    // The reference glyph of the head size is the half-note head.
    EXPECT_EQ(tableAt(codeStdHead, 2), 0xD8);
}

TEST_F(MusicFont, StemPiecesAreOneStandardStemLong) {
    const double stem = kEm * 28 / 32;
    const double headWidth = glyph(0xD9).advance;
    const Ink up = glyph(codeUpBar);
    EXPECT_NEAR(up.bottom, 0, kTolerance);
    EXPECT_NEAR(up.top, stem, kTolerance);
    // Right-aligned at the head's right edge or left-aligned at its left edge, the rising stem lands on
    // the head's right edge.
    EXPECT_NEAR(up.advance, headWidth, kTolerance);
    EXPECT_NEAR(up.right, up.advance, kTolerance);
    const Ink down = glyph(codeDownBar);
    EXPECT_NEAR(down.top, 0, kTolerance);
    EXPECT_NEAR(down.bottom, -stem, kTolerance);
    EXPECT_NEAR(down.left, 0, kTolerance);
    const Ink longBar = glyph(codeUpLongBar);
    EXPECT_NEAR(longBar.top - longBar.bottom, stem, kTolerance);
    for (const std::uint8_t shortBar : {codeUpShortBar, codeUpShortBarRight})
        EXPECT_NEAR(glyph(shortBar).top - glyph(shortBar).bottom, kSpace / 2, kTolerance);
    // Stem thickness is a tenth of the head width, as the rectangle stems make it.
    EXPECT_NEAR(up.right - up.left, headWidth / 10, kTolerance);
    // A ledger line of two pieces reaches a third of a space beyond both sides of a black head.
    EXPECT_NEAR(glyph(codeShortLine).advance, headWidth + 2 * kSpace / 3, kTolerance);
}

TEST_F(MusicFont, ClefsSitOnTheirLinesFromTheBottomLine) {
    // Treble: from below the staff to above it, wide around the second line.
    const Ink treble = glyph(0x26);
    EXPECT_LT(treble.bottom, -kSpace);
    EXPECT_GT(treble.top, 5 * kSpace);
    // Bass: the body spans the upper three spaces around the fourth line.
    const Ink bass = glyph(0x24);
    EXPECT_NEAR(bass.bottom, kSpace, 0.2 * kSpace);
    EXPECT_NEAR(bass.top, 4 * kSpace, 0.2 * kSpace);
    // C clef: centred on the middle line, four spaces high.
    const Ink alto = glyph(0x25);
    EXPECT_NEAR((alto.top + alto.bottom) / 2, 2 * kSpace, kTolerance);
    EXPECT_NEAR(alto.top - alto.bottom, 4 * kSpace, kTolerance);
    // Percussion: raised by 5/4 of its width it is centred on the middle line.
    const Ink drum = glyph(0x23);
    EXPECT_NEAR((drum.top + drum.bottom) / 2 + drum.advance * 5 / 4, 2 * kSpace, kTolerance);
    // Common and cut time, drawn with the baseline on the second line, centre on the middle line.
    for (const std::uint8_t sign : {std::uint8_t{0x3B}, std::uint8_t{0x3A}})
        EXPECT_NEAR((glyph(sign).top + glyph(sign).bottom) / 2 + kSpace, 2 * kSpace, kTolerance);
    // Time-signature digits fill two spaces from the baseline.
    const Ink four = ink(u'4');
    EXPECT_NEAR(four.bottom, 0, kTolerance);
    EXPECT_NEAR(four.top, 2 * kSpace, kTolerance);
}

TEST_F(MusicFont, StaffStripLinesMatchTheStaff) {
    const Ink strip = glyph(code5Line);
    EXPECT_NEAR(strip.left, 0, kTolerance);
    EXPECT_NEAR(strip.right, strip.advance, kTolerance);  // repeated strips join without gaps
    EXPECT_NEAR((strip.top + strip.bottom) / 2, 2 * kSpace, kTolerance);
    EXPECT_NEAR(strip.top - strip.bottom, kEm + 25, kTolerance);  // line centres 4 spaces apart
    const Ink line = glyph(codeOneLine);
    EXPECT_NEAR((line.top + line.bottom) / 2, 0, kTolerance);
}

}  // namespace

// The symbol palette's pictures: the tool buttons (20 x 20, black on white, which the buttons blit with
// AND), the tab strip 20373 (three 16 x 19 images on white) and the key list's staff 20392 (120 x 80).
// Music symbols come from the glyphs of the TessarinC font, centred on their ink.
#include <functional>
#include <string>

#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include "bar_bitmaps.h"

namespace {

constexpr int kSize = 20;
const QColor kInk(0, 0, 0);
const QColor kPaper(255, 255, 255);

QString musicFamily() {
    static const QString family = [] {
        const int id = QFontDatabase::addApplicationFont(QStringLiteral(PARTIVONA_SOURCE_DIR "/resources/fonts/TessarinC.ttf"));
        const QStringList families = id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList();
        return families.isEmpty() ? QStringLiteral("TessarinC") : families.first();
    }();
    return family;
}

// The character of a glyph code of the music font.
QString glyph(unsigned code) { return QString(QChar(static_cast<char16_t>(code >= 241 && code <= 249 ? code : code + 256))); }

// Text centred on its ink within rect.
void centred(QPainter& p, const QRect& rect, const QString& text, const QFont& font) {
    p.setFont(font);
    const QFontMetrics metrics(font);
    const QRect ink = metrics.tightBoundingRect(text);
    const int x = rect.left() + (rect.width() - ink.width()) / 2 - ink.left();
    const int y = rect.top() + (rect.height() - ink.height()) / 2 - ink.top();
    p.setPen(kInk);
    p.drawText(x, y, text);
}

QFont music(int pixels) {
    QFont font(musicFamily());
    font.setPixelSize(pixels);
    font.setStyleStrategy(QFont::NoAntialias);
    return font;
}

QFont plain(int pixels, bool bold = false, bool italic = false) {
    QFont font(QStringLiteral("DejaVu Serif"));
    font.setPixelSize(pixels);
    font.setBold(bold);
    font.setItalic(italic);
    font.setStyleStrategy(QFont::NoAntialias);
    return font;
}

using Draw = std::function<void(QPainter&)>;

QImage picture(int width, int height, const Draw& draw) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(kPaper);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setRenderHint(QPainter::TextAntialiasing, false);
    draw(p);
    return image;
}

Draw musicGlyph(unsigned code, int pixels = 18) {
    return [code, pixels](QPainter& p) { centred(p, QRect(0, 0, kSize, kSize), glyph(code), music(pixels)); };
}

Draw label(const QString& text, int pixels = 11, bool bold = true, bool italic = false) {
    return [text, pixels, bold, italic](QPainter& p) { centred(p, QRect(0, 0, kSize, kSize), text, plain(pixels, bold, italic)); };
}

// A stacked time signature.
Draw timeSig(const QString& top, const QString& bottom) {
    return [top, bottom](QPainter& p) {
        const QFont font = plain(top.size() > 1 ? 8 : 9, true);
        centred(p, QRect(0, 0, kSize, 10), top, font);
        centred(p, QRect(0, 10, kSize, 10), bottom, font);
    };
}

// Bar lines: thin and thick strokes and repeat dots from x.
Draw barLine(std::initializer_list<int> thin, std::initializer_list<int> thick, std::initializer_list<int> dots) {
    return [thin = std::vector<int>(thin), thick = std::vector<int>(thick), dots = std::vector<int>(dots)](QPainter& p) {
        for (int x : thin) p.fillRect(x, 3, 1, 14, kInk);
        for (int x : thick) p.fillRect(x, 3, 3, 14, kInk);
        for (int x : dots) {
            p.fillRect(x, 7, 2, 2, kInk);
            p.fillRect(x, 11, 2, 2, kInk);
        }
    };
}

// A note with a mark above it.
Draw noteWith(const Draw& mark) {
    return [mark](QPainter& p) {
        centred(p, QRect(0, 8, kSize, 12), glyph(0xD9), music(16));
        p.save();
        p.setClipRect(0, 0, kSize, 8);
        mark(p);
        p.restore();
    };
}

// Two notes joined by a beam, a slur or a tie.
Draw twoNotes(int kind) {
    return [kind](QPainter& p) {
        p.setPen(kInk);
        p.setBrush(kInk);
        p.drawEllipse(3, 13, 4, 3);
        p.drawEllipse(12, 13, 4, 3);
        if (kind == 0) {  // beamed, stems up
            p.drawLine(7, 14, 7, 4);
            p.drawLine(16, 14, 16, 4);
            p.fillRect(7, 4, 10, 2, kInk);
        } else {
            p.setBrush(Qt::NoBrush);
            p.drawArc(3, 5, 13, 8, 20 * 16, 140 * 16);
        }
    };
}

}  // namespace

std::vector<NamedBitmap> paletteBitmaps() {
    std::vector<NamedBitmap> out;
    auto add = [&out](unsigned id, const Draw& draw) { out.push_back({id, picture(kSize, kSize, draw)}); };
    // Notes of duration 1..6 and their rests.
    const unsigned notes[] = {0xD7, 0xC4, 0x89, 0x92, 0x93, 0x94};
    const unsigned rests[] = {0xB4, 0xB5, 0xB6, 0xB7, 0xB8, 0xB9};
    for (unsigned i = 0; i < 6; ++i) add(20293 + i, musicGlyph(notes[i]));
    for (unsigned i = 0; i < 6; ++i) add(20299 + i, musicGlyph(rests[i]));
    add(20305, [](QPainter& p) {
        centred(p, QRect(0, 0, 14, kSize), glyph(0x89), music(18));
        p.setPen(kInk);
        p.setBrush(kInk);
        p.drawEllipse(14, 13, 3, 3);
    });
    add(20306, twoNotes(0));
    add(20307, label(QStringLiteral("\u266B"), 14, false));
    add(20308, label(QStringLiteral("\u266C"), 14, false));
    add(20309, [](QPainter& p) {
        centred(p, QRect(0, 0, kSize, 8), QStringLiteral("3"), plain(8, true, true));
        twoNotes(0)(p);
    });
    add(20310, [](QPainter& p) {  // grace note: a small slashed eighth
        centred(p, QRect(2, 2, 16, 16), glyph(0x92), music(12));
        p.setPen(kInk);
        p.drawLine(5, 12, 14, 5);
    });
    add(20311, label(QStringLiteral("1"), 12));
    add(20312, label(QStringLiteral("2"), 12));
    add(20313, [](QPainter& p) {  // stems up
        centred(p, QRect(0, 0, kSize, kSize), glyph(0x89), music(18));
        p.setPen(kInk);
        p.drawLine(16, 3, 16, 9);
        p.drawLine(14, 5, 16, 3);
        p.drawLine(18, 5, 16, 3);
    });
    add(20314, [](QPainter& p) {  // stems down
        centred(p, QRect(0, 0, kSize, kSize), glyph(0x89), music(18));
        p.setPen(kInk);
        p.drawLine(3, 10, 3, 16);
        p.drawLine(1, 14, 3, 16);
        p.drawLine(5, 14, 3, 16);
    });
    add(20315, twoNotes(0));
    add(20316, [](QPainter& p) {  // beams by beats
        twoNotes(0)(p);
        p.setPen(kInk);
        p.drawLine(1, 18, 18, 18);
    });
    // Note marks and the group 6 and 7 tools of the note panel.
    add(20391, noteWith([](QPainter& p) { p.fillRect(8, 3, 4, 2, kInk); }));        // tenuto
    add(20393, noteWith([](QPainter& p) {                                              // accent
        p.setPen(kInk);
        p.drawLine(6, 1, 13, 4);
        p.drawLine(13, 4, 6, 7);
    }));
    add(20394, noteWith([](QPainter& p) { p.fillRect(9, 3, 2, 2, kInk); }));         // staccato
    add(20395, noteWith([](QPainter& p) {                                              // fermata
        p.setPen(kInk);
        p.drawArc(5, 1, 10, 10, 0, 180 * 16);
        p.fillRect(9, 5, 2, 2, kInk);
    }));
    add(20396, twoNotes(1));  // slur
    add(20397, twoNotes(2));  // tie
    add(20398, noteWith([](QPainter& p) {                                              // marcato
        p.setPen(kInk);
        p.drawLine(6, 7, 10, 1);
        p.drawLine(10, 1, 14, 7);
    }));
    add(20399, label(QStringLiteral("8va"), 8, true, true));
    add(20400, [](QPainter& p) {  // to the staff below
        centred(p, QRect(0, 0, 12, kSize), glyph(0x89), music(16));
        p.setPen(kInk);
        p.drawLine(15, 4, 15, 16);
        p.drawLine(12, 13, 15, 16);
        p.drawLine(18, 13, 15, 16);
    });
    add(20401, [](QPainter& p) {  // to the staff above
        centred(p, QRect(0, 0, 12, kSize), glyph(0x89), music(16));
        p.setPen(kInk);
        p.drawLine(15, 4, 15, 16);
        p.drawLine(12, 7, 15, 4);
        p.drawLine(18, 7, 15, 4);
    });

    // The clef panel: two clefs, eight dynamics, a group 7 tool, four bar lines, texts and dialogs.
    add(20317, musicGlyph(0x26, 17));
    add(20318, musicGlyph(0x24, 17));
    for (unsigned i = 0; i < 8; ++i) add(20319 + i, musicGlyph(0xF0 + i, 16));
    add(20327, label(QStringLiteral("\u2322"), 14, false));
    add(20328, barLine({9}, {}, {}));
    add(20329, barLine({7, 11}, {}, {}));
    add(20330, barLine({4}, {7}, {13}));
    add(20331, barLine({14}, {9}, {5}));
    add(20338, barLine({6, 13}, {}, {}));
    add(20339, label(QStringLiteral("T"), 14));
    add(20340, label(QStringLiteral("1"), 10, false, true));
    add(20341, label(QStringLiteral("C7"), 10));
    add(20342, label(QStringLiteral("\u2263"), 14, false));
    add(20343, label(QStringLiteral("\u2637"), 14, false));
    add(20344, [](QPainter& p) {
        centred(p, QRect(0, 0, 9, kSize), glyph(0x89), music(14));
        centred(p, QRect(9, 0, 11, kSize), QStringLiteral("="), plain(10, true));
    });
    add(20345, label(QStringLiteral("Ly"), 10));
    add(20346, label(QStringLiteral("la"), 10, false, true));
    add(20347, label(QStringLiteral("?"), 12));

    // The time-signature presets.
    add(20356, [](QPainter& p) {  // cut time
        centred(p, QRect(0, 0, kSize, kSize), QStringLiteral("C"), plain(15, true));
        p.fillRect(9, 1, 2, 18, kInk);
    });
    add(20357, label(QStringLiteral("C"), 15));
    add(20358, timeSig(QStringLiteral("2"), QStringLiteral("2")));
    add(20359, timeSig(QStringLiteral("2"), QStringLiteral("4")));
    add(20360, timeSig(QStringLiteral("3"), QStringLiteral("4")));
    add(20361, timeSig(QStringLiteral("4"), QStringLiteral("4")));
    add(20362, timeSig(QStringLiteral("6"), QStringLiteral("8")));
    add(20363, timeSig(QStringLiteral("12"), QStringLiteral("8")));

    // The tab strip: notes, clefs and dynamics, time signatures.
    out.push_back({20373, picture(48, 19, [](QPainter& p) {
                       centred(p, QRect(0, 0, 16, 19), glyph(0x89), music(16));
                       centred(p, QRect(16, 0, 16, 19), glyph(0x26), music(14));
                       const QFont font = plain(8, true);
                       centred(p, QRect(32, 0, 16, 10), QStringLiteral("4"), font);
                       centred(p, QRect(32, 9, 16, 10), QStringLiteral("4"), font);
                   })});
    // The key list's empty staff. The list draws a sharp's cell top 30 pixels above its place (the top
    // line's sharp at 22) in the music font at 26 pixels; the lines go where that sharp's ink is centred,
    // 6 pixels (two places) apart.
    const QFontMetrics metrics(music(26));
    const int topLine = 22 - 30 + metrics.ascent() + metrics.tightBoundingRect(glyph(169)).center().y();
    out.push_back({20392, picture(120, 80, [topLine](QPainter& p) {
                       for (int line = 0; line < 5; ++line) p.fillRect(2, topLine + 6 * line, 116, 1, kInk);
                   })});
    return out;
}

/*
 * Builds complete scores in memory as CKvDoc objects, chosen to exercise engraving cases: note
 * shapes, beams, bars, keys, times, texts and lyrics. A builder first sets the page figures in
 * m_pFileInfo, then calls CreateDocument with the staff and measure counts, and returns null if
 * that fails; staves and measures are filled in only afterwards. Small helpers turn notes, chords,
 * symbols and texts into CKvMsg objects and hang them on a measure, note, beam or page through
 * AddMsg. CKvMsg fields change meaning with the kind: m_dwLinkID holds a text direction, a message
 * ID or a tempo number. The caller owns the returned document.
 */
#include "tools/rendersheet/sample_score.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/editing/kv_doc.h"
#include "engine/model/kv_file_info.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_staff.h"
#include "engine/model/kv_msg.h"
#include "engine/model/kv_system.h"
#include "engine/model/kv_block.h"
#include "engine/model/kv_page.h"
#include "engine/model/text_item_stream.h"
#include "engine/model/text_records.h"
#include "platform/core/codepage.h"

#include <string>
#include <vector>

namespace rendersheet {

namespace {

// Both indices count from 0, and the measure index runs through the whole document, not one block:
// with four measures per block, index 8 is the first measure of the third block. forStaves,
// addNote, addChord, addSymbol and setTime skip a null result.
CKvMeas* meas(CKvDoc& doc, short staff, short index) { return doc.mainSystem()->GetMeas(staff, index); }

// A4 at the document's 96 dots per inch, inside the margins.
void a4(CKvDoc& doc) {
    // A4 is about 794 by 1123 dots at this resolution, so these figures leave 166 dots of margin
    // across the width and 170 over the height.
    doc.m_pFileInfo->usableWidth_ = 628;
    doc.m_pFileInfo->usableHeight_ = 953;
}

// Applies one change to the same measure on all staves, so that a bar line, key or time agrees
// down the system. The parameter is a plain function pointer, so only lambdas without captures
// fit; values have to be written inside the lambda.
void forStaves(CKvDoc& doc, short index, void (*set)(CKvMeas&)) {
    for (short s = 0; s < doc.mainSystem()->GetStaffNum(); ++s)
        if (CKvMeas* m = meas(doc, s, index)) set(*m);
}

// A note at place x (1/256 of the measure), step steps above the bottom line (half spaces), value v.
struct NoteSpec {
    // Calls fill this with designated initializers, which C++ accepts only in declaration order.
    // Moving a field breaks the calls that name it together with a neighbour.
    short x = 0;
    // Even steps are lines and odd steps are spaces. On a five-line staff the lines are 0 to 8, so
    // -2 is the first ledger line below and 10 the first above.
    int step = 0;
    // Each step up halves the length: 0 is a breve, 1 a whole, 2 a half, 3 a quarter, 4 an eighth
    // and 8 a 128th.
    int value = 3;
    // The sign follows the y axis, which grows downwards, so a negative stem points up.
    int stem = -1;       // -1 up, 1 down, 0 none
    int dots = 0;
    int acc = 0;         // accidental byte
    int head = 1;        // head type
    int key = 64;        // MIDI key
    int grace = 0;       // 1 slashed grace, 2 plain grace
    std::uint8_t mark1 = 0;
    std::uint8_t mark2 = 0;
    std::uint16_t flags = 0;
};

// Builds the note but does not add it to the measure. That lets addChord put it into a chord and
// makeDensePage put it into a beam, while addNote adds it directly.
CKvMsg* makeNote(CKvDoc& doc, CKvMeas& meas, const NoteSpec& n) {
    // One step is half a line space, in whole units. The y value is negated below because higher
    // notes have smaller y: with a line space of 8, step 3 lands at -12.
    const int h = doc.m_nLineSpace / 2;
    const long stem = n.stem == 0 ? 0 : n.stem * static_cast<long>(doc.m_nStaffHeight78);
    // The value goes in the low byte and the dot count in the high byte, so a quarter with two
    // dots becomes 0x0203.
    auto* msg = new CKvMsg(&meas, POINT{n.x, -n.step * h}, MsgKind::Note, static_cast<unsigned short>(n.head),
                           static_cast<unsigned short>(n.value | (n.dots << 8)), 1, 0, stem, 0, 0, n.grace);
    // The first head byte carries the MIDI key. It is set apart from the step, so the written
    // position and the key do not follow from each other here.
    const std::uint8_t head[12] = {static_cast<std::uint8_t>(n.key), 100, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0};
    msg->SetHead(12, head);
    msg->m_byAccidental = static_cast<std::uint8_t>(n.acc);
    msg->m_byMark1 = n.mark1;
    msg->m_byMark2 = n.mark2;
    // Or-ed in rather than assigned, to keep the flags the constructor may have set.
    msg->m_wFlags |= n.flags;
    msg->m_wLayoutD = static_cast<std::uint16_t>(doc.m_nLineSpace / 4);
    return msg;
}

void addNote(CKvDoc& doc, CKvMeas* meas, const NoteSpec& n) {
    if (meas) meas->AddMsg(makeNote(doc, *meas, n), 1);
}

// A chord of notes on the steps given (bottom to top) with one stem.
void addChord(CKvDoc& doc, CKvMeas* meas, short x, std::initializer_list<int> steps, int value, int stem,
              std::initializer_list<int> accs = {}) {
    // Leaves before a note is allocated, so a null measure costs nothing.
    if (!meas) return;
    CKvMsg* chord = nullptr;
    auto acc = accs.begin();
    // Keys simply count up from 60 to tell the notes apart; they are not worked out from the
    // steps.
    int key = 60;
    for (int step : steps) {
        NoteSpec n;
        n.x = x;
        n.step = step;
        n.value = value;
        n.stem = stem;
        n.key = key++;
        // Accidentals pair with steps from the bottom up. When the list is shorter than the steps,
        // the remaining notes keep 0.
        if (acc != accs.end()) n.acc = *acc++;
        CKvMsg* note = makeNote(doc, *meas, n);
        if (!chord) {
            // The first note produces the chord through CreateChord, and the chord, not the note,
            // goes into the measure. Later notes join that chord. An empty step list therefore
            // adds nothing.
            chord = note->CreateChord();
            if (!chord) return;
            meas->AddMsg(chord, 1);
        } else {
            chord->AddMsgToChord(note);
        }
    }
    if (!chord) return;
    // The shared stem belongs to the chord and has the same length as in makeNote; a stem of 0
    // gives 0. It is set here because the chord is a message of its own.
    chord->m_nStem = stem * static_cast<long>(doc.m_nStaffHeight78);
    // The editing engine's accidental columns and dot order.
    chord->ChordKeyOrder();
    chord->ChordDotOrder();
}

void addSymbol(CKvMeas* meas, std::uint8_t kind, short x, short y, int type, int accidental = 0) {
    if (!meas) return;
    auto* msg = new CKvMsg(meas);
    msg->m_nKind = kind;
    msg->m_nVoice = 1;
    msg->m_nX = x;
    msg->m_nY = y;
    msg->m_wType = static_cast<std::uint16_t>(type);
    msg->m_byAccidental = static_cast<std::uint8_t>(accidental);
    meas->AddMsg(msg, 1);
}

// Changes this one measure only. A signature that should last has to be written into each
// following measure as well, which is why callers loop to the end of the score.
void setTime(CKvMeas* m, int beats, int unit, int form, const char* text = "") {
    if (!m) return;
    m->m_nBeats = static_cast<std::int16_t>(beats);
    m->m_nBeatUnit = static_cast<std::int16_t>(unit);
    m->m_byTimeDisplay = static_cast<std::uint8_t>(form);
    // The limit of 8 bytes includes the terminator, so a numerator text such as "3+2" can have at
    // most 7 characters.
    std::snprintf(m->m_szBeatsText, 8, "%s", text);
}


// A rich-text head: alignment, font, style, size, colour, then the lines as UTF-16 runs with trailer
// (a carriage return ends each line but the last).
std::vector<std::uint8_t> richText(std::uint16_t align, short font, std::uint8_t style, short size,
                                   std::uint32_t colour, const std::vector<std::u16string>& lines,
                                   std::uint8_t charSet = 0) {
    // Each attribute is a tag byte, 1 to 5, followed by its value with the low byte first. Font
    // and size get a fixed zero as high byte, so both must fit in 0 to 255. The attributes take 16
    // bytes in all, the colour included.
    std::vector<std::uint8_t> b = {1, static_cast<std::uint8_t>(align & 0xFF), static_cast<std::uint8_t>(align >> 8),
                                   2, static_cast<std::uint8_t>(font), 0, 3, style, 4,
                                   static_cast<std::uint8_t>(size), 0, 5};
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(colour >> (8 * i)));
    for (std::size_t l = 0; l < lines.size(); ++l) {
        std::u16string text = lines[l];
        // The return is added to the text before encoding, so it counts towards the run length.
        // With two lines, only the first gets it.
        if (l + 1 < lines.size()) text += u'\r';
        std::vector<std::uint8_t> run;
        for (char16_t c : text) {
            run.push_back(static_cast<std::uint8_t>(c & 0xFF));
            run.push_back(static_cast<std::uint8_t>(c >> 8));
        }
        // Eight trailer bytes close the run: six zeros, the character set and a zero. They are
        // part of the stored length, so a last line of two characters gives 2 * 2 + 8 = 12.
        run.insert(run.end(), 6, 0);
        run.push_back(charSet);
        run.push_back(0);
        b.push_back(quorbel::kTextTagRun);
        b.push_back(static_cast<std::uint8_t>(run.size() & 0xFF));
        b.push_back(static_cast<std::uint8_t>(run.size() >> 8));
        b.insert(b.end(), run.begin(), run.end());
    }
    return b;
}

void addPageText(CKvPage& page, int x, int y, int w, int h, const std::vector<std::uint8_t>& head,
                 std::uint16_t style = 0, std::uint32_t vertical = 0) {
    auto* text = new CKvMsg();
    text->m_nKind = MsgKind::MultiLineText;
    text->m_nX = static_cast<std::int16_t>(x);
    text->m_nY = static_cast<std::int16_t>(y);
    // For page texts the second coordinate pair holds the width and height of the box, not its
    // opposite corner.
    text->m_nX2 = static_cast<std::int16_t>(w);
    text->m_nY2 = static_cast<std::int16_t>(h);
    text->m_wStyle = style;
    // The text direction travels in the link field; 1 is used for vertical text.
    text->m_dwLinkID = vertical;
    // The size is passed as a short, so a head must stay within 32767 bytes.
    text->SetHead(static_cast<short>(head.size()), head.data());
    page.AddMsg(text);
}

// Returns the message after adding it, so that callers can set fields particular to the kind or
// hang lyrics on it. Unlike addSymbol it expects an existing measure.
CKvMsg* addToMeas(CKvMeas& m, std::uint8_t kind, short x, short y, std::uint16_t type) {
    auto* msg = new CKvMsg(&m);
    msg->m_nKind = kind;
    msg->m_nX = x;
    msg->m_nY = y;
    msg->m_wType = type;
    msg->m_nVoice = 1;
    m.AddMsg(msg, 1, 1);
    return msg;
}

}  // namespace

std::unique_ptr<CKvDoc> makeNotesSheet() {
    auto doc = std::make_unique<CKvDoc>();
    a4(*doc);
    doc->m_pFileInfo->blocksPerPage_ = 3;
    doc->m_pFileInfo->measPerBlock_ = 4;
    doc->m_pFileInfo->staffDistance_ = 6;
    // Four staves and 16 measures. At four measures per block that makes four blocks, one more
    // than fits on a page of three.
    if (!doc->CreateDocument(4, 16, 1, 4, 4)) return nullptr;
    CKvDoc& d = *doc;
    CKvSystem& system = *d.mainSystem();
    for (long i = 0; i < 16; ++i) {
        // The clef is stored per measure, so it is repeated over all 16. Staff 0 is left as
        // CreateDocument made it.
        if (CKvMeas* m = meas(d, 1, static_cast<short>(i))) m->m_byClef = 2;
        if (CKvMeas* m = meas(d, 2, static_cast<short>(i))) m->m_byClef = 10;
        if (CKvMeas* m = meas(d, 3, static_cast<short>(i))) m->m_byClef = 9;
    }
    system.GetStaff(2)->m_byStaffType = 6;
    system.GetStaff(3)->m_byStaffType = 5;
    system.GetStaff(3)->m_byLines = 6;
    // A group starts on one staff and ends on another, and both ends must carry the same bits.
    // Here they join staves 0 and 1; the numbered and tablature staves stay outside.
    system.GetStaff(0)->m_byJoinBegin = 4 | 1;
    system.GetStaff(1)->m_byJoinEnd = 4 | 1;
    // Shorthands for a measure of the treble, bass, numbered and tablature staff, in that order.
    // They may yield null, which the add helpers accept.
    auto T = [&](short i) { return meas(d, 0, i); };
    auto B = [&](short i) { return meas(d, 1, i); };
    auto N = [&](short i) { return meas(d, 2, i); };
    auto X = [&](short i) { return meas(d, 3, i); };

    // 0: breve, whole, half up and down (ledgers a third of a space past the head).
    addNote(d, T(0), {.x = 0, .step = -2, .value = 0, .stem = 0, .key = 60});
    // Step 12 needs two ledger lines, at 10 and 12, while step -2 above needs one.
    addNote(d, T(0), {.x = 70, .step = 12, .value = 1, .stem = 0, .key = 84});
    addNote(d, T(0), {.x = 140, .step = 3, .value = 2, .stem = -1, .key = 67});
    addNote(d, T(0), {.x = 200, .step = 7, .value = 2, .stem = 1, .dots = 1, .key = 74});
    // 1: quarters with ledgers below and above, stems both ways, dots in spaces.
    addNote(d, T(1), {.x = 0, .step = -2, .value = 3, .stem = -1, .key = 60});
    // The dotted notes cover both cases: step -4 sits on a ledger line, so its dot has to move
    // into a space, while step 13 is already in one.
    addNote(d, T(1), {.x = 50, .step = -4, .value = 3, .stem = -1, .dots = 1, .key = 57});
    addNote(d, T(1), {.x = 110, .step = 10, .value = 3, .stem = 1, .key = 81});
    addNote(d, T(1), {.x = 160, .step = 13, .value = 3, .stem = 1, .dots = 2, .key = 86});
    addNote(d, T(1), {.x = 220, .step = 4, .value = 3, .stem = 1, .key = 71});
    // 2: flags 8th to 128th, up then down.
    for (int v = 4; v <= 8; ++v)
        addNote(d, T(2), {.x = static_cast<short>((v - 4) * 26), .step = 2, .value = v, .stem = -1, .key = 67});
    for (int v = 4; v <= 8; ++v)
        addNote(d, T(2), {.x = static_cast<short>(130 + (v - 4) * 26), .step = 8, .value = v, .stem = 1, .key = 77});
    // 3: accidentals, a cautionary one, grace notes (slashed and plain), marks.
    addNote(d, T(3), {.x = 0, .step = 3, .value = 3, .stem = -1, .acc = 1, .key = 66});
    addNote(d, T(3), {.x = 30, .step = 4, .value = 3, .stem = -1, .acc = 2, .key = 70});
    addNote(d, T(3), {.x = 60, .step = 5, .value = 3, .stem = 1, .acc = 3, .key = 72});
    addNote(d, T(3), {.x = 90, .step = 6, .value = 3, .stem = 1, .acc = 4, .key = 76});
    addNote(d, T(3), {.x = 120, .step = 7, .value = 3, .stem = 1, .acc = 5, .key = 75});
    // Bit 8 marks the accidental as cautionary and the low bits still select the sign, so this is
    // sign 1 again.
    addNote(d, T(3), {.x = 150, .step = 2, .value = 3, .stem = -1, .acc = 1 | 8, .key = 68});
    // Placed 12 units before the note at 192, which it leads into.
    addNote(d, T(3), {.x = 180, .step = 4, .value = 4, .stem = -1, .key = 71, .grace = 1});
    addNote(d, T(3), {.x = 192, .step = 3, .value = 3, .stem = -1, .key = 69, .mark1 = 1});
    addNote(d, T(3), {.x = 222, .step = 8, .value = 3, .stem = 1, .key = 77, .mark1 = 0x81});

    // Bass staff 0..3: chords with seconds, stems both ways, accidental stacks, head types.
    addChord(d, B(0), 0, {2, 3, 4}, 3, -1);
    addChord(d, B(0), 60, {4, 5, 7}, 3, 1);
    // Read from the bottom up: step 0 gets accidental 1, step 2 gets 2, step 4 gets 1 and step 6
    // gets 3.
    addChord(d, B(0), 120, {0, 2, 4, 6}, 2, -1, {1, 2, 1, 3});
    addChord(d, B(0), 200, {5, 6}, 1, 0);
    addNote(d, B(1), {.x = 0, .step = 4, .value = 3, .stem = -1, .head = 2, .key = 50});
    addNote(d, B(1), {.x = 40, .step = 4, .value = 3, .stem = -1, .head = 3, .key = 50});
    addNote(d, B(1), {.x = 80, .step = 4, .value = 3, .stem = -1, .head = 5, .key = 50});
    addNote(d, B(1), {.x = 120, .step = 4, .value = 3, .stem = 1, .head = 8, .key = 50});
    addNote(d, B(1), {.x = 160, .step = 4, .value = 3, .stem = -1, .head = 107, .key = 50});
    addNote(d, B(1), {.x = 200, .step = -3, .value = 3, .stem = -1, .dots = 8, .key = 38});
    addChord(d, B(2), 0, {1, 2}, 4, 1);
    addChord(d, B(2), 64, {1, 2}, 4, -1);
    addChord(d, B(2), 128, {-2, 0, 1}, 3, -1, {2, 2, 2});
    addChord(d, B(2), 192, {6, 7, 8}, 3, 1, {1, 0, 1});
    // Clef changes inside measures.
    addSymbol(B(3), MsgKind::Clef, 40, 0, 3);
    addNote(d, B(3), {.x = 80, .step = 4, .value = 3, .stem = -1, .key = 60});
    addSymbol(B(3), MsgKind::Clef, 130, 0, 4);
    addNote(d, B(3), {.x = 170, .step = 2, .value = 3, .stem = -1, .key = 57});
    addSymbol(T(4), MsgKind::Clef, 60, 0, 5);
    addSymbol(T(4), MsgKind::Clef, 120, 0, 6);
    addSymbol(T(4), MsgKind::Clef, 180, 0, 7);
    addSymbol(T(5), MsgKind::Clef, 60, 0, 8);
    addSymbol(T(5), MsgKind::Clef, 120, 0, 2);
    addSymbol(T(5), MsgKind::Clef, 180, 0, 1);

    // Keys: D major from measure 4, A major at 6 (block start), then one sharp at 7 (two naturals),
    // two flats at 8, none at 12.
    for (short i = 4; i < 16; ++i)
        for (short st = 0; st < 4; ++st)
            if (CKvMeas* m = meas(d, st, i)) {
                // The two ladders must use the same measure limits, as kind and count are only
                // meaningful together. Measure 7 gives kind 1 with count 1, one sharp; measure 8
                // gives kind 2 with count 2, two flats.
                const int kind = i < 6 ? 1 : i < 7 ? 1 : i < 8 ? 1 : i < 12 ? 2 : 0;
                const int count = i < 6 ? 2 : i < 7 ? 3 : i < 8 ? 1 : i < 12 ? 2 : 0;
                m->m_byKeyType = static_cast<std::uint8_t>(kind);
                m->m_byKeyCount = static_cast<std::uint8_t>(count);
            }
    // Times: 3/4, common, cut, a text numerator, 6/8 with a second signature, in parentheses.
    for (short st = 0; st < 4; ++st) {
        // Each loop runs to the end and overwrites the one before, so the order matters. The
        // result is 3/4 in measures 5 to 8, form 1 in 9, form 2 in 10, the text numerator in 11
        // and 12, and form 0x40 from 13 on.
        for (short i = 5; i < 16; ++i) setTime(meas(d, st, i), 3, 4, 0);
        for (short i = 9; i < 16; ++i) setTime(meas(d, st, i), 4, 4, 1);
        for (short i = 10; i < 16; ++i) setTime(meas(d, st, i), 2, 2, 2);
        for (short i = 11; i < 16; ++i) setTime(meas(d, st, i), 5, 8, 3, "3+2");
        for (short i = 13; i < 16; ++i) {
            CKvMeas* m = meas(d, st, i);
            setTime(m, 6, 8, 0x40);
            // The second signature uses four-byte slots: "3" goes to offset 8 and "2" to offset
            // 12, past the 8 bytes setTime writes. The literal is split because "\02" would be
            // read as one octal escape.
            std::memcpy(m->m_szBeatsText + 8, "3\0\0\0" "2", 5);
            std::memcpy(m->m_szUnitText + 4, "8\0\0\0" "8", 5);
        }
    }
    // Numbered staff: a scale in D major with octaves, dashes, underlines and dots.
    const int dMajor[] = {62, 64, 66, 67, 69, 71, 73, 74};
    for (short i = 4; i < 8; ++i) {
        int k = 0;
        for (int v : {3, 4, 4, 2}) {
            // The scale starts one degree later in each measure, and measures 6 and 7 shift it an
            // octave up and down. In measure 6 the third note has index (2 + 6) % 8 = 0, so its
            // key is 62 + 12 = 74.
            addNote(d, N(i), {.x = static_cast<short>(k * 60), .step = 0, .value = v, .stem = 0,
                              .dots = (v == 2 && i == 5) ? 1 : 0, .key = dMajor[(k + i) % 8] + (i == 6 ? 12 : i == 7 ? -12 : 0)});
            ++k;
        }
    }
    addNote(d, N(0), {.x = 0, .value = 1, .stem = 0, .key = 60});
    addNote(d, N(1), {.x = 0, .value = 2, .stem = 0, .key = 62});
    addNote(d, N(1), {.x = 128, .value = 5, .stem = 0, .acc = 1, .key = 66});
    addNote(d, N(1), {.x = 192, .value = 3, .stem = 0, .dots = 1, .key = 67});
    addNote(d, N(2), {.x = 0, .value = 3, .stem = 0, .key = 72});
    addNote(d, N(2), {.x = 64, .value = 3, .stem = 0, .key = 48});
    addNote(d, N(2), {.x = 128, .value = 2, .stem = 0, .key = 65});
    // Tablature: fret numbers as heads.
    for (short i = 0; i < 4; ++i)
        for (int k = 0; k < 4; ++k)
            addNote(d, X(i), {.x = static_cast<short>(k * 60), .step = 2 * (k % 6), .value = 3, .stem = 1,
                              .head = 100 + k * 3 + i, .key = 52 + k});
    return doc;
}

// Two lyric verses under the treble's eighths (the second line hidden in every third measure), a chord
// name on each half measure, a dynamic under the bass of each measure.
static void addDenseTexts(CKvDoc& d) {
    const short sans = d.m_FontDatas.GetFontNumber("Liberation Sans");
    const int sp = d.m_nLineSpace;
    const char* chords[] = {"Eb", "Cm7", "Abmaj7", "Bb7(9)", "Fm7/Ab", "G7"};
    const char16_t* syllables[2][4] = {{u"la", u"le", u"lo", u"lu"}, {u"da", u"de", u"do", u"du"}};
    for (short i = 0; i < 30; ++i) {
        CKvMeas* m = meas(d, 0, i);
        if (!m) continue;
        const auto first = static_cast<std::uint16_t>(4 * sp);
        // The measure head holds one 16-bit line offset per verse, low byte first. The value
        // 0x8000 in place of an offset hides the verse, here in measures 2, 5, 8 and so on.
        const auto second = static_cast<std::uint16_t>(i % 3 == 2 ? 0x8000 : 6 * sp);
        const std::uint8_t lines[4] = {static_cast<std::uint8_t>(first & 0xFF), static_cast<std::uint8_t>(first >> 8),
                                       static_cast<std::uint8_t>(second & 0xFF), static_cast<std::uint8_t>(second >> 8)};
        m->SetHead(4, lines);
        short k = 0;
        for (short j = 0; j < m->GetMsgNum(); ++j) {
            CKvMsg* note = m->GetMsg(j);
            // The syllable counter advances on notes only, so other messages in the measure do not
            // use up a syllable.
            if (!note || note->m_nKind != MsgKind::Note) continue;
            for (short verse = 0; verse < 2; ++verse) {
                quorbel::LyricRecord record;
                record.font = static_cast<std::uint16_t>(sans);
                record.size = 9;
                record.text = syllables[verse][k % 4];
                const auto head = quorbel::writeLyricRecord(record);
                auto* lyric = new CKvMsg(static_cast<CKvObject*>(note));  // at the note: x offset 0
                lyric->m_nKind = MsgKind::Text;
                lyric->m_nVoice = 1;
                // For a lyric, y holds the verse number; the distance from the staff comes from
                // the line offsets in the measure head.
                lyric->m_nY = verse;
                lyric->SetHead(static_cast<short>(head.size()), head.data());
                note->AddMsg(lyric, 1, 1);
            }
            ++k;
        }
        for (short h = 0; h < 2; ++h) {
            CKvMsg* chord = addToMeas(*m, MsgKind::ChordNameText, static_cast<short>(8 + 128 * h),
                                      static_cast<short>(-9 * sp), 0);
            // Two names per measure out of six make the sequence repeat after three measures:
            // measure 2 ends on index 5, and measure 3 starts again at 0.
            chord->TextToKvMsg(chords[(2 * i + h) % 6]);
        }
        if (CKvMeas* bass = meas(d, 1, i))
            addToMeas(*bass, MsgKind::Dynamic, 20, static_cast<short>(2 * sp), static_cast<std::uint16_t>(1 + i % 8));
    }
}

std::unique_ptr<CKvDoc> makeDensePage() {
    auto doc = std::make_unique<CKvDoc>();
    a4(*doc);
    doc->m_pFileInfo->blocksPerPage_ = 6;
    doc->m_pFileInfo->measPerBlock_ = 5;
    doc->m_pFileInfo->staffDistance_ = 6;
    doc->m_pFileInfo->blockDistance_ = 8;
    // Six blocks of five measures are exactly the 30 measures asked for. Each measure gets 8
    // treble heads and 4 chords of 3, so 20 * 30 = 600 heads.
    if (!doc->CreateDocument(2, 30, 1, 4, 4)) return nullptr;
    CKvDoc& d = *doc;
    d.mainSystem()->GetStaff(0)->m_byJoinBegin = 4 | 1;
    d.mainSystem()->GetStaff(1)->m_byJoinEnd = 4 | 1;
    for (short i = 0; i < 30; ++i) {
        if (CKvMeas* m = meas(d, 1, i)) m->m_byClef = 2;
        for (short st = 0; st < 2; ++st)
            if (CKvMeas* m = meas(d, st, i)) {
                m->m_byKeyType = 2;
                m->m_byKeyCount = 3;
            }
        // Treble: eight eighths with accidentals, beamed in pairs, a slur over the first two beats and a tie
        // into the third.
        CKvMeas* treble = meas(d, 0, i);
        CKvMsg* eighth[8] = {};
        for (int k = 0; k < 8; ++k) {
            // Holds a stem direction, not a yes or no: pairs 0 and 2 get -1 (up), pairs 1 and 3
            // get 1 (down). The beam code below repeats this rule in its own test, and the two
            // must agree.
            const int up = (k / 2) % 2 ? 1 : -1;
            // Built with makeNote rather than addNote, because the notes are added to their beams
            // and not straight to the measure. Note 4 reuses the step of note 3, so the tie joins
            // equal heights: in measure 0 both get 2 + 9 % 8 = 3.
            eighth[k] = makeNote(d, *treble,
                                 {.x = static_cast<short>(k * 32), .step = 2 + ((k == 4 ? 3 : k) * 3 + i) % 8,
                                  .value = 4, .stem = up, .acc = (k % 3 == 0) ? 1 + k % 5 : 0, .key = 64 + k});
        }
        const int sp = d.m_nLineSpace;
        for (int pair = 0; pair < 4; ++pair) {
            CKvMsg* a = eighth[2 * pair];
            CKvMsg* b = eighth[2 * pair + 1];
            auto* beam = new CKvMsg(treble);
            beam->m_nKind = MsgKind::Beam;
            beam->m_nVoice = 1;
            beam->m_nX = a->m_nX;
            const bool down = pair % 2 != 0;
            // The beam lies three and a half spaces beyond the outermost note of the pair, on the
            // stem side: the largest y when stems go down, the smallest when they go up. With a
            // line space of 5 the distance is 35 / 2 = 17.
            const int tip = down ? std::max(a->m_nY, b->m_nY) + 7 * sp / 2 : std::min(a->m_nY, b->m_nY) - 7 * sp / 2;
            // Equal y at both ends makes the beam level.
            beam->m_nY = beam->m_nY2 = static_cast<std::int16_t>(tip);
            treble->AddMsg(beam, 1, 1);
            beam->AddMsg(a, 1, 1);
            beam->AddMsg(b, 1, 1);
        }
        // Hangs one curve on both of its notes. The start note is the parent and is named by ID in
        // m_dwLinkID; the end note's ID goes into m_nStem, which is no stem length here. Both
        // notes must exist before the call.
        auto curve = [](std::uint8_t kind, CKvMsg* a, CKvMsg* b, int dy, int height) {
            auto* c = new CKvMsg(static_cast<CKvObject*>(a));
            c->m_nKind = kind;
            c->m_nVoice = 1;
            a->AddMsg(c, 1, 1);
            b->AddMsg(c, 0, 0);
            c->m_dwLinkID = a->m_dwMsgID;
            c->m_nStem = static_cast<std::int32_t>(b->m_dwMsgID);
            c->m_nX = c->m_nX2 = 8;
            c->m_nY = c->m_nY2 = static_cast<std::int16_t>(dy);
            c->m_wLayoutA = c->m_wLayoutB = static_cast<std::uint16_t>(height);
        };
        curve(MsgKind::Slur, eighth[0], eighth[3], 10, 16);
        curve(MsgKind::Tie, eighth[3], eighth[4], -8, -8);
        // Quarter chords 64 units apart. The two lower notes form a second, and k % 3 lifts the
        // chord: k = 2 gives steps 3, 4 and 6, and k = 3 returns to 1, 2 and 4.
        for (int k = 0; k < 4; ++k)
            addChord(d, meas(d, 1, i), static_cast<short>(k * 64), {1 + k % 3, 2 + k % 3, 4 + k % 3}, 3,
                     k % 2 ? 1 : -1, {k % 2 ? 2 : 0, 0, 3});
    }
    // Comes last because it looks for notes already present in the measures.
    addDenseTexts(d);
    return doc;
}

std::unique_ptr<CKvDoc> makeSampleScore() {
    auto doc = std::make_unique<CKvDoc>();
    a4(*doc);
    doc->m_pFileInfo->blocksPerPage_ = 3;
    doc->m_pFileInfo->measPerBlock_ = 4;
    // 36 measures at four per block make nine blocks, which fill three pages of three.
    if (!doc->CreateDocument(2, 36, 1, 4, 4)) return nullptr;
    CKvSystem& system = *doc->mainSystem();
    system.GetStaff(0)->m_byJoinBegin = 4 | 1;
    system.GetStaff(1)->m_byJoinEnd = 4 | 1;

    // Bar types along the first page.
    forStaves(*doc, 0, [](CKvMeas& m) { m.m_byRightBar = 4; });   // double
    forStaves(*doc, 1, [](CKvMeas& m) { m.m_byRightBar = 2; });   // end repeat
    forStaves(*doc, 2, [](CKvMeas& m) { m.m_byLeftBar = 2; });    // start repeat mid-system
    forStaves(*doc, 2, [](CKvMeas& m) { m.m_byRightBar = 6; });   // dashed
    forStaves(*doc, 4, [](CKvMeas& m) { m.m_byLeftBar = 2; });    // start repeat at a system start
    forStaves(*doc, 5, [](CKvMeas& m) { m.m_byRightBar = 3; });   // final bar mid-score
    forStaves(*doc, 6, [](CKvMeas& m) { m.m_byLeftBar = 4; });    // double at the measure start
    forStaves(*doc, 7, [](CKvMeas& m) { m.m_byRightBar = 1; });
    // A key change after the second system (courtesy column) and a time change after the third.
    for (short i = 8; i < 36; ++i)
        forStaves(*doc, i, [](CKvMeas& m) {
            m.m_byKeyType = 1;
            m.m_byKeyCount = 2;
        });
    // Measure 12 likewise opens the fourth block, which is the first on the second page.
    for (short i = 12; i < 36; ++i)
        forStaves(*doc, i, [](CKvMeas& m) {
            m.m_nBeats = 3;
            m.m_nBeatUnit = 4;
        });
    return doc;
}

std::unique_ptr<CKvDoc> makeFullPage() {
    auto doc = std::make_unique<CKvDoc>();
    a4(*doc);
    doc->m_pFileInfo->blocksPerPage_ = 4;
    doc->m_pFileInfo->measPerBlock_ = 4;
    doc->m_pFileInfo->staffDistance_ = 6;
    doc->m_pFileInfo->blockDistance_ = 8;
    if (!doc->CreateDocument(3, 16, 1, 4, 4)) return nullptr;
    CKvSystem& system = *doc->mainSystem();
    // Staff 0 both begins and ends its group, giving a group of a single staff. Bit 2 selects the
    // bracket where bit 4 selects the brace of staves 1 and 2.
    system.GetStaff(0)->m_byJoinBegin = 2 | 1;
    system.GetStaff(0)->m_byJoinEnd = 2 | 1;
    system.GetStaff(1)->m_byJoinBegin = 4 | 1;
    system.GetStaff(2)->m_byJoinEnd = 4 | 1;
    return doc;
}

std::unique_ptr<CKvDoc> makeTextPage() {
    // Has to precede utf8ToCodePage below, which takes no code page argument and so depends on the
    // current setting.
    platform::setCodePage("CP932");
    auto doc = std::make_unique<CKvDoc>();
    a4(*doc);
    doc->m_pFileInfo->blocksPerPage_ = 2;
    doc->m_pFileInfo->measPerBlock_ = 4;
    doc->m_pFileInfo->firstLength_ = 330;
    doc->m_pFileInfo->blockDistance_ = 14;
    if (!doc->CreateDocument(2, 8, 1, 4, 4)) return nullptr;
    CKvSystem& system = *doc->mainSystem();
    system.GetStaff(0)->m_byJoinBegin = 4 | 1;
    system.GetStaff(1)->m_byJoinEnd = 4 | 1;
    const std::string flute = "Flute";
    const std::string piano = platform::utf8ToCodePage("ピアノ");
    std::copy(flute.begin(), flute.end(), system.GetStaff(0)->m_szName);
    std::copy(piano.begin(), piano.end(), system.GetStaff(1)->m_szName);
    doc->m_CtrlTool.fonts_[CKvCtrlTool::F3].setFaceName("IPAGothic");
    doc->m_CtrlTool.fonts_[CKvCtrlTool::F3].lfHeight = 11;

    const short serif = doc->m_FontDatas.GetFontNumber("Liberation Serif");
    const short gothic = doc->m_FontDatas.GetFontNumber("IPAGothic");
    const short sans = doc->m_FontDatas.GetFontNumber("Liberation Sans");
    CKvPage& page = *doc->GetPage(0);
    // Alignment 1 centres the text in its box and 0xFFFF sets it to the right. The title and
    // subtitle boxes span the full usable width of 628, so they are centred on the page.
    addPageText(page, 0, 10, 628, 40, richText(1, gothic, 1, 20, 0, {u"ソナチネ Sonatine"}));
    addPageText(page, 0, 50, 628, 24, richText(1, serif, 2, 12, 0x505050, {u"centred subtitle, italic"}));
    // Style 0x0001 asks for a frame; the next text uses 0x0101 to get the frame on the outside.
    addPageText(page, 20, 90, 220, 70, richText(0xFFFE, sans, 0, 11, 0, {u"Framed text, inside", u"second line"}), 0x0001);
    addPageText(page, 260, 100, 150, 30, richText(0xFFFE, sans, 4, 11, 0x0000C0, {u"Frame outside"}), 0x0101);
    addPageText(page, 420, 90, 200, 50, richText(0xFFFF, gothic, 0, 12, 0, {u"作曲：山田 耕作", u"right aligned"}));
    // Style is passed as 0 only to reach the last argument, which makes the text vertical.
    addPageText(page, 560, 150, 50, 160, richText(0xFFFE, gothic, 0, 14, 0x8000, {u"縦書きの歌"}), 0, 1);
    // Empty lines leave just the attributes, and the run is appended by hand in single-byte text.
    // It has no trailer, so its length is the bare 11 characters; the zero high byte limits such a
    // run to 255.
    std::vector<std::uint8_t> page8 = richText(1, sans, 0, 10, 0, {});
    const std::string placeholder = "- page #P -";
    page8.push_back(quorbel::kTextTagRun);
    page8.push_back(static_cast<std::uint8_t>(placeholder.size()));
    page8.push_back(0);
    page8.insert(page8.end(), placeholder.begin(), placeholder.end());
    addPageText(page, 0, 950, 628, 20, page8);

    // The fallback keeps the offsets below from collapsing to 0 when the document has no line
    // space.
    const int sp = doc->m_nLineSpace ? doc->m_nLineSpace : 5;
    // Dynamics 1 to 16 under the lower staff, two per measure.
    for (std::uint16_t d = 1; d <= 16; ++d)
        addToMeas(*meas(*doc, 1, static_cast<short>((d - 1) / 2)), MsgKind::Dynamic, d % 2 ? 30 : 150,
                  static_cast<short>(4 * sp), d);
    // Metronome marks: version 0 (quarter = 120 in parentheses, quarter = dotted quarter) and version 1
    // (words and a number, a note and a number).
    CKvMsg* m0 = addToMeas(*meas(*doc, 0, 0), MsgKind::Metronome, 10, static_cast<short>(-7 * sp), 0xFFFF);
    m0->m_wStyle = 3;
    m0->m_dwLinkID = 120;
    m0->m_byState = 1;
    CKvMsg* m1 = addToMeas(*meas(*doc, 0, 2), MsgKind::Metronome, 10, static_cast<short>(-7 * sp), 3);
    m1->m_wStyle = 3;
    m1->m_byDots = 1;
    // Ten bytes of font settings, with the words following directly. With "Allegro" the head is 17
    // bytes long.
    std::vector<std::uint8_t> style = {static_cast<std::uint8_t>(sans), 0, 10, 0, 1, static_cast<std::uint8_t>(serif), 0, 0, 0, 1};
    for (char c : std::string("Allegro")) style.push_back(static_cast<std::uint8_t>(c));
    CKvMsg* m4 = addToMeas(*meas(*doc, 0, 4), MsgKind::Metronome, 10, static_cast<short>(-7 * sp), 0xFFFF);
    m4->m_wFlags = 1;
    m4->m_wStyle = 3;
    m4->m_dwLinkID = 132;
    m4->SetHead(static_cast<short>(style.size()), style.data());
    CKvMsg* m6 = addToMeas(*meas(*doc, 0, 6), MsgKind::Metronome, 10, static_cast<short>(-7 * sp), 0xFFFF);
    m6->m_wFlags = 1;
    m6->m_wStyle = 2;
    m6->m_byAccidental = 1;
    m6->m_dwLinkID = 60;
    // Passes only the first five bytes of the same buffer, so this mark gets the first part of the
    // settings and no words.
    m6->SetHead(5, style.data());
    // Runs once the types, numbers and heads are complete, so the control points are made from
    // finished marks.
    for (CKvMsg* m : {m0, m1, m4, m6}) m->MakeMsgCtrlPoint();

    // A lyric line in measures 3 and 4 of the upper staff: verse 0 three line spaces under the staff.
    const char16_t* syllables[] = {u"さ", u"く", u"ら", u"咲", u"く", u"春", u"①", u"ｶﾅ"};
    for (short j = 2; j < 4; ++j) {
        CKvMeas& m = *meas(*doc, 0, j);
        const auto line = static_cast<std::uint16_t>(3 * sp);
        const std::uint8_t lines[2] = {static_cast<std::uint8_t>(line & 0xFF), static_cast<std::uint8_t>(line >> 8)};
        m.SetHead(2, lines);
        for (short k = 0; k < 4; ++k) {
            // Quarter notes at x 16, 76, 136 and 196, there to carry the lyrics.
            CKvMsg* note = addToMeas(m, MsgKind::Note, static_cast<short>(16 + 60 * k), 0, 3);
            quorbel::LyricRecord record;
            record.font = static_cast<std::uint16_t>(gothic);
            record.size = 12;
            // Four syllables per measure: j = 3 with k = 1 takes index 5. The last two, a circled
            // digit and half-width kana, cover less usual character forms.
            record.text = syllables[(j - 2) * 4 + k];
            const auto head = quorbel::writeLyricRecord(record);
            auto* lyric = new CKvMsg(static_cast<CKvObject*>(note));  // at the note: x offset 0
            lyric->m_nKind = MsgKind::Text;
            lyric->m_nVoice = 1;
            lyric->SetHead(static_cast<short>(head.size()), head.data());
            note->AddMsg(lyric, 1, 1);
        }
    }
    // Room for the staff names left of the first block, then their positions.
    CKvBlock& first = *page.GetBlock(0);
    first.ShiftToRight(first.m_rcBlock.left + 70);
    // Must follow the shift, so that the names are placed against the block's new left edge.
    doc->MakeAllPageStaffName();
    return doc;
}

}  // namespace rendersheet

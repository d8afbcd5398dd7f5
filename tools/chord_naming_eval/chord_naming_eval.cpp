// Names the melody of each omr-dev lead sheet (d01..d05 by default) with the automatic chord naming and
// compares, beat by beat, the chord in force with the printed one.
//
//   chord_naming_eval <omr-dev folder> [piece prefix ...]
//
// The melody is built from truth-page1.json: the first staff's notes (the highest of a chord) and rests of
// voice 1, key and time signatures; each symbol lasts until the next onset of its voice or the measure's end,
// so dots, ties and tuplets come with the onsets. Prints, per piece and overall, the share of beats whose
// root agrees and whose root and major/minor quality agree, beside the tonic chord on every beat.
// Exit 77 (skipped) without the folder.

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "engine/editing/kv_doc.h"
#include "engine/harmony/chord_root_bass.h"
#include "engine/harmony/chord_symbol.h"
#include "engine/model/engine_context.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_system.h"

namespace {

constexpr int kSkipped = 77;
// Ticks per quarter note, so a whole note has 960.
constexpr int kQuarter = 240;
constexpr int kWhole = 4 * kQuarter;

struct Fraction {
    long num = 0;
    long den = 1;
};
// Reads "3/8" as 3 over 8 and "2" as 2 over 1. Text that is no number gives 0, and the denominator
// is kept at 1 or more so that ticksOf can divide by it.
Fraction parseFraction(const QString& text) {
    const auto parts = text.split('/');
    Fraction f;
    f.num = parts.value(0).toLong();
    f.den = std::max(1L, parts.value(1, "1").toLong());
    return f;
}
// Onsets are fractions of a whole note from the start of the measure: "3/8" becomes 3 * 960 / 8 =
// 360. Fractions that do not divide evenly are cut, so "1/7" gives 137.
int ticksOf(const QString& onset) {
    const Fraction f = parseFraction(onset);
    return static_cast<int>(f.num * kWhole / f.den);
}

// A chord reduced to what is compared: root pitch class and minor quality.
struct Chord {
    // -1 stands for no known chord; compare does not count beats whose printed root is -1.
    int root = -1;
    bool minor = false;
};

int pitchClass(const QString& step, int alter) {
    static const std::map<QString, int> kSteps = {{"C", 0}, {"D", 2}, {"E", 4}, {"F", 5}, {"G", 7}, {"A", 9}, {"B", 11}};
    const auto it = kSteps.find(step);
    if (it == kSteps.end()) return -1;
    // The second modulo brings negative sums back into 0 to 11: C flat is -1 and becomes 11, B
    // sharp is 12 and becomes 0.
    return ((it->second + alter) % 12 + 12) % 12;
}

// One melody note or rest. The measure counts from 0 at the first measure of the piece; start and
// duration are in ticks within that measure.
struct Symbol {
    int meas;
    int start;
    int duration;
    int key;  // 0 for a rest
};

struct Piece {
    std::string name;
    int measures = 0;
    std::vector<std::pair<int, int>> times;  // beats, unit per measure
    // Positive for sharps, negative for flats.
    int fifths = 0;
    bool minorKey = false;
    std::vector<Symbol> symbols;
    // Ordered by measure and then tick, which the range walk in compare relies on.
    std::map<std::pair<int, int>, Chord> printed;  // (measure, tick) -> chord
};

// Reads the melody, time signatures, key and printed chords of one piece. Returns nothing when the
// file cannot be opened or lists no systems; text that is not valid JSON parses to an empty object
// and ends the same way.
std::optional<Piece> readPiece(const std::filesystem::path& folder) {
    QFile file(QString::fromStdString((folder / "truth-page1.json").string()));
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
    Piece piece;
    piece.name = folder.filename().string();
    // Starts above any real index, so without systems last stays below first and the test after
    // the loop rejects the piece.
    int first = 1 << 30;
    int last = 0;
    for (const auto& s : root["systems"].toArray()) {
        first = std::min(first, s.toObject()["first_measure_idx"].toInt());
        last = std::max(last, s.toObject()["last_measure_idx"].toInt());
    }
    if (last < first) return std::nullopt;
    piece.measures = last - first + 1;
    piece.times.assign(static_cast<std::size_t>(piece.measures), {4, 4});
    // Carried from system to system: one without a time signature of its own keeps the previous
    // one, and 4/4 holds until the first is seen.
    std::pair<int, int> time{4, 4};
    bool keySet = false;
    for (const auto& s : root["systems"].toArray()) {
        const QJsonObject system = s.toObject();
        const QJsonObject info = system["staff_info"].toArray().at(0).toObject();
        const QJsonObject t = info["time"].toObject();
        if (!t.isEmpty()) time = {t["beats"].toString().toInt(), t["beat_type"].toString().toInt()};
        // The key comes from the first system alone and holds for the whole piece.
        if (!keySet) {
            piece.fifths = info["key"].toObject()["fifths"].toInt();
            piece.minorKey = info["key"].toObject()["mode"].toString() == "minor";
            keySet = true;
        }
        for (int m = system["first_measure_idx"].toInt(); m <= system["last_measure_idx"].toInt(); ++m)
            if (m - first >= 0 && m - first < piece.measures) piece.times[static_cast<std::size_t>(m - first)] = time;
    }
    struct Onset {
        int meas;
        int tick;
        int key;
    };
    std::vector<Onset> onsets;
    auto take = [&](const QJsonArray& list, bool notes) {
        for (const auto& v : list) {
            const QJsonObject o = v.toObject();
            // A missing voice counts as voice 1. A note is taken only when its grace value is an
            // explicit null; rests are not tested for it.
            if (o["staff"].toInt() != 0 || o["voice"].toInt(1) != 1 || (notes && !o["grace"].isNull())) continue;
            const int meas = o["measure_idx"].toInt() - first;
            if (meas < 0 || meas >= piece.measures) continue;
            // Rests get key 0, which also sorts them behind a note at the same onset.
            onsets.push_back({meas, ticksOf(o["onset"].toString()), notes ? o["midi"].toInt() : 0});
        }
    };
    take(root["notes"].toArray(), true);
    take(root["rests"].toArray(), false);
    // One symbol per onset: the highest note of a chord.
    std::stable_sort(onsets.begin(), onsets.end(), [](const Onset& a, const Onset& b) {
        if (a.meas != b.meas) return a.meas < b.meas;
        if (a.tick != b.tick) return a.tick < b.tick;
        // Higher keys first, so the first entry of each onset is the one to keep and the loop
        // below can skip the rest.
        return a.key > b.key;
    });
    for (std::size_t i = 0; i < onsets.size(); ++i) {
        if (i > 0 && onsets[i].meas == onsets[i - 1].meas && onsets[i].tick == onsets[i - 1].tick) continue;
        const auto [beats, unit] = piece.times[static_cast<std::size_t>(onsets[i].meas)];
        // Length of the measure in ticks, the end of its last symbol: 6/8 gives 6 * 960 / 8 = 720.
        int end = unit > 0 ? beats * kWhole / unit : kWhole;
        // Looks past the other notes of the same chord to the next onset. In 4/4, onsets at 0 and
        // 360 last 360 and 600 ticks; an onset in a later measure leaves the end at the bar line.
        for (std::size_t k = i + 1; k < onsets.size(); ++k)
            if (onsets[k].meas != onsets[i].meas || onsets[k].tick != onsets[i].tick) {
                if (onsets[k].meas == onsets[i].meas) end = onsets[k].tick;
                break;
            }
        // At least one tick, even for an onset at or beyond the computed end of the measure.
        piece.symbols.push_back({onsets[i].meas, onsets[i].tick, std::max(1, end - onsets[i].tick), onsets[i].key});
    }
    for (const auto& v : root["chord_symbols"].toArray()) {
        const QJsonObject c = v.toObject();
        const int meas = c["measure_idx"].toInt() - first;
        if (meas < 0 || meas >= piece.measures) continue;
        Chord chord;
        chord.root = pitchClass(c["root"].toString(), c["root_alter"].toInt());
        const QString kind = c["kind"].toString();
        // The prefix test also takes in kinds such as "minor-seventh". The diminished kinds count
        // as minor because they share the minor third.
        chord.minor = kind.startsWith("minor") || kind == "diminished" || kind == "half-diminished";
        // A later chord at the same position replaces the earlier one. An unknown root is stored
        // as -1 and keeps the following beats out of the count until the next printed chord.
        piece.printed[{meas, ticksOf(c["onset"].toString())}] = chord;
    }
    return piece;
}

// The engine score of the melody; notes carry their MIDI head and start time.
std::unique_ptr<CKvDoc> buildScore(const Piece& piece) {
    // Builds one part with one staff line of measures, in the tick positions of the piece. Returns
    // null when the document cannot be created.
    auto doc = std::make_unique<CKvDoc>();
    doc->m_nLineSpace = 20;
    // The document is created with the first measure's time; the loop below then gives each
    // measure its own.
    const auto [beats, unit] = piece.times.front();
    if (!doc->CreateDocument(1, piece.measures, 1, static_cast<short>(beats), static_cast<short>(unit))) return nullptr;
    CKvSystem& system = *doc->mainSystem();
    // The signed count is split into a type, 1 for sharps, 2 for flats and 0 for neither, and a
    // number of signs: -3 becomes type 2 with 3 signs.
    const std::uint8_t keyType = piece.fifths > 0 ? 1 : piece.fifths < 0 ? 2 : 0;
    const auto keyCount = static_cast<std::uint8_t>(std::abs(piece.fifths));
    for (int m = 0; m < piece.measures; ++m) {
        CKvMeas& meas = *system.GetMeas(0, static_cast<short>(m));
        const auto [b, u] = piece.times[static_cast<std::size_t>(m)];
        meas.m_nBeats = static_cast<std::int16_t>(b);
        meas.m_nBeatUnit = static_cast<std::int16_t>(u);
        // Called once both time fields are set; the horizontal positions below divide by
        // m_nWholeCount.
        meas.CalcWholeCount();
        meas.m_byKeyType = keyType;
        meas.m_byKeyCount = keyCount;
    }
    for (const Symbol& s : piece.symbols) {
        CKvMeas& meas = *system.GetMeas(0, static_cast<short>(s.meas));
        auto* msg = new CKvMsg(&meas);
        msg->m_nKind = s.key ? MsgKind::Note : MsgKind::Rest;
        msg->m_nVoice = 1;
        msg->m_wType = 3;
        // Scales the start to 256 steps across the measure: tick 480 with a whole count of 960
        // lands at 128.
        msg->m_nX = static_cast<std::int16_t>(s.start * 256 / std::max(1, static_cast<int>(meas.m_nWholeCount)));
        if (s.key) {
            const auto length = static_cast<std::uint32_t>(s.duration);
            // The key is the first byte, and the duration sits in the fifth and sixth, low byte
            // first: 360 ticks are stored as 104 and 1.
            const std::uint8_t head[kNoteHeadBytes] = {static_cast<std::uint8_t>(s.key), 100, 0, 1,
                                                       static_cast<std::uint8_t>(length & 0xFF),
                                                       static_cast<std::uint8_t>((length >> 8) & 0xFF), 0, 0, 0, 0, 0, 0};
            msg->SetHead(static_cast<short>(kNoteHeadBytes), head);
        }
        // The measure receives the raw pointer, and nothing here deletes it afterwards.
        meas.AddMsg(msg, 1);
        // Holds the same ticks as the printed chords' keys, so compare can place named chords by
        // it directly.
        msg->m_wStartTime = static_cast<std::int16_t>(s.start);
    }
    return doc;
}

// Beat counts, for the automatic naming and for the constant tonic chord. A quality hit also needs
// the root to agree, so quality never exceeds root.
struct Tally {
    long beats = 0;
    long root = 0;
    long quality = 0;
    long tonicRoot = 0;
    long tonicQuality = 0;
    // Sums counts, not percentages, so longer pieces weigh more in the overall line.
    void add(const Tally& t) {
        beats += t.beats;
        root += t.root;
        quality += t.quality;
        tonicRoot += t.tonicRoot;
        tonicQuality += t.tonicQuality;
    }
};

// First collects the chords attached to the notes, keyed by measure and tick like the printed
// ones, then steps through the beats with both chords in force and counts agreements.
Tally compare(const Piece& piece, CKvDoc& doc) {
    std::map<std::pair<int, int>, Chord> named;
    CKvSystem& system = *doc.mainSystem();
    for (int m = 0; m < piece.measures; ++m) {
        CKvMeas& meas = *system.GetMeas(0, static_cast<short>(m));
        for (short i = 0; i < meas.GetMsgNum(); ++i) {
            CKvMsg* note = meas.GetMsg(i);
            if (!note) continue;
            for (short k = 0; k < note->GetMsgNum(); ++k)
                if (auto* c = dynamic_cast<CChordSymbol*>(note->GetMsg(k))) {
                    Chord chord;
                    if (c->m_nRootNo < 0 || static_cast<std::size_t>(c->m_nRootNo) >= kRootSemitones.size()) continue;
                    chord.root = (static_cast<int>(kRootSemitones[static_cast<std::size_t>(c->m_nRootNo)]) % 12 + 12) % 12;
                    const std::string& suffix = c->m_Surfix.GetRealName();
                    // "m7" is minor, while "maj7" begins with the same letter and has to be
                    // excluded. An empty suffix is major.
                    chord.minor = !suffix.empty() && suffix[0] == 'm' && suffix.rfind("maj", 0) != 0;
                    named[{m, note->m_wStartTime}] = chord;
                }
        }
    }
    // Index 0 is C, 1 to 7 are the sharp keys and 8 to 14 the flat keys. Three flats give index 7
    // + 3 = 10, which holds 3, E flat.
    static const int kMajorTonics[15] = {0, 7, 2, 9, 4, 11, 6, 1, 5, 10, 3, 8, 1, 6, 11};
    const int index = piece.fifths > 0 ? std::min(piece.fifths, 7) : piece.fifths < 0 ? 7 + std::min(-piece.fifths, 7) : 0;
    Chord tonic{kMajorTonics[index], piece.minorKey};
    // Nine semitones up from the major tonic is the relative minor: E flat, 3 + 9 = 12, becomes 0,
    // C minor.
    if (piece.minorKey) tonic.root = (tonic.root + 9) % 12;
    Tally t;
    // Declared outside the loop so that a chord goes on sounding across bar lines until another
    // replaces it.
    Chord printedNow, namedNow;
    for (int m = 0; m < piece.measures; ++m) {
        const auto [beats, unit] = piece.times[static_cast<std::size_t>(m)];
        const int length = unit > 0 ? beats * kWhole / unit : kWhole;
        // A beat is one unit of the time signature: 6/8 has six beats of 120 ticks.
        const int beat = beats > 0 ? length / beats : length;
        auto inForce = [&](const std::map<std::pair<int, int>, Chord>& chords, Chord& now, int from, int to) {
            // The last chord between from and to wins; with none in that range the previous one
            // stays in force.
            for (auto it = chords.lower_bound({m, from}); it != chords.end() && it->first.first == m && it->first.second <= to; ++it)
                now = it->second;
        };
        for (int b = 0; b < std::max(1, beats); ++b) {
            // Starts one tick after the previous beat, so no chord is visited twice. In 4/4 the
            // second beat covers ticks 1 to 240, so a chord at 120 takes effect there; the first
            // beat takes in everything up to tick 0.
            const int from = b == 0 ? -1 << 20 : b * beat + 1;
            inForce(piece.printed, printedNow, from, b * beat);
            inForce(named, namedNow, from, b * beat);
            if (printedNow.root < 0) continue;
            ++t.beats;
            // A beat on which nothing has been named yet has root -1 and counts as a miss.
            if (namedNow.root == printedNow.root) {
                ++t.root;
                if (namedNow.minor == printedNow.minor) ++t.quality;
            }
            if (tonic.root == printedNow.root) {
                ++t.tonicRoot;
                if (tonic.minor == printedNow.minor) ++t.tonicQuality;
            }
        }
    }
    return t;
}

// Zero beats give 0 instead of a division by zero.
double percent(long part, long whole) { return whole > 0 ? 100.0 * static_cast<double>(part) / static_cast<double>(whole) : 0.0; }

void print(const std::string& name, const Tally& t) {
    std::printf("%-24s beats %4ld  root %5.1f %%  root+quality %5.1f %%  | tonic: root %5.1f %%  root+quality %5.1f %%\n",
                name.c_str(), t.beats, percent(t.root, t.beats), percent(t.quality, t.beats), percent(t.tonicRoot, t.beats),
                percent(t.tonicQuality, t.beats));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || !std::filesystem::is_directory(argv[1])) {
        std::printf("chord_naming_eval: no omr-dev folder, skipped\n");
        return kSkipped;
    }
    std::vector<std::string> prefixes;
    for (int i = 2; i < argc; ++i) prefixes.emplace_back(argv[i]);
    if (prefixes.empty()) prefixes = {"d01", "d02", "d03", "d04", "d05"};
    std::vector<std::filesystem::path> folders;
    // The underscore ends the prefix: "d01" takes "d01_x" but not "d010_x". A prefix given twice
    // lists its folder twice.
    for (const auto& entry : std::filesystem::directory_iterator(argv[1]))
        for (const auto& p : prefixes)
            if (entry.is_directory() && entry.path().filename().string().rfind(p + "_", 0) == 0) folders.push_back(entry.path());
    // Directory iteration has no fixed order; sorting keeps the output the same from run to run.
    std::sort(folders.begin(), folders.end());
    if (folders.empty()) {
        std::printf("chord_naming_eval: no piece found, skipped\n");
        return kSkipped;
    }
    Tally all;
    int failures = 0;
    for (const auto& folder : folders) {
        // Resets the engine context before each piece, ahead of building its document.
        quorbel::resetEngineContext();
        const auto piece = readPiece(folder);
        // A piece without notes or rests counts as a failure too, and the remaining pieces are
        // still evaluated.
        if (!piece || piece->symbols.empty()) {
            std::printf("%s: unreadable\n", folder.filename().string().c_str());
            ++failures;
            continue;
        }
        auto doc = buildScore(*piece);
        if (!doc) {
            ++failures;
            continue;
        }
        // The naming has to finish before compare, which looks for the chord symbols among the
        // notes' own messages.
        doc->m_AutoCodeName.Open(doc.get());
        doc->m_AutoCodeName.Process(0);
        doc->m_AutoCodeName.Close();
        const Tally t = compare(*piece, *doc);
        print(piece->name, t);
        all.add(t);
    }
    print("overall", all);
    // One failed piece is enough for exit code 1, although the overall line still covers the
    // pieces that worked.
    return failures ? 1 : 0;
}

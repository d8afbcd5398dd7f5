/*
 * Turns typed note names into MIDI key numbers, and separately works out the master volume from
 * the mixer's channels. The name parser reads one character at a time through a small state
 * machine, then looks the pitch up in a table of twelve names to get its semitone. The volume
 * reader stores its result in the shared application context.
 */
#include "app/shell/note_names.h"

#include <array>
#include <optional>
#include <string>

#include "app/shell/app_context.h"
#include "platform/ui/command_ids.h"
#include "platform/ui/message_box.h"

namespace partivona {
namespace {

constexpr std::array<const char*, 12> kDefaultPitchNames = {"C",  "C#", "D",  "D#", "E",  "F",
                                                            "F#", "G",  "G#", "A",  "A#", "B"};
constexpr int kLowestOctave = -2;

enum class State { Start, Letter, Sharp, Minus, Octave };

bool octaveDigit(char c) { return c >= '0' && c <= '8'; }

}  // namespace

// Accepts a letter in either case, then an octave digit that may follow one '#' or one '-'.
// Anything after the digit makes the whole name invalid.
std::uint8_t NoteNameToMidiKey(std::string_view name) {
    if (name.empty()) return kNotANoteName;
    State state = State::Start;
    std::string pitch;
    std::optional<int> octave;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        switch (state) {
        case State::Start:
            if (c >= 'a' && c <= 'g') pitch = static_cast<char>(c - 'a' + 'A');
            else if (c >= 'A' && c <= 'G') pitch = c;
            else return kNotANoteName;
            state = State::Letter;
            break;
        case State::Letter:
            if (c == '#') {
                pitch += '#';
                state = State::Sharp;
            } else if (c == '-') {
                state = State::Minus;
            } else if (octaveDigit(c)) {
                octave = c - '0';
                state = State::Octave;
            } else {
                return kNotANoteName;
            }
            break;
        case State::Sharp:
        case State::Minus:
            if (!octaveDigit(c)) return kNotANoteName;
            octave = state == State::Minus ? -(c - '0') : c - '0';
            state = State::Octave;
            break;
        case State::Octave:
            return kNotANoteName;
        }
    }
    // The octave is still empty when the name ends early, as in "C" or "C#".
    if (!octave || *octave < kLowestOctave || *octave > 8) return kNotANoteName;
    for (std::uint32_t index = 0; index < kDefaultPitchNames.size(); ++index) {
        // A name from the string resources takes precedence over the built-in one. The comparison
        // is exact, and pitch holds an upper-case letter with an optional '#'.
        const std::string known = platform::ui::findString(platform::ui::IDS_PITCH_NAME_FIRST + index)
                                      .value_or(kDefaultPitchNames[index]);
        if (known != pitch) continue;
        // Octave -1 starts at key 0, hence the added 12: "A4" gives 4 * 12 + 12 + 9 = 69.
        const int key = *octave * 12 + 12 + static_cast<int>(index);
        if (key < 0 || key > 127) return kNotANoteName;
        return static_cast<std::uint8_t>(key);
    }
    return kNotANoteName;
}

void ReadMasterVolume() {
    // Without a mixer, or when a step fails, the last value stays.
    AppContext& ctx = appContext();
    if (!ctx.mixer || !ctx.mixer->present()) return;
    const auto volumes = ctx.mixer->channelVolumes();
    if (!volumes || volumes->empty()) return;
    std::uint32_t sum = 0;
    for (std::uint16_t v : *volumes) sum += v;
    // Plain average, rounded down: channels at 100 and 101 give 100. The empty check above
    // prevents a division by zero.
    ctx.masterVolume = static_cast<std::uint16_t>(sum / volumes->size());
}

}  // namespace partivona

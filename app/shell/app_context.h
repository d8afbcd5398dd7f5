// The program's process-wide values: what start-up fills for the other parts of the program (folders, the
// "ChangingPage" event, the pattern buffer, the resource bundle, levels and paths), and the application
// globals with their initial values. One context for the process; the application object fills it in
// its start-up and empties it in its shutdown (tests start and stop the application many times).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "app/shell/doc_services.h"
#include "app/shell/engine_seams.h"
#include "app/shell/manual_reset_event.h"
#include "platform/midi/mixer.h"

namespace platform::gdi {
class QtFontEngine;
}
namespace platform::ui {
class ResourceBundle;
}

namespace partivona {

class CDravelApp;
class CDravelView;

// The General MIDI instrument short names that the part list reads by index.
inline constexpr std::array<const char*, 16> kInstrumentGroupNames = {
    "Grand Piano", "Harpsichord", "Vibraphone", "Rock Organ", "Accordion", "Harmonica",
    "AcSteelGuit", "Acou Bass",   "Violin",     "StrEnsmbl",  "SynthStr",  "Trumpet",
    "SnthBrass",   "Alto Sax",    "Piccolo flute", "Synth Drum",
};

struct AppContext {
    CDravelApp* app = nullptr;  // the running application object; not owned

    // Filled by start-up.
    std::string programFolder;     // the program file's folder (read-only)
    std::string tempFolder;        // "Temp" in the data folder
    std::string dataFolderText;    // the data folder, as the About box and others read it
    std::unique_ptr<ManualResetEvent> changingPage;  // "ChangingPage": set while no worker replaces pages
    std::vector<std::uint8_t> patternBuffer;         // deciphered pattern data, 720512 bytes once loaded
    std::unique_ptr<platform::ui::ResourceBundle> resources;
    platform::gdi::QtFontEngine* fonts = nullptr;  // the font engine the views draw with; owned by the app
    std::uint8_t richEditLevel = 2;        // the text editors' class: 2 always here (Qt's rich text)
    std::uint8_t commonControlsLevel = 2;  // flat tool bars at 2
    std::string deviceDefinitionPath;      // DEVICES/DEV1.INI, found without regard to case
    std::string helpFilePath;              // the bundle that holds the help pages
    // 0 only while the application translates a key for the score view; the main frame's handlers read it.
    std::int32_t acceleratorPass = 1;
    // The string of the About box's text (62025), kept for other readers.
    std::string aboutText;
    // What the documents use of the program's other parts (filled from the application's environment),
    // and the engine operations answered while none are installed.
    DocServices services;
    EngineOps pendingEngine;
    // Set by a document read that succeeded, cleared by one that failed.
    std::int32_t loadFlag = 0;

    // Application globals.
    std::string rememberedText = "4";      // a structure dialog's last field text
    std::uint16_t masterVolume = 32767;    // read by the playback control dialog
    std::unique_ptr<platform::midi::Mixer> mixer;  // the system mixer; null: none
    CDravelView* pCurScoreView = nullptr;  // the active score view as the frame timer last found it
    std::int16_t nCursorInViewTicks = 0;   // timer ticks the pointer stayed on that view, at most 100
    // Values of a play or record run: the caret measure put back when it stops, the recording staff's
    // place in its system (-1 none), and the chord naming's alternating variant.
    std::int16_t playStartCaretMeasure = 0;
    std::int32_t recordingStaff = -1;
    std::int32_t chordNamingVariant = 0;
    // The look word all enhanced tab controls share (CEnTabCtrl); the symbol palette sets 29.
    std::uint32_t tabLook = 0;
    // The last-used buttons of tool groups 6 and 7, and the tool prompt loaded on a tool change with the tool
    // (group and button) it was loaded for.
    std::uint8_t lastUsedButton6 = 0;
    std::uint8_t lastUsedButton7 = 0;
    std::string toolPrompt;
    std::uint16_t toolPromptGroup = 0;
    std::uint16_t toolPromptButton = 0;

    // The pattern data as the recognition engine takes it (empty until start-up loaded it).
    std::span<const std::uint8_t> PatternBuffer() const { return patternBuffer; }

    void reset();
};

AppContext& appContext();

}  // namespace partivona

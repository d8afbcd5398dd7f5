/*
 * Builds the text and caption of a MIDI error on the calling thread, then shows the box directly
 * or hands it to the user-interface thread. The overloads with an open handle do this first and
 * reset the device afterwards.
 */
#include "midicontrol/devices/device_error.h"

#include <string>

#include "midicontrol/devices/device_host.h"
#include "midicontrol/song/plindor_context.h"
#include "platform/midi/midi_layer.h"
#include "platform/ui/message_box.h"

namespace plindor {

void ShowMidiError(MMRESULT code, UINT deviceId, MidiDirection direction) {
    using namespace platform::midi;
    MidiLayer& layer = currentMidiLayer();
    std::string text = direction == MidiDirection::Output ? midiOutGetErrorText(code) : midiInGetErrorText(code);
    if (text.size() > kMaxErrorText) text.resize(kMaxErrorText);
    std::string caption;
    if (direction == MidiDirection::Output) {
        MIDIOUTCAPS caps;
        caption = layer.midiOutGetDevCaps(deviceId, caps) == MMSYSERR_NOERROR ? caps.szPname : "MIDI OUTPUT";
    } else {
        MIDIINCAPS caps;
        caption = layer.midiInGetDevCaps(deviceId, caps) == MMSYSERR_NOERROR ? caps.szPname : "MIDI INPUT";
    }
    DeviceHost* host = plindorContext().deviceHost;
    if (!host || !host->hasMainWindow()) return;
    // Text and caption are captured by value, because a box that was handed on runs after this
    // function's locals are gone.
    auto show = [text, caption] { platform::ui::showMessageText(text, platform::ui::MB_OK, caption); };
    // A box waits for the user, which would hold up the layer's thread if shown inside its
    // callback.
    if (inMidiCallback())
        host->runOnUiThread(show);
    else
        show();
}

void ShowMidiError(MMRESULT code, UINT deviceId, platform::midi::HMIDIOUT open) {
    ShowMidiError(code, deviceId, MidiDirection::Output);
    // Runs even when no box could be shown, since the early return only leaves the inner call.
    platform::midi::currentMidiLayer().midiOutReset(open);
}

void ShowMidiError(MMRESULT code, UINT deviceId, platform::midi::HMIDIIN open) {
    ShowMidiError(code, deviceId, MidiDirection::Input);
    platform::midi::currentMidiLayer().midiInReset(open);
}

}  // namespace plindor

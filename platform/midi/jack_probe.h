// Whether a JACK server answers, asked without starting one (the server named by JACK_DEFAULT_SERVER,
// else the default one). RtMidi's JACK ports and the synthesizer's JACK driver are used only then.
#pragma once

namespace platform::midi {

bool jackServerAnswers();

}  // namespace platform::midi

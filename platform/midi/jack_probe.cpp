#include "platform/midi/jack_probe.h"

#include <jack/jack.h>

namespace platform::midi {

bool jackServerAnswers() {
    jack_status_t status{};
    jack_client_t* client = jack_client_open("partivona-probe", JackNoStartServer, &status);
    if (!client) return false;
    jack_client_close(client);
    return true;
}

}  // namespace platform::midi

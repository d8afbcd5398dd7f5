/*
 * Turns the counts of a LeftOut into a text with one line for each count above zero, and shows it
 * in an exclamation box unless there is nothing to tell.
 */
#include "midicontrol/files/left_out.h"

#include "midicontrol/song/midi_event.h"
#include "midicontrol/song/score.h"
#include "platform/ui/message_box.h"

namespace plindor {
namespace {

// Only a count of one takes the singular, so 1 gives "1 byte" and 2 gives "2 bytes".
std::string counted(std::size_t n, const std::string& one, const std::string& many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

std::string LeftOut::text() const {
    if (empty()) return {};
    std::string text = "Parts of the file could not be read and were left out:";
    const std::string lastMeasure = grouped(static_cast<std::size_t>(kMaxMeasures));
    // The bound in the text is one below kMaxLongMsgBytes: a message of kMaxLongMsgBytes bytes is
    // already told as too long.
    if (longMessages)
        text += "\n- " + counted(longMessages, "message", "messages") + " (system exclusive or meta) longer than " +
                grouped(kMaxLongMsgBytes - 1) + " bytes";
    if (pastLastMeasure) text += "\n- " + counted(pastLastMeasure, "event", "events") + " after measure " + lastMeasure;
    if (tracksPastLastMeasure)
        text += "\n- the rest of " + counted(tracksPastLastMeasure, "track", "tracks") + " after measure " + lastMeasure;
    if (unknownStatus) text += "\n- " + counted(unknownStatus, "byte", "bytes") + " of unknown status";
    return text;
}

void tellLeftOut(const LeftOut& leftOut) {
    if (!leftOut.empty()) platform::ui::showMessageText(leftOut.text(), platform::ui::MB_OK | platform::ui::MB_ICONEXCLAMATION);
}

}  // namespace plindor

// Shared by the reader tests: a fixture with a recording message presenter, reading from memory.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "midicontrol/files/midi_file.h"
#include "midicontrol/files/smf_reader.h"
#include "midicontrol/song/score.h"
#include "midicontrol/tests/smf_bytes.h"
#include "platform/ui/message_box.h"

namespace smf_test {

// Points the UI context at a recording presenter, so a message raised while reading lands in
// messages_.shown, where a test can check it.
class ReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        plindor::resetPlindorContext();
        platform::ui::uiContext().reset();
        platform::ui::uiContext().presenter = &messages_;
    }
    // The context holds a pointer to messages_, a member of this fixture, so it has to be reset
    // before the fixture is destroyed.
    void TearDown() override {
        platform::ui::uiContext().reset();
        plindor::resetPlindorContext();
    }

    // Returns LoadFile's result; the round trip test expects 0. The CMidiFile over the bytes lives
    // only for this call.
    int load(CScore& song, const smf_bytes::Bytes& bytes, bool postProcess = false) {
        CMidiFile file(bytes);
        return plindor::LoadFile(song, file, postProcess);
    }

    std::vector<std::string> shownTexts() const {
        std::vector<std::string> texts;
        for (const auto& m : messages_.shown) texts.push_back(m.text);
        return texts;
    }

    platform::ui::RecordingMessagePresenter messages_;
};

// The short messages of a track, in order.
inline std::vector<MidiShortMsg> wordsOf(const CTrack& track) {
    std::vector<MidiShortMsg> words;
    for (const CMidiEvent& e : track.m_events) words.push_back(e.m_lShortMsg);
    return words;
}

}  // namespace smf_test

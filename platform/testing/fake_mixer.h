// A mixer for tests: two channels whose volumes a test sets and reads, and a switch that makes every
// call fail.
#pragma once

#include <vector>

#include "platform/midi/mixer.h"

namespace platform::testing {

class FakeMixer final : public midi::Mixer {
public:
    bool present() const override { return present_; }
    std::optional<std::vector<std::uint16_t>> channelVolumes() override {
        ++reads;
        if (failing) return std::nullopt;
        return volumes;
    }
    bool setVolume(std::uint16_t value) override {
        ++writes;
        if (failing) return false;
        for (auto& v : volumes) v = value;
        return true;
    }

    bool present_ = true;
    bool failing = false;
    std::vector<std::uint16_t> volumes{32768, 32768};
    int reads = 0;
    int writes = 0;
};

}  // namespace platform::testing

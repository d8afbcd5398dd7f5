// What a song reports to the file control that asked for a long operation (reading a file,
// quantising): the control turns these calls into its events and keeps its host responsive.
#pragma once

#include <cstdint>
#include <string>

namespace plindor {

class FileEvents {
public:
    virtual ~FileEvents() = default;
    // Share of the current step done, 0-100.
    virtual void UpdateProgress(std::int16_t nPercent) = 0;
    // A progress text such as "Loading the track 1 ..." (8-bit characters).
    virtual void OutMsg(const std::string& text) = 0;
    // Hands one pending message of the control's window to the message loop, so that the host stays
    // responsive and a stop request can arrive.
    virtual void pumpOneMessage() = 0;
};

}  // namespace plindor

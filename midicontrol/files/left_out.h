// What a read of a file could not keep in the song, counted by reason, and the message that tells the
// user so: a file is read as far as it can be, and nothing of it is dropped unsaid.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace plindor {

struct LeftOut {
    std::size_t longMessages = 0;         // system exclusive or meta events longer than an event holds
    std::size_t pastLastMeasure = 0;      // events after the last measure a song can hold
    std::size_t tracksPastLastMeasure = 0;  // tracks whose rest after that measure was not read
    std::size_t unknownStatus = 0;        // bytes of no known status, skipped

    bool empty() const { return longMessages == 0 && pastLastMeasure == 0 && tracksPastLastMeasure == 0 && unknownStatus == 0; }
    // One line per reason, after a first line saying that the file was not read whole; empty when
    // nothing was left out.
    std::string text() const;
};

// Shows text() in a message box when anything was left out.
void tellLeftOut(const LeftOut& leftOut);

// A count for a message with its digits grouped by threes: 32766 as "32,766".
inline std::string grouped(std::size_t n) {
    std::string digits = std::to_string(n);
    for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, 1, ',');
    return digits;
}

}  // namespace plindor

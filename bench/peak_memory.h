// Peak resident memory of one operation, apart from whatever the process held or reached before it: freed
// heap goes back to the system, then the kernel's high-water mark is reset (clear_refs 5) before the
// operation and read after it.
#pragma once

#include <malloc.h>

#include <fstream>
#include <string>

namespace bench {

class PeakMemory {
public:
    // Resets the high-water mark to what is resident now.
    PeakMemory() {
        malloc_trim(0);
        std::ofstream("/proc/self/clear_refs") << "5";
        baseKb_ = read("VmRSS:");
        valid_ = baseKb_ >= 0 && read("VmHWM:") <= baseKb_ + kSlackKb;
    }
    // MB the operation added at its peak over what was resident when it began; -1 when the kernel does not
    // allow the reset (the figure would include earlier work).
    double ownPeakMb() const {
        const long peak = read("VmHWM:");
        if (!valid_ || peak < 0) return -1;
        return static_cast<double>(peak - baseKb_) / 1024.0;
    }

private:
    static constexpr long kSlackKb = 256;  // pages touched between the reset and the first reading

    static long read(const std::string& key) {
        std::ifstream status("/proc/self/status");
        std::string word;
        while (status >> word)
            if (word == key) {
                long kb = -1;
                status >> kb;
                return kb;
            }
        return -1;
    }

    long baseKb_ = -1;
    bool valid_ = false;
};

}  // namespace bench

// Points the per-user data folder (PARTIVONA_DATA_DIR) at a folder while it lives, then back.
#pragma once

#include <cstdlib>
#include <string>

namespace platform::testing {

class ScopedDataDir {
public:
    explicit ScopedDataDir(const std::string& dir) {
        if (const char* old = std::getenv("PARTIVONA_DATA_DIR")) old_ = old;
        setenv("PARTIVONA_DATA_DIR", dir.c_str(), 1);
    }
    ~ScopedDataDir() {
        if (old_.empty()) unsetenv("PARTIVONA_DATA_DIR");
        else setenv("PARTIVONA_DATA_DIR", old_.c_str(), 1);
    }
    ScopedDataDir(const ScopedDataDir&) = delete;
    ScopedDataDir& operator=(const ScopedDataDir&) = delete;

private:
    std::string old_;
};

}  // namespace platform::testing

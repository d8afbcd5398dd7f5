// Profile files are written by other programs and by hand: reading any bytes must be safe.

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/core/ini_profile.h"
#include "platform/testing/scratch_dir.h"

// Each run replaces one scratch file with the input, parses it, looks up every listed key both as
// text and as a number, then edits the parsed result.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string path = (platform::testing::scratchRoot("partivona_fuzz_ini") / "profile.ini").string();
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        // Empty input skips the write, yet "wb" has already truncated the file, so an empty
        // profile is read.
        if (size > 0) std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    platform::IniProfile ini(path);
    for (const std::string& section : ini.sections())
        for (const std::string& key : ini.keys(section)) {
            (void)ini.getString(section, key);
            (void)ini.getInt(section, key, 0);
        }
    ini.setDeferred(true);
    ini.writeString("Fuzz", "k", "v");
    ini.deleteSection("Fuzz");
    return 0;
}

// A private SANE configuration whose dll.conf lists only the "test" backend (set before SANE starts), and
// whether that backend is installed.
#pragma once

#include <malloc.h>
#include <sane/sane.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/testing/scratch_dir.h"

namespace platform::scan::testing {

inline std::string UseSaneTestBackend() {
    // The test backend ends a page by cancelling its reader thread asynchronously as the last bytes are read.
    // When the cancel lands while that thread frees its picture buffer, the thread dies holding its heap's lock
    // and deadlocks on it as it exits, so the scan never ends (a few runs of three pages in a hundred on a busy
    // machine). Blocks of 4 KiB or more are mapped on their own in this process, so that freeing the picture
    // buffer takes no heap lock.
    ::mallopt(M_MMAP_THRESHOLD, 4096);
    const std::filesystem::path dir = platform::testing::scratchRoot("sane-test-config");
    std::ofstream(dir / "dll.conf") << "test\n";
    // The test backend's options (every one, since a missing one is zero): a grey 80 x 100 mm grid page at
    // 75 dpi.
    std::ofstream(dir / "test.conf")
        << "number_of_devices 2\nmode Gray\ndepth 8\nhand-scanner false\nthree-pass false\nthree-pass-order RGB\n"
           "resolution_min 1.0\nresolution_max 1200.0\nresolution_quant 1.0\nresolution 75.0\n"
           "test-picture \"Grid\"\ninvert-endianess false\nread-limit false\nread-limit-size 1\nread-delay false\n"
           "read-delay-duration 1000\nread-status-code \"Default\"\nfuzzy-parameters false\nppl-loss 0\n"
           "non-blocking false\nselect-fd false\nenable-test-options false\ngeometry_min 0.0\ngeometry_max 200.0\n"
           "geometry_quant 1.0\ntl_x 0.0\ntl_y 0.0\nbr_x 80.0\nbr_y 100.0\n";
    ::setenv("SANE_CONFIG_DIR", dir.c_str(), 1);
    return dir.string();
}

// Whether SANE starts and lists the test backend's first device, asked of libsane itself, so that a fault of
// the scanner layer under test never reads as a missing backend. Called after UseSaneTestBackend, while no
// SANE session is open.
inline bool SaneTestBackendInstalled() {
    SANE_Int version = 0;
    if (sane_init(&version, nullptr) != SANE_STATUS_GOOD) return false;
    const SANE_Device** devices = nullptr;
    bool found = false;
    if (sane_get_devices(&devices, SANE_TRUE) == SANE_STATUS_GOOD && devices)
        for (const SANE_Device** d = devices; *d; ++d) found = found || std::string((*d)->name) == "test:0";
    sane_exit();
    return found;
}

}  // namespace platform::scan::testing

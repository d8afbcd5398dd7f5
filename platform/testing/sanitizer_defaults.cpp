// Linked into every test program of the sanitizer build: leaks inside system libraries that our
// code does not own are not reported.
#include <dlfcn.h>

extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n"
           "leak:libdbus-1.so\n"
           "leak:libglib-2.0.so\n"
           "leak:libQt6Gui.so\n"
           "leak:libsane.so\n"
           "leak:libsane-test.so\n"
           // An exception that the program's application object catches at the event loop's boundary
           // unwinds through Qt's own frames, which are built without exception cleanups: the 16-byte
           // count block of a guarded pointer held in such a frame is not freed.
           "leak:QtSharedPointer::ExternalRefCountData::getAndRef\n";
}

// The engine library and the MIDI control library each link the platform libraries into themselves, so a
// program that loads both holds two copies of the same globals. AddressSanitizer reports only globals of one
// name and different sizes, which are different definitions.
extern "C" const char* __asan_default_options() {
    return "detect_odr_violation=1";
}

namespace {

// The SANE library unloads its test backend at exit; a leak inside it would then come from an unnamed
// module that no suppression names. Holding the backend loaded keeps its name on the report.
const bool saneBackendKept = [] {
    return dlopen("/usr/lib/x86_64-linux-gnu/sane/libsane-test.so.1", RTLD_LAZY | RTLD_NODELETE) != nullptr;
}();

}  // namespace

// Linked into every test program of the sanitizer build: leaks inside system libraries that our
// code does not own are not reported.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n"
           "leak:libdbus-1.so\n"
           "leak:libglib-2.0.so\n"
           "leak:libQt6Gui.so\n";
}

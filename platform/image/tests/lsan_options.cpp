// Linked into the image tests of the sanitizer build. At exit LeakSanitizer walks each thread's dynamic TLS,
// and in this program it meets a slot it cannot read and crashes in its own tracer ("Tracer caught signal 11"),
// which fails a test that passed. Thread-local storage is not taken as a root here; a block
// reachable only from there would be reported, not hidden.
extern "C" const char* __lsan_default_options() {
    return "use_tls=0";
}

// Built into every test executable of a sanitizer build, so that a bare ctest run knows the
// one-time allocations that are not leaks (LeakSanitizer asks for this function at start).
extern "C" const char* __lsan_default_suppressions()
{
    // fontconfig's font cache, built once per process when Qt first lays out text and held
    // until exit by design.
    return "leak:libfontconfig.so\n";
}

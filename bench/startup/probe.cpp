// quizmint_first_window [NAME=VALUE ...] -- PROGRAM [ARG ...]: starts the program once with those
// environment variables added, on the display named by DISPLAY, and prints how long it took to
// map its first window and to put the first pixels in it (milliseconds), and its resident
// memory then (KiB). Meant to be timed as a whole process against the same run of the baseline
// window, or read on its own.

#include "firstwindow.h"

#include <cstdio>
#include <cstring>

int main(int argc, char* argv[])
{
    std::vector<std::string> environment;
    int i = 1;
    for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i)
        environment.emplace_back(argv[i]);
    if (i + 1 >= argc) {
        std::fprintf(stderr, "usage: %s [NAME=VALUE ...] -- PROGRAM [ARG ...]\n", argv[0]);
        return 2;
    }
    const std::vector<std::string> command(argv + i + 1, argv + argc);
    startup::Watcher watcher;
    if (!watcher.connected()) {
        std::fprintf(stderr, "no X display (DISPLAY is not set or cannot be reached)\n");
        return 2;
    }
    const auto run = watcher.run(command, environment);
    if (!run) {
        std::fprintf(stderr, "%s showed no window\n", command[0].c_str());
        return 1;
    }
    std::printf("mapped_ms %.2f painted_ms %.2f rss_kib %ld peak_rss_kib %ld\n",
                run->mappedSeconds * 1e3, run->paintedSeconds * 1e3, run->residentKiB,
                run->peakResidentKiB);
    return 0;
}

#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>

// The few things Qt does not offer portably: who owns a file, forcing a file to the disk, the
// process's descriptor limit, termination signals and handing freed memory back. Every call
// into the operating system outside Qt and the standard library lives in platform.cpp, so a
// port touches one file.
namespace common::platform {

// The file behind an open handle (a QFile's handle()) is a regular file that belongs to the
// user running the program and that nobody else may read or write.
bool isPrivateFile(int handle);

// The folder at `path`, not reached through a link, belongs to the user running the program
// and nobody else may create, rename or remove entries in it.
bool isPrivateFolder(const std::filesystem::path& path);

// The file at `path` is a regular file that, like the folder it is in, belongs to the user
// running the program or to the system (root), and that no one else may change: code that may
// be loaded.
bool isTrustedCode(const std::filesystem::path& path);

// Forces what was written through the handle onto the disk; false when that failed.
bool syncToDisk(int handle);

// Raises the soft limit on open descriptors to the hard limit, for a server with thousands
// of connections.
void raiseOpenFileLimit();

// A handle that becomes readable when the process is asked to stop (SIGINT, SIGTERM), for a
// socket notifier; -1 when the platform has no such handle. Writes to a closed peer's socket
// then report an error instead of ending the process.
int stopRequestHandle();

// Keepalive with short intervals on a connected TCP socket: a peer that vanished (a cable
// pulled, a laptop closed) sends no FIN, and without probes its connection, and the account
// logged in on it, would linger for hours. Also bounds how long written data may go
// unacknowledged, which the probes alone do not cover while output is queued. False where
// the system refused or has no such settings (Qt's plain keepalive is all there is then).
bool setShortKeepAlive(std::intptr_t socket, std::chrono::seconds idle,
                       std::chrono::seconds interval, int probes);

// Gives memory the program has freed back to the system where the allocator would keep it for
// reuse: once a long history or a crowded room has gone, the process should not go on holding
// their size. Costs a walk over the heap: for after large releases only.
void releaseFreedMemory();
// The pages of memory the process holds now, in bytes (0 where the system cannot tell): what
// a release above hands back shows here.
long residentBytes();
// Asks for releaseFreedMemory at the program's next idle moment: a large release has just
// happened (a crowded room emptied, a long log replaced), and the walk over the heap should not
// hold up the messages that caused it, nor run once for each of several such releases in a
// row. Cheap, from any thread.
void releaseFreedMemorySoon();
// Runs the release asked for since the last one, if any: true when it ran. For an idle moment
// of the program (its event loop about to wait).
bool releaseFreedMemoryIfAsked();

// The calling thread gives way to the process's other threads whenever they want the CPU
// (a lower scheduling priority for it alone): background work beside an event loop that must
// keep time. False where the system has no per-thread priority or refused.
bool runThisThreadInBackground();

// Memory for a large work area that is read and written at random all over and kept for a
// long time (a password hash's tens of megabytes): in huge pages where the system offers them,
// so that its reads do not each miss the address translation cache, and left out of core
// dumps, as it holds values derived from secrets. nullptr when there is no memory for it.
void* allocateWorkArea(std::size_t bytes);
// `bytes` as given to allocateWorkArea.
void freeWorkArea(void* memory, std::size_t bytes);

// Memory for a large block of a growing structure (a crowded room's list of players): in huge
// pages where the system offers them, so that filling it takes a page fault or two where small
// pages would take one for every 4 KiB. Rounded up to whole huge pages (2 MiB on x86-64
// Linux): for blocks of a megabyte and more. nullptr when there is no memory for it.
void* allocateLargeBlock(std::size_t bytes);
// `bytes` as given to allocateLargeBlock.
void freeLargeBlock(void* memory, std::size_t bytes);

} // namespace common::platform

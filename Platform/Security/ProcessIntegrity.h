#pragma once
// Whether the code a running process executes can have been changed in
// memory since it was loaded, and the protection that signed programs give
// themselves against it.
//
// A signature vouches for a file. The process that runs it is only as
// trustworthy as the code actually in its memory, and on Linux a user can
// change that code in their own processes: by tracing them (ptrace, or
// writing /proc/<pid>/mem), by having the loader map libraries of theirs
// (LD_PRELOAD, LD_LIBRARY_PATH), or by mapping code from a file or memory
// of theirs. A process is taken to run only the code it was signed with
// when all of this holds:
//   - nothing traces it (TracerPid in /proc/<pid>/status is 0);
//   - unless it runs as root, it is not dumpable, so that nobody but root
//     can attach to it or open its memory from now on (the kernel then
//     hands its /proc files to root, which is how another process sees it);
//   - every executable mapping is a file that root owns and nobody else can
//     write (the file the mapping actually holds, seen through
//     /proc/<pid>/map_files, not the path it was mapped from), whose pages
//     all still hold the file's bytes (no page of it was written to since,
//     as /proc/<pid>/pagemap shows), or the kernel's own vdso; code in
//     anonymous or shared memory is refused.
//
// What this cannot cover: root, the kernel, and changes to data (not code)
// made before the program made itself non-dumpable by a tracer that has let
// go again (see SecProtectProcess). Reading another process's mappings needs
// root; without it every process is refused.
//
// Thread-safe; reads /proc only.

#include <sys/types.h>

enum class ProcessCodeState {
    intact,
    gone,         // the process ended, or its files cannot be read
    traced,       // a tracer is attached
    dumpable,     // a non-root process that its user could attach to
    foreignCode,  // code mapped from memory or from a file others could change
};

// The state of the process `pid`; `pidfd` (a pidfd on that process) confirms
// afterwards that the id still named it while its files were read.
ProcessCodeState checkProcessCode(pid_t pid, int pidfd);
// The same for the process whose /proc folder `directory` holds open (see
// WatchedProcess): every file is opened relative to it, no path resolved.
ProcessCodeState checkProcessCodeAt(int directory, int pidfd);

// Makes the calling process non-dumpable, so that processes of the same user
// can no longer trace it or read and write its memory. Signed programs that
// talk to privileged services call it before any code of theirs runs, with
// SEC_PROTECT_PROCESS_AT_START; the services' caller check requires it.
void SecProtectProcess();

// True when the process holds a group only through a set-group-id exec
// (its effective group is not its real one).
bool SecRunsSetGroupID();

// Gives up the group of a set-group-id exec for good (effective and saved
// group become the real one) and stays non-dumpable: the kernel keeps a
// process that changed its effective group non-dumpable, and this says so
// again. A program installed set-group-id calls it once the privileged
// services it talks to have admitted it, before it starts libraries that
// refuse to work, or work differently, in such a process (the session bus
// reads its address through secure_getenv; GTK refuses to start).
void SecDropSetGroupID();

// Runs SecProtectProcess among the executable's pre-initialisers: after the
// loader and the runtime have been set up and before the constructors of any
// library or of the program, so that the window in which a process of the
// same user can attach ends before the program's own code starts. Put once,
// at namespace scope, in the main file of each such program.
#define SEC_PROTECT_PROCESS_AT_START()                                                           \
    [[gnu::used, gnu::section(".preinit_array")]] static void (*const secProtectProcessAtStart)( \
        int, char**, char**) = [](int, char**, char**) { SecProtectProcess(); }

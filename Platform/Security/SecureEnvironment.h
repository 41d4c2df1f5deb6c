#pragma once
// What a program that runs with rights its user does not have keeps of the
// environment that user gave it.
//
// A program installed set-group-id to the helper's group is started by any
// local user, with any environment. glibc's loader ignores its own
// variables in such a process (secure mode), but other libraries do not:
// gdk-pixbuf loads the module a loaders file named by a variable maps an
// image type to, GIO, GTK, GStreamer and more load modules from folders
// that variables name, and the platform's own settings move its root, its
// tools and its trust anchor. Whatever such code does, it does inside a
// process that the helper has admitted. So, before any library has read
// the environment, the program keeps only variables that load no code and
// name no program, library, module or tool; the list, and why each entry on
// it is safe, is in SecureEnvironment.cpp.
//
// Every program that the helper's group is granted to must do the same:
// put SEC_PROTECT_PROCESS_AND_ENVIRONMENT_AT_START() once, at namespace
// scope, in its main file.

#include <cstddef>

#include "Security/ProcessIntegrity.h"

// True when the process was started with rights its user does not have:
// set-group-id or set-user-id, or glibc's secure mode (which stays on for
// the process's whole life, also once the group is given up).
bool SecStartedWithForeignRights();

// For one "NAME=value" entry of an environment: the entry to keep in its
// place (the entry itself, or a fixed one that replaces it), or nullptr
// when it must go.
const char* SecAllowedEnvironmentEntry(const char* entry);

// Reduces the null-terminated array `environment` in place to the entries
// SecAllowedEnvironmentEntry keeps, in their order; returns how many were
// dropped. Allocates nothing and reads no variable, so that it can run
// before the C library itself is initialised (its `environ` is not yet set
// then: the array is the one the loader hands to the pre-initialisers, and
// the C library, main and every library take it over as it is left).
std::size_t SecReduceEnvironment(char** environment);

// SecReduceEnvironment on `environment` when SecStartedWithForeignRights.
void SecReduceEnvironmentIfForeignRights(char** environment);

// Runs SecProtectProcess (Security/ProcessIntegrity.h), and then
// SecReduceEnvironmentIfForeignRights, among the executable's
// pre-initialisers: glibc runs them after its loader has set up the
// process and before the initialisers of any library, its own included,
// so that no library's constructor sees a variable that is dropped.
#define SEC_PROTECT_PROCESS_AND_ENVIRONMENT_AT_START()                                                 \
    [[gnu::used, gnu::section(".preinit_array")]] static void (*const secProtectProcessAndEnvironment)( \
        int, char**, char**) = [](int, char**, char** environment) {                                   \
        SecProtectProcess();                                                                           \
        SecReduceEnvironmentIfForeignRights(environment);                                              \
    }

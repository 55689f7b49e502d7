/* Preloaded into the program by the tests: sends SIGNAL_AT_SYNC_SIGNAL to
 * the process as it syncs a file of the folder SIGNAL_AT_SYNC_IN, then holds
 * that sync until the process ends, as a slow disk would hold it. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static int inChosenFolder(int fd)
{
    const char* folder = getenv("SIGNAL_AT_SYNC_IN");
    if (!folder)
        return 0;
    char link[64], path[PATH_MAX];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, path, sizeof path - 1);
    if (n <= 0)
        return 0;
    path[n] = '\0';
    const size_t len = strlen(folder);
    return strncmp(path, folder, len) == 0 && path[len] == '/' && !strchr(path + len + 1, '/');
}

static void signalAndHold(int fd)
{
    if (!inChosenFolder(fd))
        return;
    const char* sig = getenv("SIGNAL_AT_SYNC_SIGNAL");
    raise(sig ? atoi(sig) : SIGTERM);
    for (;;)
        pause();
}

/* Both calls that sync a file's data. */
#define SIGNALLING_SYNC(name)                                                                                \
    int name(int fd)                                                                                         \
    {                                                                                                        \
        static int (*real)(int);                                                                             \
        if (!real)                                                                                           \
            real = (int (*)(int))dlsym(RTLD_NEXT, #name);                                                    \
        signalAndHold(fd);                                                                                   \
        return real(fd);                                                                                     \
    }

SIGNALLING_SYNC(fsync)
SIGNALLING_SYNC(fdatasync)

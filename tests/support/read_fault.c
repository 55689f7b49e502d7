/* Preloaded into the program by the tests: every read of one file that
 * reaches past a given offset fails with EIO, as a bad disk block would
 * fail it. READ_FAULT_FILE names the file (its path as the process opened
 * it, links resolved), READ_FAULT_FROM the first offset that fails. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <unistd.h>

static int faulty(int fd, off_t offset, size_t count)
{
    const char* file = getenv("READ_FAULT_FILE");
    const char* from = getenv("READ_FAULT_FROM");
    if (!file || !from || count == 0 || offset + (off_t)count <= (off_t)strtoll(from, NULL, 10))
        return 0;
    char link[64];
    char target[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, target, sizeof target - 1);
    if (n <= 0)
        return 0;
    target[n] = '\0';
    return strcmp(target, file) == 0;
}

ssize_t pread(int fd, void* buffer, size_t count, off_t offset)
{
    static ssize_t (*real)(int, void*, size_t, off_t);
    if (!real)
        real = (ssize_t(*)(int, void*, size_t, off_t))dlsym(RTLD_NEXT, "pread");
    if (faulty(fd, offset, count)) {
        errno = EIO;
        return -1;
    }
    return real(fd, buffer, count, offset);
}

ssize_t pread64(int fd, void* buffer, size_t count, off_t offset) { return pread(fd, buffer, count, offset); }

/* Preloaded into the program by the tests: faults of the image thread, the
 * one thread made with a stack of 256 KiB. IMAGE_THREAD_FAULT=refuse fails
 * its creation as a memory limit would; IMAGE_THREAD_FAULT=slow holds it
 * back IMAGE_THREAD_DELAY_MS before it runs, as a loaded machine may;
 * IMAGE_THREAD_FAULT=refuse-plain fails instead every thread made without
 * attributes, as the standard library makes its own. A
 * GLib main context made by any thread but the first is written to standard
 * error as "GLib loop in a thread". */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <pthread.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static const char* fault(void)
{
    const char* f = getenv("IMAGE_THREAD_FAULT");
    return f ? f : "";
}

static int isImageThread(const pthread_attr_t* attr)
{
    size_t size = 0;
    return attr && pthread_attr_getstacksize(attr, &size) == 0 && size == 256 * 1024;
}

struct Start {
    void* (*routine)(void*);
    void* arg;
};

static void* startLate(void* p)
{
    struct Start start = *(struct Start*)p;
    free(p);
    const char* ms = getenv("IMAGE_THREAD_DELAY_MS");
    const long delay = ms ? atol(ms) : 0;
    struct timespec wait = {delay / 1000, (delay % 1000) * 1000000L};
    while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {}
    return start.routine(start.arg);
}

int pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*routine)(void*), void* arg)
{
    static int (*real)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
    if (!real)
        real = (int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*))dlsym(RTLD_NEXT,
                                                                                          "pthread_create");
    if (isImageThread(attr) && strcmp(fault(), "refuse") == 0)
        return EAGAIN;
    if (!attr && strcmp(fault(), "refuse-plain") == 0)
        return EAGAIN;
    if (isImageThread(attr) && strcmp(fault(), "slow") == 0) {
        struct Start* start = malloc(sizeof *start);
        if (!start)
            return EAGAIN;
        start->routine = routine;
        start->arg = arg;
        const int made = real(thread, attr, startLate, start);
        if (made != 0)
            free(start);
        return made;
    }
    return real(thread, attr, routine, arg);
}

void* g_main_context_new(void)
{
    static void* (*real)(void);
    if (!real)
        real = (void* (*)(void))dlsym(RTLD_NEXT, "g_main_context_new");
    if (gettid() != getpid()) {
        static const char said[] = "GLib loop in a thread\n";
        (void)!write(STDERR_FILENO, said, sizeof said - 1);
    }
    return real ? real() : NULL;
}

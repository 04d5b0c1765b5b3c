// Preloaded into a serial terminal measured on a pseudo-terminal: a pty has
// no modem lines (their ioctls fail with ENOTTY) and some terminals close
// the port on that. The lines are answered from a register in the process
// instead, as a cable to a live device would: CTS, DSR and DCD on.
// GTKTerm also asks udev for the port's device and closes the port when
// there is none; a pty has no entry there, so it gets the pty multiplexer's.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdarg.h>
#include <stdatomic.h>
#include <stdint.h>
#include <string.h>
#include <sys/ioctl.h>

static atomic_int lines = TIOCM_DTR | TIOCM_RTS | TIOCM_CTS | TIOCM_DSR | TIOCM_CD;

static int answerFromRegister(unsigned long request, int* value) {
    switch (request) {
    case TIOCMGET:
        *value = atomic_load(&lines);
        return 0;
    case TIOCMSET:
        atomic_store(&lines, *value);
        return 0;
    case TIOCMBIS:
        atomic_fetch_or(&lines, *value);
        return 0;
    case TIOCMBIC:
        atomic_fetch_and(&lines, ~*value);
        return 0;
    default:
        return -1;
    }
}

int ioctl(int fd, unsigned long request, ...) {
    static int (*realIoctl)(int, unsigned long, ...);
    if (!realIoctl)
        realIoctl = (int (*)(int, unsigned long, ...))(uintptr_t)dlsym(RTLD_NEXT, "ioctl");
    va_list args;
    va_start(args, request);
    void* argument = va_arg(args, void*);
    va_end(args);
    const int result = realIoctl(fd, request, argument);
    if (result == 0 || errno != ENOTTY || !argument) return result;
    if (answerFromRegister(request, (int*)argument) == 0) return 0;
    errno = ENOTTY;
    return result;
}

void* g_udev_client_query_by_device_file(void* client, const char* file) {
    static void* (*byDeviceFile)(void*, const char*);
    static void* (*bySysfsPath)(void*, const char*);
    if (!byDeviceFile) {
        byDeviceFile = (void* (*)(void*, const char*))(uintptr_t)dlsym(
            RTLD_NEXT, "g_udev_client_query_by_device_file");
        bySysfsPath = (void* (*)(void*, const char*))(uintptr_t)dlsym(
            RTLD_NEXT, "g_udev_client_query_by_sysfs_path");
    }
    void* device = byDeviceFile(client, file);
    if (!device && file && strncmp(file, "/dev/pts/", 9) == 0)
        device = bySysfsPath(client, "/sys/devices/virtual/tty/ptmx");
    return device;
}

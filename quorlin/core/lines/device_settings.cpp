#include "lines/device_settings.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

namespace quorlin {

namespace {

tcflag_t sizeFlag(int dataBits) {
    switch (dataBits) {
    case 5:
        return CS5;
    case 6:
        return CS6;
    case 7:
        return CS7;
    default:
        return CS8;
    }
}

tcflag_t parityFlags(Parity parity) {
    switch (parity) {
    case Parity::Even:
        return PARENB;
    case Parity::Odd:
        return PARENB | PARODD;
    case Parity::Mark:
        return PARENB | CMSPAR | PARODD;
    case Parity::Space:
        return PARENB | CMSPAR;
    case Parity::None:
        break;
    }
    return 0;
}

} // namespace

bool applyDeviceSettings(int fd, const LineSettings& settings) {
    termios2 tio{};
    if (ioctl(fd, TCGETS2, &tio) != 0) return false;
    // Whatever an earlier user left is overwritten: every flag is set here.
    // No HUPCL: closing leaves the output lines as the user set them.
    // Breaks, framing and parity errors come marked in the data (a byte that
    // the line takes out again); framing errors only with INPCK, so it stays
    // on without parity too.
    tio.c_iflag = INPCK | PARMRK;
    tio.c_oflag = 0;
    tio.c_lflag = 0;
    tio.c_cflag = CREAD | CLOCAL | BOTHER | (BOTHER << IBSHIFT) | sizeFlag(settings.dataBits) |
                  parityFlags(settings.parity) | (settings.stopBits == StopBits::One ? 0 : CSTOPB);
    tio.c_ispeed = settings.baud;
    tio.c_ospeed = settings.baud;
    // A read with nothing waiting gives EAGAIN (the port is non-blocking),
    // so a read of 0 can only mean a hang-up.
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    return ioctl(fd, TCSETS2, &tio) == 0;
}

bool flushDevice(int fd) {
    return ioctl(fd, TCFLSH, TCIOFLUSH) == 0;
}

bool flushReceived(int fd) {
    return ioctl(fd, TCFLSH, TCIFLUSH) == 0;
}

} // namespace quorlin

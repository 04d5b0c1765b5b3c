// Runs inside a small virtual machine, on the kernel's usbserial and ftdi_sio
// drivers for QEMU's emulated FTDI adapter, with no QUORLIN_COMn set: the
// adapter's number among the ports, settings read back from the driver, data
// both ways to a host peer, and the adapter pulled out (device_del on the
// host) during each kind of call and plugged back. The host acts on requests
// printed to the console as "@@REQUEST" lines. The pull under the panel's
// calls is recorded, the record taken out through the console. Prints "USB
// TEST PASSED" or the failures. With reconnecting asked for, the adapter
// plugged back is opened again by itself.
#include "../guest/guest_checks.h"
#include "../guest/guest_console.h"
#include "../guest/guest_line_check.h"
#include "quorlin.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

// The adapter's number: ttyS0 and ttyS1 are emulated UARTs, ttyS2 and ttyS3
// placeholders with no chip.
constexpr int16_t adapterPort = 3;
const std::string adapterSettings = "COM3,115200,N,8,1";
// How long a guest under software emulation on a busy host may stall beyond
// what a routine itself allows.
constexpr double stallMs = 2000;

// This thread's processor time, the kernel's work for it included.
double cpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

void ask(const char* request) {
    std::printf("@@%s\n", request);
    std::fflush(stdout);
}

bool adapterPresent() {
    return deviceOf(adapterPort).starts_with("/dev/ttyUSB");
}

bool waitForAdapter(bool present, double timeoutMs) {
    const double end = wallMs() + timeoutMs;
    while (adapterPresent() != present) {
        if (wallMs() > end) return false;
        sleepMs(20);
    }
    return true;
}

// The host reads the request from the console file some time later, and drops
// what comes before: probe until a byte comes back, then drop the echoes.
void echoOn() {
    ask("ECHO ON");
    const double end = wallMs() + 30000;
    bool answered = false;
    TIMEOUTS(100);
    while (!answered && wallMs() < end) {
        SENDSTRING({"?", 1});
        answered = !text(READSTRING()).empty();
    }
    TIMEOUTS(0);
    check(answered, "the host peer echoes");
    readUntilQuiet(size_t(-1), 300);
}

void roundTrip(const std::string& what, const std::string& bytes) {
    const double start = wallMs();
    SENDSTRING({bytes.data(), int32_t(bytes.size())});
    const std::string back = readUntilQuiet(bytes.size(), 5000);
    const size_t same = size_t(
        std::mismatch(back.begin(), back.end(), bytes.begin(), bytes.end()).first - back.begin());
    check(back == bytes, what + " to the host peer and back (" + std::to_string(back.size()) +
                             " back, the first " + std::to_string(same) + " in order, in " +
                             ms(wallMs() - start) + ")");
}

// The adapter pulled out by the host a second after the request, so that the
// call made meanwhile is well under way; watched from a second thread so that
// the moment it goes is known while the test thread is inside the call.
class Unplug {
  public:
    // `record`: the record told when the adapter left sysfs, if any.
    explicit Unplug(const std::string& record = "")
        : sysfsEntry_("/sys/class/tty/" + deviceOf(adapterPort).substr(5)) {
        watcher_ = std::thread([this, record] {
            struct stat status {};
            while (!stop_ && stat(sysfsEntry_.c_str(), &status) == 0) sleepMs(2);
            if (stop_) return;
            goneMs_ = wallMs();
            if (!record.empty()) printMoment(record, "gone");
        });
        ask("UNPLUG 1000");
    }
    ~Unplug() {
        stop_ = true;
        watcher_.join();
    }
    bool gone() const { return goneMs_ > 0; }
    double goneMs() const { return goneMs_; }
    // Whether a call that returned at `endMs` ended within `limitMs` of the
    // pull. The kernel hangs the port up before its sysfs entry goes, so the
    // call may well end first.
    void checkEndedWithin(const std::string& call, double endMs, double limitMs) const {
        const double waitEnd = wallMs() + 10000;
        while (!gone() && wallMs() < waitEnd) sleepMs(5);
        check(gone() && endMs - goneMs() < limitMs, call + " ended " + ms(endMs - goneMs()) +
                                                        " after the adapter left sysfs (limit " +
                                                        ms(limitMs) + ")");
    }

  private:
    std::string sysfsEntry_;
    std::atomic<bool> stop_{false};
    std::atomic<double> goneMs_{0};
    std::thread watcher_;
};

// Plugged back into the same socket: the same number, and it works again.
void replug(const std::string& after) {
    ask("REPLUG");
    check(waitForAdapter(true, 30000), after + ": the adapter is back");
    const std::string info = portInfo(adapterPort);
    check(info.find("QEMU USB SERIAL") != std::string::npos,
          after + ": COM3 is the adapter again (" + deviceOf(adapterPort) + ")");
    check(openCom(adapterSettings) == adapterPort, after + ": OPENCOM works again");
    echoOn();
    roundTrip(after + ": bytes", "again");
    ask("ECHO OFF");
}

void numbering() {
    check(waitForAdapter(true, 30000), "the adapter appears");
    std::printf("COM3 is:\n%s\n", portInfo(adapterPort).c_str());
    check(deviceOf(1) == "/dev/ttyS0" && deviceOf(2) == "/dev/ttyS1",
          "COM1 and COM2 are the UARTs ttyS0 and ttyS1");
    check(deviceOf(3) == "/dev/ttyUSB0", "COM3 is the adapter, past the placeholders ttyS2, ttyS3");
    const std::string info = portInfo(3);
    check(info.find("ftdi_sio") != std::string::npos &&
              info.find("QEMU USB SERIAL") != std::string::npos,
          "its description names the driver and the product");
    check(portInfo(4).empty() && portInfo(0).empty(), "no COM4, no COM0");
}

struct SettingsCase {
    const char* text;
    tcflag_t size;
    tcflag_t flags; // of CSTOPB, PARENB, PARODD, CMSPAR
    speed_t speed;
};

// What the driver keeps, read through a second descriptor on the adapter.
termios driverSettings() {
    const int peek = open(deviceOf(adapterPort).c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    termios tio{};
    tcgetattr(peek, &tio);
    close(peek);
    return tio;
}

void settingsReadBack() {
    // FTDI chips take 7 or 8 data bits only.
    const SettingsCase cases[] = {
        {"COM3,9600,M,7,2", CS7, CSTOPB | PARENB | PARODD | CMSPAR, B9600},
        {"COM3,19200,S,8,1", CS8, PARENB | CMSPAR, B19200},
        {"COM3,115200,E,7,1", CS7, PARENB, B115200},
        {"COM3,921600,O,8,2", CS8, CSTOPB | PARENB | PARODD, B921600},
        {"COM3,1200,N,8,1", CS8, 0, B1200},
    };
    for (const SettingsCase& c : cases) {
        if (openCom(c.text) != adapterPort) {
            check(false, std::string("open ") + c.text);
            continue;
        }
        const termios tio = driverSettings();
        const tcflag_t mask = CSTOPB | PARENB | PARODD | CMSPAR;
        check((tio.c_cflag & CSIZE) == c.size && (tio.c_cflag & mask) == c.flags &&
                  cfgetospeed(&tio) == c.speed && (tio.c_cflag & CLOCAL) && (tio.c_cflag & CREAD),
              std::string("settings read back from ftdi_sio: ") + c.text);
    }
    // Not a check: what the driver makes of a data size it lacks.
    const int16_t opened = openCom("COM3,9600,N,6,1");
    const termios tio = driverSettings();
    std::printf("note: 6 data bits on ftdi_sio: OPENCOM gives %d, the driver keeps CS%d\n", opened,
                5 + int((tio.c_cflag & CSIZE) >> 4));
}

void dataBothWays() {
    check(openCom(adapterSettings) == adapterPort, "open for data");
    echoOn();
    std::string every;
    for (int b = 0; b < 256; ++b) every += char(b);
    roundTrip("every byte", every);
    roundTrip("100 KB", pattern(100 * 1024));
    ask("ECHO OFF");
}

void pulledDuringSendstring() {
    check(openCom(adapterSettings) == adapterPort, "open for a long SENDSTRING");
    const std::string lots = pattern(16 << 20);
    const Unplug unplug;
    const double start = wallMs();
    SENDSTRING({lots.data(), int32_t(lots.size())});
    const double end = wallMs();
    // The emulated adapter reports CTS on: off here means the port was dropped.
    check(CTS() == 0 && OUTBUFFER() == 0, "SENDSTRING ended by the pull, after " + ms(end - start) +
                                              ", then as if no port were open");
    unplug.checkEndedWithin("SENDSTRING", end, 5000 + stallMs);
    replug("after SENDSTRING");
}

void pulledDuringReadstring() {
    check(openCom(adapterSettings) == adapterPort, "open for a long READSTRING");
    TIMEOUTS(30000);
    const Unplug unplug;
    const double start = wallMs(), startCpu = cpuMs();
    const std::string got = text(READSTRING());
    const double end = wallMs(), cpu = cpuMs() - startCpu;
    TIMEOUTS(0);
    check(got.empty() && CTS() == 0,
          "READSTRING ended by the pull, after " + ms(end - start) + ", nothing read");
    unplug.checkEndedWithin("READSTRING with TIMEOUTS 30000", end, stallMs);
    check(cpu < 0.1 * (end - start) + 20, "READSTRING waited without spinning (" + ms(cpu) +
                                              " of processor in " + ms(end - start) + ")");
    replug("after READSTRING");
}

void pulledDuringDelay() {
    check(openCom(adapterSettings) == adapterPort, "open for DELAY");
    const std::string before = deviceOf(adapterPort);
    const Unplug unplug;
    const double start = wallMs(), startCpu = cpuMs();
    DELAY(5000);
    const double took = wallMs() - start, cpu = cpuMs() - startCpu;
    check(unplug.gone() && unplug.goneMs() < start + took, "the adapter went during DELAY");
    check(took >= 5000 && took < 5000 + stallMs, "DELAY 5000 took " + ms(took));
    check(cpu < 0.1 * took + 20, "DELAY slept (" + ms(cpu) + " of processor in " + ms(took) + ")");
    // No routine was called while it went: the library let go of it all the
    // same, so that it comes back under the same name.
    replug("after DELAY");
    check(deviceOf(adapterPort) == before, "after DELAY: back under the same name (" +
                                               deviceOf(adapterPort) + ", was " + before + ")");
}

struct Polling {
    double slowestCallMs = 0;
    int rounds = 0;
    // Time and processor time from when the pull was first seen.
    double wallAfter = 0, cpuAfter = 0;
};

// Calls `round` every millisecond until a second after `unplug` (which the
// round may make) has seen the adapter go, or 20 s.
template <typename Round> Polling poll(Round round, const std::unique_ptr<Unplug>& unplug) {
    Polling p;
    const double start = wallMs();
    double goneSeenMs = 0, goneSeenCpu = 0;
    while ((!goneSeenMs || wallMs() < goneSeenMs + 1000) && wallMs() - start < 20000) {
        const double before = wallMs();
        round();
        p.slowestCallMs = std::max(p.slowestCallMs, wallMs() - before);
        ++p.rounds;
        if (!goneSeenMs && unplug && unplug->gone()) {
            goneSeenMs = wallMs();
            goneSeenCpu = cpuMs();
        }
        sleepMs(1);
    }
    if (goneSeenMs) {
        p.wallAfter = wallMs() - goneSeenMs;
        p.cpuAfter = cpuMs() - goneSeenCpu;
    }
    return p;
}

void checkPolling(const std::string& what, const Polling& p) {
    // ftdi_sio reads the modem lines with a USB control transfer that it gives
    // up on after 5 s; one caught by the pull can take that long.
    check(p.slowestCallMs < 5000 + stallMs, what + ": the slowest round of calls took " +
                                                ms(p.slowestCallMs) + " (" +
                                                std::to_string(p.rounds) + " rounds)");
    // Measured once the adapter has gone: before, each call is a USB transfer
    // whose emulation costs the guest a good part of the millisecond.
    check(p.wallAfter > 0 && p.cpuAfter < 0.25 * p.wallAfter,
          what + ": no spinning after the pull (" + ms(p.cpuAfter) + " of processor in " +
              ms(p.wallAfter) + ")");
}

void pulledWhileModemLinesArePolled() {
    check(openCom(adapterSettings) == adapterPort, "open for the modem lines");
    std::printf("lines through the emulated adapter: CTS %d DSR %d DCD %d RI %d\n", CTS(), DSR(),
                DCD(), RI());
    echoOn();
    const std::string sent = pattern(64);
    SENDSTRING({sent.data(), int32_t(sent.size())});
    const double waitEnd = wallMs() + 10000;
    while (INBUFFER() < 64 && wallMs() < waitEnd) sleepMs(5);
    ask("ECHO OFF");
    check(INBUFFER() == 64, "64 bytes received before the pull");
    int16_t lines = 0;
    const auto unplug = std::make_unique<Unplug>();
    const Polling p = poll([&] { lines = int16_t(CTS() + DSR() + DCD() + RI()); }, unplug);
    check(unplug->gone(), "the adapter went while the lines were polled");
    checkPolling("lines at 1 kHz", p);
    check(lines == 0, "the lines read 0 once it has gone");
    check(text(READSTRING()) == sent, "the bytes received before the pull are still read");
    replug("after polling the lines");
}

void pulledUnderThePanelsCalls() {
    check(openCom(adapterSettings) == adapterPort, "open for the panel's calls");
    const std::string record = "/adapter-reset.pcapng";
    check(RECORD({record.data(), int32_t(record.size())}) == 1, "record the pull");
    echoOn();
    const std::string sent = pattern(32);
    SENDSTRING({sent.data(), int32_t(sent.size())});
    std::string got;
    std::unique_ptr<Unplug> unplug;
    int16_t lastByte = 0;
    // Each 1 ms tick of the window: the four input lines, then the receiver.
    const Polling p = poll(
        [&] {
            CTS();
            DSR();
            DCD();
            RI();
            lastByte = READBYTE();
            if (lastByte >= 0) got += char(lastByte);
            if (got.size() == sent.size() && !unplug)
                unplug = std::make_unique<Unplug>("adapter-reset");
        },
        unplug);
    check(unplug && unplug->gone(), "the adapter went under the panel's calls");
    checkPolling("the panel's 1 ms tick", p);
    check(got == sent && lastByte == -1, "every byte echoed was read, then none");
    unplug.reset();
    check(RECORD({"", 0}) == 1, "the record ends whole");
    printFileToConsole(record, "adapter-reset.pcapng");
    ask("ECHO OFF");
    replug("after the panel's calls");
    std::printf("skipped: breaks, parity and framing errors and modem-line changes on ftdi_sio, "
                "because QEMU's emulated adapter sends a break in a status-only packet the "
                "driver ignores, raises no errors and holds its lines fixed\n");
}

// With reconnecting asked for, the adapter plugged back into its socket is
// opened again by itself with no OPENCOM, as it was: even while a record runs
// and the program reads nothing, its queue full, the pulled adapter is let go
// of at once, so that it comes back under its name.
void pulledWithReconnecting() {
    RECONNECT(1);
    check(openCom(adapterSettings) == adapterPort, "OPENCOM before a pull with reconnecting");
    const std::string before = deviceOf(adapterPort);
    const std::string record = "/adapter-reconnect.pcapng";
    check(RECORD({record.data(), int32_t(record.size())}) == 1, "record while reconnecting");
    echoOn();
    const std::string flood(20000, 'f');
    SENDSTRING({flood.data(), int32_t(flood.size())});
    const double filling = wallMs();
    while (INBUFFER() < 16000 && wallMs() - filling < 10000) sleepMs(20);
    check(INBUFFER() >= 16000,
          "the echoes fill the library's queue (" + std::to_string(INBUFFER()) + " bytes)");
    ask("ECHO OFF");
    {
        const Unplug unplug;
        check(waitForAdapter(false, 10000), "the adapter went (reconnecting, nothing read)");
    }
    ask("REPLUG");
    check(waitForAdapter(true, 30000), "the adapter is back (reconnecting)");
    const double back = wallMs();
    const double limitMs = 1000 + stallMs;
    while (PORTOPEN() != adapterPort && wallMs() - back < limitMs) sleepMs(5);
    std::string now = portInfo(adapterPort);
    std::replace(now.begin(), now.end(), '\n', '|');
    check(PORTOPEN() == adapterPort, "opened again by itself " + ms(wallMs() - back) +
                                         " after the adapter came back (state " +
                                         std::to_string(RECONNECTSTATE()) + ", COM3: " + now + ")");
    check(deviceOf(adapterPort) == before,
          "back under its name " + before + " (now " + deviceOf(adapterPort) + ")");
    CLEARBUFFER();
    echoOn();
    roundTrip("after reconnecting: bytes", "again");
    ask("ECHO OFF");
    CLOSECOM();
    check(RECORD({"", 0}) == 1, "the record across the pull ends whole");
    RECONNECT(0);
}

// quorlin-check through the adapter, the host echoing: every bit back, and
// each byte's time back, where the adapter's latency timer shows.
void lineCheckThroughTheAdapter() {
    check(openCom(adapterSettings) == adapterPort, "open to turn the host's echo on");
    echoOn();
    CLOSECOM();
    quorlin::CheckRequest request;
    request.portA = adapterPort;
    request.settings = *quorlin::parseLineSettings(adapterSettings);
    request.bytes = 20000;
    request.latencyCount = 30;
    checkLineClean(
        request, "ttyUSB0 with the host echoing", [] {}, [] { ask("ECHO OFF"); });
}

} // namespace

int main() {
    numbering();
    settingsReadBack();
    dataBothWays();
    pulledDuringSendstring();
    pulledDuringReadstring();
    pulledDuringDelay();
    pulledWhileModemLinesArePolled();
    pulledUnderThePanelsCalls();
    pulledWithReconnecting();
    lineCheckThroughTheAdapter();
    CLOSECOM();
    return testEnd("USB");
}

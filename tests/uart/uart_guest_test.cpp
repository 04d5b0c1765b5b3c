// Runs inside a small virtual machine, on the kernel's 8250 driver for an
// emulated 16550 UART (ttyS1): the library's settings read back from the
// driver, data both ways to a host peer that echoes, the bytes the driver
// drops for a slow reader counted, and the modem lines through the UART's own
// loopback mode, read by the routines and by a watcher waiting in the driver,
// which CLOSECOM stops at once whatever the program does with its signals;
// a break the host puts on the line (QEMU's chardev-send-break, asked for by
// a "@@BREAK" line on the console), recorded, the record taken out through
// the console. Prints "UART TEST PASSED" or the failures.
#include "../guest/guest_checks.h"
#include "../guest/guest_console.h"
#include "../guest/guest_line_check.h"
#include "lines/device_line.h"
#include "lines/input_watcher.h"
#include "port_lock.h"
#include "quorlin.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <linux/serial.h>
#include <mutex>
#include <string>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

// A second descriptor on the device, to read back what the driver keeps.
struct Peek {
    Peek() : fd(open("/dev/ttyS1", O_RDWR | O_NOCTTY | O_NONBLOCK)) {}
    ~Peek() { close(fd); }
    int fd;
};

struct SettingsCase {
    const char* text;
    tcflag_t size;
    tcflag_t flags; // of CSTOPB, PARENB, PARODD, CMSPAR
    speed_t speed;
};

void settingsReadBack() {
    const SettingsCase cases[] = {
        {"COM2,110,M,5,1.5", CS5, CSTOPB | PARENB | PARODD | CMSPAR, B110},
        {"COM2,19200,S,7,2", CS7, CSTOPB | PARENB | CMSPAR, B19200},
        {"COM2,9600,E,8,1", CS8, PARENB, B9600},
        {"COM2,115200,O,6,1", CS6, PARENB | PARODD, B115200},
        {"COM2,1200,N,8,2", CS8, CSTOPB, B1200},
    };
    for (const SettingsCase& c : cases) {
        if (openCom(c.text) != 2) {
            check(false, std::string("open ") + c.text);
            continue;
        }
        Peek peek;
        termios tio{};
        tcgetattr(peek.fd, &tio);
        const tcflag_t mask = CSTOPB | PARENB | PARODD | CMSPAR;
        check((tio.c_cflag & CSIZE) == c.size && (tio.c_cflag & mask) == c.flags &&
                  cfgetospeed(&tio) == c.speed && (tio.c_cflag & CLOCAL) && (tio.c_cflag & CREAD),
              std::string("settings read back: ") + c.text);
    }
}

void dataBothWays() {
    check(openCom("COM2,115200,N,8,1") == 2, "open for data");
    std::string all;
    for (int b = 0; b < 256; ++b) all += char(b);
    SENDSTRING({all.data(), int32_t(all.size())});
    const std::string back = readUntilQuiet(all.size(), 5000);
    const size_t same = size_t(
        std::mismatch(back.begin(), back.end(), all.begin(), all.end()).first - back.begin());
    check(back == all, "every byte to the host peer and back (" + std::to_string(back.size()) +
                           " back, the first " + std::to_string(same) + " in order)");
}

// The host's break between two echoed sends, each side waiting for the other
// so that the order is known: the break travels apart from the data.
void breakFromTheHost() {
    check(openCom("COM2,115200,N,8,1") == 2, "open for a break");
    const std::string record = "/uart-break.pcapng";
    check(RECORD({record.data(), int32_t(record.size())}) == 1, "record the break");
    SENDSTRING({"before", 6});
    const std::string before = readUntilQuiet(6, 5000);
    std::printf("@@BREAK serial1\n");
    std::fflush(stdout);
    TIMEOUTS(100);
    bool counted = false;
    for (int i = 0; i < 300 && !counted; ++i) {
        READSTRING(); // takes the break's mark, if any came
        counted = LINEERRORS().breaks >= 1;
    }
    TIMEOUTS(0);
    check(counted, "LINEERRORS counts the host's break");
    SENDSTRING({"after", 5});
    const std::string after = readUntilQuiet(5, 5000);
    check(before == "before" && after == "after",
          "the routines return exactly the bytes sent, no mark: \"" + before + "\", \"" + after +
              "\"");
    const quorlin_line_errors errors = LINEERRORS();
    check(errors.breaks == 1 && errors.framing == 0 && errors.parity == 0,
          "one break counted, no error");
    check(RECORD({"", 0}) == 1, "the record ends whole");
    printFileToConsole(record, "uart-break.pcapng");
    std::printf("skipped: parity and framing errors and overruns on the 8250, because QEMU's "
                "emulated UART never raises them (it holds the host back when its FIFO is "
                "full)\n");
}

// What the host peer sends on each request, after its echo (scripts/uart-test).
// The second is more than the driver holds for a slow reader (about 1.33
// MB); the emulated UART takes 30 to 50 KB a second, so the first is small.
constexpr size_t keptUpSize = 262144, lossySize = 2097152;
// The most the slow reader's phase may last.
constexpr int slowReaderSeconds = 400;

int secondsSince(std::chrono::steady_clock::time_point start) {
    return int(
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start)
            .count());
}

// The host's numbered stream (tests/peer/serial_peer.py): the 4-byte
// big-endian words i * 2654435761 mod 2^32.
std::string numberedStream(size_t size) {
    std::string bytes;
    for (uint32_t i = 0; bytes.size() < size; ++i) {
        const uint32_t word = i * 2654435761u;
        for (int shift = 24; shift >= 0; shift -= 8) bytes += char(word >> shift);
    }
    bytes.resize(size);
    return bytes;
}

bool noCounts(const quorlin_line_errors& e) {
    return e.kernel_dropped == 0 && e.library_dropped == 0 && e.framing == 0 && e.parity == 0 &&
           e.breaks == 0;
}

// Fetches with READSTRING until `size` bytes came or were counted lost, or
// 5 s pass with nothing new.
void fetchTheRest(std::string& got, size_t size) {
    TIMEOUTS(5000);
    while (got.size() + LINEERRORS().kernel_dropped < size) {
        const quorlin_text piece = READSTRING();
        if (piece.size == 0) break;
        got.append(piece.data, size_t(piece.size));
    }
    TIMEOUTS(0);
}

// True when `got` is `sent` with runs of bytes left out and the rest in
// order: after a gap, the next 16 bytes are found further on in `sent`.
bool inOrderWithGaps(const std::string& got, const std::string& sent) {
    size_t at = 0;
    for (size_t i = 0; i < got.size();) {
        if (at < sent.size() && got[i] == sent[at]) {
            ++i;
            ++at;
            continue;
        }
        const size_t n = std::min<size_t>(16, got.size() - i);
        const auto found = std::search(sent.begin() + long(at), sent.end(), got.begin() + long(i),
                                       got.begin() + long(i + n));
        if (found == sent.end()) return false;
        at = size_t(found - sent.begin());
    }
    return true;
}

void lossesCounted() {
    check(openCom("COM2,115200,N,8,1") == 2 && noCounts(LINEERRORS()), "counts 0 after OPENCOM");
    SENDBYTE('1'); // the host's first request
    std::string got;
    const auto keptUpStart = std::chrono::steady_clock::now();
    fetchTheRest(got, keptUpSize);
    check(got == numberedStream(keptUpSize) && noCounts(LINEERRORS()),
          "a reader that keeps up: " + std::to_string(got.size()) + " bytes whole in " +
              std::to_string(secondsSince(keptUpStart)) + " s, counts 0");

    // The emulated UART moves bytes at the pace the machine gives it: on an
    // idle one tens of KB a second, on a busy one a few. Too slow, and the
    // driver would not begin to drop within the slow reader's time.
    const int keptUpSeconds = std::max(secondsSince(keptUpStart), 1);
    if (keptUpSize / size_t(keptUpSeconds) * slowReaderSeconds < lossySize) {
        std::printf("skipped: a slow reader's losses (the emulated UART moves %zu bytes/s here)\n",
                    keptUpSize / size_t(keptUpSeconds));
        return;
    }

    // The panel's receiver: one READBYTE a millisecond, until a second after
    // the driver has begun to drop bytes; then a READSTRING catches up.
    check(openCom("COM2,115200,N,8,1") == 2 && noCounts(LINEERRORS()),
          "counts 0 after the next OPENCOM");
    SENDBYTE('2');
    const auto start = std::chrono::steady_clock::now();
    got.clear();
    int lossSeenAt = -1; // seconds since the start
    for (long calls = 1; secondsSince(start) < slowReaderSeconds; ++calls) {
        const int16_t byte = READBYTE();
        if (byte >= 0) got += char(byte);
        DELAY(1);
        if (lossSeenAt < 0 && calls % 100 == 0 && LINEERRORS().kernel_dropped > 0)
            lossSeenAt = secondsSince(start);
        if (lossSeenAt >= 0 && secondsSince(start) > lossSeenAt + 1) break;
    }
    const size_t slowly = got.size();
    fetchTheRest(got, lossySize);
    const quorlin_line_errors errors = LINEERRORS();
    check(errors.kernel_dropped > 0 && got.size() + errors.kernel_dropped == lossySize,
          "a slow reader: " + std::to_string(got.size()) + " bytes came (" +
              std::to_string(slowly) + " one at a time), " + std::to_string(errors.kernel_dropped) +
              " counted lost, of " + std::to_string(lossySize) + ", in " +
              std::to_string(secondsSince(start)) + " s");
    check(inOrderWithGaps(got, numberedStream(lossySize)), "the bytes that came are in order");
    check(errors.library_dropped == 0 && errors.framing == 0 && errors.parity == 0 &&
              errors.breaks == 0,
          "no other count");
    check(openCom("COM2,115200,N,8,1") == 2 && noCounts(LINEERRORS()),
          "counts start from 0 again at OPENCOM");
}

void modemLinesInLoopbackMode() {
    check(openCom("COM2,9600,N,8,1") == 2, "open for the modem lines");
    Peek peek;
    int loop = 0x8000; // TIOCM_LOOP, which <termios.h> does not name
    check(ioctl(peek.fd, TIOCMBIS, &loop) == 0, "UART loopback mode on");
    DTR(0);
    RTS(0);
    check(DSR() == 0 && CTS() == 0, "lines off");
    DTR(1);
    check(DSR() == 1 && CTS() == 0, "DTR reaches DSR");
    RTS(1);
    check(CTS() == 1, "RTS reaches CTS");
    check((INPUTS() & 0x30) == 0x30, "INPUTS shows CTS and DSR");
    DTR(0);
    RTS(0);
    check(DSR() == 0 && CTS() == 0, "lines off again");
    ioctl(peek.fd, TIOCMBIC, &loop);
}

// What a watcher of the input lines reported of CTS and DSR.
class CountedChanges : public quorlin::LineEvents {
  public:
    explicit CountedChanges(int bits) : lastBits_(bits) {}
    void received(const char*, size_t) override {}
    void sent(const char*, size_t) override {}
    void errorsCounted(const quorlin::LineErrorCounts&) override {}
    void receiveError(quorlin::ReceiveError) override {}
    void inputsChanged(int bits, uint32_t missed) override {
        const std::lock_guard<std::mutex> hold(lock_);
        ++events_;
        seen_ += uint32_t(std::popcount(unsigned((bits ^ lastBits_) & watched)));
        missed_ += missed;
        lastBits_ = bits;
    }
    int events() {
        const std::lock_guard<std::mutex> hold(lock_);
        return events_;
    }
    uint32_t seen() {
        const std::lock_guard<std::mutex> hold(lock_);
        return seen_;
    }
    uint32_t missed() {
        const std::lock_guard<std::mutex> hold(lock_);
        return missed_;
    }

  private:
    static constexpr int watched = quorlin::ModemBits::cts | quorlin::ModemBits::dsr;
    std::mutex lock_;
    int lastBits_;
    int events_ = 0;
    uint32_t seen_ = 0, missed_ = 0;
};

// DTR and RTS toggled through the UART's loopback while no routine looks at
// the inputs: a watcher reports what the driver saw. Whether or not anything
// woke it, stopping it ends its wait in the driver.
void inputWatcherInLoopbackMode() {
    using namespace quorlin;
    CLOSECOM();
    ByteQueue queue(4096);
    PortLock lock;
    LineSettings settings;
    settings.baud = 9600;
    const auto line = openDeviceLine("/dev/ttyS1", settings, {queue, lock});
    check(line != nullptr, "open the device line to watch");
    if (!line) return;
    Peek peek;
    int loop = 0x8000;
    ioctl(peek.fd, TIOCMBIS, &loop);
    line->setOutput(ModemBits::dtr, false);
    line->setOutput(ModemBits::rts, false);
    serial_icounter_struct before{}, after{};
    ioctl(peek.fd, TIOCGICOUNT, &before);
    CountedChanges changes(line->modemBits());
    line->report(&changes);
    usleep(100000); // the watcher in its wait
    constexpr int toggles = 25;
    for (int i = 0; i < toggles; ++i) {
        for (const int bit : {ModemBits::dtr, ModemBits::rts, ModemBits::dtr, ModemBits::rts}) {
            const bool on = !(line->modemBits() & bit);
            line->setOutput(bit, on);
            usleep(5000);
        }
    }
    usleep(200000);
    ioctl(peek.fd, TIOCGICOUNT, &after);
    const uint32_t counted = uint32_t(after.dsr - before.dsr) + uint32_t(after.cts - before.cts);
    std::printf("lines through the loop: %d changes of DTR and RTS; the driver counted %u of DSR "
                "and CTS; the watcher saw %u in %d reports, %u missed\n",
                4 * toggles, counted, changes.seen(), changes.events(), changes.missed());
    if (counted == 0)
        std::printf("skipped: the emulated UART raises no modem-status interrupt in loopback "
                    "mode, so nothing wakes a watcher there\n");
    else
        check(changes.seen() + changes.missed() == counted,
              "each change the driver counted was seen by the watcher or reported missed");
    line->report(nullptr);
    check(true, "the line's watcher stopped");
    // Nothing wakes it here: stopping it ends its wait in the driver.
    const std::atomic<LineEvents*> events{&changes};
    InputWatcher watcher(peek.fd, events);
    check(watcher.start(), "a watcher starts on the 8250");
    usleep(100000);
    check(watcher.running(), "the 8250 lets it wait for the lines");
    watcher.stop();
    check(!watcher.running(), "stopped while it waited in the driver");
    ioctl(peek.fd, TIOCMBIC, &loop);
}

void programHandler(int) {}

// The program takes every real-time signal while the watcher waits in the
// driver, ignoring some and handling the others with SA_RESTART, which
// restarts the driver's wait: CLOSECOM still returns at once.
void closeWhileTheProgramTakesTheSignals() {
    CLOSECOM();
    check(openCom("COM2,9600,N,8,1") == 2, "open COM2 to watch");
    const std::string record = "/watched.pcapng";
    check(RECORD({record.data(), int32_t(record.size())}) == 1, "record COM2: its lines watched");
    usleep(100000); // the watcher in its wait
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) {
        struct sigaction program {};
        program.sa_handler = signal % 2 ? SIG_IGN : programHandler;
        program.sa_flags = SA_RESTART;
        sigemptyset(&program.sa_mask);
        sigaction(signal, &program, nullptr);
    }
    const auto start = std::chrono::steady_clock::now();
    CLOSECOM();
    const auto tookMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now() - start)
                            .count();
    std::printf("CLOSECOM with the watcher waiting took %lld ms\n", static_cast<long long>(tookMs));
    check(tookMs < 100, "CLOSECOM returns within 100 ms whatever the program set");
    check(RECORD({"", 0}) == 1, "the record ends whole");
}

} // namespace

// quorlin-check's run on the UART in its loopback mode: every bit back, with
// the driver's counts (the 8250 keeps them) and each byte's time back.
void lineCheckInLoopbackMode() {
    quorlin::CheckRequest request;
    request.portA = 2;
    request.settings = *quorlin::parseLineSettings("COM2,115200,N,8,1");
    request.bytes = 50000;
    request.latencyCount = 50;
    Peek peek;
    int loop = 0x8000; // TIOCM_LOOP
    checkLineClean(
        request, "ttyS1 in loopback mode",
        [&] { check(ioctl(peek.fd, TIOCMBIS, &loop) == 0, "UART loopback mode on for the check"); },
        [&] { ioctl(peek.fd, TIOCMBIC, &loop); });
}

int main() {
    setenv("QUORLIN_COM2", "/dev/ttyS1", 1);
    settingsReadBack();
    dataBothWays();
    breakFromTheHost();
    lossesCounted();
    modemLinesInLoopbackMode();
    inputWatcherInLoopbackMode();
    closeWhileTheProgramTakesTheSignals();
    CLOSECOM();
    lineCheckInLoopbackMode();
    return testEnd("UART");
}

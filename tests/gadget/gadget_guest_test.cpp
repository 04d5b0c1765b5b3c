// Runs inside a small virtual machine on a USB gadget loop: the dummy USB
// controller with the serial gadget (g_serial) loaded by tests/uart/init as a
// board of our own, whose side is /dev/ttyGS0, found by the real cdc_acm
// driver as /dev/ttyACM0, the driver of microcontroller boards. With no
// QUORLIN_COMn set: the board's number and description, every byte both ways,
// a megabyte each way, the board raising and dropping DSR and DCD and sending
// a break while a record runs, and raising and dropping them back to back, and
// the board reset (its gadget unbound from the controller and bound again)
// under a record and the program's calls, and with reconnecting asked for:
// the same board opened again by itself, its boot loader or another board in
// its socket not.
// The records go out through the console (tests/guest/guest_console.h) for the
// host to read with tshark. Prints "GADGET TEST PASSED" or the failures.
#include "../guest/guest_checks.h"
#include "../guest/guest_console.h"
#include "../guest/guest_line_check.h"
#include "lines/device_line.h"
#include "port_lock.h"
#include "quorlin.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

// What tests/uart/init gives the gadget.
const std::string maker = "Atelier Tavrell", product = "Carte d'essai Été", serial = "TVR-0042";
// The UARTs ttyS0, ttyS1 and the FTDI adapter (tests/usb) come first: the
// adapter's socket is on the PCI bus, the dummy controller's on the platform.
constexpr int16_t boardPort = 4;
const std::string boardSettings = "COM4,115200,N,8,1";
// How long a guest under software emulation on a busy host may stall beyond
// what a routine itself allows.
constexpr double stallMs = 2000;

bool waitFor(double timeoutMs, auto condition) {
    const double end = wallMs() + timeoutMs;
    while (!condition()) {
        if (wallMs() > end) return false;
        sleepMs(10);
    }
    return true;
}

std::string inOrder(const std::string& got, const std::string& sent) {
    const size_t same =
        size_t(std::mismatch(got.begin(), got.end(), sent.begin(), sent.end()).first - got.begin());
    return std::to_string(got.size()) + " came, the first " + std::to_string(same) + " in order";
}

// The board's own side of the line, raw.
class Board {
  public:
    bool open() {
        fd_ = ::open("/dev/ttyGS0", O_RDWR | O_NOCTTY);
        if (fd_ < 0) return false;
        termios tio{};
        tcgetattr(fd_, &tio);
        cfmakeraw(&tio);
        return tcsetattr(fd_, TCSANOW, &tio) == 0;
    }
    void close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    ~Board() { close(); }

    bool write(const std::string& bytes) {
        for (size_t at = 0; at < bytes.size();) {
            const ssize_t n = ::write(fd_, bytes.data() + at, bytes.size() - at);
            if (n < 0) return false;
            at += size_t(n);
        }
        return tcdrain(fd_) == 0;
    }
    // Until `expected` bytes came or `quietMs` pass with nothing new.
    std::string read(size_t expected, int quietMs) {
        std::string got;
        std::string chunk(65536, '\0');
        pollfd p{fd_, POLLIN, 0};
        while (got.size() < expected && poll(&p, 1, quietMs) > 0) {
            const ssize_t n = ::read(fd_, chunk.data(), chunk.size());
            if (n <= 0) break;
            got.append(chunk.data(), size_t(n));
        }
        return got;
    }
    bool sendBreak() { return tcsendbreak(fd_, 0) == 0; }

  private:
    int fd_ = -1;
};

void numbering() {
    check(waitFor(30000, [] { return access("/dev/ttyACM0", F_OK) == 0; }),
          "the board appears as ttyACM0");
    const std::string info = portInfo(boardPort);
    std::printf("COM4 is:\n%s\n", info.c_str());
    check(deviceOf(3) == "/dev/ttyUSB0" && deviceOf(boardPort) == "/dev/ttyACM0",
          "with no setting, COM4 is the board, after the adapter COM3, by their sockets");
    check(info.find("cdc_acm") != std::string::npos, "its description names the cdc_acm driver");
    check(info.find(maker + " " + product + ", serial " + serial) != std::string::npos,
          "its description gives the maker, the product (UTF-8) and the serial number");
    // The socket: the USB device the tty's interface belongs to.
    const std::string socket =
        std::filesystem::canonical("/sys/class/tty/ttyACM0/device/..").filename().string();
    check(info.find("USB 1209:7a01 in socket " + socket) != std::string::npos,
          "its description gives its numbers and its socket " + socket);
    check(portInfo(5).empty(), "no COM5");
}

void everyByteBothWays(Board& board) {
    std::string every;
    for (int b = 0; b < 256; ++b) every += char(b);
    SENDSTRING({every.data(), int32_t(every.size())});
    const std::string atBoard = board.read(every.size(), 5000);
    check(atBoard == every, "every byte 0..255 to the board (" + inOrder(atBoard, every) + ")");
    board.write(every);
    const std::string back = readUntilQuiet(every.size(), 5000);
    check(back == every, "every byte 0..255 from the board (" + inOrder(back, every) + ")");
}

void megabyteEachWay(Board& board) {
    const std::string sent = pattern(1 << 20);
    std::string atBoard;
    double start = wallMs();
    std::thread reader([&] { atBoard = board.read(sent.size(), 5000); });
    SENDSTRING({sent.data(), int32_t(sent.size())});
    reader.join();
    check(atBoard == sent, "1 MB to the board in order (" + inOrder(atBoard, sent) + ", in " +
                               ms(wallMs() - start) + ")");

    start = wallMs();
    std::thread writer([&] { board.write(sent); });
    const std::string back = readUntilQuiet(sent.size(), 5000);
    writer.join();
    check(back == sent, "1 MB from the board in order (" + inOrder(back, sent) + ", in " +
                            ms(wallMs() - start) + ")");
    const quorlin_line_errors errors = LINEERRORS();
    check(errors.kernel_dropped == 0 && errors.breaks == 0 && errors.framing == 0,
          "nothing counted lost");
}

void data() {
    check(openCom(boardSettings) == boardPort, "OPENCOM of the board");
    Board board;
    check(board.open(), "the board's side open");
    everyByteBothWays(board);
    megabyteEachWay(board);
    CLOSECOM();
}

bool record(const std::string& path) {
    return RECORD({path.data(), int32_t(path.size())}) == 1;
}

// The board opens its side (DSR and DCD rise on cdc_acm), says hello and
// closes it (they drop), while the program only sleeps: the record has the
// edges in order with the bytes, the routines read the new states.
void linesFromTheBoard() {
    check(openCom(boardSettings) == boardPort, "OPENCOM with the board's side closed");
    check(DSR() == 0 && DCD() == 0, "DSR and DCD off while the board's side is closed");
    check(record("/gadget-lines.pcapng"), "record the board's lines");
    std::thread boardSide([] {
        sleepMs(300);
        Board board;
        printMoment("gadget-lines", "up");
        board.open();
        sleepMs(300);
        board.write("hello");
        sleepMs(300);
        printMoment("gadget-lines", "down");
        board.close();
    });
    boardSide.join();
    sleepMs(500);
    check(DSR() == 0 && DCD() == 0, "DSR and DCD read off after the board closed its side");
    check(text(READSTRING()) == "hello", "the bytes between the edges read");
    Board board;
    board.open();
    check(waitFor(2000, [] { return DSR() == 1 && DCD() == 1; }),
          "DSR and DCD read on while the board's side is open");
    board.close();
    check(record(""), "the record ends whole");
    printFileToConsole("/gadget-lines.pcapng", "gadget-lines.pcapng");
    CLOSECOM();
}

// Reports of the input lines to a record that takes a while over each (a
// slow disk): a change right after another comes while the watcher is still
// reporting the first, before it waits in the driver again.
class SlowReports : public quorlin::LineEvents {
  public:
    explicit SlowReports(int bits) : last_(bits) {}
    void received(const char*, size_t) override {}
    void sent(const char*, size_t) override {}
    void errorsCounted(const quorlin::LineErrorCounts&) override {}
    void receiveError(quorlin::ReceiveError) override {}
    void inputsChanged(int bits, uint32_t) override {
        {
            const std::lock_guard<std::mutex> hold(lock_);
            last_ = bits;
        }
        sleepMs(5);
    }
    int last() {
        const std::lock_guard<std::mutex> hold(lock_);
        return last_;
    }

  private:
    std::mutex lock_;
    int last_;
};

// The board opens its side and closes it at once, DSR and DCD rising and
// dropping back to back: a little later the watcher has reported them off.
void backToBackChangesFromTheBoard() {
    using namespace quorlin;
    CLOSECOM();
    ByteQueue queue(4096);
    PortLock lock;
    LineSettings settings;
    settings.baud = 115200;
    const auto line = openDeviceLine("/dev/ttyACM0", settings, {queue, lock});
    check(line != nullptr, "open the board's device line to watch");
    if (!line) return;
    constexpr int watched = ModemBits::dsr | ModemBits::dcd;
    SlowReports reports(line->modemBits());
    line->report(&reports);
    sleepMs(100); // the watcher in its wait
    constexpr int rounds = 20;
    int stale = 0;
    for (int i = 0; i < rounds; ++i) {
        Board board;
        board.open();
        board.close();
        sleepMs(200);
        if ((reports.last() & watched) != (line->modemBits() & watched)) ++stale;
    }
    check(stale == 0, "the watcher reports a change that came while it reported another (" +
                          std::to_string(stale) + " of " + std::to_string(rounds) +
                          " left its last report stale)");
    line->report(nullptr);
}

// A break from the board between bytes, each side waiting for the other so
// that the order is known: the break travels apart from the data.
void breakFromTheBoard() {
    check(openCom(boardSettings) == boardPort, "OPENCOM for a break");
    check(record("/gadget-break.pcapng"), "record the break");
    Board board;
    board.open();
    board.write("before");
    const std::string before = readUntilQuiet(6, 5000);
    check(board.sendBreak(), "the board sends a break");
    check(waitFor(5000, [] { return LINEERRORS().breaks >= 1; }), "LINEERRORS counts the break");
    board.write("after");
    const std::string after = readUntilQuiet(5, 5000);
    check(before == "before" && after == "after",
          "the routines return exactly the bytes sent, no mark: \"" + before + "\", \"" + after +
              "\"");
    check(LINEERRORS().breaks == 1 && LINEERRORS().framing == 0, "one break counted, no error");
    check(record(""), "the record ends whole");
    printFileToConsole("/gadget-break.pcapng", "gadget-break.pcapng");
    CLOSECOM();
    std::printf("skipped: RI, parity and framing errors and overruns on cdc_acm, because the "
                "serial gadget never sends those notices\n");
}

// The board's reset: its gadget unbound from the dummy controller and bound
// again, as the board leaves the bus and comes back.
bool gadgetDriver(const char* action) {
    std::ofstream file(std::string("/sys/bus/gadget/drivers/g_serial/") + action);
    file << "gadget.0" << std::flush;
    return bool(file);
}

// Resets the board, telling the host for `record` when it goes; true once
// ttyACM0 has gone and come back.
bool resetBoard(const std::string& record) {
    printMoment(record, "gone");
    if (!gadgetDriver("unbind")) return false;
    const bool went = waitFor(10000, [] { return access("/dev/ttyACM0", F_OK) != 0; });
    sleepMs(500);
    return gadgetDriver("bind") && went &&
           waitFor(10000, [] { return access("/dev/ttyACM0", F_OK) == 0; });
}

bool boardBackAsCom4() {
    return waitFor(5000, [] { return deviceOf(boardPort) == "/dev/ttyACM0"; }) &&
           openCom(boardSettings) == boardPort;
}

void bytesAgain(const std::string& after) {
    Board board;
    board.open();
    SENDSTRING({"again", 5});
    check(board.read(5, 5000) == "again", after + ": bytes flow again after OPENCOM");
}

// Nothing calls a routine while the board resets, with a record running or
// not: the library's reader sees the hang-up and lets the device go at once,
// so that it comes back as ttyACM0 (cdc_acm keeps the old minor number while
// anything holds it open).
void resetWithoutACall(bool recording) {
    const std::string how = recording ? " (a record running)" : " (no record)";
    check(openCom(boardSettings) == boardPort, "OPENCOM before the reset" + how);
    if (recording) check(record("/gadget-reset.pcapng"), "record the reset");
    check(resetBoard("gadget-reset"), "the board went (its gadget unbound) and came back" + how);
    check(access("/dev/ttyACM1", F_OK) != 0, "it came back under the same name, ttyACM0" + how);
    check(DSR() == 0 && text(READSTRING()).empty(), "the routines find no port open" + how);
    if (recording) {
        check(record(""), "the record ends whole");
        printFileToConsole("/gadget-reset.pcapng", "gadget-reset.pcapng");
    }
    check(boardBackAsCom4(), "COM4 is the board again and opens" + how);
    bytesAgain("after the reset" + how);
    CLOSECOM();
}

// The program keeps calling routines, as the panel does each millisecond,
// while the board resets under a record: no call hangs, and the board comes
// back under its name.
void resetUnderThePanelsCalls() {
    check(openCom(boardSettings) == boardPort, "OPENCOM before a reset under calls");
    check(record("/gadget-reset-calls.pcapng"), "record the reset under calls");
    std::atomic<bool> done{false};
    bool reset = false;
    std::thread resetter([&] {
        sleepMs(300);
        reset = resetBoard("gadget-reset-calls");
        sleepMs(300);
        done = true;
    });
    double slowest = 0;
    long rounds = 0;
    while (!done) {
        const double before = wallMs();
        CTS();
        DSR();
        DCD();
        RI();
        READBYTE();
        if (rounds % 50 == 0) SENDSTRING({"tick", 4});
        slowest = std::max(slowest, wallMs() - before);
        ++rounds;
        sleepMs(1);
    }
    resetter.join();
    check(reset, "the board went and came back under the calls");
    check(slowest < stallMs, "the slowest round of calls took " + ms(slowest) + " (" +
                                 std::to_string(rounds) + " rounds)");
    check(access("/dev/ttyACM1", F_OK) != 0, "it came back under the same name, ttyACM0");
    check(record(""), "the record ends whole");
    printFileToConsole("/gadget-reset-calls.pcapng", "gadget-reset-calls.pcapng");
    check(boardBackAsCom4(), "COM4 is the board again and opens");
    bytesAgain("after the reset under calls");
    CLOSECOM();
}

// Until the port is open again by itself, the program's receiver calling its
// routines; the milliseconds that took, or -1 after `limitMs`.
double reopenedWithinMs(double limitMs) {
    const double start = wallMs();
    const bool back = waitFor(limitMs, [] {
        READBYTE();
        return PORTOPEN() == boardPort;
    });
    return back ? wallMs() - start : -1;
}

// With reconnecting asked for, the board that resets is opened again by
// itself, as it was; with it off, the port stays closed.
void resetWithReconnecting() {
    RECONNECT(1);
    check(openCom(boardSettings) == boardPort, "OPENCOM before a reset with reconnecting");
    check(resetBoard("gadget-reconnect"), "the board went and came back (reconnecting)");
    const double backMs = reopenedWithinMs(1000 + stallMs);
    check(backMs >= 0 && backMs < 1000 + stallMs,
          "opened again by itself " + ms(backMs) + " after the board came back");
    {
        Board board;
        board.open();
        SENDSTRING({"again", 5});
        check(board.read(5, 5000) == "again", "bytes flow again with no OPENCOM");
    }
    CLOSECOM();

    RECONNECT(0);
    check(openCom(boardSettings) == boardPort, "OPENCOM before a reset, reconnecting off");
    check(resetBoard("gadget-no-reconnect"), "the board went and came back (reconnecting off)");
    check(reopenedWithinMs(1500) < 0, "reconnecting off: the port stays closed");
    CLOSECOM();
}

// The board's gadget unloaded, and loaded again with `parameters`, as the
// board leaves and something else (or itself) comes in its socket.
bool reloadBoard(const std::string& parameters) {
    if (std::system("rmmod g_serial") != 0) return false;
    waitFor(10000, [] { return access("/dev/ttyACM0", F_OK) != 0; });
    return std::system(("insmod /modules/g_serial.ko " + parameters).c_str()) == 0 &&
           waitFor(10000, [] { return access("/dev/ttyACM0", F_OK) == 0; });
}

bool fileHas(const std::string& path, const std::string& words) {
    std::ifstream file(path, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(file), {}};
    return bytes.find(words) != std::string::npos;
}

// Others in the board's socket while the port waits for it: its boot loader
// (another product, no serial number) and another board (another serial
// number) are left alone and said; the board itself is taken back.
void othersInTheSocket() {
    RECONNECT(1);
    check(openCom(boardSettings) == boardPort, "OPENCOM before others come in its socket");
    check(record("/gadget-others.pcapng"), "record the others");
    const struct {
        const char* what;
        const char* parameters;
        const char* ids;
    } others[] = {
        {"its boot loader", "idVendor=0x1209 idProduct=0x7a02", "1209:7a02"},
        {"another board", "idVendor=0x1209 idProduct=0x7a01 iSerialNumber=TVR-0099",
         "1209:7a01 TVR-0099"},
    };
    for (const auto& other : others) {
        const std::string what = other.what;
        check(reloadBoard(other.parameters), what + " comes in the socket as ttyACM0");
        check(reopenedWithinMs(1500) < 0 && RECONNECTSTATE() == 2,
              what + " is not opened; the port waits for its own");
        std::string info = portInfo(boardPort);
        const bool said = info.find("another device is there (/dev/ttyACM0 " +
                                    std::string(other.ids) + ")") != std::string::npos;
        std::replace(info.begin(), info.end(), '\n', '|');
        check(said, what + " is said in PORTINFO (" + info + ")");
    }
    check(reloadBoard(R"(idVendor=0x1209 idProduct=0x7a01 'iManufacturer="Atelier Tavrell"' )"
                      R"("iProduct=\"Carte d'essai Été\"" iSerialNumber=TVR-0042)"),
          "the board itself comes back");
    const double backMs = reopenedWithinMs(1000 + stallMs);
    check(backMs >= 0, "the board itself is opened again by itself " + ms(backMs));
    check(record(""), "the record ends whole");
    check(fileHas("/gadget-others.pcapng",
                  "Autre appareil sur COM4 : /dev/ttyACM0 1209:7a02, laissé"),
          "the record says the boot loader was left alone");
    CLOSECOM();
    check(RECONNECTSTATE() == 1, "CLOSECOM ends the wait");
    RECONNECT(0);
}

// quorlin-check through the board, which echoes on its side: every bit back,
// and each byte's time back through cdc_acm.
void lineCheckThroughTheBoard() {
    quorlin::CheckRequest request;
    request.portA = boardPort;
    request.settings = *quorlin::parseLineSettings(boardSettings);
    request.bytes = 100000;
    request.latencyCount = 50;
    Board board;
    std::atomic<bool> echoing{true};
    std::thread echo;
    checkLineClean(
        request, "ttyACM0 with the board echoing",
        [&] {
            check(board.open(), "the board's side open to echo");
            echo = std::thread([&] {
                while (echoing) {
                    const std::string got = board.read(1, 50);
                    if (!got.empty()) board.write(got);
                }
            });
        },
        [&] {
            echoing = false;
            if (echo.joinable()) echo.join();
        });
}

} // namespace

int main() {
    numbering();
    data();
    linesFromTheBoard();
    backToBackChangesFromTheBoard();
    breakFromTheBoard();
    resetWithoutACall(false);
    resetWithoutACall(true);
    resetUnderThePanelsCalls();
    resetWithReconnecting();
    othersInTheSocket();
    CLOSECOM();
    lineCheckThroughTheBoard();
    return testEnd("GADGET");
}

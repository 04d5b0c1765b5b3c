// The routines of the C interface over one open Line at a time.
#include "quorlin.h"

#include "byte_queue.h"
#include "cancellation.h"
#include "line_settings.h"
#include "lines/device_line.h"
#include "lines/line_writer.h"
#include "lines/network/remote_address.h"
#include "lines/open_line.h"
#include "opening_wait.h"
#include "port_lock.h"
#include "ports/device_identity.h"
#include "ports/port_description.h"
#include "ports/port_map.h"
#include "process_record.h"
#include "reconnector.h"
#include "steady_clock.h"
#include "thread_priority.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <pthread.h>
#include <string>
#include <type_traits>

namespace {

using namespace quorlin;

// What a device port was opened with, to open it again when its device comes
// back after it went.
struct Opening {
    int16_t number = 0;
    LineSettings settings;
    DeviceIdentity identity;
};

struct Port {
    std::unique_ptr<Line> line;
    int16_t number = 0;
    std::optional<Opening> opening; // a device port's, else empty
    bool awaitingDevice = false;    // lost, and to be opened again on its return
    std::string otherDevice;        // another device where it waits, left alone
    LineErrorCounts before;         // counted by the lines before a return
    ByteQueue received{QUORLIN_RECEIVE_QUEUE};
    std::string lastString; // what READSTRING returned, kept until the next one
    // What the outputs were last set to, so that repeating a state costs no
    // device call (-1: not set since the port was opened).
    int breakState = -1, dtrState = -1, rtsState = -1;
};
// A child of fork moves a fresh one in where it can allocate nothing.
static_assert(std::is_nothrow_move_constructible_v<Port>);

// Held by every routine that uses the port, the record or the settings, and
// by a line that reads by itself while it does. Declared first so that it
// outlives `port`.
PortLock portLock;
Port port;
int16_t readLimit = 0;
int16_t readTimeoutMs = 0;
std::atomic<int64_t> clockOriginNs = steady::nowNs();
std::string lastPortInfo; // what PORTINFO returned, kept until the next one
// As RECONNECT last asked; until it is called, as QUORLIN_RECONNECT asks.
std::optional<bool> reconnectAsked;
// As OPENCOMWAIT last set them.
OpeningWaitCallback openingWaitCallback = nullptr;
void* openingWaitContext = nullptr;
// What the last open of a device met, for PORTINFO.
LastOpen lastOpen;
// Why the last OPENCOM could not use its settings, and the port they named.
struct RefusedSettings {
    int16_t port = 0;
    std::string fault;
} refusedSettings;
// Declared after `port`, so that its thread ends before the port goes.
Reconnector reconnector;

// Destroyed before `port`: a record still running is completed at exit, while
// the line is still there to stop reporting to it.
struct RecordEndsAtExit {
    ~RecordEndsAtExit() {
        try {
            const NoCancellation atExit;
            const std::lock_guard<PortLock> hold(portLock);
            switchRecord(port.line.get(), {});
        } catch (...) {
        }
    }
} recordEndsAtExit;

LineErrorCounts& operator+=(LineErrorCounts& sum, const LineErrorCounts& more) {
    sum.kernelDropped += more.kernelDropped;
    sum.libraryDropped += more.libraryDropped;
    sum.framing += more.framing;
    sum.parity += more.parity;
    sum.breaks += more.breaks;
    return sum;
}

bool reconnecting() {
    if (reconnectAsked) return *reconnectAsked;
    const char* asked = std::getenv("QUORLIN_RECONNECT");
    return asked && std::strcmp(asked, "1") == 0;
}

void awaitReturn();

// The device went away: from here on, as if no port were open, until it comes
// back if reconnecting is asked for.
void dropLine(PortEnd end = PortEnd::lost) {
    if (port.line) {
        recordPortEnd(*port.line, port.number, end);
        if (end == PortEnd::lost && port.opening && port.opening->identity.comesBack() &&
            reconnecting()) {
            port.before += port.line->errors();
            port.line.reset();
            port.number = 0;
            return awaitReturn();
        }
    }
    port.line.reset();
    port.number = 0;
}

// Moves what has arrived into the library's own queue, so that nothing is lost
// if the device goes away before it is read.
bool collect() {
    if (!port.line) return false;
    if (port.line->receive(port.received)) {
        if (LineRecord* record = runningRecord()) record->errorsCounted(port.line->errors());
        return true;
    }
    dropLine();
    return false;
}

bool setBreak(Line& line, bool on) {
    if (!line.setBreak(on)) return false;
    if (LineRecord* record = runningRecord()) record->breakSet(on);
    return true;
}
bool setOutputLine(Line& line, int bit, bool on) {
    if (!line.setOutput(bit, on)) return false;
    LineRecord* record = runningRecord();
    if (!record || !line.hasModemLines()) return true;
    record->outputSet(bit, on);
    // Nothing watches such inputs: they are recorded as they follow, not
    // when a routine next reads them.
    if (line.loopsOutputsToInputs()) record->inputsSeen(line.modemBits());
    return true;
}
bool setDtr(Line& line, bool on) {
    return setOutputLine(line, ModemBits::dtr, on);
}
bool setRts(Line& line, bool on) {
    return setOutputLine(line, ModemBits::rts, on);
}

void setOutput(int& lastState, int16_t value, bool (*set)(Line&, bool)) {
    if (!port.line) return;
    const int state = value != 0;
    if (state == lastState) return;
    if (!set(*port.line, state)) return dropLine();
    lastState = state;
}

int modemBits() {
    if (!port.line) return 0;
    const int bits = port.line->modemBits();
    if (bits >= 0) {
        if (LineRecord* record = runningRecord()) record->inputsSeen(bits);
        return bits;
    }
    dropLine();
    return 0;
}

int16_t lineIsOn(int bit) {
    return (modemBits() & bit) ? 1 : 0;
}

int16_t saturated(long count) {
    return int16_t(std::clamp(count, 0L, 32767L));
}

// Runs a routine's work; any exception, std::bad_alloc included (the library
// throws only standard ones), ends it with `failed`, so that none leaves the C
// interface. The C library's unwinding of a thread cancelled in one of the
// routine's waits is no such exception, and goes through as it must.
template <typename Result, typename Work> Result guarded(Result failed, Work work) {
    const NoCancellation outsideWaits;
    try {
        return work();
    } catch (const std::exception&) {
        return failed;
    }
}

template <typename Work> void guarded(Work work) {
    guarded(0, [&work] {
        work();
        return 0;
    });
}

// A device that the line's own reader let go of is found gone by whichever
// routine comes next, even one that does not touch the line.
void noticeRelease() {
    if (port.line && port.line->released()) dropLine();
}

// A routine's work on the port, under the lock and guarded.
template <typename Result, typename Work> Result onPort(Result failed, Work work) {
    return guarded(failed, [&work] {
        const std::lock_guard<PortLock> hold(portLock);
        noticeRelease();
        return work();
    });
}

template <typename Work> void onPort(Work work) {
    guarded([&work] {
        const std::lock_guard<PortLock> hold(portLock);
        noticeRelease();
        work();
    });
}

void closePort() {
    reconnector.stop();
    dropLine(PortEnd::closed);
    try {
        port = Port{};
    } catch (...) {
        // No memory for a fresh state: the old one is emptied in place.
        port.received.clear();
        port.lastString.clear();
        port.breakState = port.dtrState = port.rtsState = -1;
        port.opening.reset();
        port.awaitingDevice = false;
        port.otherDevice.clear();
        port.before = {};
    }
}

// On the reconnecting thread: another device where the port waits is said
// once, in PORTINFO and the record, and left alone. False once the wait is
// over.
bool noteOtherDevice(Reconnector& thread, const Opening& opening, const std::string& other,
                     std::string& said) {
    if (other == said) return true;
    if (!thread.lockUnlessStopped(portLock)) return false;
    const std::lock_guard<PortLock> hold(portLock, std::adopt_lock);
    said = other;
    if (!port.awaitingDevice || port.line) return false;
    port.otherDevice = other;
    if (!other.empty()) recordOtherDevice(opening.number, other);
    return true;
}

// On the reconnecting thread: once the device is back, it is opened again
// without the lock, then handed to the routines with the outputs as the
// program last set them. True when done, or when there is nothing left to do.
bool returnOfDevice(Reconnector& thread, const Opening& opening, std::string& otherSaid) {
    const DeviceNow now = deviceNow(opening.identity);
    if (now.path.empty()) return !noteOtherDevice(thread, opening, now.other, otherSaid);
    LastOpen tried;
    std::unique_ptr<Line> line =
        openDeviceLine(now.path, opening.settings, {port.received, portLock}, &tried);
    if (!line && tried.path.empty()) return false;
    if (!thread.lockUnlessStopped(portLock)) return true;
    const std::lock_guard<PortLock> hold(portLock, std::adopt_lock);
    lastOpen = std::move(tried);
    // Gone again before the hand-over: waited for once more.
    if (!line || line->released()) return false;
    if (!port.awaitingDevice || port.line) return true;
    port.line = std::move(line);
    port.number = opening.number;
    port.awaitingDevice = false;
    port.otherDevice.clear();
    recordOpening(*port.line, opening.settings, now.path, OpeningKind::returned);
    const auto restore = [](int state, bool (*set)(Line&, bool)) {
        if (state >= 0) set(*port.line, state != 0);
    };
    restore(port.dtrState, setDtr);
    restore(port.rtsState, setRts);
    restore(port.breakState, setBreak);
    return true;
}

// What reconnecting does for port n, for PORTINFO.
std::string reconnectingLine(int n, const std::string& device) {
    if (port.awaitingDevice && port.opening && port.opening->number == n)
        return port.otherDevice.empty()
                   ? "lost here: opened again when its device comes back"
                   : "lost here: another device is there (" + port.otherDevice +
                         "), left alone; opened again when its own comes back";
    if (mappedPathOf(n) && namesPseudoTerminal(device))
        return "reconnecting: never for a pseudo-terminal named by its number, which the next "
               "one made takes";
    return "reconnecting: opened again if its device goes and comes back";
}

void awaitReturn() {
    try {
        port.awaitingDevice = true;
        reconnector.start(
            [opening = *port.opening, otherSaid = std::string()](Reconnector& thread) mutable {
                try {
                    return returnOfDevice(thread, opening, otherSaid);
                } catch (const std::exception&) {
                    return false;
                }
            });
    } catch (const std::exception&) {
        // No thread to be had: the port stays closed, as without reconnecting.
        port.awaitingDevice = false;
    }
}

// Each READSTRING catches up with at most this many refills of the queue, so
// that a server that sends commands among a trickle of data cannot hold it.
constexpr size_t readStringRefills = QUORLIN_READSTRING_MOST / QUORLIN_RECEIVE_QUEUE + 2;

void send(const char* data, size_t size) {
    // Sent while the device is away: lost, and counted so.
    if (!port.line && port.awaitingDevice)
        port.before.libraryDropped += uint32_t(std::min<size_t>(size, UINT32_MAX));
    if (!port.line) return;
    if (writeAll(*port.line, data, size, port.received) == WriteEnd::gone) return dropLine();
    // Bytes the line could not send show in the record where they were lost.
    if (LineRecord* record = runningRecord()) record->errorsCounted(port.line->errors());
}

// A fresh port state for a child of fork, made before the fork by the thread
// that forks (two threads may fork at once): the child must not allocate what
// it can do without.
thread_local Port* childsPort = nullptr;

void prepareChildsPort() noexcept {
    try {
        childsPort = new Port;
    } catch (...) {
        childsPort = nullptr;
    }
}

void dropChildsPort() noexcept {
    delete childsPort;
    childsPort = nullptr;
}

// In a child of fork only the thread that forked goes on: the locks another
// held are renewed, and the parent's port and record are let go without a
// word to the device or the file, which stay the parent's. Another thread
// may have been changing the port's state (a growing `lastString`), so the
// child takes a fresh one and leaves the parent's unfreed rather than touch
// it; only the descriptors of the line open in it are closed. A line being
// opened by another thread meanwhile is out of reach: its descriptor, opened
// close-on-exec, stays in the child until it execs or ends.
void letParentsPortGo() noexcept {
    portLock.renewInChild();
    reconnector.abandon();
    if (Line* parents = port.line.get()) {
        parents->abandon();
        parents->report(nullptr);
    }
    dropParentRecord();
    new (&lastPortInfo) std::string;
    new (&lastOpen) LastOpen;
    new (&refusedSettings) RefusedSettings;
    if (childsPort) {
        new (&port) Port(std::move(*childsPort));
        dropChildsPort();
        return;
    }
    // No memory for it before the fork: the parent's is emptied in place.
    port.line.release();
    closePort();
}

const int childHandlerSet = pthread_atfork(prepareChildsPort, dropChildsPort, letParentsPortGo);

} // namespace

extern "C" {

int16_t OPENCOM(quorlin_text settings) {
    if (insideOpeningWaitCallback()) return 0;
    return guarded(int16_t(0), [&] {
        std::optional<LineSettings> parsed;
        std::string path;
        bool mapped = false;
        std::optional<OpeningWait> waiting;
        {
            const std::lock_guard<PortLock> hold(portLock);
            closePort();
            guarded(startEnvironmentRecord);
            refusedSettings = {};
            if (!settings.data || settings.size <= 0) return int16_t(0);
            const std::string_view text(settings.data, size_t(settings.size));
            std::string fault;
            parsed = parseLineSettings(text, &fault);
            if (!parsed) {
                refusedSettings = {int16_t(portOfSettings(text).value_or(0)), std::move(fault)};
                recordRefusal(parsed);
                return int16_t(0);
            }
            path = devicePathOf(parsed->port);
            mapped = mappedPathOf(parsed->port).has_value();
            waiting.emplace(openingWaitCallback, openingWaitContext);
        }
        // Opened without the lock, which a network server could otherwise
        // hold for seconds from the other threads' routines.
        LastOpen tried;
        std::unique_ptr<Line> line = openLine(path, *parsed, {port.received, portLock}, &tried);
        const std::lock_guard<PortLock> hold(portLock);
        const dev_t opened = tried.opened;
        if (!tried.path.empty()) lastOpen = std::move(tried);
        if (!line) {
            recordRefusal(parsed);
            return int16_t(0);
        }
        // Another thread's OPENCOM, or the wait's callback, may have opened
        // a port meanwhile: as if this one came after it.
        closePort();
        port.line = std::move(line);
        port.number = int16_t(parsed->port);
        if (path != loopbackName && !namesRemotePort(path))
            port.opening = Opening{port.number, *parsed, identityOf(opened, mapped ? path : "")};
        recordOpening(*port.line, *parsed, path);
        return port.number;
    });
}

void CLOSECOM(void) {
    onPort(closePort);
}

void TXD(int16_t on) {
    onPort([on] { setOutput(port.breakState, on, setBreak); });
}
void DTR(int16_t on) {
    onPort([on] { setOutput(port.dtrState, on, setDtr); });
}
void RTS(int16_t on) {
    onPort([on] { setOutput(port.rtsState, on, setRts); });
}

int16_t CTS(void) {
    return onPort(int16_t(0), [] { return lineIsOn(ModemBits::cts); });
}
int16_t DSR(void) {
    return onPort(int16_t(0), [] { return lineIsOn(ModemBits::dsr); });
}
int16_t DCD(void) {
    return onPort(int16_t(0), [] { return lineIsOn(ModemBits::dcd); });
}
int16_t RI(void) {
    return onPort(int16_t(0), [] { return lineIsOn(ModemBits::ri); });
}

int16_t INPUTS(void) {
    return onPort(int16_t(0), [] {
        const int bits = modemBits();
        return int16_t(((bits & ModemBits::cts) ? 0x10 : 0) | ((bits & ModemBits::dsr) ? 0x20 : 0) |
                       ((bits & ModemBits::ri) ? 0x40 : 0) | ((bits & ModemBits::dcd) ? 0x80 : 0));
    });
}

void SENDBYTE(int16_t code) {
    if (code < 0 || code > 255) return;
    const char byte = char(code);
    onPort([&byte] { send(&byte, 1); });
}

void SENDSTRING(quorlin_text text) {
    if (text.data && text.size > 0) onPort([text] { send(text.data, size_t(text.size)); });
}

int16_t READBYTE(void) {
    return onPort(int16_t(-1), [] {
        // Called once a millisecond by a receiver: the kernel is asked only
        // once what was taken from it before has been handed over.
        if (port.received.empty()) collect();
        if (port.received.empty()) return int16_t(-1);
        const int byte = port.received.front();
        port.received.pop();
        return int16_t(byte);
    });
}

quorlin_text READSTRING(void) {
    return onPort(quorlin_text{}, [] {
        port.lastString.clear();
        collect();
        if (port.received.empty() && readTimeoutMs > 0 && port.line) {
            const int64_t deadlineNs = steady::nowNs() + int64_t(readTimeoutMs) * 1'000'000;
            while (port.line && port.received.empty() && steady::nowNs() < deadlineNs) {
                if (!port.line->waitReadable(deadlineNs)) dropLine();
                collect();
            }
        }
        // The whole backlog, the kernel's part included, so that one call
        // catches up with a fast line; bounded, so that a flood still ends
        // the call. What was gathered when memory ran out is still returned.
        const size_t most = readLimit > 0 ? size_t(readLimit) : size_t(QUORLIN_READSTRING_MOST);
        try {
            for (size_t refills = 0; port.lastString.size() < most && !port.received.empty() &&
                                     refills < readStringRefills;
                 ++refills) {
                port.received.take(most - port.lastString.size(), port.lastString);
                collect();
            }
        } catch (const std::bad_alloc&) {
        }
        return quorlin_text{port.lastString.data(), int32_t(port.lastString.size())};
    });
}

int16_t INBUFFER(void) {
    return onPort(int16_t(0), [] {
        collect();
        return saturated(long(port.received.size()));
    });
}

int16_t OUTBUFFER(void) {
    return onPort(int16_t(0), [] {
        if (!port.line) return int16_t(0);
        const long pending = port.line->pendingOutput();
        if (pending < 0) dropLine();
        return saturated(pending);
    });
}

void CLEARBUFFER(void) {
    onPort([] {
        port.received.clear();
        if (port.line && !port.line->discard()) dropLine();
    });
}

void BUFFERSIZE(int16_t size) {
    onPort([size] { readLimit = std::max<int16_t>(size, 0); });
}
void TIMEOUTS(int16_t milliseconds) {
    onPort([milliseconds] { readTimeoutMs = std::max<int16_t>(milliseconds, 0); });
}

void TIMEINIT(void) {
    clockOriginNs = steady::nowNs();
}

double TIMEREAD(void) {
    return double(steady::nowNs() - clockOriginNs) / 1e6;
}

void DELAY(double milliseconds) {
    if (!(milliseconds > 0)) return;
    // About 24 days at most, so that the deadline stays within range.
    const double ns = std::ceil(std::min(milliseconds, 2147483647.0) * 1e6);
    steady::waitUntilNs(steady::nowNs() + int64_t(ns));
}

void REALTIME(void) {
    guarded(raiseThreadPriority);
}
void NORMALTIME(void) {
    guarded(restoreThreadPriority);
}

quorlin_text PORTINFO(int16_t n) {
    return onPort(quorlin_text{}, [n] {
        lastPortInfo.clear();
        if (n > 0 && n <= highestPortNumber) {
            const std::string device = devicePathOf(n);
            const bool openHere = port.line && devicePathOf(port.number) == device;
            lastPortInfo =
                portDescription(device, openHere ? port.number : 0, "/sys", lastOpen.of(device));
            // Said first after the device: the port may be fine.
            if (refusedSettings.port == n && !lastPortInfo.empty())
                lastPortInfo.insert(std::min(lastPortInfo.find('\n'), lastPortInfo.size()),
                                    "\nthe last OPENCOM of COM" + std::to_string(n) +
                                        " was refused its settings: " + refusedSettings.fault);
            if (reconnecting() && !lastPortInfo.empty())
                lastPortInfo += "\n" + reconnectingLine(n, device);
        }
        return quorlin_text{lastPortInfo.data(), int32_t(lastPortInfo.size())};
    });
}

void OPENCOMWAIT(void (*callback)(void* context), void* context) {
    onPort([callback, context] {
        openingWaitCallback = callback;
        openingWaitContext = context;
    });
}

quorlin_line_errors LINEERRORS(void) {
    return onPort(quorlin_line_errors{}, [] {
        // The counts of the lines before a return go on only while it is awaited.
        if (!port.line && !port.awaitingDevice) return quorlin_line_errors{};
        LineErrorCounts counts = port.before;
        if (port.line) counts += port.line->errors();
        return quorlin_line_errors{counts.kernelDropped, counts.libraryDropped, counts.framing,
                                   counts.parity, counts.breaks};
    });
}

int16_t RECORD(quorlin_text path) {
    return onPort(int16_t(0), [path] {
        const std::string_view chosen(path.data ? path.data : "",
                                      path.data ? size_t(std::max(path.size, 0)) : 0);
        return int16_t(switchRecord(port.line.get(), chosen));
    });
}

int16_t RECORDSTATE(void) {
    return onPort(int16_t(0), [] { return int16_t(recordState()); });
}

int16_t PORTOPEN(void) {
    return onPort(int16_t(0), [] { return port.line ? port.number : int16_t(0); });
}

void RECONNECT(int16_t on) {
    onPort([on] {
        reconnectAsked = on != 0;
        if (on || !port.awaitingDevice) return;
        reconnector.stop();
        port.awaitingDevice = false;
    });
}

int16_t RECONNECTSTATE(void) {
    return onPort(int16_t(0), [] {
        return int16_t(port.awaitingDevice ? 2 : reconnecting() ? 1 : 0);
    });
}
}

#include "tap_session.h"

#include "byte_queue.h"
#include "lines/line.h"
#include "lines/network/remote_address.h"
#include "lines/open_line.h"
#include "port_lock.h"
#include "ports/device_identity.h"
#include "ports/port_description.h"
#include "ports/port_map.h"
#include "record/port_words.h"
#include "steady_clock.h"
#include "tap_record.h"

#include <algorithm>
#include <cerrno>

namespace quorlin {

namespace {

// While no packet is under way, the loop looks this often at the limits and
// drops what the readers took; it asks the ports whether they are still there,
// and looks for a lost one's return, this often.
constexpr int64_t idleLookNs = 20'000'000;
constexpr int64_t lookNs = 100'000'000;

} // namespace

struct TapSession::Port {
    int number = 0;
    std::string path;
    LineSettings settings;
    PortLock lock;
    ByteQueue queue{1 << 16};
    std::unique_ptr<Line> line;
    std::optional<DeviceIdentity> identity; // a device's, to take it back

    // A tap listens: its outputs are wired to nothing, and are dropped so
    // that a port wired by mistake to a device's input asserts nothing.
    void take(std::unique_ptr<Line> opened) {
        line = std::move(opened);
        line->setOutput(ModemBits::dtr, false);
        line->setOutput(ModemBits::rts, false);
    }
    bool open(const std::string& at, LastOpen& tried) {
        std::unique_ptr<Line> opened = openLine(at, settings, {queue, lock}, &tried);
        if (opened) take(std::move(opened));
        return bool(line);
    }
    // Drops what the reader took, which the record already has.
    void drop() {
        const std::lock_guard<PortLock> hold(lock);
        queue.clear();
    }
    // Takes what is left, as the readers do; false once the port is gone.
    bool stillThere() {
        const std::lock_guard<PortLock> hold(lock);
        const bool there = line->receive(queue);
        queue.clear();
        return there;
    }
};

TapSession::TapSession(const TapRequest& request) : request_(request) {}
TapSession::~TapSession() = default;

std::unique_ptr<TapSession> TapSession::open(const TapRequest& request, std::string& why) {
    if (request.portA != 0 && request.portA == request.portB) {
        why = "le même port deux fois : " + portName(request.portA);
        return nullptr;
    }
    std::unique_ptr<TapSession> session(new TapSession(request));
    const int numbers[2] = {request.portA, request.portB};
    for (int which = 0; which < 2; ++which) {
        if (numbers[which] == 0) continue;
        auto port = std::make_unique<Port>();
        port->number = numbers[which];
        port->settings = request.settings;
        port->settings.port = numbers[which];
        OpenedPort opened = openNumberedPort(port->settings, {port->queue, port->lock});
        if (!opened.line) {
            why = opened.why;
            return nullptr;
        }
        port->path = opened.path;
        port->take(std::move(opened.line));
        const LastOpen& tried = opened.tried;
        if (port->path != loopbackName && !namesRemotePort(port->path))
            port->identity =
                identityOf(tried.opened, mappedPathOf(port->number) ? port->path : std::string());
        session->ports_[which] = std::move(port);
    }
    return session;
}

TapEnd TapSession::run(std::unique_ptr<RecordFile> file, const std::atomic<bool>& stop) {
    const LineSettings& settings = request_.settings;
    TapRecord record(std::move(file), request_.gapNs.value_or(frameGapNs(settings)), request_.portA,
                     request_.portB);
    // The first port opened is the session's own, as the replay's plan reads it.
    const char* opening = "Ouverture de ";
    for (auto& port : ports_) {
        if (!port) continue;
        record.follow(int(&port - ports_), *port->line,
                      opening + portWords(port->settings, port->path));
        opening = "Écoute de ";
    }
    const int64_t startNs = steady::nowNs();
    int64_t lookedNs = startNs;
    TapEnd end = TapEnd::asked;
    for (;;) {
        const int64_t nowNs = steady::nowNs();
        if (stop) break;
        if ((request_.seconds > 0 && double(nowNs - startNs) >= request_.seconds * 1e9) ||
            (request_.bytes > 0 && record.size() >= request_.bytes)) {
            end = TapEnd::limit;
            break;
        }
        if (record.readerGone()) {
            end = TapEnd::outputClosed;
            break;
        }
        if (const int error = record.error()) {
            outputError_ = error;
            end = error == EPIPE ? TapEnd::outputClosed : TapEnd::outputFailed;
            break;
        }
        bool lostForGood = false;
        const bool lookAtPorts = nowNs - lookedNs >= lookNs;
        if (lookAtPorts) lookedNs = nowNs;
        for (int which = 0; which < 2; ++which) {
            if (!ports_[which]) continue;
            Port& port = *ports_[which];
            if (port.line && !lookAtPorts) port.drop();
            if (port.line && lookAtPorts && !port.stillThere()) {
                // A line whose reader let go of the device said so then.
                if (!port.line->released()) record.note(portName(port.number) + " perdu");
                port.line.reset();
            }
            if (port.line) continue;
            if (!request_.reconnect || !port.identity || !port.identity->comesBack()) {
                lostForGood = true;
                continue;
            }
            if (!lookAtPorts) continue;
            const DeviceNow back = deviceNow(*port.identity);
            LastOpen tried;
            if (!back.path.empty() && port.open(back.path, tried))
                record.follow(which, *port.line,
                              "Retour de " + portWords(port.settings, back.path));
        }
        if (lostForGood) {
            end = TapEnd::portLost;
            break;
        }
        const std::optional<int64_t> nextNs = record.tick(nowNs);
        const int64_t untilNs = std::min(nextNs.value_or(nowNs + idleLookNs), nowNs + idleLookNs);
        if (untilNs > nowNs) record.waitUntil(untilNs);
    }
    for (auto& port : ports_)
        if (port && port->line) port->line->report(nullptr);
    if (!record.stop() && end != TapEnd::outputClosed) {
        outputError_ = record.error();
        end = outputError_ == EPIPE ? TapEnd::outputClosed : TapEnd::outputFailed;
    }
    return end;
}

} // namespace quorlin

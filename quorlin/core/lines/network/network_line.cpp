#include "lines/network/network_line.h"

#include "lines/network/com_port_client.h"
#include "lines/network/name_lookup.h"
#include "lines/network/remote_address.h"
#include "lines/network/socket_wait.h"
#include "steady_clock.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quorlin {

namespace {

// Received bytes held here until the library takes them, like a tty's input
// buffer: beyond it the server is held back by TCP itself.
constexpr size_t stagedLimit = 65536;
// Line data taken from the caller in one writeSome.
constexpr size_t writeChunk = 65536;
// Bytes taken from the socket in one read, and in one call that must not wait:
// a server that sends only Telnet commands cannot hold such a call longer
// than parsing this much takes. As much as the library's receive queue holds.
constexpr size_t readChunk = 16384;
constexpr size_t receiveBudget = readChunk;
// The connection takes nothing more: reset, or shut both ways.
constexpr short hangUpEvents = POLLHUP | POLLERR;
constexpr char telnetNop[] = {char(telnet::iac), char(telnet::nop)};

// A dead peer is noticed after about 30 s of silence, not never.
void keepAlive(int fd) {
    const int on = 1, idleS = 15, intervalS = 5, probes = 3;
    setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idleS, sizeof idleS);
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &intervalS, sizeof intervalS);
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof probes);
}

// Waits for a connection under way; false when it fails or the deadline
// passes.
bool connectionMade(int fd, int64_t deadlineNs) {
    if (!(waitForEvents(fd, POLLOUT, deadlineNs) & (POLLOUT | POLLERR | POLLHUP))) return false;
    int error = 0;
    socklen_t length = sizeof error;
    return getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
}

int connectOne(const addrinfo& address, int64_t deadlineNs) {
    const int fd = socket(address.ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (connect(fd, address.ai_addr, address.ai_addrlen) != 0 &&
        !(errno == EINPROGRESS && connectionMade(fd, deadlineNs))) {
        close(fd);
        return -1;
    }
    const int on = 1;
    // Commands and single bytes go out at once.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    keepAlive(fd);
    return fd;
}

// Each address of the host in turn until one answers; -1 when none does
// before the deadline, the name's lookup included.
int connectTo(const RemoteAddress& remote, int64_t deadlineNs) {
    const AddressList found = lookUpAddresses(remote.host, remote.port, deadlineNs);
    int fd = -1;
    for (const addrinfo* a = found.get(); a && fd < 0 && steady::nowNs() < deadlineNs;
         a = a->ai_next)
        fd = connectOne(*a, deadlineNs);
    return fd;
}

class NetworkLine final : public Line {
  public:
    NetworkLine(int fd, bool comPortControl, const ReceivedBytes& received)
        : fd_(fd), client_(comPortControl ? std::make_unique<ComPortClient>() : nullptr),
          reader_(fd, *this, received.queue, received.lock) {
        // Taken once, so that storing what the socket gave never needs memory
        // that might not be had: no received byte is lost to an allocation.
        staged_.reserve(stagedLimit);
    }
    ~NetworkLine() override {
        reader_.stop();
        if (fd_ >= 0) close(fd_);
    }
    void abandon() override {
        reader_.abandon();
        close(fd_);
        fd_ = -1;
    }

    // Waits for the server to take com port control and answer every
    // setting with the value asked.
    bool negotiate(const LineSettings& settings, int64_t deadlineNs) {
        flushOutgoing();
        if (!waitUntil(
                [this] { return client_->acceptance() != ComPortClient::Acceptance::Waiting; },
                deadlineNs) ||
            client_->acceptance() != ComPortClient::Acceptance::Accepted)
            return false;
        client_->requestSettings(settings);
        flushOutgoing();
        return waitUntil([this] { return client_->settingsAnswered(); }, deadlineNs) &&
               client_->settingsAccepted() &&
               client_->acceptance() == ComPortClient::Acceptance::Accepted;
    }

    bool receive(ByteQueue& into) override {
        size_t budget = receiveBudget;
        // Reads on while the staged bytes have room, even with `into` full:
        // reception goes on while the caller is busy sending.
        for (;;) {
            const size_t taken = into.append(staged_.data(), staged_.size());
            if (LineEvents* events = this->events(); events && taken > 0)
                events->received(staged_.data(), taken);
            staged_.erase(0, taken);
            if (budget == 0) break;
            const size_t n = readSocket(budget);
            if (n == 0) break;
            budget -= n;
        }
        // Only sending can tell a server that closed from one that ended its
        // sending alone: what the routines call next shows it.
        if (closed_) noticeHangUp();
        return !gone();
    }

    void report(LineEvents* events) override {
        if (!events) {
            events_ = nullptr;
            reader_.stop();
            return;
        }
        events_ = events;
        reader_.start();
    }

    bool receiving() const override { return !(closed_ && staged_.empty()); }
    bool dropsWrites() const override { return hungUp_; }

    // Only what the socket takes counts as sent, so that a record holds no
    // byte the server could not get.
    long writeSome(const char* data, size_t size) override {
        if (gone()) return -1;
        noticeHangUp();
        flushOutgoing();
        if (hungUp_) return dropped(size);
        if (!outgoing().empty()) return 0;
        const size_t most = std::min(size, writeChunk);
        if (client_)
            client_->send(data, most);
        else
            rawOutgoing_.append(data, most);
        std::string& out = outgoing();
        const ssize_t n = sendNow(out.data(), out.size());
        if (n < 0) {
            out.clear();
            return dropped(size);
        }
        // The bytes whose every byte on the wire left; a doubled IAC cut in
        // two owes its second half, which goes before anything else.
        size_t taken = 0, wire = 0;
        for (; taken < most && wire < size_t(n); ++taken)
            wire += client_ && uint8_t(data[taken]) == telnet::iac ? 2 : 1;
        out.erase(0, size_t(n));
        out.resize(wire - size_t(n));
        return long(taken);
    }

    // Wakes for received data only while there is room to take it and more
    // can come, so that a stuck output neither spins nor stops reception.
    bool waitWritable(int64_t deadlineNs) override {
        if (!hungUp_) {
            const bool reading = !closed_ && staged_.size() < stagedLimit;
            noteEvents(waitForEvents(fd_, short(POLLOUT | (reading ? POLLIN | POLLRDHUP : 0)),
                                     deadlineNs));
        }
        return !gone();
    }

    // Once nothing more can come, sleeps to the deadline unless the
    // connection ends meanwhile.
    bool waitReadable(int64_t deadlineNs) override {
        if (staged_.empty())
            noteEvents(waitForEvents(fd_, closed_ ? 0 : POLLIN | POLLRDHUP, deadlineNs));
        return !gone();
    }

    // What has not left this machine: our own queue and the socket's.
    long pendingOutput() override {
        if (gone()) return -1;
        flushOutgoing();
        if (hungUp_) return 0;
        int queued = 0;
        if (ioctl(fd_, SIOCOUTQ, &queued) != 0) queued = 0;
        return long(queued) + long(outgoing().size());
    }

    // What is already on its way cannot be called back; the server drops
    // what it holds in both directions.
    bool discard() override {
        if (client_ && !hungUp_) client_->purge();
        flushOutgoing();
        // Only what has already arrived: a server that keeps sending must
        // not hold the caller here.
        int waiting = 0;
        if (ioctl(fd_, FIONREAD, &waiting) != 0) waiting = 0;
        staged_.clear();
        for (size_t dropped = 0; dropped < size_t(waiting);) {
            const size_t n = readSocket(readChunk);
            if (n == 0) break;
            dropped += n;
            staged_.clear();
        }
        return !gone();
    }

    bool setBreak(bool on) override {
        return control(on ? ComPortClient::Control::BreakOn : ComPortClient::Control::BreakOff);
    }

    bool setOutput(int bit, bool on) override {
        if (bit == ModemBits::dtr)
            return control(on ? ComPortClient::Control::DtrOn : ComPortClient::Control::DtrOff);
        return control(on ? ComPortClient::Control::RtsOn : ComPortClient::Control::RtsOff);
    }

    bool hasModemLines() const override { return client_ != nullptr; }

    // From the last notification: reading what has come is local, so the
    // lines cost no round trip however often they are read. A server that
    // ended its sending tells nothing more: no line is shown on.
    int modemBits() override {
        readSocket(readChunk);
        if (closed_) noticeHangUp();
        if (gone()) return -1;
        return client_ && !hungUp_ && !serverEnded_ ? client_->modemBits() : 0;
    }

    LineErrorCounts errors() override {
        LineErrorCounts counts;
        counts.libraryDropped = dropped_;
        return counts;
    }

  private:
    // The connection has ended both ways and everything it brought has been
    // taken. Until then the line answers as a quiet one, so that nothing
    // received is lost and a server that only ended its sending still gets
    // ours.
    bool gone() const { return closed_ && hungUp_ && staged_.empty(); }

    std::string& outgoing() { return client_ ? client_->outgoing() : rawOutgoing_; }

    // What cannot go: taken, counted, never sent.
    long dropped(size_t size) {
        dropped_ += uint32_t(size);
        return long(size);
    }

    void noteEvents(short events) {
        if (events & hangUpEvents) hungUp_ = true;
        if (events & POLLRDHUP) serverEnded_ = true;
    }

    // An end of the connection shows before the bytes ahead of it are read.
    void noticeHangUp() {
        if (!hungUp_) noteEvents(waitForEvents(fd_, POLLRDHUP, 0));
    }

    // One send that never waits: the count, 0 when the socket is full, -1
    // when it takes nothing more.
    ssize_t sendNow(const char* data, size_t size) {
        for (;;) {
            const ssize_t n = ::send(fd_, data, size, MSG_DONTWAIT | MSG_NOSIGNAL);
            if (n >= 0) return n;
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
            hungUp_ = true;
            return -1;
        }
    }

    // Commands never wait for the server's acknowledgement: ser2net in front
    // of a pseudo-terminal sends none.
    bool control(ComPortClient::Control what) {
        noticeHangUp();
        if (client_ && !hungUp_) client_->setControl(what);
        flushOutgoing();
        return !gone();
    }

    // One read of at most `most` bytes into the staged bytes: how many came,
    // 0 when none can be read now.
    size_t readSocket(size_t most) {
        if (closed_ || staged_.size() >= stagedLimit) return 0;
        char chunk[readChunk];
        const size_t room = std::min({sizeof chunk, most, stagedLimit - staged_.size()});
        const ssize_t n = recv(fd_, chunk, room, MSG_DONTWAIT);
        if (n > 0) {
            if (client_) {
                client_->receive(chunk, size_t(n), staged_);
                flushOutgoing(); // answers to the server's negotiation
            } else {
                staged_.append(chunk, size_t(n));
            }
            return size_t(n);
        }
        if (n == 0) {
            closed_ = serverEnded_ = true;
            // A Telnet server that closed altogether answers this with a
            // reset, and the port is found gone; one that only ended its
            // sending ignores it.
            if (client_ && !hungUp_) {
                outgoing().append(telnetNop, sizeof telnetNop);
                flushOutgoing();
            }
        } else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            closed_ = hungUp_ = true;
        }
        return 0;
    }

    void flushOutgoing() {
        std::string& out = outgoing();
        size_t sent = 0;
        while (!hungUp_ && sent < out.size()) {
            const ssize_t n = sendNow(out.data() + sent, out.size() - sent);
            if (n <= 0) break;
            sent += size_t(n);
        }
        // Nothing more will leave once the server has gone.
        if (hungUp_)
            out.clear();
        else
            out.erase(0, sent);
    }

    // Reads, one chunk per wake, until `done` or the deadline: a server that
    // floods commands cannot hold the wait past it.
    template <typename Done> bool waitUntil(Done done, int64_t deadlineNs) {
        while (!done()) {
            if (closed_ || staged_.size() >= stagedLimit || steady::nowNs() >= deadlineNs)
                return false;
            noteEvents(waitForEvents(fd_, POLLIN | POLLRDHUP, deadlineNs));
            readSocket(readChunk);
        }
        return true;
    }

    int fd_;
    std::unique_ptr<ComPortClient> client_;
    std::string rawOutgoing_;
    std::string staged_;
    // The server will take nothing more (the connection was reset or shut,
    // or sending failed).
    bool hungUp_ = false;
    // Nothing more will come from the socket.
    bool closed_ = false;
    // The server ended its sending (it may still take ours).
    bool serverEnded_ = false;
    uint32_t dropped_ = 0; // sent once the server took no more
    PortReader reader_;
};

} // namespace

std::unique_ptr<Line> openNetworkLine(const std::string& mapping, const LineSettings& settings,
                                      const ReceivedBytes& received) {
    const auto remote = parseRemoteAddress(mapping);
    if (!remote) return nullptr;
    const int fd = connectTo(*remote, steady::nowNs() + networkConnectLimitNs);
    if (fd < 0) return nullptr;
    std::unique_ptr<NetworkLine> line;
    try {
        line = std::make_unique<NetworkLine>(fd, remote->comPortControl, received);
    } catch (...) {
        close(fd);
        throw;
    }
    // A raw server carries the bytes at settings of its own.
    if (remote->comPortControl &&
        !line->negotiate(settings, steady::nowNs() + networkAnswerLimitNs))
        return nullptr;
    return line;
}

} // namespace quorlin

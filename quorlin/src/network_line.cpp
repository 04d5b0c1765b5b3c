#include "network_line.h"

#include "com_port_client.h"
#include "opening_wait.h"
#include "remote_address.h"
#include "steady_clock.h"

#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <linux/sockios.h>
#include <netdb.h>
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

int pollTimeoutMs(int64_t deadlineNs) {
    const int64_t leftNs = deadlineNs - steady::nowNs();
    return leftNs <= 0 ? 0 : int((leftNs + 999'999) / 1'000'000);
}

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
    pollfd p{fd, POLLOUT, 0};
    int ready = 0;
    do {
        ready = pollCallingBack(p, deadlineNs);
    } while (ready < 0 && errno == EINTR);
    int error = 0;
    socklen_t length = sizeof error;
    return ready > 0 && getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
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
// before the deadline.
int connectTo(const RemoteAddress& remote, int64_t deadlineNs) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    if (getaddrinfo(remote.host.c_str(), remote.port.c_str(), &hints, &found) != 0) return -1;
    int fd = -1;
    for (const addrinfo* a = found; a && fd < 0 && steady::nowNs() < deadlineNs; a = a->ai_next)
        fd = connectOne(*a, deadlineNs);
    freeaddrinfo(found);
    return fd;
}

class NetworkLine final : public Line {
  public:
    NetworkLine(int fd, bool comPortControl)
        : fd_(fd), client_(comPortControl ? std::make_unique<ComPortClient>() : nullptr) {}
    ~NetworkLine() override { close(fd_); }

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
               client_->settingsAccepted();
    }

    bool receive(ByteQueue& into) override {
        do {
            staged_.erase(0, into.append(staged_.data(), staged_.size()));
        } while (into.room() > 0 && readSocket() > 0);
        return !gone();
    }

    long writeSome(const char* data, size_t size) override {
        flushOutgoing();
        if (closed_) return gone() ? -1 : 0;
        if (!outgoing().empty()) return 0;
        const size_t taken = std::min(size, writeChunk);
        if (client_)
            client_->send(data, taken);
        else
            outgoing().append(data, taken);
        flushOutgoing();
        return long(taken);
    }

    bool waitWritable(int64_t deadlineNs) override { return waitFor(POLLOUT | POLLIN, deadlineNs); }

    bool waitReadable(int64_t deadlineNs) override {
        return !staged_.empty() || waitFor(POLLIN, deadlineNs);
    }

    // What has not left this machine: our own queue and the socket's.
    long pendingOutput() override {
        flushOutgoing();
        if (closed_) return gone() ? -1 : 0;
        int queued = 0;
        if (ioctl(fd_, SIOCOUTQ, &queued) != 0) queued = 0;
        return long(queued) + long(outgoing().size());
    }

    // What is already on its way cannot be called back; the server drops
    // what it holds in both directions.
    bool discard() override {
        if (client_) client_->purge();
        flushOutgoing();
        // Only what has already arrived: a server that keeps sending must
        // not hold the caller here.
        int waiting = 0;
        if (ioctl(fd_, FIONREAD, &waiting) != 0) waiting = 0;
        staged_.clear();
        for (size_t dropped = 0; dropped < size_t(waiting);) {
            const size_t n = readSocket();
            if (n == 0) break;
            dropped += n;
            staged_.clear();
        }
        return !closed_;
    }

    bool setBreak(bool on) override {
        return control(on ? ComPortClient::Control::BreakOn : ComPortClient::Control::BreakOff);
    }

    bool setOutput(int bit, bool on) override {
        if (bit == ModemBits::dtr)
            return control(on ? ComPortClient::Control::DtrOn : ComPortClient::Control::DtrOff);
        return control(on ? ComPortClient::Control::RtsOn : ComPortClient::Control::RtsOff);
    }

    // From the last notification: reading what has come is local, so the
    // lines cost no round trip however often they are read.
    int modemBits() override {
        readSocket();
        if (closed_) return gone() ? -1 : 0;
        return client_ ? client_->modemBits() : 0;
    }

  private:
    // The connection has ended and everything it brought has been taken.
    // Until then the line answers as a quiet one, so that nothing received
    // is lost.
    bool gone() const { return closed_ && staged_.empty(); }

    std::string& outgoing() { return client_ ? client_->outgoing() : rawOutgoing_; }

    // Commands never wait for the server's acknowledgement: ser2net in front
    // of a pseudo-terminal sends none.
    bool control(ComPortClient::Control what) {
        if (client_) client_->setControl(what);
        flushOutgoing();
        return !gone();
    }

    // One read into the staged bytes: how many came, 0 when none can be
    // read now.
    size_t readSocket() {
        // A server that sends without reading our answers is held back too.
        if (closed_ || staged_.size() >= stagedLimit || outgoing().size() >= stagedLimit) return 0;
        char chunk[16384];
        const size_t room = std::min(sizeof chunk, stagedLimit - staged_.size());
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
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) closed_ = true;
        return 0;
    }

    void flushOutgoing() {
        std::string& out = outgoing();
        size_t sent = 0;
        while (!closed_ && sent < out.size()) {
            const ssize_t n =
                ::send(fd_, out.data() + sent, out.size() - sent, MSG_DONTWAIT | MSG_NOSIGNAL);
            if (n > 0) {
                sent += size_t(n);
            } else if (n < 0 && errno == EINTR) {
                continue;
            } else {
                if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) closed_ = true;
                break;
            }
        }
        out.erase(0, sent);
    }

    bool waitFor(short events, int64_t deadlineNs) {
        if (closed_) return !gone();
        pollfd p{fd_, events, 0};
        return poll(&p, 1, pollTimeoutMs(deadlineNs)) >= 0 || errno == EINTR;
    }

    bool waitUntil(const std::function<bool()>& done, int64_t deadlineNs) {
        while (!done()) {
            if (closed_ || staged_.size() >= stagedLimit || steady::nowNs() >= deadlineNs)
                return false;
            pollfd p{fd_, POLLIN, 0};
            if (pollCallingBack(p, deadlineNs) < 0 && errno != EINTR) return false;
            while (readSocket() > 0) {
            }
        }
        return true;
    }

    int fd_;
    std::unique_ptr<ComPortClient> client_;
    std::string rawOutgoing_;
    std::string staged_;
    bool closed_ = false;
};

} // namespace

std::unique_ptr<Line> openNetworkLine(const std::string& mapping, const LineSettings& settings) {
    const auto remote = parseRemoteAddress(mapping);
    if (!remote) return nullptr;
    const int fd = connectTo(*remote, steady::nowNs() + networkConnectLimitNs);
    if (fd < 0) return nullptr;
    auto line = std::make_unique<NetworkLine>(fd, remote->comPortControl);
    // A raw server carries the bytes at settings of its own.
    if (remote->comPortControl &&
        !line->negotiate(settings, steady::nowNs() + networkAnswerLimitNs))
        return nullptr;
    return line;
}

} // namespace quorlin

#include "lines/network/name_lookup.h"

#include "library_thread.h"
#include "lines/network/socket_wait.h"

#include <atomic>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace quorlin {

namespace {

addrinfo streamHints(int flags) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV | flags;
    return hints;
}

// Shared by the caller and the lookup thread; whichever lets go last frees it,
// so that a caller that gave up leaves nothing behind.
struct Lookup {
    Lookup(std::string hostName, std::string portNumber)
        : host(std::move(hostName)), port(std::move(portNumber)),
          done(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
    ~Lookup() {
        if (done >= 0) close(done);
    }
    Lookup(const Lookup&) = delete;
    Lookup& operator=(const Lookup&) = delete;

    const std::string host, port;
    const int done; // readable once `found` is set
    AddressList found;
};

void run(const std::shared_ptr<Lookup>& lookup) {
    const addrinfo hints = streamHints(0);
    addrinfo* found = nullptr;
    if (getaddrinfo(lookup->host.c_str(), lookup->port.c_str(), &hints, &found) == 0)
        lookup->found.reset(found);
    const uint64_t one = 1;
    // The eventfd's write is the release that the caller's read pairs with.
    (void)!write(lookup->done, &one, sizeof one);
}

} // namespace

AddressList lookUpAddresses(const std::string& host, const std::string& port, int64_t deadlineNs) {
    // A numeric address needs no resolver, and no thread.
    const addrinfo numeric = streamHints(AI_NUMERICHOST);
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), port.c_str(), &numeric, &found) == 0) return AddressList(found);

    auto lookup = std::make_shared<Lookup>(host, port);
    if (lookup->done < 0) return nullptr;
    startLibraryThread([lookup] { run(lookup); }).detach();
    if (!(waitForEvents(lookup->done, POLLIN, deadlineNs) & POLLIN)) return nullptr;
    uint64_t count = 0;
    if (read(lookup->done, &count, sizeof count) != sizeof count) return nullptr;
    return std::move(lookup->found);
}

} // namespace quorlin

// Host names looked up within a deadline.
#pragma once

#include <cstdint>
#include <memory>
#include <netdb.h>
#include <string>

namespace quorlin {

struct AddressListFree {
    void operator()(addrinfo* list) const { freeaddrinfo(list); }
};
using AddressList = std::unique_ptr<addrinfo, AddressListFree>;

// The stream addresses of `host` (a name or a numeric address) at `port`;
// empty when it has none or the deadline came first. A lookup that is still
// running then goes on in a thread of its own and its answer is dropped: the
// library stays loaded while it runs (it is linked not to be unloaded).
AddressList lookUpAddresses(const std::string& host, const std::string& port, int64_t deadlineNs);

} // namespace quorlin

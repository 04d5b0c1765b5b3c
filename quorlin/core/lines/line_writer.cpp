#include "lines/line_writer.h"

#include "steady_clock.h"

#include <algorithm>

namespace quorlin {

namespace {
// A kernel may make room without waking its writer: retrying this often
// sees the line take bytes again soon after it can.
constexpr int64_t retryNs = 50'000'000;
} // namespace

WriteEnd writeAll(Line& line, const char* data, size_t size, ByteQueue& received) {
    size_t done = 0;
    int64_t giveUpNs = steady::nowNs() + writeStallNs;
    while (done < size) {
        const long n = line.writeSome(data + done, size - done);
        if (n < 0) return WriteEnd::gone;
        if (n > 0) {
            if (LineEvents* events = line.events();
                events && !line.dropsWrites() && !line.reportsSending())
                events->sent(data + done, size_t(n));
            done += size_t(n);
            giveUpNs = steady::nowNs() + writeStallNs;
            continue;
        }
        // Only bytes taken put the end off: once it has come, even a wait that
        // ended there is not followed by another try.
        if (steady::nowNs() >= giveUpNs) return WriteEnd::stalled;
        if (!line.waitWritable(std::min(giveUpNs, steady::nowNs() + retryNs)) ||
            !line.receive(received))
            return WriteEnd::gone;
        if (steady::nowNs() >= giveUpNs) return WriteEnd::stalled;
    }
    return WriteEnd::written;
}

} // namespace quorlin

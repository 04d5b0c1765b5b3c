// A check of a line to its limit: a pseudo-random pattern sent at the line's
// full rate through a port whose sending wire comes back to its receiving one
// (a loopback plug, a board that echoes), or through two ports wired to each
// other, both ways at once; bit errors, lost and added characters, the
// drivers' error counts, throughput; the time a single character takes to
// come back; and the modem lines of a loopback plug.
#pragma once

#include "line_settings.h"
#include "lines/line.h"
#include "stream_comparison.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quorlin {

struct CheckRequest {
    int portA = 0, portB = 0; // no B: A's sending wire comes back to A
    LineSettings settings;    // for both; its port is not used
    int prbsOrder = 15;
    double seconds = 5; // the pattern's time, unless `bytes` is set
    uint64_t bytes = 0;
    int latencyCount = 0; // single characters timed back
    bool lines = false;   // the modem lines of a loopback plug
};

struct DirectionReport {
    int from = 0, to = 0;
    StreamComparison::Counts counts;
    uint64_t bitsCompared = 0;
    double seconds = 0;     // from the first character sent to the last come back
    double bytesPerS = 0;   // what came back, per second
    double lineRatio = 0;   // against the line's limit at its settings
    LineErrorCounts driver; // the receiving port's, over the run
};

struct LatencyReport {
    std::vector<double> us; // each character's, sorted
    int lost = 0;           // never came back within a second
};

struct LineTest {
    std::string name; // "RTS → CTS"
    bool passed = false;
};

struct CheckReport {
    std::vector<DirectionReport> directions;
    std::optional<LatencyReport> latency;
    std::optional<std::vector<LineTest>> lines; // empty: the port has no modem lines
    bool nothingCame = false;                   // no character came back at all
    bool cameNoMore = false;                    // the far end stopped answering mid-run
    bool stopped = false;                       // asked to stop before the end
    bool clean() const;
};

class LineCheck {
  public:
    // Opens the ports; null when one cannot be, with `why` in one line.
    static std::unique_ptr<LineCheck> open(const CheckRequest& request, std::string& why);
    // The same on lines had otherwise (a test's faults no emulated port
    // makes): `b` null for a line whose sending comes back to itself.
    static std::unique_ptr<LineCheck> onLines(const CheckRequest& request, std::unique_ptr<Line> a,
                                              std::unique_ptr<Line> b = nullptr);
    ~LineCheck();
    LineCheck(const LineCheck&) = delete;
    LineCheck& operator=(const LineCheck&) = delete;

    // Runs the check until its end or `stop`; `progress` is told the bytes
    // sent and come back each tenth of a second.
    CheckReport run(const std::atomic<bool>& stop,
                    const std::function<void(uint64_t sent, uint64_t received)>& progress = {});

  private:
    struct Port;
    explicit LineCheck(const CheckRequest& request);
    void pattern(CheckReport& report, const std::atomic<bool>& stop,
                 const std::function<void(uint64_t, uint64_t)>& progress);
    void latency(CheckReport& report, const std::atomic<bool>& stop);
    void lines(CheckReport& report);

    CheckRequest request_;
    std::unique_ptr<Port> ports_[2]; // B empty for a port that comes back to itself
};

// A line's limit at its settings, in characters per second.
double lineLimit(const LineSettings& settings);

} // namespace quorlin

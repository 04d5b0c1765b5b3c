/*
 * Checks a serial wire between two ports, or one port looped back to itself, in three stages that
 * run() calls in order. pattern() sends a pseudo-random stream each way and compares what arrives.
 * latency() times single characters. lines() toggles each modem output and reads the matching
 * input. open() opens numbered ports with a queue and lock of their own; onLines() wraps lines it
 * is handed and opens nothing. Each stage reaches its lines through Port::take(), which empties
 * the line into the port's queue under the port's lock.
 */
#include "line_check.h"

#include "byte_queue.h"
#include "lines/open_line.h"
#include "port_lock.h"
#include "prbs.h"
#include "record/port_words.h"
#include "steady_clock.h"

#include <algorithm>
#include <thread>

namespace quorlin {

namespace {

// The loop's pace: it sends what the line takes and takes what came. The
// line's buffers (4 KB at least) hold far more than a round's bytes at
// 921600 baud, so the line never waits for it.
constexpr int64_t roundNs = 4'000'000;
// The progress callback is called at most once per 100 ms.
constexpr int64_t progressNs = 100'000'000;
// A character's time at these settings.
int64_t characterNs(const LineSettings& settings) {
    // lineLimit() is characters per second, so its inverse is one character's time. For example,
    // 9600 baud with a frame of 20 half bits gives 960 characters per second, about 1.04 ms each.
    return int64_t(1e9 / lineLimit(settings));
}
// How long the check waits for a character: a second, or ten characters'
// time when that is longer.
int64_t answerLimitNs(const LineSettings& settings) {
    // At 9600 baud ten characters take about 10.4 ms, so the second applies; the ten-character
    // time wins only at very low rates.
    return std::max<int64_t>(1'000'000'000, 10 * characterNs(settings));
}

// Subtracts field by field, turning the driver's running totals into the counts that arose during
// the check alone.
LineErrorCounts operator-(const LineErrorCounts& now, const LineErrorCounts& then) {
    return {now.kernelDropped - then.kernelDropped, now.libraryDropped - then.libraryDropped,
            now.framing - then.framing, now.parity - then.parity, now.breaks - then.breaks};
}

} // namespace

// The frame length is counted in half bits, so the factor 2 turns baud into half bits per second.
double lineLimit(const LineSettings& settings) {
    return double(settings.baud) * 2 / frameHalfBits(settings);
}

// The driver's library drops and breaks are not judged here. A stop by the user alone does not
// make a report unclean, but a lost latency probe, a failed line test, silence, or an answer that
// ended early does.
bool CheckReport::clean() const {
    for (const DirectionReport& d : directions)
        if (!d.counts.clean() || d.driver.kernelDropped || d.driver.framing || d.driver.parity)
            return false;
    if (latency && latency->lost > 0) return false;
    if (lines)
        for (const LineTest& test : *lines)
            if (!test.passed) return false;
    return !nothingCame && !cameNoMore;
}

struct LineCheck::Port {
    int number = 0;
    PortLock lock;
    // Holds 64 KiB of received bytes between takes.
    ByteQueue queue{1 << 16};
    std::unique_ptr<Line> line;

    // What came, taken at once; false once the port is gone.
    bool take(std::string& into) {
        // The same queue and lock were handed to openNumberedPort, so receiving and emptying must
        // not interleave with the port's other users.
        const std::lock_guard<PortLock> hold(lock);
        const bool there = line->receive(queue);
        queue.take(queue.size(), into);
        return there;
    }
};

LineCheck::LineCheck(const CheckRequest& request) : request_(request) {}
LineCheck::~LineCheck() = default;

std::unique_ptr<LineCheck> LineCheck::open(const CheckRequest& request, std::string& why) {
    // With one port on both ends, both ways would read and write the same line and could not be
    // told apart.
    if (request.portA == request.portB) {
        why = "le même port deux fois : " + portName(request.portA);
        return nullptr;
    }
    std::unique_ptr<LineCheck> check(new LineCheck(request));
    const int numbers[2] = {request.portA, request.portB};
    // The second port is opened only when its number is positive; otherwise the first port is
    // checked in a loop to itself.
    for (int which = 0; which < 2 && numbers[which] > 0; ++which) {
        auto port = std::make_unique<Port>();
        port->number = numbers[which];
        LineSettings settings = request.settings;
        settings.port = port->number;
        OpenedPort opened = openNumberedPort(settings, {port->queue, port->lock});
        // On failure the reason is passed up, and the half-built check, with any port already
        // opened, is destroyed on return.
        if (!opened.line) {
            why = opened.why;
            return nullptr;
        }
        port->line = std::move(opened.line);
        check->ports_[which] = std::move(port);
    }
    return check;
}

std::unique_ptr<LineCheck> LineCheck::onLines(const CheckRequest& request, std::unique_ptr<Line> a,
                                              std::unique_ptr<Line> b) {
    std::unique_ptr<LineCheck> check(new LineCheck(request));
    std::unique_ptr<Line> lines[2] = {std::move(a), std::move(b)};
    const int numbers[2] = {request.portA, request.portB};
    // Stops at the first null line, so a null b leaves a single looped port.
    for (int which = 0; which < 2 && lines[which]; ++which) {
        check->ports_[which] = std::make_unique<Port>();
        check->ports_[which]->number = numbers[which];
        check->ports_[which]->line = std::move(lines[which]);
    }
    return check;
}

CheckReport LineCheck::run(const std::atomic<bool>& stop,
                           const std::function<void(uint64_t, uint64_t)>& progress) {
    CheckReport report;
    pattern(report, stop, progress);
    // Latency and line tests only make sense once the pattern showed that bytes come back, and not
    // after a stop.
    if (!report.nothingCame && !stop && request_.latencyCount > 0) latency(report, stop);
    if (!report.nothingCame && !stop && request_.lines) lines(report);
    report.stopped = stop;
    return report;
}

void LineCheck::pattern(CheckReport& report, const std::atomic<bool>& stop,
                        const std::function<void(uint64_t, uint64_t)>& progress) {
    const LineSettings& settings = request_.settings;
    // Each way: from a port to the one its wire comes to.
    struct Way {
        Port& from;
        Port& to;
        Prbs prbs;
        StreamComparison comparison;
        std::string ahead; // made, not yet taken by the line
        LineErrorCounts driverBefore;
        int64_t firstSentNs = 0, lastCameNs = 0;
    };
    std::vector<Way> ways;
    Port& a = *ports_[0];
    // With a single port, b aliases a and there is only one way, from the port to itself.
    Port& b = ports_[1] ? *ports_[1] : a;
    ways.push_back({a,
                    b,
                    Prbs(request_.prbsOrder, settings.dataBits),
                    StreamComparison(settings.dataBits),
                    {},
                    b.line->errors()});
    if (&b != &a)
        ways.push_back({b,
                        a,
                        Prbs(request_.prbsOrder, settings.dataBits),
                        StreamComparison(settings.dataBits),
                        {},
                        a.line->errors()});
    // Drops what waited before the check began.
    for (Way& way : ways) {
        // Bytes left over from before the check would otherwise be compared as the pattern's
        // start.
        std::string old;
        way.to.take(old);
    }

    const int64_t startNs = steady::nowNs();
    const int64_t limitNs = answerLimitNs(settings);
    int64_t lastProgressNs = startNs;
    bool sending = true;
    for (;;) {
        const int64_t nowNs = steady::nowNs();
        uint64_t sent = 0, came = 0, inFlight = 0;
        for (Way& way : ways) {
            sent += way.comparison.counts().sent;
            came += way.comparison.counts().received;
        }
        // When bytes is set, sending stops once the ways average that many bytes; otherwise it
        // stops after the given seconds.
        if (sending &&
            (stop || (request_.bytes > 0 ? sent / ways.size() >= request_.bytes
                                         : double(nowNs - startNs) >= request_.seconds * 1e9)))
            sending = false;
        bool gone = false;
        for (Way& way : ways) {
            if (sending) {
                // Keeps at least 256 pattern bytes ready, so each round can offer the line a full
                // buffer.
                if (way.ahead.size() < 256) way.ahead += way.prbs.next(256);
                size_t size = way.ahead.size();
                // Caps a way at bytes in total. For example, with 1000 asked and 900 sent, at most
                // 100 bytes are offered.
                if (request_.bytes > 0)
                    size = size_t(
                        std::min<uint64_t>(size, request_.bytes - way.comparison.counts().sent));
                // A negative count means the port is gone; a partial write leaves the rest in
                // ahead for the next round.
                const long taken = way.from.line->writeSome(way.ahead.data(), size);
                if (taken < 0) gone = true;
                if (taken > 0) {
                    if (way.firstSentNs == 0) way.firstSentNs = nowNs;
                    way.comparison.sent({way.ahead.data(), size_t(taken)});
                    way.ahead.erase(0, size_t(taken));
                }
            }
            std::string cameNow;
            if (!way.to.take(cameNow)) gone = true;
            if (!cameNow.empty()) {
                way.lastCameNs = nowNs;
                way.comparison.received(cameNow, nowNs);
            }
            inFlight += way.comparison.inFlight();
        }
        // Nothing at all came back within the limit: the port echoes nothing.
        const int64_t firstSent =
            std::min_element(ways.begin(), ways.end(), [](const Way& x, const Way& y) {
                return x.firstSentNs < y.firstSentNs;
            })->firstSentNs;
        // The earliest firstSentNs is 0 while any way has not yet sent, so silence is judged only
        // after every way has sent.
        if (came == 0 && firstSent > 0 && nowNs - firstSent > limitNs) {
            report.nothingCame = true;
            break;
        }
        // At the end, what is in flight is waited for until it stops coming;
        // a far end that stops answering ends the sending at once.
        int64_t lastCame = 0;
        for (const Way& way : ways) lastCame = std::max(lastCame, way.lastCameNs);
        // A far end silent for the limit after answering ends the sending and is reported.
        if (sending && came > 0 && nowNs - lastCame > limitNs) {
            sending = false;
            report.cameNoMore = true;
        }
        // After sending, the loop ends when nothing is in flight, or when the limit passes since
        // the last arrival (or since the start if nothing came).
        if (!sending && (inFlight == 0 || nowNs - std::max(lastCame, startNs) > limitNs)) break;
        // A gone port ends the loop only after the round's bytes were counted.
        if (gone) break;
        if (progress && nowNs - lastProgressNs >= progressNs) {
            progress(sent, came);
            lastProgressNs = nowNs;
        }
        // Paces rounds at 4 ms from this round's start.
        steady::waitUntilNs(nowNs + roundNs, 0);
    }
    for (Way& way : ways) {
        way.comparison.finish();
        DirectionReport direction;
        direction.from = way.from.number;
        direction.to = way.to.number;
        direction.counts = way.comparison.counts();
        // Bytes the comparison counted as added are left out of the compared bits.
        direction.bitsCompared =
            (direction.counts.received - direction.counts.added) * uint64_t(settings.dataBits);
        // Time runs from the first send to the last arrival; it is 0 when nothing came after
        // sending began.
        direction.seconds =
            way.lastCameNs > way.firstSentNs ? double(way.lastCameNs - way.firstSentNs) / 1e9 : 0;
        direction.bytesPerS =
            direction.seconds > 0 ? double(direction.counts.received) / direction.seconds : 0;
        direction.lineRatio = direction.bytesPerS / lineLimit(settings);
        direction.driver = way.to.line->errors() - way.driverBefore;
        report.directions.push_back(direction);
    }
}

void LineCheck::latency(CheckReport& report, const std::atomic<bool>& stop) {
    const LineSettings& settings = request_.settings;
    Port& a = *ports_[0];
    Port& b = ports_[1] ? *ports_[1] : a;
    Prbs prbs(request_.prbsOrder, settings.dataBits);
    LatencyReport figures;
    // Probes are at least 5 ms or ten characters apart, so one answer cannot overlap the next
    // probe.
    const int64_t spacingNs = std::max<int64_t>(5'000'000, 10 * characterNs(settings));
    for (int i = 0; i < request_.latencyCount && !stop; ++i) {
        const char character = char(prbs.next());
        std::string old;
        // Stale bytes are dropped first so they are not taken as this probe's answer.
        b.take(old);
        const int64_t sentNs = steady::nowNs();
        if (a.line->writeSome(&character, 1) != 1) {
            ++figures.lost;
            continue;
        }
        bool came = false;
        // Any byte arriving within a second counts as the answer; its value is not compared with
        // the character sent.
        while (!came && steady::nowNs() - sentNs < 1'000'000'000) {
            b.line->waitReadable(sentNs + 1'000'000'000);
            std::string got;
            // A port that disappears ends the wait, and the probe is counted as lost.
            if (!b.take(got)) break;
            if (!got.empty()) {
                figures.us.push_back(double(steady::nowNs() - sentNs) / 1e3);
                came = true;
            }
        }
        if (!came) ++figures.lost;
        steady::waitUntilNs(sentNs + spacingNs, 0);
    }
    // Sorted so that percentiles can be read by index.
    std::sort(figures.us.begin(), figures.us.end());
    report.latency = figures;
}

void LineCheck::lines(CheckReport& report) {
    Line& line = *ports_[0]->line;
    std::vector<LineTest> tests;
    // Without usable modem lines the result is an empty list, which clean() treats as passing.
    if (!line.hasModemLines() || line.modemBits() < 0) {
        report.lines = tests;
        return;
    }
    const struct {
        const char* name;
        int output, input;
    } wires[] = {
        {"RTS → CTS", ModemBits::rts, ModemBits::cts},
        {"DTR → DSR", ModemBits::dtr, ModemBits::dsr},
        {"DTR → DCD", ModemBits::dtr, ModemBits::dcd},
        {"DTR → RI", ModemBits::dtr, ModemBits::ri},
    };
    for (const auto& wire : wires) {
        bool passed = true;
        // On, off, on shows that the input follows the output both ways, not merely stuck high or
        // low.
        for (const bool on : {true, false, true}) {
            line.setOutput(wire.output, on);
            // A USB adapter tells its lines in its next status packet.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            passed = passed && ((line.modemBits() & wire.input) != 0) == on;
        }
        // If the modem lines vanish mid-test, the results so far are discarded and an empty list
        // is reported.
        if (!line.hasModemLines()) {
            report.lines = std::vector<LineTest>();
            return;
        }
        tests.push_back({wire.name, passed});
    }
    report.lines = tests;
}

} // namespace quorlin

// quorlin-check's run in a guest: checked clean, and its figures printed for
// the host's log.
#pragma once

#include "guest_checks.h"
#include "line_check.h"

#include <atomic>
#include <cstdio>
#include <string>

// Runs `request`, with `during` started once the port is open (and `after`
// once the run ended), and checks it clean; `what` names the port in the log.
template <typename During, typename After>
void checkLineClean(const quorlin::CheckRequest& request, const std::string& what, During during,
                    After after) {
    std::string why;
    const auto lineCheck = quorlin::LineCheck::open(request, why);
    check(bool(lineCheck), "quorlin-check opens " + what + " " + why);
    if (!lineCheck) return;
    during();
    const std::atomic<bool> stop{false};
    const quorlin::CheckReport report = lineCheck->run(stop);
    after();
    check(report.directions.size() == 1 && report.clean(), "quorlin-check runs clean on " + what);
    if (report.directions.empty() || !report.latency) return;
    const quorlin::DirectionReport& d = report.directions[0];
    const std::vector<double>& us = report.latency->us;
    std::printf("quorlin-check %s: sent %llu back %llu, bit errors %llu, lost %llu, added %llu; "
                "driver overruns %u framing %u parity %u breaks %u; %.0f B/s; latency median "
                "%.0f us, max %.0f us\n",
                what.c_str(), (unsigned long long)d.counts.sent,
                (unsigned long long)d.counts.received, (unsigned long long)d.counts.bitErrors,
                (unsigned long long)d.counts.lost, (unsigned long long)d.counts.added,
                d.driver.kernelDropped, d.driver.framing, d.driver.parity, d.driver.breaks,
                d.bytesPerS, us.empty() ? 0 : us[us.size() / 2], us.empty() ? 0 : us.back());
}

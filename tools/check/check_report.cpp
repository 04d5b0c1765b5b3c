/*
 * Turns a CheckReport into either French text or one JSON object. Both go through the same data:
 * the counts for each direction, then the optional latency figures and modem-line tests. The
 * helpers format numbers with printf formats, name fault kinds, decide whether a port paces its
 * rate by the line, and give percentiles and a histogram of latencies. Both read the latency
 * minimum and maximum from the front and back of `us`, so that list must be sorted in ascending
 * order.
 */
#include "check_report.h"

#include "record/port_words.h"

#include <cmath>
#include <cstdio>
#include <sstream>

namespace {

using quorlin::portName;

// The default "%.4g" keeps four significant digits: 1234.5 is written 1235.
std::string number(double value, const char* format = "%.4g") {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// The identifiers used in JSON; faultWords gives the French words for the text report. Both give
// "" for a value outside the enum.
const char* faultName(quorlin::StreamComparison::FaultKind kind) {
    switch (kind) {
    case quorlin::StreamComparison::FaultKind::bitErrors:
        return "bit_errors";
    case quorlin::StreamComparison::FaultKind::lost:
        return "lost";
    case quorlin::StreamComparison::FaultKind::added:
        return "added";
    }
    return "";
}

const char* faultWords(quorlin::StreamComparison::FaultKind kind) {
    switch (kind) {
    case quorlin::StreamComparison::FaultKind::bitErrors:
        return "erreur de bits";
    case quorlin::StreamComparison::FaultKind::lost:
        return "octets perdus";
    case quorlin::StreamComparison::FaultKind::added:
        return "octets ajoutés";
    }
    return "";
}

// A port that paces bytes by the baud rate (a UART, the loopback plug) never
// goes beyond its limit; a pseudo-terminal or QEMU's emulated ports do.
bool paced(const quorlin::DirectionReport& d) {
    // Up to 5 % above the line's limit still counts as paced. A ratio of 3.2 does not: the text
    // then prints a note instead of the ratio, and the JSON prints null.
    return d.lineRatio <= 1.05;
}

// Nearest rank, ceil(p·n) − 1: with n = 10, p = 0.5 gives index 4 and p = 0.99 gives index 9. An
// empty list gives 0.
double percentile(const std::vector<double>& sorted, double p) {
    if (sorted.empty()) return 0;
    const size_t at = size_t(std::ceil(p * double(sorted.size()))) - 1;
    return sorted[std::min(at, sorted.size() - 1)];
}

// Bars of the latencies by powers of two of microseconds.
std::string histogram(const std::vector<double>& us) {
    std::vector<size_t> counts;
    for (const double value : us) {
        // Bucket k holds values from 2^k up to 2^(k+1) µs. 300 µs goes to bucket 8, shown as 256.
        // Values under 1 µs go to bucket 0.
        const size_t bucket = value < 1 ? 0 : size_t(std::log2(value));
        if (counts.size() <= bucket) counts.resize(bucket + 1);
        ++counts[bucket];
    }
    // Starting at 1 keeps the division from being by zero. The fullest bucket gets 40 '#' and any
    // bucket that is not empty gets at least one: 5 out of 20 gives 10.
    size_t most = 1;
    for (const size_t count : counts) most = std::max(most, count);
    std::string text;
    for (size_t bucket = 0; bucket < counts.size(); ++bucket) {
        // Empty buckets get no row, so the rows listed may skip powers.
        if (counts[bucket] == 0) continue;
        text += "    " + number(std::pow(2, bucket), "%8.0f") + " µs  " +
                std::string(std::max<size_t>(1, counts[bucket] * 40 / most), '#') + " " +
                std::to_string(counts[bucket]) + "\n";
    }
    return text;
}

} // namespace

// With zero bits compared the bound is 1. For 1e6 bits it is about 3.0e-6.
double errorRateBound(uint64_t bits) {
    // No error in n bits: the rate is under -ln(0.05)/n at 95 %.
    return bits == 0 ? 1 : 2.9957 / double(bits);
}

std::string reportText(const quorlin::CheckReport& report, const CheckDescription& what) {
    std::ostringstream out;
    // These two notes come before the directions.
    if (report.nothingCame) out << "rien n'est revenu\n";
    if (report.cameNoMore)
        out << "plus rien n'est revenu : la vérification s'est arrêtée avant sa fin\n";
    for (const quorlin::DirectionReport& d : report.directions) {
        const auto& c = d.counts;
        out << portName(d.from) << " → " << portName(d.to) << " à " << what.settings << ", PRBS-"
            << what.prbsOrder << ", " << number(d.seconds, "%.1f") << " s\n";
        out << "  octets envoyés " << c.sent << ", revenus " << c.received << "\n";
        out << "  erreurs de bits " << c.bitErrors << " sur " << d.bitsCompared << " bits";
        // The bound is shown when no error was seen, otherwise the rate seen: 3 errors in 1e6 bits
        // gives 3e-06.
        if (c.bitErrors == 0)
            out << " (taux < " << number(errorRateBound(d.bitsCompared), "%.2g") << " à 95 %)";
        else
            out << " (taux " << number(double(c.bitErrors) / double(d.bitsCompared), "%.2g") << ", "
                << c.erroredCharacters
                << (c.erroredCharacters == 1 ? " octet touché)" : " octets touchés)");
        out << "\n  octets perdus " << c.lost << ", ajoutés " << c.added;
        // lostUnplaced is part of `lost`, not added to it.
        if (c.lostUnplaced > 0)
            out << " (dont " << c.lostUnplaced
                << " perdus en blocs trop longs pour être placés, comptés d'après la suite)";
        if (c.neverCame > 0) out << ", jamais revenus " << c.neverCame;
        out << "\n";
        if (c.first)
            out << "  première faute : " << faultWords(c.first->kind) << " à l'octet "
                << c.first->offset << "\n";
        out << "  débit " << number(d.bytesPerS, "%.0f") << " octets/s";
        // The ratio to the line's limit is shown only for a paced port.
        if (paced(d))
            out << ", " << number(d.lineRatio, "%.4f") << " de la limite de la ligne\n";
        else
            out << " (ce port ne règle pas son débit sur la vitesse de la ligne)\n";
        out << "  pilote : débordements " << d.driver.kernelDropped << ", trames "
            << d.driver.framing << ", parité " << d.driver.parity << ", breaks " << d.driver.breaks
            << "\n";
        // Shown whenever a byte went missing, whether the comparison found it or the driver
        // dropped it.
        if (c.lost + d.driver.kernelDropped > 0)
            out << "  des octets se perdent : la bibliothèque n'utilise pas de contrôle de flux "
                   "matériel (RTS/CTS)\n";
    }
    if (report.latency) {
        const auto& l = *report.latency;
        out << "latence (" << l.us.size() << " octets";
        if (l.lost > 0) out << ", " << l.lost << " jamais revenus";
        // The front and back of the sorted list are the minimum and the maximum; an empty list
        // shows 0.
        out << ") : min " << number(l.us.empty() ? 0 : l.us.front(), "%.0f") << " µs, médiane "
            << number(percentile(l.us, 0.5), "%.0f") << " µs, 99e centile "
            << number(percentile(l.us, 0.99), "%.0f") << " µs, max "
            << number(l.us.empty() ? 0 : l.us.back(), "%.0f") << " µs\n"
            << histogram(l.us);
    }
    if (report.lines) {
        // An empty list gets its own line; a missing list prints nothing.
        if (report.lines->empty())
            out << "lignes de modem : ce port n'en a pas, vérification sautée\n";
        for (const quorlin::LineTest& test : *report.lines)
            out << "lignes de modem : " << test.name << (test.passed ? " bon" : " FAUX") << "\n";
    }
    if (report.stopped) out << "arrêté avant la fin\n";
    return out.str();
}

std::string reportJson(const quorlin::CheckReport& report, const CheckDescription& what) {
    std::ostringstream out;
    out << "{\"settings\":\"" << what.settings << "\",\"prbs\":" << what.prbsOrder
        << ",\"clean\":" << (report.clean() ? "true" : "false")
        << ",\"nothing_came\":" << (report.nothingCame ? "true" : "false")
        << ",\"came_no_more\":" << (report.cameNoMore ? "true" : "false")
        << ",\"stopped\":" << (report.stopped ? "true" : "false") << ",\"directions\":[";
    for (size_t i = 0; i < report.directions.size(); ++i) {
        const quorlin::DirectionReport& d = report.directions[i];
        const auto& c = d.counts;
        // A comma goes before every element except the first.
        out << (i ? "," : "") << "{\"from\":" << d.from << ",\"to\":" << d.to
            << ",\"sent\":" << c.sent << ",\"received\":" << c.received
            << ",\"bits_compared\":" << d.bitsCompared << ",\"bit_errors\":" << c.bitErrors
            << ",\"errored_bytes\":" << c.erroredCharacters << ",\"ber_upper_95\":"
            << number(c.bitErrors == 0 ? errorRateBound(d.bitsCompared) : 0, "%.6g")
            << ",\"lost\":" << c.lost << ",\"lost_unplaced\":" << c.lostUnplaced
            << ",\"added\":" << c.added << ",\"never_came\":" << c.neverCame;
        if (c.first)
            out << ",\"first_fault\":{\"kind\":\"" << faultName(c.first->kind)
                << "\",\"offset\":" << c.first->offset << "}";
        out << ",\"seconds\":" << number(d.seconds, "%.6g")
            << ",\"bytes_per_s\":" << number(d.bytesPerS, "%.6g")
            << ",\"line_ratio\":" << (paced(d) ? number(d.lineRatio, "%.6g") : "null")
            << ",\"driver\":{\"overruns\":" << d.driver.kernelDropped
            << ",\"framing\":" << d.driver.framing << ",\"parity\":" << d.driver.parity
            << ",\"breaks\":" << d.driver.breaks << "}}";
    }
    out << "]";
    if (report.latency) {
        const auto& l = *report.latency;
        out << ",\"latency\":{\"count\":" << l.us.size() << ",\"lost\":" << l.lost
            << ",\"min_us\":" << number(l.us.empty() ? 0 : l.us.front(), "%.6g")
            << ",\"median_us\":" << number(percentile(l.us, 0.5), "%.6g")
            << ",\"p99_us\":" << number(percentile(l.us, 0.99), "%.6g")
            << ",\"max_us\":" << number(l.us.empty() ? 0 : l.us.back(), "%.6g") << "}";
    }
    if (report.lines) {
        out << ",\"lines\":[";
        for (size_t i = 0; i < report.lines->size(); ++i)
            out << (i ? "," : "") << "{\"name\":\"" << (*report.lines)[i].name
                << "\",\"passed\":" << ((*report.lines)[i].passed ? "true" : "false") << "}";
        out << "]";
    }
    out << "}\n";
    return out.str();
}

/*
 * Runs tshark on a record file and parses its tab-separated field output into packets, then
 * describes those packets in words or finds stamps that go backwards. recordFields builds the
 * shell command, reads tshark's output line by line and leaves the exit status in lastStatus.
 * readRecord copies that status right after its own recordFields call, so nothing may run tshark
 * in between.
 */
#include "record_reader.h"

#include <cstdio>
#include <ctime>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>

namespace {

// std::getline drops an empty field after a trailing separator, so it is added back: "a\t" gives
// {"a", ""}, while an empty line gives no parts at all.
std::vector<std::string> split(const std::string& line, char separator) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(line);
    while (std::getline(in, part, separator)) parts.push_back(part);
    if (!line.empty() && line.back() == separator) parts.emplace_back();
    return parts;
}

// Colons are dropped first, then each pair of hex digits becomes one byte: "62:6f" gives "bo". An
// odd last digit is ignored.
std::string fromHex(const std::string& hex) {
    std::string bytes, digits;
    for (const char c : hex)
        if (c != ':') digits += c;
    for (size_t i = 0; i + 1 < digits.size(); i += 2)
        bytes += char(std::stoi(digits.substr(i, 2), nullptr, 16));
    return bytes;
}

// Event numbers 0 to 10 index the table; any other number is named "event N".
std::string eventName(int event) {
    static const char* const names[] = {"status", "tx",    "rx",       "tx-end",
                                        "rx-end", "lost",  "complete", "framing",
                                        "parity", "break", "overflow"};
    return event >= 0 && event <= 10 ? names[event] : "event " + std::to_string(event);
}

// Stays -1 before any run and after a tshark that did not exit normally.
int lastStatus = -1;

} // namespace

std::vector<std::vector<std::string>> recordFields(const std::string& path,
                                                   const std::vector<std::string>& fields,
                                                   const std::string& options) {
    // occurrence=f keeps only the first value of a field that repeats, and standard error is
    // thrown away so that only rows reach the pipe.
    std::string command = "tshark -r '" + path + "' -T fields -E separator='\t' -E occurrence=f";
    command += " " + options;
    for (const auto& f : fields) command += " -e " + f;
    command += " 2>/dev/null";
    FILE* out = popen(command.c_str(), "r");
    if (!out) throw std::runtime_error("tshark did not start");
    std::vector<std::vector<std::string>> rows;
    std::string line;
    for (int c; (c = fgetc(out)) != EOF;) {
        if (c != '\n') {
            line += char(c);
            continue;
        }
        auto parts = split(line, '\t');
        // Pads or trims each row to exactly one entry per requested field, so readRecord can index
        // row[9] even when tshark printed fewer columns.
        parts.resize(fields.size());
        rows.push_back(parts);
        line.clear();
    }
    const int status = pclose(out);
    lastStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return rows;
}

Recorded readRecord(const std::string& path, const std::string& options) {
    // Ordered as the rtacser fields at row indices 2 to 7 below.
    static const char* const lineNames[] = {"CTS", "DCD", "DSR", "RTS", "DTR", "RING"};
    const auto rows = recordFields(path,
                                   {"frame.time_epoch", "rtacser.eventtype", "rtacser.cts",
                                    "rtacser.dcd", "rtacser.dsr", "rtacser.rts", "rtacser.dtr",
                                    "rtacser.ring", "frame.comment", "data.data"},
                                   options);
    Recorded record;
    record.status = lastStatus;
    for (const auto& row : rows) {
        RecordedPacket packet;
        packet.time = std::stod(row[0]);
        // Base 0 accepts both "0x02" and "2"; -1 marks a packet with no event field.
        packet.event = row[1].empty() ? -1 : std::stoi(row[1], nullptr, 0);
        for (size_t i = 0; i < 6; ++i)
            if (!row[2 + i].empty() && std::stoi(row[2 + i], nullptr, 0) != 0)
                packet.lines += std::string(packet.lines.empty() ? "" : " ") + lineNames[i];
        packet.comment = row[8];
        packet.data = fromHex(row[9]);
        record.packets.push_back(packet);
    }
    return record;
}

// Only consecutive data packets of one direction are joined; any other event resets lastData. For
// tx "bon", tx "jour", rx "b" the result is "tx bonjour", "rx b".
std::vector<std::string> eventsOf(const Recorded& record) {
    std::vector<std::string> events;
    int lastData = -1;
    for (const auto& p : record.packets) {
        const bool data = p.event == 1 || p.event == 2;
        if (data && p.event == lastData) {
            events.back() += p.data;
            continue;
        }
        lastData = data ? p.event : -1;
        if (data)
            events.push_back(eventName(p.event) + " " + p.data);
        else
            events.push_back(eventName(p.event) + " [" + p.lines + "]" +
                             (p.comment.empty() ? "" : " " + p.comment));
    }
    return events;
}

// Packets are numbered from 1 in the message.
std::string stampsGoingBack(const Recorded& record) {
    std::string found;
    for (size_t i = 1; i < record.packets.size(); ++i)
        if (record.packets[i].time < record.packets[i - 1].time)
            found += "packet " + std::to_string(i + 1) + " is earlier than the one before; ";
    return found;
}

double realTimeNow() {
    timespec t{};
    clock_gettime(CLOCK_REALTIME, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

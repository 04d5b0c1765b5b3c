// A record of the line as Debian's tshark reads it back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct RecordedPacket {
    double time = 0;   // seconds since the epoch
    int event = -1;    // the RTAC serial event type
    std::string lines; // "CTS DCD DSR RTS DTR RING", those that are on
    std::string comment;
    std::string data;
};

struct Recorded {
    int status = -1; // tshark's exit status: 2 when the file ends in a cut packet
    std::vector<RecordedPacket> packets;
};

// `options`: more of tshark's arguments (-d, -o), as shell words.
Recorded readRecord(const std::string& path, const std::string& options = {});

// The packets in words, one entry each: "tx <bytes>" / "rx <bytes>" (following
// data packets of one direction joined, since the line cuts bytes where it
// likes), else "<event> [<lines>] <comment>".
std::vector<std::string> eventsOf(const Recorded& record);

// Any packet whose stamp is earlier than the one before it, in words.
std::string stampsGoingBack(const Recorded& record);

// Seconds since the epoch, as the record stamps.
double realTimeNow();

// tshark's fields for each packet of a record, tab-separated.
std::vector<std::vector<std::string>> recordFields(const std::string& path,
                                                   const std::vector<std::string>& fields,
                                                   const std::string& options = {});

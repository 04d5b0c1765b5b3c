// A classic pcap file with no packet, as libpcap writes it: what a record
// reader must name for what it is.
#pragma once

#include "serial_peer.h"

#include <pcap/pcap.h>
#include <string>

// Its bytes, written through `path`; empty when libpcap cannot write there.
inline std::string emptyClassicPcap(const std::string& path) {
    pcap_t* dead = pcap_open_dead(DLT_EN10MB, 65535);
    pcap_dumper_t* dump = pcap_dump_open(dead, path.c_str());
    if (dump) pcap_dump_close(dump);
    pcap_close(dead);
    return dump ? readWholeFile(path) : std::string();
}

// Which server a port is on, read from the mapping the library itself reads
// (QUORLIN_COMn), and how long OPENCOM may wait on it. The library is not
// asked: no routine may be called while OPENCOM waits, and a description
// asked before every OPENCOM would cost a local port its search for holders.
#pragma once

#include <QString>

struct NetworkPort {
    QString server;  // "labpc:2217", "[fe80::1]:2217"; empty when not on a server
    int waitLimitMs; // the longest OPENCOM waits on it
};

NetworkPort networkPortOf(int n);

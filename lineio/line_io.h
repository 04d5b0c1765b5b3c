// Every routine of Quorlin and Dapsen as the window calls them. The window
// holds this interface only, so tests can put a recording fake in its place.
#pragma once

#include <QByteArray>
#include <cstdint>
#include <functional>

// What the line lost or saw go wrong since the last OPENCOM.
struct LineErrors {
    uint32_t kernelDropped = 0; // bytes the driver dropped
    uint32_t libraryDropped = 0;
    uint32_t framing = 0, parity = 0, breaks = 0;

    bool any() const { return kernelDropped || libraryDropped || framing || parity || breaks; }
};

class LineIO {
  public:
    virtual ~LineIO() = default;

    // Quorlin. Texts are 8-bit text.
    virtual int16_t OPENCOM(const QByteArray& settings) = 0;
    virtual void CLOSECOM() = 0;
    virtual void TXD(int16_t on) = 0;
    virtual void DTR(int16_t on) = 0;
    virtual void RTS(int16_t on) = 0;
    virtual int16_t CTS() = 0;
    virtual int16_t DSR() = 0;
    virtual int16_t DCD() = 0;
    virtual int16_t RI() = 0;
    virtual int16_t INPUTS() = 0;
    virtual void SENDBYTE(int16_t code) = 0;
    virtual void SENDSTRING(const QByteArray& text) = 0;
    virtual int16_t READBYTE() = 0;
    virtual QByteArray READSTRING() = 0;
    virtual int16_t INBUFFER() = 0;
    virtual int16_t OUTBUFFER() = 0;
    virtual void CLEARBUFFER() = 0;
    virtual void BUFFERSIZE(int16_t size) = 0;
    virtual void TIMEOUTS(int16_t time) = 0;
    virtual void TIMEINIT() = 0;
    virtual double TIMEREAD() = 0;
    virtual void DELAY(double milliseconds) = 0;
    virtual void REALTIME() = 0;
    virtual void NORMALTIME() = 0;
    // Which device COMn is; empty when none, or when the library is older
    // than this routine.
    virtual QByteArray PORTINFO(int16_t n) = 0;
    // All 0 when none, or when the library is older than this routine.
    virtual LineErrors LINEERRORS() = 0;
    // A record of the line's traffic in `path`, spelt as the file system
    // spells it; an empty path stops it. 1 or 0 as the library answers, 0
    // when the library is older than this routine.
    virtual int16_t RECORD(const QByteArray& path) = 0;
    // 1 while a record runs, 0 with none, or minus the errno that stopped
    // it; 0 when the library is older than this routine.
    virtual int16_t RECORDSTATE() = 0;
    // Whether the library has RECORD and RECORDSTATE; loads it if need be.
    virtual bool canRecord() = 0;
    // n while COMn is open, 0 with none (closed, or found gone); -1 when the
    // library is older than this routine.
    virtual int16_t PORTOPEN() = 0;

    // Dapsen.
    virtual void TIMEINITUS() = 0;
    virtual int32_t TIMEREADUS() = 0;
    virtual void DELAYUS(int32_t microseconds) = 0;

    // Quorlin: what OPENCOM runs on this thread every few tens of
    // milliseconds while it waits on a network server; empty for nothing.
    // Does nothing with a library older than this routine.
    virtual void OPENCOMWAIT(std::function<void()> duringWait) = 0;
};

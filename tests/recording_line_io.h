// A stand-in for both libraries that records every call in order and answers
// what the test scripts.
#pragma once

#include "line_io.h"

#include <QStringList>
#include <deque>
#include <functional>
#include <map>
#include <optional>

class RecordingLineIO final : public LineIO {
  public:
    // "OPENCOM COM2,9600,N,8,1", "TXD 1", "CLOSECOM", ... in call order.
    QStringList calls;
    // Called after each call is recorded, with its record.
    std::function<void(const QString&)> onCall;

    std::deque<int16_t> openResults; // then `openResult`
    int16_t openResult = 2;
    int16_t cts = 0, dsr = 0, dcd = 0, ri = 0, inputs = 0, inBuffer = 0, outBuffer = 0;
    std::deque<int16_t> readBytes; // then -1
    QByteArray readString;
    double timeRead = 0;
    int32_t timeReadUs = 0;
    QList<QByteArray> sentStrings;
    QList<int16_t> sentBytes;
    std::map<int16_t, QByteArray> portInfo; // by port number; else empty
    // LINEERRORS answers `lineErrors` and counts its calls in `lineErrorsReads`
    // only: the window reads it on a timer of its own, and the orders of the
    // other calls stay as they are.
    LineErrors lineErrors;
    int lineErrorsReads = 0;
    // RECORD is a user's action, recorded as "RECORD path" ("RECORD" for a
    // stop); it answers `recordResult` and sets `recordState` as the library
    // does, and makes an empty file at the path when it answers 1. RECORDSTATE answers
    // `recordState` and, read on a timer as LINEERRORS is, counts its reads in `recordStateReads`
    // only.
    bool recordable = true; // false: a library older than RECORD
    int16_t recordResult = 1;
    int16_t recordState = 0;
    int recordStateReads = 0;

    // Every SENDSTRING's text, one after the other: a long send goes in
    // pieces.
    QByteArray sentText() const { return sentStrings.join(); }
    // The records that start with `name`.
    QStringList callsOf(const QString& name) const;

    int16_t OPENCOM(const QByteArray& settings) override;
    void CLOSECOM() override {
        portOpen = 0;
        record("CLOSECOM");
    }
    void TXD(int16_t on) override { record("TXD", on); }
    void DTR(int16_t on) override { record("DTR", on); }
    void RTS(int16_t on) override { record("RTS", on); }
    int16_t CTS() override { return answer("CTS", cts); }
    int16_t DSR() override { return answer("DSR", dsr); }
    int16_t DCD() override { return answer("DCD", dcd); }
    int16_t RI() override { return answer("RI", ri); }
    int16_t INPUTS() override { return answer("INPUTS", inputs); }
    void SENDBYTE(int16_t code) override;
    void SENDSTRING(const QByteArray& text) override;
    int16_t READBYTE() override;
    QByteArray READSTRING() override;
    int16_t INBUFFER() override { return answer("INBUFFER", inBuffer); }
    int16_t OUTBUFFER() override { return answer("OUTBUFFER", outBuffer); }
    void CLEARBUFFER() override { record("CLEARBUFFER"); }
    void BUFFERSIZE(int16_t size) override { record("BUFFERSIZE", size); }
    void TIMEOUTS(int16_t time) override { record("TIMEOUTS", time); }
    void TIMEINIT() override { record("TIMEINIT"); }
    double TIMEREAD() override { return answer("TIMEREAD", timeRead); }
    void DELAY(double milliseconds) override;
    void REALTIME() override { record("REALTIME"); }
    void NORMALTIME() override { record("NORMALTIME"); }
    QByteArray PORTINFO(int16_t n) override;
    LineErrors LINEERRORS() override {
        ++lineErrorsReads;
        return lineErrors;
    }
    int16_t RECORD(const QByteArray& path) override;
    int16_t RECORDSTATE() override {
        ++recordStateReads;
        return recordState;
    }
    bool canRecord() override { return recordable; }
    // Answers `portOpen`, which OPENCOM and CLOSECOM set as the library
    // would; a test sets it to 0 for a port found gone. Read on a timer as
    // LINEERRORS is: not recorded.
    int16_t portOpen = 0;
    int16_t PORTOPEN() override { return portOpen; }
    void TIMEINITUS() override { record("TIMEINITUS"); }
    int32_t TIMEREADUS() override { return answer("TIMEREADUS", timeReadUs); }
    void DELAYUS(int32_t microseconds) override { record("DELAYUS", microseconds); }

    // Kept, not recorded: the window sets it when it is made.
    std::function<void()> duringOpeningWait;
    void OPENCOMWAIT(std::function<void()> duringWait) override {
        duringOpeningWait = std::move(duringWait);
    }

  private:
    void record(const QString& call);
    void record(const char* name, double argument);
    template <typename T> T answer(const char* name, T value) {
        record(QLatin1String(name));
        return value;
    }
};

// The real libraries, with the calls that mark a tick counted: Timer1 reads
// CTS once per tick, Timer2 calls READBYTE once per tick. Counting the calls
// rather than the timers' signals measures the ticks however they are made.
#pragma once

#include "bench_report.h"
#include "line_io.h"

#include <cstdint>
#include <vector>

// Forwards every LineIO call to the wrapped line unchanged; only CTS and READBYTE are counted,
// each before it is forwarded, so a tick counts whatever the forwarded call returns.
class CountingLineIO final : public LineIO {
  public:
    // Holds the line by reference, so the wrapped line must outlive this object; BenchPanel
    // declares libraries before line for that.
    explicit CountingLineIO(LineIO& line) : line_(line) {}

    struct Ticks {
        long modemLines = 0; // Timer1
        long receiver = 0;   // Timer2
    };
    // Returns a copy: the difference between two calls gives the ticks made in between, so
    // receiver 1200 then 1700 means 500 ticks.
    Ticks ticks() const { return ticks_; }
    // Ticks of each timer with their times (steady clock, ns) while on.
    void recordTimes(bool on) { recording_ = on; }
    // Filled only while recording, one steady-clock time per counted call; nothing here clears
    // them, so a caller that records twice gets both runs unless it clears them itself.
    std::vector<int64_t> modemLineTimes, receiverTimes;

    int16_t OPENCOM(const QByteArray& settings) override { return line_.OPENCOM(settings); }
    void CLOSECOM() override { line_.CLOSECOM(); }
    void TXD(int16_t on) override { line_.TXD(on); }
    void DTR(int16_t on) override { line_.DTR(on); }
    void RTS(int16_t on) override { line_.RTS(on); }
    int16_t CTS() override {
        count(ticks_.modemLines, modemLineTimes);
        return line_.CTS();
    }
    int16_t DSR() override { return line_.DSR(); }
    int16_t DCD() override { return line_.DCD(); }
    int16_t RI() override { return line_.RI(); }
    int16_t INPUTS() override { return line_.INPUTS(); }
    void SENDBYTE(int16_t code) override { line_.SENDBYTE(code); }
    void SENDSTRING(const QByteArray& text) override { line_.SENDSTRING(text); }
    int16_t READBYTE() override {
        count(ticks_.receiver, receiverTimes);
        return line_.READBYTE();
    }
    QByteArray READSTRING() override { return line_.READSTRING(); }
    int16_t INBUFFER() override { return line_.INBUFFER(); }
    int16_t OUTBUFFER() override { return line_.OUTBUFFER(); }
    void CLEARBUFFER() override { line_.CLEARBUFFER(); }
    void BUFFERSIZE(int16_t size) override { line_.BUFFERSIZE(size); }
    void TIMEOUTS(int16_t time) override { line_.TIMEOUTS(time); }
    void TIMEINIT() override { line_.TIMEINIT(); }
    double TIMEREAD() override { return line_.TIMEREAD(); }
    void DELAY(double milliseconds) override { line_.DELAY(milliseconds); }
    void REALTIME() override { line_.REALTIME(); }
    void NORMALTIME() override { line_.NORMALTIME(); }
    void TIMEINITUS() override { line_.TIMEINITUS(); }
    int32_t TIMEREADUS() override { return line_.TIMEREADUS(); }
    void DELAYUS(int32_t microseconds) override { line_.DELAYUS(microseconds); }
    void OPENCOMWAIT(std::function<void()> duringWait) override {
        line_.OPENCOMWAIT(std::move(duringWait));
    }
    QByteArray PORTINFO(int16_t n) override { return line_.PORTINFO(n); }
    LineErrors LINEERRORS() override { return line_.LINEERRORS(); }
    int16_t RECORD(const QByteArray& path) override { return line_.RECORD(path); }
    int16_t RECORDSTATE() override { return line_.RECORDSTATE(); }
    bool canRecord() override { return line_.canRecord(); }
    int16_t PORTOPEN() override { return line_.PORTOPEN(); }

  private:
    // The count always grows; the time is taken only when recording, so counting alone costs one
    // increment.
    void count(long& ticks, std::vector<int64_t>& times) {
        ++ticks;
        if (recording_) times.push_back(nowNs());
    }

    LineIO& line_;
    Ticks ticks_;
    // Off until recordTimes(true), so both time lists stay empty by default.
    bool recording_ = false;
};

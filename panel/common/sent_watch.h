// The window's line as the window calls it, telling what the window sends:
// every SENDBYTE and SENDSTRING it makes (codes, texts, files, replays)
// reaches `sent` at the moment of its call, after the library took it. The
// rest goes through untouched.
#pragma once

#include "line_io.h"

#include <QByteArrayView>
#include <functional>

class SentWatch final : public LineIO {
  public:
    explicit SentWatch(LineIO& line) : line_(line) {}

    void setSent(std::function<void(QByteArrayView)> sent) { sent_ = std::move(sent); }

    int16_t OPENCOM(const QByteArray& settings) override;
    void CLOSECOM() override;
    void TXD(int16_t on) override;
    void DTR(int16_t on) override;
    void RTS(int16_t on) override;
    int16_t CTS() override;
    int16_t DSR() override;
    int16_t DCD() override;
    int16_t RI() override;
    int16_t INPUTS() override;
    void SENDBYTE(int16_t code) override;
    void SENDSTRING(const QByteArray& text) override;
    int16_t READBYTE() override;
    QByteArray READSTRING() override;
    int16_t INBUFFER() override;
    int16_t OUTBUFFER() override;
    void CLEARBUFFER() override;
    void BUFFERSIZE(int16_t size) override;
    void TIMEOUTS(int16_t time) override;
    void TIMEINIT() override;
    double TIMEREAD() override;
    void DELAY(double milliseconds) override;
    void REALTIME() override;
    void NORMALTIME() override;
    QByteArray PORTINFO(int16_t n) override;
    LineErrors LINEERRORS() override;
    int16_t RECORD(const QByteArray& path) override;
    int16_t RECORDSTATE() override;
    bool canRecord() override;
    int16_t PORTOPEN() override;
    void TIMEINITUS() override;
    int32_t TIMEREADUS() override;
    void DELAYUS(int32_t microseconds) override;
    void OPENCOMWAIT(std::function<void()> duringWait) override;

  private:
    LineIO& line_;
    std::function<void(QByteArrayView)> sent_;
};

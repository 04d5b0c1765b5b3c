/*
 * Passes every LineIO call to the wrapped line and returns its answer. SENDBYTE and SENDSTRING
 * also hand their bytes to the sent callback once the library call has returned. With no callback
 * set, it behaves like the wrapped line. The callback receives a view that is valid only during
 * the call: a local char for SENDBYTE, and the caller's text for SENDSTRING.
 */
#include "sent_watch.h"

int16_t SentWatch::OPENCOM(const QByteArray& settings) {
    return line_.OPENCOM(settings);
}

void SentWatch::CLOSECOM() {
    line_.CLOSECOM();
}

void SentWatch::TXD(int16_t on) {
    line_.TXD(on);
}

void SentWatch::DTR(int16_t on) {
    line_.DTR(on);
}

void SentWatch::RTS(int16_t on) {
    line_.RTS(on);
}

int16_t SentWatch::CTS() {
    return line_.CTS();
}

int16_t SentWatch::DSR() {
    return line_.DSR();
}

int16_t SentWatch::DCD() {
    return line_.DCD();
}

int16_t SentWatch::RI() {
    return line_.RI();
}

int16_t SentWatch::INPUTS() {
    return line_.INPUTS();
}

void SentWatch::SENDBYTE(int16_t code) {
    line_.SENDBYTE(code);
    // A code outside 0..255 is the library's matter; it sends no byte of it.
    if (sent_ && code >= 0 && code <= 255) {
        // char(code) keeps the low eight bits, so 200 becomes the byte 0xC8.
        const char byte = char(code);
        sent_(QByteArrayView(&byte, 1));
    }
}

void SentWatch::SENDSTRING(const QByteArray& text) {
    line_.SENDSTRING(text);
    // Also reported for an empty text, as an empty view.
    if (sent_) sent_(text);
}

int16_t SentWatch::READBYTE() {
    return line_.READBYTE();
}

QByteArray SentWatch::READSTRING() {
    return line_.READSTRING();
}

int16_t SentWatch::INBUFFER() {
    return line_.INBUFFER();
}

int16_t SentWatch::OUTBUFFER() {
    return line_.OUTBUFFER();
}

void SentWatch::CLEARBUFFER() {
    line_.CLEARBUFFER();
}

void SentWatch::BUFFERSIZE(int16_t size) {
    line_.BUFFERSIZE(size);
}

void SentWatch::TIMEOUTS(int16_t time) {
    line_.TIMEOUTS(time);
}

void SentWatch::TIMEINIT() {
    line_.TIMEINIT();
}

double SentWatch::TIMEREAD() {
    return line_.TIMEREAD();
}

void SentWatch::DELAY(double milliseconds) {
    line_.DELAY(milliseconds);
}

void SentWatch::REALTIME() {
    line_.REALTIME();
}

void SentWatch::NORMALTIME() {
    line_.NORMALTIME();
}

QByteArray SentWatch::PORTINFO(int16_t n) {
    return line_.PORTINFO(n);
}

LineErrors SentWatch::LINEERRORS() {
    return line_.LINEERRORS();
}

int16_t SentWatch::RECORD(const QByteArray& path) {
    return line_.RECORD(path);
}

int16_t SentWatch::RECORDSTATE() {
    return line_.RECORDSTATE();
}

bool SentWatch::canRecord() {
    return line_.canRecord();
}

int16_t SentWatch::PORTOPEN() {
    return line_.PORTOPEN();
}

void SentWatch::TIMEINITUS() {
    line_.TIMEINITUS();
}

int32_t SentWatch::TIMEREADUS() {
    return line_.TIMEREADUS();
}

void SentWatch::DELAYUS(int32_t microseconds) {
    line_.DELAYUS(microseconds);
}

// The waiting callback is moved through to the wrapped line unchanged.
void SentWatch::OPENCOMWAIT(std::function<void()> duringWait) {
    line_.OPENCOMWAIT(std::move(duringWait));
}

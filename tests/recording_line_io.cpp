/*
 * Carries out the scripted line's calls that need more than a fixed answer. Each one first appends
 * its text to `calls` and hands it to `onCall`, then answers from what the test set. The queued
 * answers in `openResults` and `readBytes` are used up front first, before the single fallback
 * value. OPENCOM, CLOSECOM and RECORD also update `portOpen` and `recordState`, which the
 * unrecorded PORTOPEN and RECORDSTATE read back.
 */
#include "recording_line_io.h"

#include "eight_bit_text.h"

#include <QFile>

// A record matches its name alone or its name followed by a space, so callsOf("DTR") finds "DTR 1"
// but never "DTRX 1".
QStringList RecordingLineIO::callsOf(const QString& name) const {
    QStringList found;
    for (const QString& call : calls)
        if (call == name || call.startsWith(name + QLatin1Char(' '))) found << call;
    return found;
}

void RecordingLineIO::record(const QString& call) {
    calls << call;
    if (onCall) onCall(call);
}

void RecordingLineIO::record(const char* name, double argument) {
    // QString::number drops a zero fraction, so TXD(1) is recorded as "TXD 1".
    record(QLatin1String(name) + QLatin1Char(' ') + QString::number(argument));
}

int16_t RecordingLineIO::OPENCOM(const QByteArray& settings) {
    record(QStringLiteral("OPENCOM ") + fromEightBit(settings));
    int16_t result = openResult;
    if (!openResults.empty()) {
        result = openResults.front();
        openResults.pop_front();
    }
    // Only a positive answer counts as an open port: 2 sets portOpen to 2, while -1 leaves it at
    // 0.
    portOpen = result > 0 ? result : 0;
    return result;
}

void RecordingLineIO::SENDBYTE(int16_t code) {
    sentBytes << code;
    record("SENDBYTE", code);
}

void RecordingLineIO::SENDSTRING(const QByteArray& text) {
    sentStrings << text;
    record(QStringLiteral("SENDSTRING"));
}

int16_t RecordingLineIO::READBYTE() {
    record(QStringLiteral("READBYTE"));
    if (readBytes.empty()) return -1;
    const int16_t b = readBytes.front();
    readBytes.pop_front();
    return b;
}

QByteArray RecordingLineIO::READSTRING() {
    record(QStringLiteral("READSTRING"));
    return readString;
}

void RecordingLineIO::DELAY(double milliseconds) {
    record("DELAY", milliseconds);
}

QByteArray RecordingLineIO::PORTINFO(int16_t n) {
    record("PORTINFO", n);
    const auto found = portInfo.find(n);
    return found == portInfo.end() ? QByteArray() : found->second;
}

int16_t RecordingLineIO::RECORD(const QByteArray& path) {
    record(path.isEmpty() ? QStringLiteral("RECORD")
                          : QStringLiteral("RECORD ") + QFile::decodeName(path));
    // An empty path is a stop and resets the state to 0; a start takes its own answer as the
    // state.
    recordState = path.isEmpty() ? 0 : recordResult;
    // The library makes the file at once.
    if (!path.isEmpty() && recordResult == 1)
        QFile(QFile::decodeName(path)).open(QIODevice::WriteOnly);
    return recordResult;
}

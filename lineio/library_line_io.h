// The real libraries behind LineIO, each loaded at the first call of one of
// its routines, so that the window starts without them.
#pragma once

#include "line_io.h"
#include "shared_library.h"

#include <memory>

// Implements every LineIO routine by forwarding through Routines; the unique_ptr member makes the
// class non-copyable.
class LibraryLineIO final : public LineIO {
  public:
    // By default the files are libquorlin.so.1 and libdapsen.so.1; `report` is given to both
    // library objects.
    explicit LibraryLineIO(SharedLibrary::Report report,
                           const QString& quorlinFile = QStringLiteral("libquorlin.so.1"),
                           const QString& dapsenFile = QStringLiteral("libdapsen.so.1"));
    // Defined in the source, where Routines is complete, which the unique_ptr's deleter needs.
    ~LibraryLineIO() override;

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

    // Stores the function only; each later OPENCOM passes it to the library.
    void OPENCOMWAIT(std::function<void()> duringWait) override;

  private:
    // Declared here and defined in the source, so this header needs neither library's
    // declarations.
    struct Routines;
    std::unique_ptr<Routines> routines_;
    void passOpeningWait();
    std::function<void()> duringOpeningWait_;
    // Whether OPENCOMWAIT has been called on the library at all; the destructor clears the
    // callback only when it has.
    bool openingWaitPassed_ = false;
};

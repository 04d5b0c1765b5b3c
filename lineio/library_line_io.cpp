/*
 * Binds the LineIO calls to routines in two shared libraries: Routines holds one library object
 * per file and one Routine per exported name. Most methods convert their arguments and forward to
 * the matching routine, with text crossing as quorlin_text, a pointer and a 32-bit size, both
 * ways. The opening-wait function is stored first and handed to the library at each OPENCOM
 * through a C callback that carries this object as its context. The destructor withdraws that
 * callback once it has been handed over.
 */
#include "library_line_io.h"

#include "dapsen.h"
#include "quorlin.h"

namespace {
// Points into `bytes` without copying, so the result is valid only while `bytes` lives unchanged,
// as for the length of one call.
quorlin_text textOf(const QByteArray& bytes) {
    return {bytes.constData(), int32_t(bytes.size())};
}
// Copies the library's text; a null pointer or a size of 0 or less gives an empty array.
QByteArray bytesOf(quorlin_text text) {
    return text.data && text.size > 0 ? QByteArray(text.data, text.size) : QByteArray();
}
} // namespace

// Members are built in declaration order, so both library objects exist before any Routine that
// names them.
struct LibraryLineIO::Routines {
    Routines(const SharedLibrary::Report& report, const QString& quorlinFile,
             const QString& dapsenFile)
        : quorlin(quorlinFile, report), dapsen(dapsenFile, report) {}

    SharedLibrary quorlin;
    SharedLibrary dapsen;
    Routine<decltype(::OPENCOM)> OPENCOM{quorlin, "OPENCOM", int16_t(0)};
    Routine<decltype(::CLOSECOM)> CLOSECOM{quorlin, "CLOSECOM"};
    Routine<decltype(::TXD)> TXD{quorlin, "TXD"};
    Routine<decltype(::DTR)> DTR{quorlin, "DTR"};
    Routine<decltype(::RTS)> RTS{quorlin, "RTS"};
    Routine<decltype(::CTS)> CTS{quorlin, "CTS", int16_t(0)};
    Routine<decltype(::DSR)> DSR{quorlin, "DSR", int16_t(0)};
    Routine<decltype(::DCD)> DCD{quorlin, "DCD", int16_t(0)};
    Routine<decltype(::RI)> RI{quorlin, "RI", int16_t(0)};
    Routine<decltype(::INPUTS)> INPUTS{quorlin, "INPUTS", int16_t(0)};
    Routine<decltype(::SENDBYTE)> SENDBYTE{quorlin, "SENDBYTE"};
    Routine<decltype(::SENDSTRING)> SENDSTRING{quorlin, "SENDSTRING"};
    Routine<decltype(::READBYTE)> READBYTE{quorlin, "READBYTE", int16_t(-1)};
    Routine<decltype(::READSTRING)> READSTRING{quorlin, "READSTRING", quorlin_text{nullptr, 0}};
    Routine<decltype(::INBUFFER)> INBUFFER{quorlin, "INBUFFER", int16_t(0)};
    Routine<decltype(::OUTBUFFER)> OUTBUFFER{quorlin, "OUTBUFFER", int16_t(0)};
    Routine<decltype(::CLEARBUFFER)> CLEARBUFFER{quorlin, "CLEARBUFFER"};
    Routine<decltype(::BUFFERSIZE)> BUFFERSIZE{quorlin, "BUFFERSIZE"};
    Routine<decltype(::TIMEOUTS)> TIMEOUTS{quorlin, "TIMEOUTS"};
    Routine<decltype(::TIMEINIT)> TIMEINIT{quorlin, "TIMEINIT"};
    Routine<decltype(::TIMEREAD)> TIMEREAD{quorlin, "TIMEREAD", 0.0};
    Routine<decltype(::DELAY)> DELAY{quorlin, "DELAY"};
    Routine<decltype(::REALTIME)> REALTIME{quorlin, "REALTIME"};
    Routine<decltype(::NORMALTIME)> NORMALTIME{quorlin, "NORMALTIME"};
    // Marked optional, as are LINEERRORS, RECORD, RECORDSTATE, PORTOPEN and OPENCOMWAIT; canRecord
    // asks present() of two of them.
    Routine<decltype(::PORTINFO), Presence::optional> PORTINFO{quorlin, "PORTINFO",
                                                               quorlin_text{nullptr, 0}};
    Routine<decltype(::LINEERRORS), Presence::optional> LINEERRORS{quorlin, "LINEERRORS",
                                                                   quorlin_line_errors{}};
    Routine<decltype(::RECORD), Presence::optional> RECORD{quorlin, "RECORD", int16_t(0)};
    Routine<decltype(::RECORDSTATE), Presence::optional> RECORDSTATE{quorlin, "RECORDSTATE",
                                                                     int16_t(0)};
    Routine<decltype(::PORTOPEN), Presence::optional> PORTOPEN{quorlin, "PORTOPEN", int16_t(-1)};
    // The three microsecond routines come from the dapsen library; all the others come from
    // quorlin.
    Routine<decltype(::TIMEINITUS)> TIMEINITUS{dapsen, "TIMEINITUS"};
    Routine<decltype(::TIMEREADUS)> TIMEREADUS{dapsen, "TIMEREADUS", int32_t(0)};
    Routine<decltype(::DELAYUS)> DELAYUS{dapsen, "DELAYUS"};
    Routine<decltype(::OPENCOMWAIT), Presence::optional> OPENCOMWAIT{quorlin, "OPENCOMWAIT"};
};

LibraryLineIO::LibraryLineIO(SharedLibrary::Report report, const QString& quorlinFile,
                             const QString& dapsenFile)
    : routines_(std::make_unique<Routines>(report, quorlinFile, dapsenFile)) {}

// The callback handed over carries a pointer to this object, so it is cleared before this object
// goes.
LibraryLineIO::~LibraryLineIO() {
    // The library may outlive this binding (another handle keeps it loaded).
    if (openingWaitPassed_) routines_->OPENCOMWAIT(nullptr, nullptr);
}

// The wait is handed over before opening, so the library holds the current callback, or none, for
// this OPENCOM.
int16_t LibraryLineIO::OPENCOM(const QByteArray& settings) {
    passOpeningWait();
    return routines_->OPENCOM(textOf(settings));
}
void LibraryLineIO::CLOSECOM() {
    routines_->CLOSECOM();
}
void LibraryLineIO::TXD(int16_t on) {
    routines_->TXD(on);
}
void LibraryLineIO::DTR(int16_t on) {
    routines_->DTR(on);
}
void LibraryLineIO::RTS(int16_t on) {
    routines_->RTS(on);
}
int16_t LibraryLineIO::CTS() {
    return routines_->CTS();
}
int16_t LibraryLineIO::DSR() {
    return routines_->DSR();
}
int16_t LibraryLineIO::DCD() {
    return routines_->DCD();
}
int16_t LibraryLineIO::RI() {
    return routines_->RI();
}
int16_t LibraryLineIO::INPUTS() {
    return routines_->INPUTS();
}
void LibraryLineIO::SENDBYTE(int16_t code) {
    routines_->SENDBYTE(code);
}
void LibraryLineIO::SENDSTRING(const QByteArray& text) {
    routines_->SENDSTRING(textOf(text));
}
int16_t LibraryLineIO::READBYTE() {
    return routines_->READBYTE();
}
QByteArray LibraryLineIO::READSTRING() {
    // The library's text is copied before returning, so the caller keeps no pointer into the
    // library.
    return bytesOf(routines_->READSTRING());
}
int16_t LibraryLineIO::INBUFFER() {
    return routines_->INBUFFER();
}
int16_t LibraryLineIO::OUTBUFFER() {
    return routines_->OUTBUFFER();
}
void LibraryLineIO::CLEARBUFFER() {
    routines_->CLEARBUFFER();
}
void LibraryLineIO::BUFFERSIZE(int16_t size) {
    routines_->BUFFERSIZE(size);
}
void LibraryLineIO::TIMEOUTS(int16_t time) {
    routines_->TIMEOUTS(time);
}
void LibraryLineIO::TIMEINIT() {
    routines_->TIMEINIT();
}
double LibraryLineIO::TIMEREAD() {
    return routines_->TIMEREAD();
}
void LibraryLineIO::DELAY(double milliseconds) {
    routines_->DELAY(milliseconds);
}
void LibraryLineIO::REALTIME() {
    routines_->REALTIME();
}
void LibraryLineIO::NORMALTIME() {
    routines_->NORMALTIME();
}
QByteArray LibraryLineIO::PORTINFO(int16_t n) {
    return bytesOf(routines_->PORTINFO(n));
}
// Brace initialisation follows member order, so LineErrors must list kernel_dropped,
// library_dropped, framing, parity and breaks in this order.
LineErrors LibraryLineIO::LINEERRORS() {
    const quorlin_line_errors counts = routines_->LINEERRORS();
    return {counts.kernel_dropped, counts.library_dropped, counts.framing, counts.parity,
            counts.breaks};
}
int16_t LibraryLineIO::RECORD(const QByteArray& path) {
    return routines_->RECORD(textOf(path));
}
int16_t LibraryLineIO::RECORDSTATE() {
    return routines_->RECORDSTATE();
}
// True only when both recording routines were found in the library.
bool LibraryLineIO::canRecord() {
    return routines_->RECORD.present() && routines_->RECORDSTATE.present();
}
int16_t LibraryLineIO::PORTOPEN() {
    return routines_->PORTOPEN();
}
void LibraryLineIO::TIMEINITUS() {
    routines_->TIMEINITUS();
}
int32_t LibraryLineIO::TIMEREADUS() {
    return routines_->TIMEREADUS();
}
void LibraryLineIO::DELAYUS(int32_t microseconds) {
    routines_->DELAYUS(microseconds);
}

// Only stores the function; it reaches the library at the next OPENCOM, through passOpeningWait.
// An empty function clears the callback there.
void LibraryLineIO::OPENCOMWAIT(std::function<void()> duringWait) {
    duringOpeningWait_ = std::move(duringWait);
}

// Passed at each OPENCOM rather than when set, so that the library is still
// loaded at its first call only.
void LibraryLineIO::passOpeningWait() {
    // Set before the call, so that the destructor knows a callback, or a null one, was handed
    // over.
    openingWaitPassed_ = true;
    // Without a function, two nulls are passed, which replaces any callback given at an earlier
    // OPENCOM.
    if (!duringOpeningWait_) return routines_->OPENCOMWAIT(nullptr, nullptr);
    // A lambda that captures nothing converts to a plain function pointer; `this` travels as the
    // context and is cast back to call the stored function.
    routines_->OPENCOMWAIT(
        [](void* self) { static_cast<LibraryLineIO*>(self)->duringOpeningWait_(); }, this);
}

/* Quorlin: a serial line (RS-232) on Linux, one port at a time.
 *
 * Every routine may be called with no port open: it then returns at once,
 * harmlessly (input lines 0, READBYTE -1, empty text, counts 0).
 *
 * Threads: the routines may be called from several threads; each that uses
 * the port, the record or the settings holds one lock for its whole run, so it
 * is whole against the others (DELAY and the time and priority routines take
 * none). A thread may be cancelled (pthread_cancel) while it waits in
 * READSTRING, SENDSTRING, SENDBYTE, DELAY or a network OPENCOM, and nowhere
 * else in the library. The library's own threads block every signal and run
 * at the normal policy; it uses no signal of the program's. In a child of
 * fork the parent's port is closed and its record dropped; the child may call
 * any routine. See quorlin(3), "IN ITS HOST PROCESS".
 *
 * Ports: OPENCOM takes "COMn,baud,parity,data,stop". COMn is mapped to a
 * device by the environment variable QUORLIN_COMn, which holds a device path
 * (/dev/ttyUSB0) or the word "loopback" (a built-in test plug). Without it
 * COMn is the nth serial port that exists: the built-in UARTs the kernel found
 * a chip for, by number, then USB and other adapters by the socket they are
 * plugged into. A mapping that is set but empty, or that names no terminal
 * (/dev/ptmx, a FIFO, a regular file, a directory), opens nothing. The
 * settings text itself never names a path.
 *
 * A device that goes away while open (an adapter pulled out, a board that
 * resets) leaves the routines as with no port open until the next OPENCOM;
 * a thread of the library lets go of it as soon as it goes, whether or not a
 * routine is called, so that it can come back under the same name.
 */
#ifndef QUORLIN_H
#define QUORLIN_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(QUORLIN_BUILDING)
#define QUORLIN_API __attribute__((visibility("default")))
#else
#define QUORLIN_API
#endif

/* 8-bit text with its length: any byte 0..255, NUL included. */
typedef struct quorlin_text {
    const char* data;
    int32_t size;
} quorlin_text;

/* Opens COMn with its settings, closing any open port first. Baud: a positive
 * whole number (non-standard rates through the arbitrary-rate interface);
 * parity N, E, O, M, S; data 5..8; stop 1, 2, or 1.5 with 5 data bits only
 * ("1,5" as two fields is read as 1.5). Blanks around a field are ignored.
 * Returns n, or 0 with no port open when the text or the device is unusable
 * or another program holds the port. */
QUORLIN_API int16_t OPENCOM(quorlin_text settings);
/* Closes the port; harmless when none is open. */
QUORLIN_API void CLOSECOM(void);

/* Output lines: 1 on, 0 off (any non-zero counts as on). TXD on holds the
 * transmit line in the break state; off releases it. */
QUORLIN_API void TXD(int16_t on);
QUORLIN_API void DTR(int16_t on);
QUORLIN_API void RTS(int16_t on);

/* Input lines: 0 or 1 (0 where the device has no modem lines: a device that
 * answers so once, a pseudo-terminal, is not asked again until the next
 * OPENCOM). */
QUORLIN_API int16_t CTS(void);
QUORLIN_API int16_t DSR(void);
QUORLIN_API int16_t DCD(void);
QUORLIN_API int16_t RI(void);
/* The input lines as UART modem-status bits: CTS 0x10, DSR 0x20, RI 0x40,
 * DCD 0x80. */
QUORLIN_API int16_t INPUTS(void);

/* The most received bytes the library keeps for READBYTE, READSTRING and
 * INBUFFER. Beyond them the bytes wait in the kernel, whose full buffer holds
 * the sender back (or drops them on a line without flow control, as
 * LINEERRORS tells), as a UART driver does; each call takes at most this many
 * from the kernel, so the library itself drops none. */
#define QUORLIN_RECEIVE_QUEUE 16384

/* Sends one byte; codes outside 0..255 send nothing. */
QUORLIN_API void SENDBYTE(int16_t code);
/* Sends every byte of the text, waiting while the line is busy; gives up when
 * the device takes nothing for 5 seconds. */
QUORLIN_API void SENDSTRING(quorlin_text text);
/* The next received byte, or -1 when none is waiting. Never waits. */
QUORLIN_API int16_t READBYTE(void);
/* The most bytes one READSTRING returns when BUFFERSIZE sets no limit. */
#define QUORLIN_READSTRING_MOST 1048576

/* The bytes waiting, in the library and in the kernel, at most
 * QUORLIN_READSTRING_MOST of them, or the BUFFERSIZE count when that is above
 * 0. When none is waiting, waits up to the TIMEOUTS time for the first. The
 * text is owned by the library and stays valid until the next READSTRING,
 * OPENCOM or CLOSECOM from any thread. */
QUORLIN_API quorlin_text READSTRING(void);

/* Bytes received and not yet read; bytes written and not yet on the line.
 * Both saturate at 32767. */
QUORLIN_API int16_t INBUFFER(void);
QUORLIN_API int16_t OUTBUFFER(void);
/* Discards what waits in both directions. */
QUORLIN_API void CLEARBUFFER(void);
/* The most bytes one READSTRING returns; 0 (the default) or less: no limit.
 * Kept across OPENCOM. */
QUORLIN_API void BUFFERSIZE(int16_t size);
/* How long READSTRING waits for a first byte, in milliseconds; 0 (the
 * default) or less: not at all. Kept across OPENCOM. */
QUORLIN_API void TIMEOUTS(int16_t milliseconds);

/* Restarts the millisecond clock that TIMEREAD reads. */
QUORLIN_API void TIMEINIT(void);
/* Milliseconds (fractional) since TIMEINIT, or since the library was loaded. */
QUORLIN_API double TIMEREAD(void);
/* Waits that many milliseconds, never less; 0, less or NaN returns at once. */
QUORLIN_API void DELAY(double milliseconds);
/* Raises the calling thread's priority as far as the system allows (a
 * real-time policy where permitted, else the best nice value). The library's
 * own threads stay at the normal policy. */
QUORLIN_API void REALTIME(void);
/* Restores the priority that REALTIME found in the calling thread. */
QUORLIN_API void NORMALTIME(void);

/* Which device COMn is, for showing to a user: UTF-8 text in lines separated
 * by "\n", the device first, then its driver and, for a USB adapter or board,
 * maker, product, serial number and socket; or why OPENCOM would refuse it (not
 * present, not a terminal and what it is instead). Then what stands in the
 * way of opening it, found without opening it: that it is open here, the
 * other processes that have it open or locked (a user who is not root sees
 * only their own, and the locks of all), what the last OPENCOM of it here
 * met (marked exclusive, locked), a missing permission; with RECONNECT on,
 * a last line says so, or that the port was lost here and waits for its
 * device. Empty when COMn has
 * no device or n is no port number OPENCOM takes (1..255). The text is owned
 * by the library and stays valid until the next PORTINFO. Added after the
 * first 24 routines: an older library lacks it. */
QUORLIN_API quorlin_text PORTINFO(int16_t n);

/* Sets the routine that OPENCOM calls on the caller's thread about every 30
 * milliseconds while it waits on a network server (connecting, the answers to
 * the settings), with `context` as its argument, so that a window can repaint
 * meanwhile; NULL for none (the default). It is never called outside
 * OPENCOM, nor again while it runs. Inside it, OPENCOM returns 0 and opens
 * nothing; every other routine works as documented, with no port open (the
 * one being opened is not open yet): a RECORD started there records the
 * opening. It must let no exception out. Added after PORTINFO: an older
 * library lacks it. */
QUORLIN_API void OPENCOMWAIT(void (*callback)(void* context), void* context);

/* What the line lost or saw go wrong since the last OPENCOM; each count
 * wraps at 2^32. */
typedef struct quorlin_line_errors {
    /* Bytes the driver dropped: the UART's overruns and its full buffers
     * (0 where the driver keeps no such counts, as on a pseudo-terminal). */
    uint32_t kernel_dropped;
    /* Bytes the library dropped: the loopback plug's beyond its 64 KB, and
     * those sent while it holds a break; on a port on a server, those sent
     * once the connection took no more. */
    uint32_t library_dropped;
    /* Characters received with a framing or a parity error; breaks received
     * (a break gives no byte to the reading routines). */
    uint32_t framing;
    uint32_t parity;
    uint32_t breaks;
} quorlin_line_errors;

/* The counts since the last OPENCOM, across a return of its device (see
 * RECONNECT); all 0 with no port open. On a port on
 * a server only library_dropped counts: a server that ends its sending still
 * gets what is sent until a send fails, and what is sent after is dropped.
 * Added after PORTINFO: an older library lacks it. */
QUORLIN_API quorlin_line_errors LINEERRORS(void);

/* Starts a record of the line in `path`: a pcapng file (link type 250, which
 * Wireshark and tshark read as "RTAC serial") holding, stamped to the
 * microsecond, the bytes both ways, each change of the lines, breaks, errors
 * and losses, and each open and close. The file is made with mode 0600 and
 * never written over: when `path` exists, the record goes next to it with the
 * process id added to its name (its end shortened if the name would be too
 * long); when that name and the 99 after it ("-PID-2" to "-PID-100") are taken
 * too, it fails with EEXIST. While a record runs, received bytes are recorded
 * when they arrive, on every kind of port. A record already running is stopped
 * first. An empty `path` stops the record. Returns 1 exactly when the record
 * runs (or, for an empty path, when the stopped record's file is whole and
 * synced to the disk), else 0. Once called,
 * it takes over from the environment variable QUORLIN_RECORD, which otherwise
 * records every port the program opens. Added after LINEERRORS: an older
 * library lacks it. */
QUORLIN_API int16_t RECORD(quorlin_text path);

/* 1 while a record runs, 0 with none, or minus the error (errno) that stopped
 * the last record when its file could not be written (a full disk): that
 * stays until the next RECORD. Added after LINEERRORS: an older library lacks
 * it. */
QUORLIN_API int16_t RECORDSTATE(void);

/* n while COMn is open, else 0: none opened, closed, or found gone by a
 * routine (an adapter pulled, a server gone), after which every routine acts
 * as with no port open. A program that keeps reading learns of a loss at its
 * next look. Added after RECORDSTATE: an older library lacks it. */
QUORLIN_API int16_t PORTOPEN(void);

/* With `on` nonzero, a device port whose device goes away (a board that
 * resets, an adapter pulled out) is opened again by a thread of the library
 * when the same device comes back: the path QUORLIN_COMn maps, or else the
 * same USB socket with the same serial number. The settings of the last
 * OPENCOM are used, and DTR, RTS and break are put back as last set. Until
 * then every routine acts as with no port open, and bytes sent are dropped
 * and counted in LINEERRORS, whose counts go on across the return. CLOSECOM,
 * OPENCOM and RECONNECT(0) end the wait. Network ports and the loopback plug
 * are not reopened. Until RECONNECT is called, it is on exactly when the
 * environment has QUORLIN_RECONNECT=1. Added after
 * PORTOPEN: an older library lacks it. */
QUORLIN_API void RECONNECT(int16_t on);

/* 0 when reconnecting is off, 1 when it is on, 2 when it is on and the port
 * waits for its device to come back. Added with RECONNECT. */
QUORLIN_API int16_t RECONNECTSTATE(void);

#ifdef __cplusplus
}
#endif

#endif

/*
 * A state machine over the bytes of one Telnet stream. Plain data goes to the handler in runs, IAC
 * begins a command, a verb from WILL to DONT takes one option byte, and SB gathers a payload until
 * IAC SE. The state lives in the parser between feed calls, so a command split across two reads is
 * finished by the next call. appendEscaped goes the other way for outgoing data, doubling each
 * IAC.
 */
#include "lines/network/telnet_parser.h"

#include <cstring>

namespace quorlin::telnet {

void Parser::feed(const char* bytes, size_t size, Handler& handler) {
    const char* const end = bytes + size;
    while (bytes < end) {
        if (state_ == State::Data) {
            // Plain data goes out in runs, up to the next IAC.
            const auto* found =
                static_cast<const char*>(std::memchr(bytes, iac, size_t(end - bytes)));
            const char* runEnd = found ? found : end;
            if (runEnd > bytes) handler.onData(bytes, size_t(runEnd - bytes));
            bytes = runEnd;
            if (found) {
                state_ = State::Command;
                // The IAC itself is skipped; the command byte after it may come only with the next
                // feed.
                ++bytes;
            }
            continue;
        }
        const auto byte = static_cast<uint8_t>(*bytes++);
        switch (state_) {
        case State::Command:
            command(byte, handler);
            break;
        case State::Option:
            state_ = State::Data;
            handler.onNegotiation(verb_, byte);
            break;
        case State::SubOption:
            subOption_ = byte;
            payload_.clear();
            // A payload past maxPayload is marked rather than cut short, so the whole
            // subnegotiation is dropped at SE instead of being delivered truncated.
            payloadTooLong_ = false;
            state_ = State::SubData;
            break;
        case State::SubData:
            if (byte == iac) {
                state_ = State::SubCommand;
            } else if (payload_.size() < maxPayload) {
                payload_ += char(byte);
            } else {
                payloadTooLong_ = true;
            }
            break;
        case State::SubCommand:
            // IAC IAC inside a subnegotiation stands for one data byte of value IAC in the
            // payload.
            if (byte == iac) {
                state_ = State::SubData;
                if (payload_.size() < maxPayload)
                    payload_ += char(byte);
                else
                    payloadTooLong_ = true;
            } else if (byte == se) {
                state_ = State::Data;
                if (!payloadTooLong_) handler.onSubnegotiation(subOption_, payload_);
            } else {
                // An unterminated subnegotiation: dropped, and the byte
                // taken as the command it is.
                command(byte, handler);
            }
            break;
        case State::Data:
            break;
        }
    }
}

void Parser::command(uint8_t byte, Handler& handler) {
    // Data first, so that any command byte not named below simply returns the parser to data.
    state_ = State::Data;
    if (byte == iac) {
        // IAC IAC outside a subnegotiation is one data byte of value IAC.
        const char data = char(iac);
        handler.onData(&data, 1);
    } else if (byte >= will && byte <= dont) {
        verb_ = byte;
        state_ = State::Option;
    } else if (byte == sb) {
        state_ = State::SubOption;
    }
    // Every other command (NOP, go-ahead, a stray SE, or no command at
    // all) carries nothing for a serial line.
}

void appendEscaped(const char* bytes, size_t size, std::string& out) {
    const char* const end = bytes + size;
    while (bytes < end) {
        const auto* found = static_cast<const char*>(std::memchr(bytes, iac, size_t(end - bytes)));
        // The run includes the IAC found, and a second one follows it: A, IAC, B becomes A, IAC,
        // IAC, B.
        const char* runEnd = found ? found + 1 : end;
        out.append(bytes, runEnd);
        if (found) out += char(iac);
        bytes = runEnd;
    }
}

} // namespace quorlin::telnet

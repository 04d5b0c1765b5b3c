// The Telnet byte stream (RFC 854, 855): line data with IAC doubled, option
// negotiation and subnegotiations, taken apart. Knows nothing of sockets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quorlin::telnet {

constexpr uint8_t iac = 255, dont = 254, doOption = 253, wont = 252, will = 251, sb = 250,
                  nop = 241, se = 240;
constexpr uint8_t optionBinary = 0, optionSuppressGoAhead = 3, optionComPort = 44;

class Parser {
  public:
    // Room for the longest payload kept, taken once: feeding never needs
    // memory that might not be had.
    Parser() { payload_.reserve(maxPayload); }

    class Handler {
      public:
        virtual void onData(const char* bytes, size_t size) = 0;
        // `verb` is will, wont, doOption or dont.
        virtual void onNegotiation(uint8_t verb, uint8_t option) = 0;
        // The payload with its doubled IACs undone.
        virtual void onSubnegotiation(uint8_t option, std::string_view payload) = 0;

      protected:
        ~Handler() = default;
    };

    // Any split of the stream into pieces gives the same calls.
    void feed(const char* bytes, size_t size, Handler& handler);

    // Longer subnegotiations are read through and dropped: none that we
    // understand comes near it.
    static constexpr size_t maxPayload = 64;

  private:
    enum class State { Data, Command, Option, SubOption, SubData, SubCommand };

    void command(uint8_t byte, Handler& handler);

    State state_ = State::Data;
    uint8_t verb_ = 0, subOption_ = 0;
    std::string payload_;
    bool payloadTooLong_ = false;
};

// Appends `bytes` as Telnet data: each IAC doubled.
void appendEscaped(const char* bytes, size_t size, std::string& out);

} // namespace quorlin::telnet

// The client side of the Telnet Com Port Control Option (RFC 2217): a serial
// port on a server, with its settings and modem lines, over one Telnet
// stream. Only bytes in and bytes out: the caller owns the socket.
#pragma once

#include "line_settings.h"
#include "lines/network/telnet_parser.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace quorlin {

class ComPortClient final : private telnet::Parser::Handler {
  public:
    enum class Acceptance { Waiting, Accepted, Refused };
    // Answers about one option, beyond which a server that keeps asking is
    // no longer answered: what we send back stays bounded whatever it sends.
    static constexpr uint8_t answerLimit = 16;
    // SET-CONTROL values.
    enum class Control : uint8_t {
        BreakOn = 5,
        BreakOff = 6,
        DtrOn = 8,
        DtrOff = 9,
        RtsOn = 11,
        RtsOff = 12
    };

    // Queues the offers that open the session: binary both ways, no
    // go-ahead, and com port control.
    ComPortClient();

    // Bytes from the server: its line data is appended to `data`, what must
    // be answered goes to outgoing().
    void receive(const char* bytes, size_t size, std::string& data);
    // Line data for the server, IACs doubled, appended to outgoing().
    void send(const char* bytes, size_t size);
    // What is to be sent to the server, in order; the caller takes it away.
    std::string& outgoing() { return outgoing_; }

    // Accepted once the server takes com port control; refused when it
    // refuses that or binary mode either way.
    Acceptance acceptance() const;
    // Asks for the settings and for notifications of every modem line.
    void requestSettings(const LineSettings& settings);
    // Every setting has been answered, and each answer is what was asked.
    bool settingsAnswered() const;
    bool settingsAccepted() const;

    void setControl(Control control);
    // Both of the server's buffers.
    void purge();
    // ModemBits of the last modem-state notification.
    int modemBits() const { return modemBits_; }

  private:
    // RFC 1143's states of one side of an option. We ask only to turn
    // options on, and only at the start, so WANTNO and its queue never arise.
    enum class OptionState : uint8_t { No, Yes, WantYes };
    // SET-BAUDRATE, SET-DATASIZE, SET-PARITY, SET-STOPSIZE (0 to 3 here).
    static constexpr int settingCount = 4;

    void onData(const char* bytes, size_t size) override;
    void onNegotiation(uint8_t verb, uint8_t option) override;
    void onSubnegotiation(uint8_t option, std::string_view payload) override;

    void negotiate(uint8_t verb, uint8_t option);
    void answer(uint8_t verb, uint8_t option);
    void subnegotiate(uint8_t command, std::string_view value);

    telnet::Parser parser_;
    std::string outgoing_;
    std::string* data_ = nullptr;
    // What we do (WILL) and what the server does (its WILL), per option.
    std::array<OptionState, 256> local_{}, remote_{};
    std::array<uint8_t, 256> answers_{};
    std::array<uint32_t, settingCount> asked_{};
    std::array<std::optional<uint32_t>, settingCount> answered_{};
    bool settingsRequested_ = false;
    int modemBits_ = 0;
};

} // namespace quorlin

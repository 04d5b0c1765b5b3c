/*
 * Client side of the telnet serial-port option. The constructor queues its own option requests,
 * and `receive` runs incoming bytes through the parser, which calls back `onData`, `onNegotiation`
 * and `onSubnegotiation`. Every command built here is appended to `outgoing_`. `requestSettings`
 * records in `asked_` what it asks and clears `answered_`; the server's replies fill `answered_`,
 * and `settingsAnswered` and `settingsAccepted` compare the two once all have come. `acceptance`
 * reads the negotiated option states.
 */
#include "lines/network/com_port_client.h"

#include "lines/line.h"

#include <new>

namespace quorlin {

namespace {

using namespace telnet;

// Client-to-server command codes; the server answers with the code plus 100.
constexpr uint8_t setBaudRate = 1, setDataSize = 2, setParity = 3, setStopSize = 4,
                  setControlCode = 5, setModemStateMask = 11, purgeData = 12;
constexpr uint8_t serverOffset = 100, notifyModemState = 107;
constexpr uint8_t purgeBoth = 3;

// Modem-state bits of NOTIFY-MODEMSTATE.
constexpr uint8_t stateCts = 0x10, stateDsr = 0x20, stateRi = 0x40, stateDcd = 0x80;

// Options we agree to perform when the server sends DO; any other gets WONT.
bool weDo(uint8_t option) {
    return option == optionBinary || option == optionSuppressGoAhead || option == optionComPort;
}
// Options we let the server perform when it sends WILL; any other gets DONT.
bool serverMayDo(uint8_t option) {
    return option == optionBinary || option == optionSuppressGoAhead;
}

// An enum value outside the cases falls back to 1, as for no parity.
uint8_t parityCode(Parity parity) {
    switch (parity) {
    case Parity::None:
        return 1;
    case Parity::Odd:
        return 2;
    case Parity::Even:
        return 3;
    case Parity::Mark:
        return 4;
    case Parity::Space:
        return 5;
    }
    return 1;
}

uint8_t stopCode(StopBits stop) {
    switch (stop) {
    case StopBits::One:
        return 1;
    case StopBits::Two:
        return 2;
    case StopBits::OneAndHalf:
        return 3;
    }
    return 1;
}

} // namespace

// Each option is marked WantYes, so the server's agreeing reply is taken as its answer and is not
// answered again (see `onNegotiation`).
ComPortClient::ComPortClient() {
    for (uint8_t option : {optionBinary, optionSuppressGoAhead, optionComPort}) {
        negotiate(will, option);
        local_[option] = OptionState::WantYes;
    }
    for (uint8_t option : {optionBinary, optionSuppressGoAhead}) {
        negotiate(doOption, option);
        remote_[option] = OptionState::WantYes;
    }
}

void ComPortClient::receive(const char* bytes, size_t size, std::string& data) {
    // `data_` points at the caller's string only while the parser runs, so `onData` is valid only
    // from within `feed`.
    data_ = &data;
    parser_.feed(bytes, size, *this);
    data_ = nullptr;
}

void ComPortClient::send(const char* bytes, size_t size) {
    // Queued in `outgoing_` behind any commands already there.
    appendEscaped(bytes, size, outgoing_);
}

ComPortClient::Acceptance ComPortClient::acceptance() const {
    // Outside binary mode line data is NVT text: a CR may travel as CR NUL,
    // and bytes above 127 mean nothing. A server silent about it is taken to
    // pass bytes as they are, as servers of serial ports do.
    if (local_[optionBinary] == OptionState::No || remote_[optionBinary] == OptionState::No)
        return Acceptance::Refused;
    // With binary refused by neither side, the com-port option decides; WantYes means the server
    // has not answered our WILL yet.
    switch (local_[optionComPort]) {
    case OptionState::Yes:
        return Acceptance::Accepted;
    case OptionState::No:
        return Acceptance::Refused;
    case OptionState::WantYes:
        break;
    }
    return Acceptance::Waiting;
}

void ComPortClient::requestSettings(const LineSettings& settings) {
    asked_ = {settings.baud, uint32_t(settings.dataBits), parityCode(settings.parity),
              stopCode(settings.stopBits)};
    // Answers to an earlier request must not count for this one.
    answered_ = {};
    settingsRequested_ = true;
    const uint32_t baud = settings.baud;
    // Sent most significant byte first: 115200 (0x0001C200) goes as 00 01 C2 00.
    const char baudBytes[4] = {char(baud >> 24), char(baud >> 16), char(baud >> 8), char(baud)};
    subnegotiate(setBaudRate, std::string_view(baudBytes, 4));
    // Setting `i` goes with command `setBaudRate + i`, the order `asked_` and `onSubnegotiation`
    // share.
    for (int i = 1; i < settingCount; ++i) {
        const char value = char(asked_[i]);
        subnegotiate(uint8_t(setBaudRate + i), std::string_view(&value, 1));
    }
    // Asks the server to notify changes of all four input lines.
    const char everyLine = char(stateCts | stateDsr | stateRi | stateDcd);
    subnegotiate(setModemStateMask, std::string_view(&everyLine, 1));
}

bool ComPortClient::settingsAnswered() const {
    for (const auto& answer : answered_)
        if (!answer) return false;
    // Before any request, nothing is answered even though `answered_` may be empty of gaps.
    return settingsRequested_;
}

bool ComPortClient::settingsAccepted() const {
    if (!settingsAnswered()) return false;
    // A server may answer with a value other than the one asked; any difference means not
    // accepted.
    for (int i = 0; i < settingCount; ++i)
        if (*answered_[i] != asked_[i]) return false;
    return true;
}

void ComPortClient::setControl(Control control) {
    const char value = char(control);
    subnegotiate(setControlCode, std::string_view(&value, 1));
}

void ComPortClient::purge() {
    const char value = char(purgeBoth);
    subnegotiate(purgeData, std::string_view(&value, 1));
}

void ComPortClient::onData(const char* bytes, size_t size) {
    data_->append(bytes, size);
}

// RFC 1143: a request is answered only when it changes the option's state,
// and an answer to our own request is never answered, so that two parties
// following these rules never answer each other for ever.
void ComPortClient::onNegotiation(uint8_t verb, uint8_t option) {
    // DO and DONT are about what we do; WILL and WONT about the server.
    const bool ours = verb == doOption || verb == dont;
    // Example: a DO for the com-port option after our WILL finds WantYes, so it sends nothing and
    // sets Yes. An unrequested DO for an option outside `weDo` gets WONT and leaves the state No.
    const bool enable = verb == doOption || verb == will;
    OptionState& state = ours ? local_[option] : remote_[option];
    const uint8_t agree = ours ? will : doOption, refuse = ours ? wont : dont;
    if (enable) {
        if (state == OptionState::No) {
            if (!(ours ? weDo(option) : serverMayDo(option))) return answer(refuse, option);
            answer(agree, option);
        }
        state = OptionState::Yes;
    } else {
        // A refusal while WantYes is the server's no to our request and goes unanswered.
        if (state == OptionState::Yes) answer(refuse, option);
        state = OptionState::No;
    }
}

void ComPortClient::onSubnegotiation(uint8_t option, std::string_view payload) {
    if (option != optionComPort || payload.empty()) return;
    const auto code = uint8_t(payload[0]);
    const std::string_view value = payload.substr(1);
    // Server bits other than the four lines are dropped.
    if (code == notifyModemState && value.size() == 1) {
        const auto state = uint8_t(value[0]);
        modemBits_ =
            ((state & stateCts) ? ModemBits::cts : 0) | ((state & stateDsr) ? ModemBits::dsr : 0) |
            ((state & stateRi) ? ModemBits::ri : 0) | ((state & stateDcd) ? ModemBits::dcd : 0);
        return;
    }
    // A reply's code is the command plus 100: 101 gives setting 0, the baud; 104 gives 3, the stop
    // size.
    const int setting = code - serverOffset - setBaudRate;
    if (setting < 0 || setting >= settingCount) return;
    // A reply of the wrong length leaves its answer unset, so `settingsAnswered` stays false.
    if (setting == 0 && value.size() == 4) {
        answered_[0] = uint32_t(uint8_t(value[0])) << 24 | uint32_t(uint8_t(value[1])) << 16 |
                       uint32_t(uint8_t(value[2])) << 8 | uint32_t(uint8_t(value[3]));
    } else if (setting > 0 && value.size() == 1) {
        answered_[setting] = uint8_t(value[0]);
    }
}

void ComPortClient::negotiate(uint8_t verb, uint8_t option) {
    outgoing_ += char(iac);
    outgoing_ += char(verb);
    outgoing_ += char(option);
}

void ComPortClient::answer(uint8_t verb, uint8_t option) {
    // Caps the replies per option, so that a peer that keeps flipping an option cannot draw
    // answers for ever.
    if (answers_[option] == answerLimit) return;
    ++answers_[option];
    try {
        negotiate(verb, option);
    } catch (const std::bad_alloc&) {
        // Dropped like a lost packet, so that the line data read with it is
        // not lost too.
    }
}

void ComPortClient::subnegotiate(uint8_t command, std::string_view value) {
    // The value goes through `appendEscaped` like line data, between this head and the closing IAC
    // SE.
    const char head[] = {char(iac), char(sb), char(optionComPort), char(command)};
    outgoing_.append(head, sizeof head);
    appendEscaped(value.data(), value.size(), outgoing_);
    outgoing_ += char(iac);
    outgoing_ += char(se);
}

} // namespace quorlin

// Whatever a server sends: the RFC 2217 client never reads out of bounds,
// answers at most a few bytes per byte received, yields no more data than it
// got, and takes the stream the same way however it is split. Line data it
// escaped itself always comes back unchanged.
#include "lines/network/com_port_client.h"

#include <cstddef>
#include <cstdint>

namespace {

struct Outcome {
    std::string data, answers;
    int modemBits = 0;
    bool answered = false, accepted = false;
    quorlin::ComPortClient::Acceptance acceptance{};
    bool operator==(const Outcome&) const = default;
};

Outcome run(const char* bytes, size_t size, size_t piece) {
    quorlin::ComPortClient client;
    client.requestSettings({1, 9600, quorlin::Parity::None, 8, quorlin::StopBits::One});
    client.outgoing().clear();
    Outcome out;
    for (size_t at = 0; at < size; at += piece)
        client.receive(bytes + at, std::min(piece, size - at), out.data);
    out.answers = client.outgoing();
    out.modemBits = client.modemBits();
    out.answered = client.settingsAnswered();
    out.accepted = client.settingsAccepted();
    out.acceptance = client.acceptance();
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto* bytes = reinterpret_cast<const char*>(data);
    const Outcome whole = run(bytes, size, size ? size : 1);
    if (whole.data.size() > size || whole.answers.size() > size) __builtin_trap();
    if (!(run(bytes, size, 1) == whole) || !(run(bytes, size, 7) == whole)) __builtin_trap();

    quorlin::ComPortClient sender;
    sender.outgoing().clear();
    sender.send(bytes, size);
    const std::string escaped = sender.outgoing();
    if (run(escaped.data(), escaped.size(), escaped.size() ? escaped.size() : 1).data !=
        std::string(bytes, size))
        __builtin_trap();
    return 0;
}

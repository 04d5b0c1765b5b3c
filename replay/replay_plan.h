// What a record asks to be played again: our side of the session (bytes
// sent, DTR, RTS, breaks, closes and openings, losses and returns) at offsets
// from its first opening, and what the far side answered, to hold a replay
// against.
#pragma once

#include "record/record_reader.h"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace replay {

// A loss ("COMn perdu") is played as a close, and the device's return
// ("Retour de COMn", with reconnecting on) as an opening with its settings.
enum class StepKind { send, dtr, rts, breakOn, breakOff, close, open, lost, back };

// A step that closes the port, or that opens it.
bool closes(StepKind kind);
bool opens(StepKind kind);

struct Step {
    int64_t offsetUs = 0; // from the record's first opening
    StepKind kind = StepKind::send;
    std::string bytes;                   // send: the bytes; open, back: the settings ("9600,N,8,1")
    bool on = false;                     // dtr, rts
    size_t receivedBefore = 0;           // bytes the record had received by then
    std::optional<int64_t> lastAnswerUs; // when the last of them came
};

// Bytes the port received, at their offset from the first opening.
struct ReceivedBytes {
    int64_t offsetUs = 0;
    std::string bytes;
};

// A change of the input lines the port received ("CTS DSR", "aucune"), a
// break received ("break"), or a byte received with a framing or parity
// error ("erreur de trame", "erreur de parité").
struct ReceivedLines {
    int64_t offsetUs = 0;
    std::string what;
};

struct ReplayPlan {
    int recordedPort = 0;          // n of the first opening's COMn
    std::string settings;          // the first opening's ("9600,N,8,1")
    bool dtr = false, rts = false; // as the first opening shows them
    std::vector<Step> steps;       // after the first opening, in order
    std::vector<ReceivedBytes> received;
    std::vector<ReceivedLines> receivedLines;
    int64_t endUs = 0; // the record's last packet
    size_t receivedTotal = 0;
    std::vector<int64_t> lossesUs; // where the port was lost ("COMn perdu")
    std::optional<uint64_t> cutAt; // the record ends inside a block there
};

class PlanError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Throws PlanError when the record opens no port.
ReplayPlan planOf(const quorlin::RecordContents& record);

// The opening a note tells of: the port and its settings, or nothing.
struct OpeningNote {
    int port = 0;
    std::string settings;
    bool returned = false; // the device came back: "Retour de COMn : ..."
};
std::optional<OpeningNote> openingOf(const std::string& comment);

} // namespace replay

/*
 * Turns a decoded record into a replay plan. It finds the first note that opens a port, then walks
 * every later packet. Our sends, DTR and RTS changes, breaks, closes, losses and reopenings become
 * steps. The far side's bytes, input line changes, breaks and errors become what a replay is
 * compared against. Notes are recognised by the fixed French prefixes below, and every time
 * becomes an offset from the first opening's stamp.
 */
#include "replay_plan.h"

#include "record/record_format.h"

#include <cctype>

namespace replay {

namespace {

using quorlin::RecordEvent;
using quorlin::RecordLines;

// The notes the library writes (record/process_record.cpp, line_record.cpp).
constexpr std::string_view openedPrefix = "Ouverture de ";
constexpr std::string_view openAtStartPrefix = "Enregistrement commencé, port ouvert : ";
constexpr std::string_view returnedPrefix = "Retour de ";
constexpr std::string_view closedPrefix = "Fermeture de COM";
constexpr std::string_view lostSuffix = " perdu";
constexpr std::string_view breakStarted = "Début d'un break envoyé";
constexpr std::string_view breakEnded = "Fin du break envoyé";

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

bool endsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

constexpr uint8_t inputLines =
    RecordLines::cts | RecordLines::dsr | RecordLines::dcd | RecordLines::ring;

std::string inputWords(uint8_t lines) {
    std::string words;
    // Names come in a fixed order, whatever order the bits changed in: CTS and RI set give "CTS
    // RI".
    for (const auto& [bit, name] : {std::pair{RecordLines::cts, "CTS"},
                                    {RecordLines::dsr, "DSR"},
                                    {RecordLines::dcd, "DCD"},
                                    {RecordLines::ring, "RI"}})
        if (lines & bit) words += (words.empty() ? "" : " ") + std::string(name);
    return words.empty() ? "aucune" : words;
}

bool isLoss(const std::string& comment) {
    // Any note that begins with "COM" and ends with " perdu" counts as a loss, whatever the port
    // number between them.
    return startsWith(comment, "COM") && endsWith(comment, lostSuffix);
}

// How far from the first opening a packet may be, either way: a century, so
// that a replay's times in nanoseconds, and their differences, stay far
// inside 64 bits.
constexpr int64_t farthestUs = int64_t(100) * 365 * 24 * 3600 * 1'000'000;

int64_t offsetOf(const quorlin::RecordPacket& packet, int64_t startUs) {
    int64_t offsetUs = 0;
    // The subtraction itself is checked first, since a stamp far from the start could overflow
    // before the range test is reached.
    if (__builtin_sub_overflow(packet.stampUs, startUs, &offsetUs) || offsetUs > farthestUs ||
        offsetUs < -farthestUs)
        throw PlanError("paquet à l'octet " + std::to_string(packet.offset) +
                        " daté à plus d'un siècle de la première ouverture");
    return offsetUs;
}

} // namespace

bool closes(StepKind kind) {
    return kind == StepKind::close || kind == StepKind::lost;
}

bool opens(StepKind kind) {
    return kind == StepKind::open || kind == StepKind::back;
}

// "COM2 : 9600,N,8,1 (loopback)" after one of the three prefixes.
std::optional<OpeningNote> openingOf(const std::string& comment) {
    std::string_view rest = comment;
    OpeningNote note;
    if (startsWith(rest, openedPrefix)) {
        rest.remove_prefix(openedPrefix.size());
    } else if (startsWith(rest, openAtStartPrefix)) {
        rest.remove_prefix(openAtStartPrefix.size());
    } else if (startsWith(rest, returnedPrefix)) {
        rest.remove_prefix(returnedPrefix.size());
        note.returned = true;
    } else {
        return std::nullopt;
    }
    if (!startsWith(rest, "COM")) return std::nullopt;
    rest.remove_prefix(3);
    size_t digits = 0;
    // At most three digits are read, so "COM1234 : ..." leaves "4" before " : " and is rejected.
    while (digits < rest.size() && digits < 3 && std::isdigit(uint8_t(rest[digits])))
        note.port = note.port * 10 + (rest[digits++] - '0');
    rest.remove_prefix(digits);
    if (digits == 0 || !startsWith(rest, " : ")) return std::nullopt;
    rest.remove_prefix(3);
    // Settings run to the first " (" or to the end. From "COM2 : 9600,N,8,1 (loopback)" this gives
    // port 2 and "9600,N,8,1".
    note.settings = std::string(rest.substr(0, rest.find(" (")));
    if (note.settings.empty()) return std::nullopt;
    return note;
}

ReplayPlan planOf(const quorlin::RecordContents& record) {
    ReplayPlan plan;
    plan.cutAt = record.cutAt;
    size_t first = 0;
    std::optional<OpeningNote> opening;
    // Only status-change packets are tried, and the loop leaves first one past the opening, hence
    // first - 1 below. Packets before the opening play no part.
    for (; first < record.packets.size() && !opening; ++first)
        if (record.packets[first].event == uint8_t(RecordEvent::statusChange))
            opening = openingOf(record.packets[first].comment);
    if (!opening) throw PlanError("aucune ouverture de port dans l'enregistrement, rien à rejouer");
    const quorlin::RecordPacket& opened = record.packets[first - 1];
    plan.recordedPort = opening->port;
    plan.settings = opening->settings;
    uint8_t lines = opened.lines;
    plan.dtr = (lines & RecordLines::dtr) != 0;
    plan.rts = (lines & RecordLines::rts) != 0;
    // The opening's stamp is offset 0. Every step and received entry is measured from it, and
    // endUs ends up as the last packet's offset.
    const int64_t startUs = opened.stampUs;
    bool open = true;
    std::optional<int64_t> lastAnswerUs;
    for (size_t i = first; i < record.packets.size(); ++i) {
        const quorlin::RecordPacket& packet = record.packets[i];
        const int64_t offsetUs = offsetOf(packet, startUs);
        plan.endUs = offsetUs;
        // Each step records the bytes received and the last answer's time as they stand when it is
        // added, so these cover only earlier packets.
        const auto add = [&](StepKind kind, std::string bytes = {}, bool on = false) {
            plan.steps.push_back(
                {offsetUs, kind, std::move(bytes), on, plan.receivedTotal, lastAnswerUs});
        };
        switch (RecordEvent(packet.event)) {
        case RecordEvent::dataTx:
            add(StepKind::send, packet.data);
            break;
        case RecordEvent::breakReceived:
            plan.receivedLines.push_back({offsetUs, "break"});
            break;
        case RecordEvent::framingError:
            plan.receivedLines.push_back({offsetUs, "erreur de trame"});
            break;
        case RecordEvent::parityError:
            plan.receivedLines.push_back({offsetUs, "erreur de parité"});
            break;
        case RecordEvent::dataRx:
            plan.received.push_back({offsetUs, packet.data});
            plan.receivedTotal += packet.data.size();
            lastAnswerUs = offsetUs;
            break;
        case RecordEvent::statusChange:
            if (const auto again = openingOf(packet.comment)) {
                // A reopening gives three steps: the opening, then DTR and RTS as its packet shows
                // them. Its lines become the new baseline, so the change check below has nothing
                // to do for it.
                add(again->returned ? StepKind::back : StepKind::open, again->settings);
                add(StepKind::dtr, {}, (packet.lines & RecordLines::dtr) != 0);
                add(StepKind::rts, {}, (packet.lines & RecordLines::rts) != 0);
                lines = packet.lines;
                open = true;
                continue;
            }
            if (isLoss(packet.comment)) {
                plan.lossesUs.push_back(offsetUs);
                add(StepKind::lost);
                open = false;
            } else if (startsWith(packet.comment, closedPrefix)) {
                add(StepKind::close);
                open = false;
            } else if (packet.comment == breakStarted) {
                add(StepKind::breakOn);
            } else if (packet.comment == breakEnded) {
                add(StepKind::breakOff);
            }
            break;
        default:
            break;
        }
        // Every packet carries the lines as last known: a change of DTR or RTS
        // is ours, to play; a change of the inputs is the far side's, to
        // compare.
        if (!open) continue;
        for (const auto& [bit, kind] : {std::pair{RecordLines::dtr, StepKind::dtr},
                                        std::pair{RecordLines::rts, StepKind::rts}})
            if ((packet.lines ^ lines) & bit) add(kind, {}, (packet.lines & bit) != 0);
        // The entry names every input line set now, not only those that changed; if none is set,
        // it reads "aucune".
        if ((packet.lines ^ lines) & inputLines)
            plan.receivedLines.push_back({offsetUs, inputWords(packet.lines)});
        lines = packet.lines;
    }
    return plan;
}

} // namespace replay

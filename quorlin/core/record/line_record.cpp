/*
 * Turns line events into packets for up to two record outputs. Every report goes through append,
 * which stamps it with the control lines last known and hands it to each output present. The lines
 * live in one atomic byte updated by compare-and-swap, so a status packet is written only when a
 * masked group of bits really changes. Loss counts are kept as the values last seen, and only
 * their rise is recorded.
 */
#include "record/line_record.h"

namespace quorlin {

namespace {
// The lines the far end drives; DTR and RTS are outputs and are set through outputSet instead.
constexpr uint8_t inputLines =
    RecordLines::cts | RecordLines::dcd | RecordLines::dsr | RecordLines::ring;

std::string bytesLost(uint32_t count) {
    return std::to_string(count) + (count == 1 ? " octet perdu" : " octets perdus");
}
} // namespace

// Translates each ModemBits flag to its RecordLines bit one at a time, so the two sets need not
// share bit values.
uint8_t recordLinesOf(int bits) {
    return uint8_t(((bits & ModemBits::cts) ? RecordLines::cts : 0) |
                   ((bits & ModemBits::dcd) ? RecordLines::dcd : 0) |
                   ((bits & ModemBits::dsr) ? RecordLines::dsr : 0) |
                   ((bits & ModemBits::rts) ? RecordLines::rts : 0) |
                   ((bits & ModemBits::dtr) ? RecordLines::dtr : 0) |
                   ((bits & ModemBits::ri) ? RecordLines::ring : 0));
}

void LineRecord::received(const char* data, size_t size) {
    append(RecordEvent::dataRx, {data, size});
}

void LineRecord::receivedAt(const char* data, size_t size, int64_t arrivedNs) {
    append(RecordEvent::dataRx, {data, size}, {}, arrivedNs);
}

void LineRecord::sent(const char* data, size_t size) {
    append(RecordEvent::dataTx, {data, size});
}

void LineRecord::sentAt(const char* data, size_t size, int64_t takenNs) {
    append(RecordEvent::dataTx, {data, size}, {}, takenNs);
}

void LineRecord::receiveError(ReceiveError error) {
    switch (error) {
    case ReceiveError::breakReceived:
        return append(RecordEvent::breakReceived, {});
    case ReceiveError::framing:
        return append(RecordEvent::framingError, {});
    case ReceiveError::parity:
        return append(RecordEvent::parityError, {});
    }
}

void LineRecord::inputsChanged(int bits, uint32_t missed) {
    // The missed changes are recorded as a loss before the new state, with their count in the
    // words.
    if (missed > 0)
        append(RecordEvent::dataLost, {},
               std::to_string(missed) + (missed == 1 ? " changement des lignes d'entrée non vu"
                                                     : " changements des lignes d'entrée non vus"));
    if (changeLines(inputLines, recordLinesOf(bits))) status();
}

void LineRecord::deviceGone() {
    note("Appareil perdu, libéré aussitôt");
}

void LineRecord::follow(Line& line, std::string_view words) {
    const int bits = line.modemBits();
    // A value of zero or less from modemBits leaves every line clear.
    lines_ = bits > 0 ? recordLinesOf(bits) : 0;
    const LineErrorCounts counts = line.errors();
    kernelDropped_ = counts.kernelDropped;
    libraryDropped_ = counts.libraryDropped;
    note(words);
    // The line is told to report here only after the baselines are set, so its first counts are
    // measured against them.
    line.report(this);
}

void LineRecord::note(std::string_view words) {
    status(words);
}

void LineRecord::outputSet(int bit, bool on) {
    const uint8_t line = bit == ModemBits::dtr ? RecordLines::dtr : RecordLines::rts;
    if (changeLines(line, on ? line : 0)) status();
}

void LineRecord::breakSet(bool on) {
    status(on ? "Début d'un break envoyé" : "Fin du break envoyé");
}

void LineRecord::inputsSeen(int bits) {
    if (changeLines(inputLines, recordLinesOf(bits))) status();
}

void LineRecord::errorsCounted(const LineErrorCounts& counts) {
    // Counts wrap at 2^32: the difference is still right.
    if (const uint32_t rise = counts.kernelDropped - kernelDropped_; rise > 0)
        append(RecordEvent::overflow, {}, bytesLost(rise) + " par le noyau");
    if (const uint32_t rise = counts.libraryDropped - libraryDropped_; rise > 0)
        append(RecordEvent::overflow, {}, bytesLost(rise) + " par la bibliothèque");
    // The baselines move to the new counts even when nothing rose.
    kernelDropped_ = counts.kernelDropped;
    libraryDropped_ = counts.libraryDropped;
}

void LineRecord::append(RecordEvent event, std::string_view data, std::string_view words,
                        std::optional<int64_t> atSteadyNs) {
    const uint8_t lines = lines_.load(std::memory_order_relaxed);
    for (const auto& output : outputs_)
        if (output) output->append(event, lines, data, words, atSteadyNs);
}

bool LineRecord::stop() {
    bool whole = true;
    // The file's error last, as error() shows it.
    for (const RecordOutput as : {RecordOutput::live, RecordOutput::file})
        whole = endOutput(as) && whole;
    return whole;
}

void LineRecord::addOutput(RecordOutput as, std::unique_ptr<RecordFile> file,
                           std::string_view words) {
    // The words go into the new file alone, before it takes its place in outputs_, so the other
    // output never records them.
    if (!words.empty())
        file->append(RecordEvent::statusChange, lines_.load(std::memory_order_relaxed), {}, words);
    outputs_[size_t(as)] = std::move(file);
}

bool LineRecord::endOutput(RecordOutput as) {
    // Moved out first, so the slot is already empty and has() is false while the file finishes.
    // The output is destroyed on return.
    const std::unique_ptr<RecordFile> output = std::move(outputs_[size_t(as)]);
    if (!output) return true;
    output->append(RecordEvent::complete, lines_.load(std::memory_order_relaxed), {});
    const bool whole = output->finish();
    endedError_ = output->error();
    return whole;
}

int LineRecord::error() const {
    // The file output's error is preferred; the live output's error is used only when there is no
    // file output.
    const auto& shown =
        outputs_[size_t(has(RecordOutput::file) ? RecordOutput::file : RecordOutput::live)];
    return shown ? shown->error() : 0;
}

void LineRecord::abandon() {
    for (const auto& output : outputs_)
        if (output) output->abandon();
}

bool LineRecord::changeLines(uint8_t mask, uint8_t value) {
    uint8_t old = lines_.load(std::memory_order_relaxed);
    // On failure compare_exchange_weak reloads old, so the loop sets the masked bits over whatever
    // another thread stored. For example, old 0b1010 with mask 0b0011 and value 0b0001 stores
    // 0b1001.
    while (!lines_.compare_exchange_weak(old, uint8_t((old & ~mask) | (value & mask)),
                                         std::memory_order_relaxed)) {
    }
    // Compared against the value actually replaced, so a concurrent update that already set these
    // bits counts as no change.
    return (old & mask) != (value & mask);
}

} // namespace quorlin

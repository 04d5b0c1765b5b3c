// A record of the line: what a line reports and what the routines do to it,
// as packets of a record file, each carrying the control lines as last known.
#pragma once

#include "lines/line.h"
#include "record/record_file.h"

#include <array>
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace quorlin {

// A record's outputs, each stopping on its own: a file, and a FIFO read live.
enum class RecordOutput { file, live };

class LineRecord final : public LineEvents {
  public:
    explicit LineRecord(std::unique_ptr<RecordFile> file, RecordOutput as = RecordOutput::file) {
        outputs_[size_t(as)] = std::move(file);
    }

    void received(const char* data, size_t size) override;
    void receivedAt(const char* data, size_t size, int64_t arrivedNs) override;
    void sent(const char* data, size_t size) override;
    void sentAt(const char* data, size_t size, int64_t takenNs) override;
    void receiveError(ReceiveError error) override;
    void inputsChanged(int bits, uint32_t missed) override;
    void deviceGone() override;

    // A port now open (or already open when the record starts), described in
    // `words`; its lines and loss counts from now on are measured against
    // what it has at this point. The line reports here from now on.
    void follow(Line& line, std::string_view words);
    // What is not bytes, in words.
    void note(std::string_view words);
    // The program set DTR or RTS (ModemBits::dtr, ModemBits::rts).
    void outputSet(int bit, bool on);
    // The program started or ended a break.
    void breakSet(bool on);
    // The routines read the input lines: recorded when they changed.
    void inputsSeen(int bits);
    // A loss event for each count that rose since the last reading.
    void errorsCounted(const LineErrorCounts& counts) override;
    // Ends the record: false when a file of it is not whole.
    bool stop();
    // Adds an output in the place of `as` (empty now), `words` noted in it
    // alone. Nothing may report to the record meanwhile.
    void addOutput(RecordOutput as, std::unique_ptr<RecordFile> file, std::string_view words);
    // Ends one output and lets it go, if there is one: false when its file
    // is not whole. Nothing may report to the record meanwhile.
    bool endOutput(RecordOutput as);
    bool has(RecordOutput as) const { return outputs_[size_t(as)] != nullptr; }
    // The error that stopped the file output, or the live one without a file.
    int error() const;
    // The error that stopped the last output ended (0 when it ran to its end).
    int endedError() const { return endedError_; }
    // In a child of fork: the record is the parent's; nothing more is written.
    void abandon();

  private:
    void status(std::string_view words = {}) { append(RecordEvent::statusChange, {}, words); }
    void append(RecordEvent event, std::string_view data, std::string_view words = {},
                std::optional<int64_t> atSteadyNs = {});
    // Sets the lines in `mask` to `value`; true when that changed them.
    bool changeLines(uint8_t mask, uint8_t value);

    std::array<std::unique_ptr<RecordFile>, 2> outputs_;
    int endedError_ = 0;
    std::atomic<uint8_t> lines_{0};
    uint32_t kernelDropped_ = 0, libraryDropped_ = 0;
};

// The control-line bits of ModemBits `bits`.
uint8_t recordLinesOf(int bits);

} // namespace quorlin

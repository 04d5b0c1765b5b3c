// The record of a tap: what two ports hear of the link between two devices,
// written as device A's own session, so that tshark's dissectors and
// quorlin-replay read it as A's record. What port A receives (A's wire) is
// sent, what port B receives (B's wire) is received. Of the control lines,
// RTS and DTR are A's outputs, seen on port A's CTS and DSR; CTS, DSR, DCD and
// RI are B's, seen on port B's same inputs. Errors, breaks and losses are
// each marked with their port.
#pragma once

#include "frame_cutter.h"
#include "line_settings.h"
#include "lines/line.h"
#include "record/record_file.h"

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace quorlin {

class TapRecord {
  public:
    // `ports`: the numbers of ports A and B, for the marks.
    TapRecord(std::unique_ptr<RecordFile> file, int64_t gapNs, int portA, int portB);

    // What port `side` (0 for A, 1 for B) reports goes here.
    LineEvents& side(int which) { return sides_[which]; }
    // A port now open, in `words`: its input lines as they stand, then its
    // reports.
    void follow(int which, Line& line, std::string_view words);
    void note(std::string_view words);
    // Ends the packets whose time is up; when to come back, if any is under way.
    std::optional<int64_t> tick(int64_t nowNs);
    // Sleeps until `untilNs`, or, for a live output, until a packet starts
    // while none was under way, so that a reader sees it at its end and not
    // at the next look.
    void waitUntil(int64_t untilNs);
    // Ends the record: false when its file is not whole.
    bool stop();
    int error() const { return file_->error(); }
    uint64_t size() const { return file_->size(); }
    bool readerGone() const { return file_->readerGone(); }

  private:
    class Side final : public LineEvents {
      public:
        Side(TapRecord& record, int which, int port)
            : record_(record), which_(which), port_(port) {}
        void received(const char* data, size_t size) override;
        void sent(const char*, size_t) override {}
        void receiveError(ReceiveError error) override;
        void inputsChanged(int bits, uint32_t missed) override;
        void errorsCounted(const LineErrorCounts& counts) override;
        void deviceGone() override;
        void countsFrom(const LineErrorCounts& counts) { counts_ = counts; }

      private:
        TapRecord& record_;
        const int which_, port_;
        LineErrorCounts counts_;
    };

    // The lines side `which` shows, from its ModemBits `bits`.
    void inputs(int which, int bits);
    // An event that keeps its place: the packets under way end first.
    void event(RecordEvent event, std::string_view words);
    void write(FrameCutter::Packet&& packet);

    std::unique_ptr<RecordFile> file_;
    std::mutex mutex_; // the two ports report from their own threads
    std::condition_variable started_;
    FrameCutter cutter_;
    uint8_t lines_ = 0;
    Side sides_[2];
};

// The gap that ends a frame at these settings, as Modbus RTU has it: three and
// a half characters, and 1.75 ms above 19 200 baud.
int64_t frameGapNs(const LineSettings& settings);

} // namespace quorlin

// A tap's run: two ports opened on the library's core, listening only, each
// read by its own reader into one record, until it is asked to stop, reaches
// a limit, its output closes, or a port is lost for good. Or one port alone,
// listening to the device at its far end.
#pragma once

#include "line_settings.h"
#include "record/record_file.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace quorlin {

struct TapRequest {
    // 0 for port A: port B is heard alone, what it receives recorded as
    // received, as if our program were the device at its near end.
    int portA = 0, portB = 0;
    LineSettings settings;        // for both; its port is not used
    std::optional<int64_t> gapNs; // the frame gap; by default, from the settings
    double seconds = 0;           // 0: no limit
    uint64_t bytes = 0;           // the record's size limit; 0: none
    bool reconnect = false;       // a port lost is taken back when its device returns
};

enum class TapEnd {
    asked,        // stopped by `stop`
    limit,        // the time or the size reached
    outputClosed, // its reader went (Wireshark stopped)
    outputFailed, // the disk full, or another write error: error() says
    portLost,     // a port lost, without reconnecting
};

class TapSession {
  public:
    // Opens its ports; null when either cannot be, with `why` in one line.
    static std::unique_ptr<TapSession> open(const TapRequest& request, std::string& why);
    ~TapSession();
    TapSession(const TapSession&) = delete;
    TapSession& operator=(const TapSession&) = delete;

    // Records into `file` until an end; the record is complete when it returns
    // anything but outputFailed or outputClosed.
    TapEnd run(std::unique_ptr<RecordFile> file, const std::atomic<bool>& stop);
    // The errno that stopped the output, after outputFailed.
    int outputError() const { return outputError_; }

  private:
    struct Port;
    explicit TapSession(const TapRequest& request);

    TapRequest request_;
    std::unique_ptr<Port> ports_[2];
    int outputError_ = 0;
};

} // namespace quorlin

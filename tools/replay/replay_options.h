// The command line of quorlin-replay.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace replay {

// Bytes of the received stream that may differ: [offset, offset + length).
struct IgnoredBytes {
    size_t offset = 0;
    size_t length = 0;
};

struct ReplayOptions {
    std::string recordPath;
    int port = 0;                        // COMn's n
    std::optional<std::string> settings; // instead of the record's
    double speed = 1.0;
    std::string ownRecordPath; // --record
    bool dryRun = false;
    bool compare = false;
    std::vector<IgnoredBytes> ignored;
    bool help = false;
};

class UsageError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Throws UsageError.
ReplayOptions parseReplayOptions(const std::vector<std::string>& args);

extern const char* const replayUsage;

} // namespace replay

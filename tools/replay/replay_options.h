// The command line of quorlin-replay.
#pragma once

#include "replay_compare.h"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace replay {

struct ReplayOptions {
    std::string recordPath;
    int port = 0;                        // COMn's n
    std::optional<std::string> settings; // instead of the record's
    double speed = 1.0;
    bool pacedByAnswers = false;
    int64_t answerLimitUs = 1'000'000; // --answer-timeout
    std::string ownRecordPath;         // --record
    bool dryRun = false;
    bool compare = false;
    bool json = false; // the comparison's result as JSON
    std::vector<IgnoredBytes> ignored;
    // How far an answer's delay may stray from the record's: above the 16 ms
    // an FTDI adapter's latency timer adds to either side, plus scheduling.
    int64_t toleranceUs = 50'000;
    bool toleranceGiven = false;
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

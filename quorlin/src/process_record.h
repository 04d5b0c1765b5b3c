// The one record of the process: asked for by QUORLIN_RECORD (every port the
// program opens, until exit) or by RECORD, which takes over from it.
#pragma once

#include "line_settings.h"
#include "lines/line.h"
#include "record/line_record.h"

#include <optional>
#include <string>
#include <string_view>

namespace quorlin {

// The running record, or null: without one, that check is all that runs.
LineRecord* runningRecord();

// Before each opening: the record QUORLIN_RECORD asks for, made at the first.
void startEnvironmentRecord();
// An opening that succeeded on `device` (the line is followed from now on),
// asked for or on the device's return, or one that did not (`settings` empty
// when its text could not be read).
enum class OpeningKind { asked, returned };
void recordOpening(Line& line, const LineSettings& settings, const std::string& device,
                   OpeningKind kind = OpeningKind::asked) noexcept;
void recordRefusal(const std::optional<LineSettings>& settings) noexcept;

enum class PortEnd { closed, lost };
// The port ends: noted, and the line reports no more.
void recordPortEnd(Line& line, int number, PortEnd end) noexcept;

// Another device where a lost port waits for its own, left alone.
void recordOtherDevice(int number, const std::string& device) noexcept;

// A record has a file output, a FIFO output read live, or both. Stops the
// output of `path`'s kind (the file's for an empty path, else the FIFO's) and
// starts one at `path` unless it is empty, noting the port already open; the
// record ends with its last output (the line `open`, if any, no longer
// reports). True when the new output runs, or for an empty path when the
// stopped file is whole.
bool switchRecord(Line* open, std::string_view path);
// 1 running, 0 none, or minus the errno that stopped the last.
int recordState();

// In a child of fork: the parent's record is dropped unwritten, and
// QUORLIN_RECORD, unless RECORD took over, asks for a record of the child's
// own (beside the parent's file, named with the child's id; none for a
// FIFO, which the parent writes).
void dropParentRecord() noexcept;

} // namespace quorlin

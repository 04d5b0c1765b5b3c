// The result of --compare as JSON, for a program.
#pragma once

#include "answer_delays.h"
#include "received_lines.h"
#include "replay_compare.h"

#include <optional>
#include <string>

namespace replay {

// One object on one line: "same", then "bytes" (the first difference or
// null; bytes as hexadecimal, times in seconds from the opening), "answers"
// (the tolerance, both request counts, the mismatches with their delays in
// milliseconds, null where no answer came) and "lines" (the first change of
// the input lines or break received that differs, or null).
std::string comparisonJson(const std::optional<ByteDifference>& bytes,
                           const AnswerComparison& answers, int64_t toleranceUs,
                           const std::optional<LineDifference>& lines);

} // namespace replay

// The built-in loopback test plug: transmit to receive, RTS to CTS, DTR to
// DSR, DCD and RI. Each byte takes its real time on the line at the settings'
// rate and frame; while a break is held, what is sent is lost.
#pragma once

#include "line_settings.h"
#include "lines/line.h"

#include <memory>

namespace quorlin {

std::unique_ptr<Line> openLoopbackLine(const LineSettings& settings);

} // namespace quorlin

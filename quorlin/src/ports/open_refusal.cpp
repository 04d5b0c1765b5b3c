/*
 * Keeps one note of the last refused open, for one path at a time: each new note replaces the one
 * before it.
 */
#include "ports/open_refusal.h"

namespace quorlin {

namespace {
std::string refusedPath;
OpenRefusal refusal = OpenRefusal::none;
} // namespace

void noteOpenRefusal(const std::string& path, OpenRefusal what) {
    refusedPath = path;
    refusal = what;
}

OpenRefusal lastOpenRefusal(const std::string& path) {
    // A path other than the one noted last gets none, even if an earlier open of it was refused.
    return path == refusedPath ? refusal : OpenRefusal::none;
}

} // namespace quorlin

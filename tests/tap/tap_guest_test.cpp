// Runs inside a small virtual machine booted with two emulated 16550 UARTs
// besides the console, ttyS1 and ttyS2, each fed from a host pseudo-terminal
// by tests/tap/tap_host.py: a tap of the two on the kernel's 8250 driver
// while the host puts bytes on them in turn, then a break on ttyS2 and a last
// byte on ttyS1 (asked for by a "@@FEED" line on the console). The record is
// taken out through the console and read on the host with tshark
// (tests/guest/guest_records.py). Prints "TAP TEST PASSED" or the failures.
#include "../guest/guest_checks.h"
#include "../guest/guest_console.h"
#include "record/record_file.h"
#include "tap_session.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

// Bytes fed in turn on the two wires, this far apart: more than a reader's
// wake-up under software emulation, less than a character's gap anywhere.
constexpr int fedBytes = 20;
constexpr int spacingMs = 30;

void tapWhileTheHostFeeds() {
    quorlin::TapRequest request;
    request.portA = 2;
    request.portB = 3;
    request.settings = *quorlin::parseLineSettings("COM2,115200,N,8,1");
    std::string why;
    std::unique_ptr<quorlin::TapSession> session = quorlin::TapSession::open(request, why);
    check(session != nullptr, "the tap opens ttyS1 and ttyS2" + (why.empty() ? "" : ": " + why));
    if (!session) return;
    const std::string path = "/tap-uarts.pcapng";
    std::atomic<bool> stop{false};
    quorlin::TapEnd end = quorlin::TapEnd::outputFailed;
    std::unique_ptr<quorlin::RecordFile> file = quorlin::RecordFile::create(path);
    check(file != nullptr, "a record file can be made");
    if (!file) return;
    std::thread run([&] { end = session->run(std::move(file), stop); });
    std::printf("@@FEED %d %d\n", fedBytes, spacingMs);
    std::fflush(stdout);
    // The feeding, the break and the last byte, with room for a slow host.
    sleepMs(fedBytes * spacingMs + 3000);
    stop = true;
    run.join();
    check(end == quorlin::TapEnd::asked, "the tap stops as asked, its record whole");
    printFileToConsole(path, "tap-uarts.pcapng");
}

} // namespace

int main() {
    setenv("QUORLIN_COM2", "/dev/ttyS1", 1);
    setenv("QUORLIN_COM3", "/dev/ttyS2", 1);
    tapWhileTheHostFeeds();
    return testEnd("TAP");
}

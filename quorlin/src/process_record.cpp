#include "process_record.h"

#include "record/french_error.h"
#include "record/port_words.h"
#include "standard_error.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <new>

namespace quorlin {

namespace {

struct ProcessRecord {
    std::atomic<LineRecord*> running{nullptr};
    // The errno that stopped the last record, until the next RECORD.
    int stoppedError = 0;
    bool environmentTried = false;
    // RECORD was called: QUORLIN_RECORD no longer applies.
    bool asked = false;
    // The open port in words, for a record started while it is open.
    std::string openPort;
};

// Never destroyed: the library's statics may be gone when the record is
// ended at exit.
ProcessRecord& processRecord() {
    static ProcessRecord* const record = new ProcessRecord;
    return *record;
}

// Ends the running record; the error that stopped it, if any, is kept.
bool stopRunning(Line* open) {
    ProcessRecord& record = processRecord();
    LineRecord* const running = record.running.exchange(nullptr);
    if (!running) return true;
    if (open) open->report(nullptr);
    const bool whole = running->stop();
    record.stoppedError = running->error();
    delete running;
    return whole;
}

bool start(const std::string& path) {
    ProcessRecord& record = processRecord();
    auto file = RecordFile::create(path);
    if (!file) {
        record.stoppedError = errno;
        return false;
    }
    record.running = new LineRecord(std::move(file));
    return true;
}

} // namespace

LineRecord* runningRecord() {
    return processRecord().running.load(std::memory_order_acquire);
}

void startEnvironmentRecord() {
    ProcessRecord& record = processRecord();
    if (record.environmentTried || record.asked) return;
    record.environmentTried = true;
    const char* path = std::getenv("QUORLIN_RECORD");
    if (!path || !*path || start(path)) return;
    // Nobody else would hear of it: the program did not ask.
    tellStandardError({"quorlin : pas d'enregistrement de la ligne dans ", path, " : ",
                       frenchErrorText(record.stoppedError), "\n"});
}

// The words of a note; none when they cannot be built (no memory): the
// record still follows the port.
template <typename Build> std::string noteWords(Build build) noexcept {
    try {
        return build();
    } catch (...) {
        return {};
    }
}

// An opening's result stays what it is, whatever befalls its record.
void recordOpening(Line& line, const LineSettings& settings, const std::string& device,
                   OpeningKind kind) noexcept {
    ProcessRecord& record = processRecord();
    const std::string words = noteWords([&] {
        record.openPort = portWords(settings, device);
        return (kind == OpeningKind::asked ? "Ouverture de " : "Retour de ") + record.openPort;
    });
    try {
        if (LineRecord* running = runningRecord()) running->follow(line, words);
    } catch (...) {
    }
}

void recordRefusal(const std::optional<LineSettings>& settings) noexcept {
    try {
        if (LineRecord* running = runningRecord())
            running->note(settings ? "Ouverture de " + portName(settings->port) + " refusée"
                                   : std::string("Ouverture refusée : réglages illisibles"));
    } catch (...) {
    }
}

void recordPortEnd(Line& line, int number, PortEnd end) noexcept {
    try {
        processRecord().openPort.clear();
        LineRecord* running = runningRecord();
        if (!running) return;
        line.report(nullptr);
        running->note(end == PortEnd::closed ? "Fermeture de " + portName(number)
                                             : portName(number) + " perdu");
    } catch (...) {
    }
}

void recordOtherDevice(int number, const std::string& device) noexcept {
    try {
        if (LineRecord* running = runningRecord())
            running->note("Autre appareil sur " + portName(number) + " : " + device + ", laissé");
    } catch (...) {
    }
}

bool switchRecord(Line* open, std::string_view path) {
    ProcessRecord& record = processRecord();
    record.asked = true;
    const bool whole = stopRunning(open);
    record.stoppedError = 0;
    if (path.empty()) return whole;
    if (path.find('\0') != std::string_view::npos) {
        record.stoppedError = EINVAL;
        return false;
    }
    if (!start(std::string(path))) return false;
    if (open)
        runningRecord()->follow(*open, noteWords([&record] {
            return "Enregistrement commencé, port ouvert : " + record.openPort;
        }));
    return true;
}

void dropParentRecord() noexcept {
    ProcessRecord& record = processRecord();
    // Another thread may have been writing to it or to the port's words when
    // the parent forked: both are left unfreed rather than touched.
    if (LineRecord* parents = record.running.exchange(nullptr)) parents->abandon();
    record.stoppedError = 0;
    record.environmentTried = false;
    new (&record.openPort) std::string;
}

int recordState() {
    ProcessRecord& record = processRecord();
    if (LineRecord* running = runningRecord()) return running->error() ? -running->error() : 1;
    return -record.stoppedError;
}

} // namespace quorlin

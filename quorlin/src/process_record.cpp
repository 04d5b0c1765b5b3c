#include "process_record.h"

#include "record/french_error.h"
#include "record/port_words.h"
#include "standard_error.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <new>
#include <sys/stat.h>

namespace quorlin {

namespace {

struct ProcessRecord {
    std::atomic<LineRecord*> running{nullptr};
    // The errno that stopped the last record, until the next RECORD.
    int stoppedError = 0;
    bool environmentTried = false;
    // RECORD was called: QUORLIN_RECORD no longer applies.
    bool asked = false;
    // In a child of fork, whose parent may be writing QUORLIN_RECORD's FIFO.
    bool forked = false;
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
    record.stoppedError = running->endedError();
    delete running;
    return whole;
}

// A FIFO is read live, beside a file if one is written.
RecordOutput outputFor(const std::string& path) {
    struct stat named {};
    return stat(path.c_str(), &named) == 0 && S_ISFIFO(named.st_mode) ? RecordOutput::live
                                                                      : RecordOutput::file;
}

std::unique_ptr<RecordFile> openOutput(const std::string& path, RecordOutput as) {
    return as == RecordOutput::live ? RecordFile::onFifo(path) : RecordFile::create(path);
}

// Ends one output of the running record, the record itself with its last.
bool endOutput(Line* open, RecordOutput as) {
    ProcessRecord& record = processRecord();
    LineRecord* const running = runningRecord();
    const RecordOutput other = as == RecordOutput::file ? RecordOutput::live : RecordOutput::file;
    if (!running || !running->has(other)) return stopRunning(open);
    if (open) open->report(nullptr);
    const bool whole = running->endOutput(as);
    record.stoppedError = running->endedError();
    if (open) open->report(running);
    return whole;
}

bool start(const std::string& path) {
    ProcessRecord& record = processRecord();
    const RecordOutput as = outputFor(path);
    auto file = openOutput(path, as);
    if (!file) {
        record.stoppedError = errno;
        return false;
    }
    record.running = new LineRecord(std::move(file), as);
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
    if (!path || !*path) return;
    // Two writers' streams in one FIFO would be no record.
    if (record.forked && outputFor(path) == RecordOutput::live) return;
    if (start(path)) return;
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

// A record runs to a file, to a FIFO, or to both: a path names the one it
// replaces, and none the file (the FIFO without a file).
bool switchRecord(Line* open, std::string_view path) {
    ProcessRecord& record = processRecord();
    record.asked = true;
    const LineRecord* running = runningRecord();
    if (path.empty()) {
        const bool whole =
            endOutput(open, running && running->has(RecordOutput::file) ? RecordOutput::file
                                                                        : RecordOutput::live);
        record.stoppedError = 0;
        return whole;
    }
    if (path.find('\0') != std::string_view::npos) {
        stopRunning(open);
        record.stoppedError = EINVAL;
        return false;
    }
    const std::string named(path);
    const RecordOutput as = outputFor(named);
    endOutput(open, as);
    record.stoppedError = 0;
    const std::string words = noteWords(
        [&record] { return "Enregistrement commencé, port ouvert : " + record.openPort; });
    if (LineRecord* kept = runningRecord()) {
        auto file = openOutput(named, as);
        if (!file) {
            record.stoppedError = errno;
            return false;
        }
        if (open) open->report(nullptr);
        kept->addOutput(as, std::move(file), open ? words : std::string());
        if (open) open->report(kept);
        return true;
    }
    if (!start(named)) return false;
    if (open) runningRecord()->follow(*open, words);
    return true;
}

void dropParentRecord() noexcept {
    ProcessRecord& record = processRecord();
    // Another thread may have been writing to it or to the port's words when
    // the parent forked: both are left unfreed rather than touched.
    if (LineRecord* parents = record.running.exchange(nullptr)) parents->abandon();
    record.stoppedError = 0;
    record.forked = true;
    record.environmentTried = false;
    new (&record.openPort) std::string;
}

int recordState() {
    ProcessRecord& record = processRecord();
    if (LineRecord* running = runningRecord()) return running->error() ? -running->error() : 1;
    return -record.stoppedError;
}

} // namespace quorlin

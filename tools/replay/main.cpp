// quorlin-replay: plays a record's own side of a session onto a line again,
// with its timing, and holds the answers against the record's.
// Exit status: 0 done (and the same), 1 different or an answer that did not
// come, 2 could not run, 130 stopped by Ctrl-C.
#include "answer_delays.h"
#include "comparison_json.h"
#include "quorlin.h"
#include "received_lines.h"
#include "record/record_reader.h"
#include "replay_compare.h"
#include "replay_listing.h"
#include "replay_options.h"
#include "replay_plan.h"
#include "replay_player.h"
#include "replay_progress.h"
#include "replay_time.h"
#include "stop_signals.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// 130 follows the shell's 128 plus SIGINT's number 2.
constexpr int exitDifferent = 1, exitCannotRun = 2, exitStopped = 130;

int cannotRun(const std::string& why) {
    std::fprintf(stderr, "quorlin-replay : %s\n", why.c_str());
    return exitCannotRun;
}

// RECORD takes the path as a pointer and a length and reports success as 1; stop passes an empty
// path to end the record.
bool record(const std::string& path) {
    return RECORD({path.data(), int32_t(path.size())}) == 1;
}

// Where the replay records itself: the file asked for, or a file of its
// own for the comparison, removed at the end.
class OwnRecord {
  public:
    // Only a file of its own is removed, with its folder; a file asked for with --record stays,
    // even when the replay failed.
    ~OwnRecord() {
        if (!temporaryFolder_.empty()) {
            unlink(path_.c_str());
            rmdir(temporaryFolder_.c_str());
        }
    }
    // Empty when it starts, else why not.
    std::string start(const replay::ReplayOptions& options) {
        // lstat rather than stat, so a dangling symbolic link at the path also counts as existing
        // and is refused.
        if (!options.ownRecordPath.empty()) {
            struct stat status {};
            if (lstat(options.ownRecordPath.c_str(), &status) == 0)
                return options.ownRecordPath + " existe déjà : aucun enregistrement n'est écrit "
                                               "par-dessus";
            path_ = options.ownRecordPath;
        } else if (options.compare) {
            // An unset or empty TMPDIR falls back to /tmp; mkdtemp replaces the XXXXXX of the
            // string in place, so folder then holds the created name.
            const char* base = std::getenv("TMPDIR");
            std::string folder =
                std::string(base && *base ? base : "/tmp") + "/quorlin-replay-XXXXXX";
            if (!mkdtemp(folder.data())) return "pas de dossier temporaire pour la comparaison";
            temporaryFolder_ = folder;
            path_ = folder + "/replay.pcapng";
        } else {
            // With neither --record nor --compare, nothing is recorded and path_ stays empty,
            // which later tells run there is nothing to read back.
            return {};
        }
        return record(path_) ? std::string() : "enregistrement impossible dans " + path_;
    }
    // Ends the record; false when its file is not whole.
    bool stop() { return path_.empty() || record(""); }
    const std::string& path() const { return path_; }

  private:
    std::string path_, temporaryFolder_;
};

// Reads and plans the record and overrides its settings if asked. It then plays the plan while
// recording the replay, and reads that record back to look for a late port loss and to compare.
// Each way out returns its exit status.
int run(const replay::ReplayOptions& options) {
    replay::ReplayPlan plan;
    try {
        plan = replay::planOf(quorlin::readRecordFile(options.recordPath));
    } catch (const quorlin::RecordReadError& e) {
        return cannotRun(options.recordPath + " : " + e.what());
    } catch (const replay::PlanError& e) {
        return cannotRun(options.recordPath + " : " + e.what());
    }
    // --settings also rewrites the bytes of each step that opens the port, so those steps carry
    // the given settings rather than the record's.
    if (options.settings) {
        plan.settings = *options.settings;
        for (auto& step : plan.steps)
            if (replay::opens(step.kind)) step.bytes = *options.settings;
    }
    // A dry run lists the plan and returns before signals are caught, before a record is started
    // and before the port is opened.
    if (options.dryRun) {
        std::fputs(replay::listingOf(plan, options.port, options.speed).c_str(), stdout);
        return 0;
    }
    if (plan.cutAt)
        std::fprintf(stderr, "quorlin-replay : %s coupé à l'octet %llu, rejoué jusque-là\n",
                     options.recordPath.c_str(), static_cast<unsigned long long>(*plan.cutAt));
    // From here on a stop is read through stopAsked, which playPlan is given.
    catchStopSignals();
    OwnRecord own;
    if (const std::string why = own.start(options); !why.empty()) return cannotRun(why);
    const int64_t totalNs = replay::scaledNs(plan.endUs, options.speed);
    replay::ReplayProgress progress(stderr, totalNs, plan.steps.size(),
                                    replay::ReplayProgress::worthShowing(stderr, totalNs));
    // The answer limit goes in as nanoseconds: the default 1,000,000 µs becomes 1,000,000,000 ns.
    const replay::PlayResult result = replay::playPlan(
        plan, options.port, plan.settings,
        {options.speed, options.pacedByAnswers, options.answerLimitUs * 1000}, stopAsked, progress);
    // The record is ended before any result is looked at, so it is ended on every way out below,
    // failure included.
    const bool whole = own.stop();
    if (result.end == replay::PlayResult::End::failed) return cannotRun(result.failure);
    if (!whole)
        std::fprintf(stderr, "quorlin-replay : l'enregistrement %s n'est pas entier\n",
                     own.path().c_str());
    // A stop reports how many of the plan's steps were played, then exits 130.
    if (result.end == replay::PlayResult::End::stopped) {
        std::fprintf(stderr, "quorlin-replay : arrêté après %s sur %zu\n",
                     replay::countWords(result.stepsPlayed, "événement", "événements").c_str(),
                     plan.steps.size());
        return exitStopped;
    }
    if (result.end == replay::PlayResult::End::unanswered) {
        // Standard output holds JSON only, when asked for.
        if (options.json)
            std::fprintf(stderr, "quorlin-replay : %s", result.failure.c_str());
        else
            std::fputs(result.failure.c_str(), stdout);
        return exitDifferent;
    }
    // The path is empty only without --record and --compare, so there is nothing to read back.
    if (own.path().empty()) return 0;
    replay::ReplayPlan replayed;
    try {
        replayed = replay::planOf(quorlin::readRecordFile(own.path()));
    } catch (const std::exception& e) {
        return cannotRun("enregistrement de la relecture illisible : " + std::string(e.what()));
    }
    // A loss that only the replay's last calls found, after its last look.
    if (replayed.lossesUs.size() > plan.lossesUs.size()) {
        char when[32];
        std::snprintf(when, sizeof when, "%.3f s", double(replayed.lossesUs.back()) / 1e6);
        return cannotRun("COM" + std::to_string(options.port) + " perdu pendant la relecture, à " +
                         when + " de l'ouverture");
    }
    // --record without --compare ends here, once its record has been read back.
    if (!options.compare) return 0;
    // JSON mode checks the same three things as the text below, and exits 0 only when bytes,
    // answer delays and lines all match.
    if (options.json) {
        const auto bytes =
            replay::firstByteDifference(plan.received, replayed.received, options.ignored);
        const auto answers = replay::compareAnswers(plan, replayed, options.toleranceUs);
        const auto lines = replay::firstLineDifference(plan, replayed);
        std::fputs(replay::comparisonJson(bytes, answers, options.toleranceUs, lines).c_str(),
                   stdout);
        return !bytes && answers.same() && !lines ? 0 : exitDifferent;
    }
    // Each part is empty when its side matches, so an empty sum means everything matches.
    const std::string difference =
        replay::receivedDifference(plan.received, replayed.received, options.ignored) +
        replay::lateAnswers(plan, replayed, options.toleranceUs) +
        replay::lineDifferenceWords(replay::firstLineDifference(plan, replayed));
    if (difference.empty()) {
        std::printf("Octets, délais des réponses, lignes et breaks reçus identiques à "
                    "l'enregistrement.\n");
        return 0;
    }
    std::fputs(difference.c_str(), stdout);
    return exitDifferent;
}

} // namespace

// A usage error prints its message, then the usage, to standard error and exits 2.
int main(int argc, char** argv) {
    replay::ReplayOptions options;
    try {
        options = replay::parseReplayOptions(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const replay::UsageError& e) {
        std::fprintf(stderr, "quorlin-replay : %s\n%s", e.what(), replay::replayUsage);
        return exitCannotRun;
    }
    if (options.help) {
        std::fputs(replay::replayUsage, stdout);
        return 0;
    }
    // Any other exception that escapes run still exits 2, with its message.
    try {
        return run(options);
    } catch (const std::exception& e) {
        return cannotRun(e.what());
    }
}

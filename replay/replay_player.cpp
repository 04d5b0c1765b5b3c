#include "replay_player.h"

#include "quorlin.h"
#include "replay_time.h"
#include "steady_clock.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <sys/prctl.h>
#include <vector>

namespace replay {

namespace {

// How often a wait looks at the stop flag and takes what was received.
constexpr int64_t pollNs = 2'000'000;
// The same while a send waits for its answer: the send goes out this close
// after it.
constexpr int64_t answerPollNs = 200'000;
// How long a close, or the end, waits beyond its time for the answers the
// record had received by then: a faster replay or a slower line must not cut
// them off.
constexpr int64_t answersWaitNs = 1'000'000'000;
// A step's own time is waited for to the microsecond over its last stretch:
// a sleep with a 1 ns timer slack, then a spin of at most finalSpinNs, short
// enough to leave the core to others.
constexpr int64_t lastStretchNs = 500'000;
constexpr int64_t finalSpinNs = 30'000;

int64_t nowNs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

void sleepUntil(int64_t whenNs) {
    const timespec t{time_t(whenNs / 1'000'000'000), long(whenNs % 1'000'000'000)};
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, nullptr);
}

std::string portName(int port) {
    return "COM" + std::to_string(port);
}

// The device's own words on why it does not open, on one line.
std::string whyNotOpen(int port) {
    const quorlin_text info = PORTINFO(int16_t(port));
    if (info.size <= 0) return "aucun périphérique pour " + portName(port);
    std::string words(info.data, size_t(info.size));
    std::replace(words.begin(), words.end(), '\n', ';');
    return words;
}

class Session {
  public:
    Session(int port, const std::atomic<bool>& stop, PlayProgress& progress)
        : port_(port), stop_(stop), progress_(progress) {}
    ~Session() {
        progress_.end();
        // Lines put back: no break held; closing drops DTR and RTS as the
        // port's own settings have it.
        TXD(0);
        CLOSECOM();
    }

    bool open(const std::string& settings, PlayResult& result) {
        const std::string text = portName(port_) + "," + settings;
        if (OPENCOM({text.data(), int32_t(text.size())}) == port_) {
            if (startedNs_ < 0) startedNs_ = nowNs();
            open_ = true;
            return true;
        }
        result.end = PlayResult::End::failed;
        result.failure =
            portName(port_) + " ne s'ouvre pas avec " + settings + " : " + whyNotOpen(port_);
        return false;
    }

    // Takes what came in until `whenNs`; false when stopped meanwhile, or
    // when the port went away (the result then says so).
    bool waitUntil(int64_t whenNs, PlayResult& result, int64_t everyNs = pollNs) {
        for (;;) {
            if (stop_.load()) return false;
            size_t came = 0;
            for (quorlin_text in = READSTRING(); in.size > 0; in = READSTRING())
                came += size_t(in.size);
            const int64_t now = nowNs();
            // The reading finds a port gone; the bytes it took before count.
            if (open_ && PORTOPEN() != port_) {
                lost(now, result);
                return false;
            }
            if (came > 0) {
                result.bytesReceived += came;
                arrivals_.push_back({result.bytesReceived, now});
            }
            progress_.show(now - startedNs_, result.stepsPlayed);
            if (now >= whenNs) return true;
            sleepUntil(std::min(whenNs, now + everyNs));
        }
    }

    // Takes what came in until just before `whenNs`, then returns at
    // `whenNs`; false when stopped meanwhile.
    bool waitForStep(int64_t whenNs, PlayResult& result) {
        if (!waitUntil(whenNs - lastStretchNs, result)) return false;
        steady::waitUntilNs(whenNs, finalSpinNs);
        return true;
    }

    // Takes what comes in until `count` bytes came in all or `deadlineNs`
    // passed; false when stopped meanwhile.
    bool waitForCount(size_t count, int64_t deadlineNs, PlayResult& result) {
        while (result.bytesReceived < count && nowNs() < deadlineNs)
            if (!waitUntil(nowNs() + answerPollNs, result, answerPollNs)) return false;
        return !stop_.load();
    }

    // When the `count`th byte was seen (it has been).
    int64_t arrivalOf(size_t count) const {
        for (const auto& [total, atNs] : arrivals_)
            if (total >= count) return atNs;
        return nowNs();
    }

    // Takes what comes in until `count` bytes came in all, or for at most
    // answersWaitNs; false when stopped meanwhile.
    bool waitForAnswers(size_t count, PlayResult& result) {
        const int64_t deadlineNs = nowNs() + answersWaitNs;
        while (result.bytesReceived < count && nowNs() < deadlineNs)
            if (!waitUntil(nowNs() + pollNs, result)) return false;
        return !stop_.load();
    }

    // Lets the bytes sent before leave the line, for at most answersWaitNs:
    // a break or a close played sooner than recorded must not cut them.
    bool waitForSent(PlayResult& result) {
        const int64_t deadlineNs = nowNs() + answersWaitNs;
        while (OUTBUFFER() > 0 && nowNs() < deadlineNs)
            if (!waitUntil(nowNs() + answerPollNs, result, answerPollNs)) return false;
        return !stop_.load();
    }

    void play(const Step& step, PlayResult& result) {
        switch (step.kind) {
        case StepKind::send:
            SENDSTRING({step.bytes.data(), int32_t(step.bytes.size())});
            break;
        case StepKind::dtr:
            DTR(step.on);
            break;
        case StepKind::rts:
            RTS(step.on);
            break;
        case StepKind::breakOn:
            TXD(1);
            break;
        case StepKind::breakOff:
            TXD(0);
            break;
        case StepKind::close:
        case StepKind::lost:
            CLOSECOM();
            open_ = false;
            break;
        case StepKind::open:
        case StepKind::back:
            open(step.bytes, result);
            break;
        }
    }

    bool isOpen() const { return open_; }

  private:
    void lost(int64_t nowNs, PlayResult& result) {
        char when[32];
        std::snprintf(when, sizeof when, "%.3f s", double(nowNs - startedNs_) / 1e9);
        result.end = PlayResult::End::failed;
        result.failure =
            portName(port_) + " perdu pendant la relecture, à " + when + " de l'ouverture";
    }

    const int port_;
    const std::atomic<bool>& stop_;
    PlayProgress& progress_;
    int64_t startedNs_ = -1; // the first opening
    bool open_ = false;      // as the replay left it: a loss is a port closed under it
    // The bytes received in all after each reading that took some, and when.
    std::vector<std::pair<size_t, int64_t>> arrivals_;
};

// "l'événement 2 (à 0.250000 s dans l'enregistrement)", numbered as the
// dry run lists them.
std::string stepWords(const Step& step, size_t index) {
    char when[48];
    std::snprintf(when, sizeof when, "%.6f s", double(step.offsetUs) / 1e6);
    return "l'événement " + std::to_string(index + 1) + " (à " + when + " dans l'enregistrement)";
}

std::string unansweredWords(const Step& step, size_t index, size_t received) {
    return "Pas de réponse avant l'envoi de " + stepWords(step, index) + " : " +
           std::to_string(received) + (received == 1 ? " octet reçu sur " : " octets reçus sur ") +
           std::to_string(step.receivedBefore) + " attendus\n";
}

} // namespace

PlayResult playPlan(const ReplayPlan& plan, int port, const std::string& settings,
                    const PlayPace& pace, const std::atomic<bool>& stop, PlayProgress& progress) {
    // Sleeps end when asked, not up to 50 µs later.
    prctl(PR_SET_TIMERSLACK, 1UL);
    PlayResult result;
    Session session(port, stop, progress);
    if (!session.open(settings, result)) return result;
    DTR(plan.dtr);
    RTS(plan.rts);
    // A moment of the replay and the record's offset it stands for: the
    // opening, or with pacing by answers the last answer waited for.
    int64_t referenceNs = nowNs(), referenceUs = 0;
    const auto at = [&](int64_t offsetUs) {
        return referenceNs + scaledNs(offsetUs - referenceUs, pace.speed);
    };
    // Stopped by the user, or the port lost.
    const auto stopped = [&] {
        if (result.end != PlayResult::End::failed) result.end = PlayResult::End::stopped;
        return result;
    };
    for (size_t i = 0; i < plan.steps.size(); ++i) {
        const Step& step = plan.steps[i];
        if (pace.pacedByAnswers && step.kind == StepKind::send && step.lastAnswerUs) {
            if (!session.waitForCount(step.receivedBefore,
                                      at(*step.lastAnswerUs) + pace.answerLimitNs, result))
                return stopped();
            if (result.bytesReceived < step.receivedBefore) {
                result.end = PlayResult::End::unanswered;
                result.failure = unansweredWords(step, i, result.bytesReceived);
                return result;
            }
            referenceNs = session.arrivalOf(step.receivedBefore);
            referenceUs = *step.lastAnswerUs;
        }
        const bool cuts = step.kind == StepKind::breakOn || closes(step.kind);
        if (!session.waitForStep(at(step.offsetUs), result) ||
            (cuts && !session.waitForSent(result)) ||
            (closes(step.kind) && !session.waitForAnswers(step.receivedBefore, result)))
            return stopped();
        // A record from the library never does this; one made otherwise must
        // not have its steps dropped without a word.
        if (!session.isOpen() && !opens(step.kind) && !closes(step.kind)) {
            result.end = PlayResult::End::failed;
            result.failure = stepWords(step, i) + " va à " + portName(port) +
                             " fermé : l'enregistrement ne le rouvre pas avant";
            return result;
        }
        session.play(step, result);
        result.lateNs.push_back(nowNs() - at(step.offsetUs));
        if (result.end == PlayResult::End::failed) return result;
        ++result.stepsPlayed;
    }
    if (!session.waitUntil(at(plan.endUs), result) ||
        !session.waitForAnswers(plan.receivedTotal, result))
        return stopped();
    return result;
}

} // namespace replay

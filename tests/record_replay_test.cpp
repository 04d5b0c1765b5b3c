// A record played again from TxtRecu's menu, on the recording fake: the
// record read off the window's thread, and the replay held to the port the
// window had open when it began.
#include "common/panel_services.h"
#include "common/periodic_tick.h"
#include "marks/replay_mark.h"
#include "recording/record_replay.h"
#include "recording_line_io.h"

#include <QCheckBox>
#include <QMenu>
#include <QTest>
#include <atomic>
#include <future>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

namespace {

constexpr char replayEntry[] = "Rejouer un enregistrement…";

// "a" at once, "b" a second later.
replay::ReplayPlan twoSends() {
    replay::ReplayPlan plan;
    plan.recordedPort = 2;
    plan.settings = "9600,N,8,1";
    plan.steps = {{0, replay::StepKind::send, "a", false, 0, std::nullopt},
                  {1'000'000, replay::StepKind::send, "b", false, 0, std::nullopt}};
    plan.endUs = 1'000'000;
    return plan;
}

class RecordReplayTest : public testing::Test {
  protected:
    void make(RecordReplay::PlanReader readPlan) {
        replay = std::make_unique<RecordReplay>(
            services, RecordReplay::OutputBoxes{&txd, &dtr, &rts}, tick, mark,
            [] { return QStringLiteral("9600,N,8,1"); }, [] { return false; }, nullptr,
            std::move(readPlan));
    }
    // The entry chosen from the menu, when it is there and enabled.
    bool choose(const QString& entry) {
        QMenu menu;
        replay->addMenuEntries(menu);
        for (QAction* action : menu.actions())
            if (action->text() == entry && action->isEnabled()) {
                action->trigger();
                return true;
            }
        return false;
    }

    RecordingLineIO line;
    QStringList messages; // the questions too
    PanelServices services{line,
                           [this](const QString& text) { messages << text; },
                           [] {},
                           [] { return QString(); },
                           {},
                           [](const QString&) { return QStringLiteral("/tmp/session.pcapng"); },
                           [this](const QString& question, const QString&) {
                               messages << question;
                               return true;
                           }};
    QWidget window;
    QCheckBox txd{&window}, dtr{&window}, rts{&window};
    ReplayMark mark{&window};
    PeriodicTick tick{1, nullptr};
    std::unique_ptr<RecordReplay> replay;
};

// The reading held by the test: the window's loop goes on meanwhile, with its
// ticks, and the replay starts once the reading ends.
TEST_F(RecordReplayTest, TheRecordIsReadOffTheWindowsThread) {
    std::promise<void> release;
    const std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> readOnTheWindowsThread{true};
    const std::thread::id windowThread = std::this_thread::get_id();
    make([&](const std::string& path) {
        EXPECT_EQ(path, "/tmp/session.pcapng");
        readOnTheWindowsThread = std::this_thread::get_id() == windowThread;
        // Bounded, so that a reading on the window's thread fails rather than hangs.
        released.wait_for(std::chrono::seconds(3));
        return twoSends();
    });
    line.portOpen = 2;
    int ticks = 0;
    QObject::connect(&tick, &PeriodicTick::timeout, [&ticks] { ++ticks; });
    tick.start();
    ASSERT_TRUE(choose(replayEntry));
    EXPECT_TRUE(QTest::qWaitFor([&] { return ticks >= 20; }, 2000)) << ticks << " ticks";
    EXPECT_TRUE(replay->reading());
    EXPECT_FALSE(choose(replayEntry)) << "one replay at a time";
    release.set_value();
    ASSERT_TRUE(QTest::qWaitFor([&] { return replay->running(); }, 2000));
    EXPECT_FALSE(readOnTheWindowsThread);
    EXPECT_FALSE(replay->reading());
    EXPECT_TRUE(messages.last().startsWith("Rejouer « /tmp/session.pcapng »"))
        << messages.last().toStdString();
}

// What PORTOPEN says before and during the replay: a port found gone ends
// it, no port open refuses it, and an older library without PORTOPEN (-1)
// plays as before.
TEST_F(RecordReplayTest, ThePortTheReplayBeganOn) {
    const struct {
        const char* name;
        int16_t atStart, meanwhile;
        QStringList sent;
        QString message;
    } cases[] = {
        {"lost", 2, 0, {"a"}, "Relecture arrêtée : COM2 perdu, à "},
        {"none open", 0, 0, {}, "Aucun port ouvert : « /tmp/session.pcapng » n'est pas rejoué."},
        {"older library", -1, -1, {"a", "b"}, "Rejouer « /tmp/session.pcapng »"},
    };
    tick.start();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        make([](const std::string&) { return twoSends(); });
        line.sentStrings.clear();
        line.portOpen = c.atStart;
        ASSERT_TRUE(choose(replayEntry));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !replay->reading(); }, 2000));
        if (replay->running()) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return !line.sentStrings.isEmpty(); }, 2000));
            line.portOpen = c.meanwhile;
            EXPECT_TRUE(QTest::qWaitFor([&] { return !replay->running(); }, 3000));
        }
        QStringList sent;
        for (const QByteArray& bytes : line.sentStrings) sent << QString::fromLatin1(bytes);
        EXPECT_EQ(sent, c.sent);
        EXPECT_TRUE(messages.last().startsWith(c.message)) << messages.last().toStdString();
        EXPECT_TRUE(mark.isHidden());
    }
}

} // namespace

// Ticks of one period share a kernel timer: what one tick's handler does to
// the others must not lose, repeat or misdirect a tick.
#include "common/periodic_tick.h"
#include "event_wait.h"

#include <QEventLoop>
#include <QString>
#include <QThread>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Two 1 ms ticks, started first and second, writing their names on fire.
struct TwoTicks : testing::Test {
    // Each tick appends its digit to fired, so the string records which ticks fired and in what
    // order.
    TwoTicks() {
        QObject::connect(first.get(), &PeriodicTick::timeout, [this] { fired += u'1'; });
        QObject::connect(second.get(), &PeriodicTick::timeout, [this] { fired += u'2'; });
    }
    // Spins the event loop for ms milliseconds from an empty record; returns true if any tick
    // fired in that time.
    bool fireFor(int ms) {
        fired.clear();
        QTest::qWait(ms);
        return !fired.isEmpty();
    }
    // Held by unique_ptr so that a handler can delete a tick by resetting it.
    std::unique_ptr<PeriodicTick> first = std::make_unique<PeriodicTick>(1, nullptr);
    std::unique_ptr<PeriodicTick> second = std::make_unique<PeriodicTick>(1, nullptr);
    QString fired;
};

TEST_F(TwoTicks, FireTogetherInTheOrderStarted) {
    second->start();
    first->start();
    ASSERT_TRUE(runEventsUntil([&] { return fired.size() >= 20; }, 5000));
    // Rounded down to whole rounds because the wait may stop between the two ticks of a round: for
    // example, 21 entries give 20, compared with "21" ten times.
    const qsizetype end = fired.size() / 2 * 2;
    EXPECT_EQ(fired.left(end), QStringLiteral("21").repeated(end / 2));
}

TEST_F(TwoTicks, StoppingOneLeavesTheOtherTicking) {
    first->start();
    second->start();
    first->stop();
    ASSERT_TRUE(fireFor(50));
    EXPECT_FALSE(fired.contains(u'1'));
    second->stop();
    EXPECT_FALSE(fireFor(50));
    first->start();
    ASSERT_TRUE(fireFor(50));
    EXPECT_FALSE(fired.contains(u'2'));
}

TEST_F(TwoTicks, OneStoppedOrDeletedByTheOthersHandlerDoesNotFireAgain) {
    bool deleting = false;
    // Connected after the constructor's handler, so on each of first's ticks 1 is written before
    // second is stopped or deleted, all within the round that second shares.
    QObject::connect(first.get(), &PeriodicTick::timeout, [&] {
        if (deleting)
            second.reset();
        else if (second)
            second->stop();
    });
    first->start();
    second->start();
    ASSERT_TRUE(fireFor(50));
    EXPECT_FALSE(fired.contains(u'2'));

    second->start();
    deleting = true;
    ASSERT_TRUE(fireFor(50));
    EXPECT_FALSE(fired.contains(u'2'));
    EXPECT_EQ(second, nullptr);
}

TEST(PeriodicTick, TicksOfOtherPeriodsKeepTheirOwn) {
    PeriodicTick fast(1, nullptr), slow(20, nullptr);
    int fastTicks = 0, slowTicks = 0;
    QEventLoop loop; // the test's own waits sleep in steps longer than 1 ms
    QObject::connect(&fast, &PeriodicTick::timeout, [&] { ++fastTicks; });
    QObject::connect(&slow, &PeriodicTick::timeout, [&] {
        // The loop ends after the fifth slow tick, at least 100 ms in at 20 ms a tick.
        if (++slowTicks == 5) loop.quit();
    });
    fast.start();
    slow.start();
    loop.exec();
    // More than 4 × 5 = 20 fast ticks are required by then.
    EXPECT_GT(fastTicks, 4 * slowTicks) << "each grid keeps its own period";
    EXPECT_TRUE(fast.isActive() && slow.isActive());
}

TEST(PeriodicTick, OneStartedOffTheApplicationsThreadDoesNotStartOrTakeTheGrid) {
    // The worker thread runs no event loop; its tick must stay inactive, and a tick started
    // afterwards on the test's thread must still fire there.
    std::unique_ptr<QThread> worker(QThread::create([] {
        PeriodicTick stray(1, nullptr);
        stray.start();
        EXPECT_FALSE(stray.isActive());
    }));
    worker->start();
    worker->wait();
    PeriodicTick tick(1, nullptr);
    const QThread* firedOn = nullptr;
    QObject::connect(&tick, &PeriodicTick::timeout, [&] { firedOn = QThread::currentThread(); });
    tick.start();
    ASSERT_TRUE(runEventsUntil([&] { return firedOn != nullptr; }, 5000));
    EXPECT_EQ(firedOn, QThread::currentThread());
}

} // namespace

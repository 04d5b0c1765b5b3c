// The mark beside TxtRecu that tells of lost bytes and line errors, on the
// recording fake.
#include "marks/loss_indicator.h"
#include "overlapping_siblings.h"
#include "panel_fixture.h"
#include "tool_tip.h"

#include <QPushButton>
#include <QTimer>

namespace {

class LossIndicatorTest : public PanelFixture {
  protected:
    LossIndicator* indicator() const { return window->findChild<LossIndicator*>(); }
    bool shown() const { return indicator()->isVisibleTo(window.get()); }
};

// One count not 0, the others 0.
struct OneCount {
    const char* name;
    uint32_t LineErrors::*count;
    friend void PrintTo(const OneCount& c, std::ostream* os) { *os << c.name; }
};

class LossIndicatorCounts : public LossIndicatorTest,
                            public testing::WithParamInterface<OneCount> {};

TEST_P(LossIndicatorCounts, ShowsWhileACountIsNotZero) {
    ASSERT_NE(indicator(), nullptr);
    indicator()->readCounts();
    EXPECT_FALSE(shown()) << "no loss, no mark";
    line.lineErrors.*GetParam().count = 1;
    indicator()->readCounts();
    EXPECT_TRUE(shown());
    EXPECT_FALSE(indicator()->pixmap().isNull());
    line.lineErrors = {}; // the port opened again
    indicator()->readCounts();
    EXPECT_FALSE(shown());
}

INSTANTIATE_TEST_SUITE_P(Panel, LossIndicatorCounts,
                         testing::Values(OneCount{"KernelDropped", &LineErrors::kernelDropped},
                                         OneCount{"LibraryDropped", &LineErrors::libraryDropped},
                                         OneCount{"Framing", &LineErrors::framing},
                                         OneCount{"Parity", &LineErrors::parity},
                                         OneCount{"Breaks", &LineErrors::breaks}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(LossIndicatorTest, TipGivesEveryCountInFrenchAsItIsWhenShown) {
    line.lineErrors.kernelDropped = 1310720;
    indicator()->readCounts();
    line.lineErrors = {4294967295u, 70000, 3, 2, 1};
    const int reads = line.lineErrorsReads;
    EXPECT_EQ(toolTipShownBy(indicator()), QString::fromUtf8("Depuis l'ouverture du port :\n"
                                                             "octets perdus par le pilote : "
                                                             "4294967295\n"
                                                             "octets perdus par la bibliothèque "
                                                             ": 70000\n"
                                                             "erreurs de trame : 3\n"
                                                             "erreurs de parité : 2\n"
                                                             "breaks reçus : 1"));
    EXPECT_EQ(line.lineErrorsReads, reads + 1) << "read when the tip is about to show";
}

TEST_F(LossIndicatorTest, ReadOnItsOwnTimerAtMostOnceASecondAndNeverInTheTicks) {
    const QList<QTimer*> timers = indicator()->findChildren<QTimer*>();
    ASSERT_EQ(timers.size(), 1);
    EXPECT_TRUE(timers[0]->isActive());
    EXPECT_GE(timers[0]->interval(), 1000);

    window->startUp();
    window->Command2->click();
    line.readBytes = {65, 66};
    line.lineErrors.libraryDropped = 5;
    const int reads = line.lineErrorsReads;
    for (int i = 0; i < 50; ++i) {
        run("Timer1_Timer");
        run("Timer2_Timer");
    }
    EXPECT_EQ(line.lineErrorsReads, reads);
    ASSERT_TRUE(QMetaObject::invokeMethod(timers[0], "timeout", Qt::DirectConnection));
    EXPECT_EQ(line.lineErrorsReads, reads + 1);
    EXPECT_TRUE(shown());
    window->close();
    EXPECT_FALSE(timers[0]->isActive()) << "no reading once the port is closed";
}

TEST_F(LossIndicatorTest, StaysUnderTxtRecusRightEndWhenTheWindowIsResized) {
    window->show();
    for (const int width : {900, 600, 1400}) {
        window->resize(width, window->height());
        QCoreApplication::processEvents();
        SCOPED_TRACE(width);
        const QRect box = window->TxtRecu->geometry(), mark = indicator()->geometry();
        EXPECT_EQ(mark.right(), box.right());
        EXPECT_GT(mark.top(), box.bottom());
        EXPECT_LT(mark.top(), box.bottom() + 6);
        EXPECT_LE(mark.bottom(), indicator()->parentWidget()->height()) << "inside the window";
        EXPECT_EQ(overlappingSiblings(indicator()), QStringList());
    }
}

} // namespace

// The sign of life while OPENCOM waits on a server, on the recording fake:
// each OPENCOM stands for a wait of a set length that calls the window's wait
// callback about every 30 ms, as the library does. What shows and when, and
// that start-up's calls and messages stay as they were.
#include "opening/opening_progress.h"
#include "recording_line_io.h"
#include "window/test_com.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>
#include <memory>

namespace {

// What one OPENCOM showed, when it first showed anything.
struct Opening {
    // Milliseconds from the start of this wait to the first time the progress was visible, or -1
    // if it never was.
    qint64 shownAtMs = -1;
    QString text, waited; // the window's sentence and its bar's text
    bool busyPointer = false;
    // The progress widget's frame when first seen, used to check that it lies on the screen or
    // over the window.
    QRect placed;
};

// Turns each OPENCOM into a blocking wait of waitMs that calls the fake's duringOpeningWait about
// every 30 ms, and records one Opening per OPENCOM.
class OpeningWaitPanel : public testing::Test {
  protected:
    void SetUp() override {
        // Messages go into line.calls so that their order against library calls can be compared,
        // and the fixture notes whether the progress or an override cursor was still up when a
        // message came.
        window = std::make_unique<TestCom>(PanelServices{line,
                                                         [this](const QString& text) {
                                                             line.calls << "message " + text;
                                                             shownAtAMessage |= somethingShown();
                                                         },
                                                         [] {}, [] { return QString(); }});
        // Stopping Timer1 keeps its ticks' calls out of line.calls.
        window->Timer1->stop();
        progress = window->findChild<OpeningProgress*>();
        ASSERT_NE(progress, nullptr);
        // Every recorded call passes through onCall: OPENCOM becomes the server wait, and any
        // other call notes whether something was showing outside an OPENCOM.
        line.onCall = [this](const QString& call) {
            if (call.startsWith("OPENCOM")) return waitOnServer();
            shownOutsideOpencom |= somethingShown();
        };
    }
    void TearDown() override {
        // The window is destroyed first, then both port mappings are unset so that later tests
        // start without them.
        window.reset();
        for (const char* name : {"QUORLIN_COM1", "QUORLIN_COM2"}) qunsetenv(name);
    }

    // A visible progress or any override cursor counts as showing.
    bool somethingShown() const {
        return progress->isVisible() || QApplication::overrideCursor() != nullptr;
    }

    // With waitMs at 0 the loop never runs and no callback comes, as on a local port. Only the
    // first sighting of the progress is kept, and every OPENCOM pushes an Opening, shown or not.
    void waitOnServer() {
        Opening opening;
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < waitMs) {
            QThread::msleep(30);
            line.duringOpeningWait();
            if (opening.shownAtMs >= 0 || !progress->isVisible()) continue;
            opening = {clock.elapsed(), progress->findChild<QLabel*>()->text(),
                       progress->findChild<QProgressBar*>()->text(),
                       QApplication::overrideCursor() &&
                           QApplication::overrideCursor()->shape() == Qt::WaitCursor,
                       progress->frameGeometry()};
        }
        openings.push_back(opening);
    }

    RecordingLineIO line;
    std::unique_ptr<TestCom> window;
    OpeningProgress* progress = nullptr;
    int waitMs = 0; // each OPENCOM's
    std::vector<Opening> openings;
    bool shownAtAMessage = false, shownOutsideOpencom = false;
};

const QStringList outputsOn = {"TXD 1", "RTS 1", "DTR 1", "TIMEINIT"};

TEST_F(OpeningWaitPanel, StartUpOnSilentServersNamesEachPortAndKeepsItsCallsAndMessages) {
    qputenv("QUORLIN_COM2", "rfc2217://labpc:2217");
    qputenv("QUORLIN_COM1", "tcp://[fe80::1%eth0]:4001");
    waitMs = 450;
    line.openResults = {0, 0, 0};
    window->startUp();

    EXPECT_EQ(line.calls,
              QStringList({"OPENCOM COM2,9600,N,8,1", "OPENCOM COM1,9600,N,8,1", "CLOSECOM",
                           "OPENCOM COM1,9600,N,8,1", "message COM1 non prêt"}) +
                  outputsOn + QStringList{"message COM Interface Error"} + outputsOn);
    ASSERT_EQ(openings.size(), 3u);
    const QString shown[] = {"Connexion de COM2 à labpc:2217…",
                             "Connexion de COM1 à [fe80::1%eth0]:4001…",
                             "Connexion de COM1 à [fe80::1%eth0]:4001…"};
    const QString limits[] = {"0 s sur 10 s", "0 s sur 5 s", "0 s sur 5 s"};
    const QRect screen = window->screen()->availableGeometry();
    for (size_t i = 0; i < openings.size(); ++i) {
        SCOPED_TRACE(i);
        // Its clock starts a little before this one.
        EXPECT_GE(openings[i].shownAtMs, 290);
        EXPECT_EQ(openings[i].text, shown[i]);
        EXPECT_EQ(openings[i].waited, limits[i]);
        EXPECT_TRUE(openings[i].busyPointer);
        EXPECT_TRUE(screen.contains(openings[i].placed.center()));
    }
    EXPECT_FALSE(shownAtAMessage) << "it goes when OPENCOM returns, before the message";
    EXPECT_FALSE(shownOutsideOpencom);
    EXPECT_FALSE(somethingShown());
}

struct QuietCase {
    const char* name;
    const char* mapping;
    int waitMs; // with no callback when 0, as on a local port
    friend void PrintTo(const QuietCase& c, std::ostream* os) { *os << c.name; }
};

class QuietOpening : public OpeningWaitPanel, public testing::WithParamInterface<QuietCase> {};

// A local device, the loopback plug and a server answering within 200 ms show nothing. Start-up
// and the click give two OPENCOM calls, and both record shownAtMs as -1.
TEST_P(QuietOpening, ShowsNothingAndCallsAsBefore) {
    qputenv("QUORLIN_COM2", GetParam().mapping);
    waitMs = GetParam().waitMs;
    window->startUp();
    window->show();
    window->Option2->click();

    const QStringList expected = QStringList{"OPENCOM COM2,9600,N,8,1"} + outputsOn +
                                 QStringList{"CLOSECOM", "OPENCOM COM2,9600,N,8,1"} + outputsOn;
    EXPECT_EQ(line.calls, expected);
    ASSERT_EQ(openings.size(), 2u);
    for (const Opening& opening : openings) EXPECT_EQ(opening.shownAtMs, -1);
    EXPECT_FALSE(shownOutsideOpencom);
}

INSTANTIATE_TEST_SUITE_P(OpeningWaitPanel, QuietOpening,
                         testing::Values(QuietCase{"LocalPort", "/dev/ttyUSB0", 0},
                                         QuietCase{"LoopbackPlug", "loopback", 0},
                                         QuietCase{"ServerAnsweringWithinTheQuietWait",
                                                   "rfc2217://labpc:2217", 200}),
                         [](const auto& p) { return std::string(p.param.name); });

struct ClickCase {
    const char* name;
    std::function<void(TestCom&)> click;
    const char* shown;
    friend void PrintTo(const ClickCase& c, std::ostream* os) { *os << c.name; }
};

class ClickOnAServer : public OpeningWaitPanel, public testing::WithParamInterface<ClickCase> {};

// After a quiet start-up, openings is cleared. One failing 450 ms OPENCOM from a click must show
// that port's server with the busy pointer, centred inside the window's frame, and take everything
// away before the message.
TEST_P(ClickOnAServer, ShowsTheWaitOverTheWindowWithTheBusyPointer) {
    qputenv("QUORLIN_COM1", "rfc2217://10.0.0.7:2217");
    qputenv("QUORLIN_COM2", "tcp://labpc:4002");
    window->startUp();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    openings.clear();
    waitMs = 450;
    line.openResult = 0;
    GetParam().click(*window);

    ASSERT_EQ(openings.size(), 1u);
    EXPECT_EQ(openings[0].text, GetParam().shown);
    EXPECT_TRUE(openings[0].busyPointer);
    EXPECT_TRUE(window->frameGeometry().contains(openings[0].placed.center()));
    EXPECT_FALSE(shownAtAMessage);
    EXPECT_FALSE(somethingShown());
}

INSTANTIATE_TEST_SUITE_P(OpeningWaitPanel, ClickOnAServer,
                         testing::Values(ClickCase{"Com1", [](TestCom& w) { w.Option1->click(); },
                                                   "Connexion de COM1 à 10.0.0.7:2217…"},
                                         ClickCase{"Com2", [](TestCom& w) { w.Option2->click(); },
                                                   "Connexion de COM2 à labpc:4002…"},
                                         ClickCase{"ConnectCom2",
                                                   [](TestCom& w) { w.Command16->click(); },
                                                   "Connexion de COM2 à labpc:4002…"}),
                         [](const auto& p) { return std::string(p.param.name); });

} // namespace

// A record played again from TxtRecu's menu on the real window, under X, on
// the loopback plug: the steps reach the line in their order and with their
// gaps while the window receives, and the replay stops when asked, when the
// port closes, and holds while a file is being sent.
#include "marks/replay_mark.h"
#include "real_panel.h"
#include "record/record_reader.h"
#include "replay_plan.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr char replayEntry[] = "Rejouer un enregistrement…";

std::string kindsAndBytes(const std::vector<replay::Step>& steps) {
    std::string words;
    for (const auto& s : steps)
        words += std::to_string(int(s.kind)) + (s.on ? "+" : "-") + s.bytes + "|";
    return words;
}

class ReplayOnScreen : public RealPanel {
  protected:
    void SetUp() override {
        qputenv("QUORLIN_COM2", "loopback");
        start();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        mark = window->findChild<ReplayMark*>();
        ASSERT_NE(mark, nullptr);
    }
    void TearDown() override {
        RealPanel::TearDown();
        for (const std::string& name : {original, replayed, sent}) unlink(name.c_str());
        rmdir(folder.c_str());
    }

    // Records what `session` does on the window's port, as the user would
    // with the output boxes and the sending.
    void recordSession(const std::function<void()>& session) {
        ASSERT_EQ(line->RECORD(QByteArray::fromStdString(original)), 1);
        session();
        ASSERT_EQ(line->RECORD(QByteArray()), 1);
        for (QCheckBox* box : {window->Check5, window->Check6, window->Check7})
            box->setChecked(false);
        QTest::qWait(20);
        line->CLEARBUFFER(); // what came back while recording
        chosenFile = QString::fromStdString(original);
    }
    // The record is read on a thread of its own: what follows comes after.
    void startReplay() {
        ASSERT_TRUE(chooseFromTheReceivedTextMenu(*window, replayEntry));
        ASSERT_TRUE(waitFor([&] { return mark->isVisible(); }));
    }
    void chooseAndWaitForItsMessage() {
        const qsizetype before = messages.size();
        ASSERT_TRUE(chooseFromTheReceivedTextMenu(*window, replayEntry));
        ASSERT_TRUE(waitFor([&] { return messages.size() > before; }));
    }
    bool replayEnds(int timeoutMs) {
        return waitFor([&] { return !mark->isVisible(); }, timeoutMs);
    }

    ReplayMark* mark = nullptr;
    std::string folder = temporaryFolder();
    std::string original = folder + "/original.pcapng";
    std::string replayed = folder + "/replayed.pcapng";
    std::string sent = folder + "/sent.txt";
};

TEST_F(ReplayOnScreen, LinesABreakAndBytesReachTheLineInTheirOrderWithTheirGaps) {
    recordSession([&] {
        window->Check6->setChecked(true);
        QTest::qWait(30);
        window->Check7->setChecked(true);
        // RTS is on the line once the plug brings it back on CTS: a short
        // wait may take no tick at all on a busy machine.
        EXPECT_TRUE(waitFor([&] { return window->Check1->isChecked(); }));
        line->SENDSTRING("bonjour");
        QTest::qWait(40);
        window->Check5->setChecked(true);
        QTest::qWait(20);
        window->Check5->setChecked(false);
        QTest::qWait(10);
        window->Check6->setChecked(false);
        QTest::qWait(20);
    });
    const replay::ReplayPlan recorded = replay::planOf(quorlin::readRecordFile(original));
    ASSERT_EQ(kindsAndBytes(recorded.steps), "1+|2+|0-bonjour|3-|4-|1-|");

    window->Command2->click(); // the receiver
    ASSERT_EQ(line->RECORD(QByteArray::fromStdString(replayed)), 1);
    startReplay();
    EXPECT_TRUE(messages.last().contains("9600,N,8,1")) << messages.last().toStdString();
    EXPECT_FALSE(messages.last().contains("Attention")) << "the same settings";
    EXPECT_FALSE(chooseFromTheReceivedTextMenu(*window, replayEntry)) << "one replay at a time";
    ASSERT_TRUE(replayEnds(5000));
    QTest::qWait(20); // the next ticks put the lines back
    ASSERT_EQ(line->RECORD(QByteArray()), 1);

    EXPECT_EQ(window->TxtRecu->toPlainText(), "bonjour");
    const replay::ReplayPlan played = replay::planOf(quorlin::readRecordFile(replayed));
    // Then RTS off again: the boxes as they were before the replay.
    EXPECT_EQ(kindsAndBytes(played.steps), kindsAndBytes(recorded.steps) + "2-|");
    ASSERT_GT(played.steps.size(), recorded.steps.size());
    // Against the replay's usual lateness, the median of its steps': a step
    // may be held up (the first, by the window's first paint with the mark),
    // never played early.
    std::vector<int64_t> lateness;
    for (size_t i = 0; i < recorded.steps.size(); ++i)
        lateness.push_back(played.steps[i].offsetUs - recorded.steps[i].offsetUs);
    std::vector<int64_t> sorted = lateness;
    std::sort(sorted.begin(), sorted.end());
    const int64_t usual = sorted[sorted.size() / 2];
    for (size_t i = 0; i < lateness.size(); ++i)
        EXPECT_GE(lateness[i], usual - 10000)
            << "step " << i << " played early " << recorded.steps[i].offsetUs << " "
            << played.steps[i].offsetUs;
}

struct StopCase {
    const char* name;
    std::function<void(TestCom&)> stop;
};

void PrintTo(const StopCase& stopCase, std::ostream* out) {
    *out << stopCase.name;
}

class ReplayStopped : public ReplayOnScreen, public testing::WithParamInterface<StopCase> {};

TEST_P(ReplayStopped, SendsNothingMoreAndPutsTheBoxesBack) {
    recordSession([&] {
        line->SENDSTRING("a");
        window->Check6->setChecked(true);
        QTest::qWait(600);
        line->SENDSTRING("b");
        QTest::qWait(20);
    });
    window->Check7->setChecked(true); // the user's, kept
    window->Command2->click();
    startReplay();
    // The record's DTR came a tick or more after "a", as Timer1 took the box.
    ASSERT_TRUE(waitFor([&] {
        return window->TxtRecu->toPlainText() == "a" && window->Check6->isChecked();
    })) << "\"a\" and DTR played";
    GetParam().stop(*window);
    EXPECT_FALSE(mark->isVisible());
    EXPECT_FALSE(window->Check6->isChecked());
    EXPECT_TRUE(window->Check7->isChecked());
    QTest::qWait(900);
    EXPECT_EQ(window->TxtRecu->toPlainText(), "a");
}

INSTANTIATE_TEST_SUITE_P(
    , ReplayStopped,
    testing::Values(StopCase{"ByItsMenuEntry",
                             [](TestCom& window) {
                                 ASSERT_TRUE(chooseFromTheReceivedTextMenu(
                                     window, QStringLiteral("Arrêter la relecture")));
                             }},
                    StopCase{"ByCLOSECOM", [](TestCom& window) { window.Command14->click(); }},
                    StopCase{"ByAReconnection",
                             [](TestCom& window) { window.Command16->click(); }}),
    [](const testing::TestParamInfo<StopCase>& param) { return param.param.name; });

TEST_F(ReplayOnScreen, AFileSendingStartedMeanwhileGoesFirstAndTheReplayKeepsItsGapsAfter) {
    // Fast enough for a file that fills the output queue to leave soon, slow
    // enough that the file's sending lasts longer than the replay's gap.
    window->Vitesse->setEditText("115200");
    window->Command16->click();
    QTest::qWait(30); // the ticks put the outputs back off
    recordSession([&] {
        line->SENDSTRING("<");
        QTest::qWait(150);
        window->Check6->setChecked(true);
        QTest::qWait(20);
        line->SENDSTRING(">");
        QTest::qWait(20);
    });
    std::string file, fileBytes;
    for (int i = 0; i < 128; ++i) {
        const std::string text = std::string(63, char('a' + i % 26));
        file += text + "\n";
        fileBytes += text;
    }
    writeWholeFile(sent, file);
    ASSERT_EQ(line->RECORD(QByteArray::fromStdString(replayed)), 1);
    startReplay();
    ASSERT_TRUE(waitFor([&] { return line->INBUFFER() == 1; }));
    window->traitement_fichier(QString::fromStdString(sent));
    EXPECT_FALSE(window->Check6->isChecked()) << "DTR played during the file's sending";
    ASSERT_TRUE(replayEnds(5000));
    ASSERT_TRUE(waitFor([&] { return line->INBUFFER() == int(fileBytes.size()) + 2; }));
    ASSERT_EQ(line->RECORD(QByteArray()), 1);
    EXPECT_TRUE(line->READSTRING() == QByteArray::fromStdString("<" + fileBytes + ">"));
    const replay::ReplayPlan played = replay::planOf(quorlin::readRecordFile(replayed));
    std::string sentBeforeDtr;
    for (const replay::Step& step : played.steps) {
        if (step.kind == replay::StepKind::dtr) break;
        sentBeforeDtr += step.bytes;
    }
    EXPECT_TRUE(sentBeforeDtr == "<" + fileBytes) << sentBeforeDtr.size() << " bytes";
}

TEST_F(ReplayOnScreen, OtherSettingsAreNamedAndTheUserMayDecline) {
    recordSession([&] { line->SENDSTRING("x"); });
    window->Vitesse->setEditText("19200");
    goOn = false;
    chooseAndWaitForItsMessage();
    EXPECT_TRUE(messages.last().contains("Attention : la fenêtre est réglée sur 19200,N,8,1, "
                                         "l'enregistrement sur 9600,N,8,1."))
        << messages.last().toStdString();
    EXPECT_FALSE(mark->isVisible());

    chosenFile = QString::fromStdString(sent);
    writeWholeFile(sent, "pas un enregistrement");
    chooseAndWaitForItsMessage();
    EXPECT_TRUE(messages.last().startsWith("Impossible de rejouer"))
        << messages.last().toStdString();
    EXPECT_FALSE(mark->isVisible());
}

// The window's port on a pseudo-terminal pair, with reconnecting on: the
// pair goes during a replay and comes back before the replay's next send.
class ReplayAcrossALoss : public FarEndPanel {
  protected:
    void SetUp() override {
        qputenv("QUORLIN_COM2", QByteArray::fromStdString(pair.near()));
        qputenv("QUORLIN_RECONNECT", "1");
        start();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        mark = window->findChild<ReplayMark*>();
        ASSERT_NE(mark, nullptr);
    }
    void TearDown() override {
        FarEndPanel::TearDown();
        qunsetenv("QUORLIN_RECONNECT");
        unlink(original.c_str());
    }
    // What the far end of the pair got within `ms`.
    std::string farEndGot(int ms) {
        std::string got;
        const int fd = open(pair.far().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        waitFor(
            [&] {
                char buffer[64];
                for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;)
                    got.append(buffer, size_t(n));
                return false;
            },
            ms);
        close(fd);
        return got;
    }

    ReplayMark* mark = nullptr;
    std::string original = folder + "/original.pcapng";
};

TEST_F(ReplayAcrossALoss, EndsAtTheLossAndSendsNothingAfterTheReturn) {
    ASSERT_EQ(line->RECORD(QByteArray::fromStdString(original)), 1);
    line->SENDSTRING("a");
    QTest::qWait(2500);
    line->SENDSTRING("b");
    ASSERT_EQ(line->RECORD(QByteArray()), 1);
    ASSERT_EQ(farEndGot(50), "ab");
    chosenFile = QString::fromStdString(original);
    ASSERT_TRUE(chooseFromTheReceivedTextMenu(*window, replayEntry));
    ASSERT_TRUE(waitFor([&] { return mark->isVisible(); }));
    ASSERT_EQ(farEndGot(500), "a");

    pair.stop();
    ASSERT_TRUE(waitFor([&] { return line->PORTOPEN() == 0; })) << "found gone";
    pair.start();
    ASSERT_TRUE(waitFor([&] { return line->PORTOPEN() == 2; })) << "back by itself";
    EXPECT_EQ(farEndGot(2500), "") << "\"b\" played after the return";
    EXPECT_FALSE(mark->isVisible());
    EXPECT_TRUE(messages.last().startsWith("Relecture arrêtée : COM2 perdu, à "))
        << messages.last().toStdString();
}

} // namespace

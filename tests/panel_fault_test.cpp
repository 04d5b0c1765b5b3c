// The window on the real libraries when the far end vanishes, when another
// program holds the port, and with files that are binary or one long line.
#include "real_panel.h"
#include "resident_memory.h"
#include "serial_peer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

namespace {

class PanelFaults : public RealPanel {
  protected:
    void SetUp() override {
        qputenv("QUORLIN_COM1", "/nonexistent/ttyS0");
        qputenv("QUORLIN_COM2", QByteArray::fromStdString(pair.near()));
    }
    void TearDown() override {
        RealPanel::TearDown();
        for (const std::string& f : files) unlink(f.c_str());
        rmdir(folder.c_str());
    }
    std::string file(const std::string& name) {
        files.push_back(folder + "/" + name);
        return files.back();
    }
    // The far end is back: a connect works again and data flows.
    void expectReconnectWorks() {
        pair.start();
        messages.clear();
        window->Command16->click();
        EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
        QTest::qWait(30);
        const std::string got = file("after");
        PeerProcess peer({"receive", pair.far(), "2", got});
        ASSERT_TRUE(peer.waitForLine("ready", 10000));
        window->TextEnvoi->setPlainText("ok");
        window->Command6->click();
        ASSERT_EQ(peer.wait(10000), 0);
        EXPECT_EQ(readWholeFile(got), "ok");
    }

    PtyPair pair;
    std::string folder = temporaryFolder();
    std::vector<std::string> files;
};

TEST_F(PanelFaults, FarEndVanishingDuringAFileSending) {
    start();
    std::string content;
    for (int i = 0; i < 20000; ++i) content += "line " + std::to_string(i) + "\n";
    const std::string source = file("lines.txt");
    writeWholeFile(source, content);
    {
        PeerProcess peer({"receive", pair.far(), "1000000", file("got")});
        ASSERT_TRUE(peer.waitForLine("ready", 10000));
        QTimer::singleShot(50, [this] { pair.stop(); });
        QElapsedTimer clock;
        clock.start();
        window->traitement_fichier(QString::fromStdString(source));
        EXPECT_LT(clock.elapsed(), 60000);
    }
    EXPECT_EQ(window->TextEnvoi->toPlainText(), "line 19999") << "the sending ran to its end";
    expectReconnectWorks();
}

TEST_F(PanelFaults, FarEndVanishingWhileReceiving) {
    start();
    window->Command2->click();
    QTest::qWait(50);
    pair.stop();
    QTest::qWait(100);
    EXPECT_TRUE(window->Timer2->isActive());
    EXPECT_EQ(window->TxtRecu->toPlainText(), "");
    expectReconnectWorks();
}

TEST_F(PanelFaults, FarEndVanishingDuringADelay) {
    start();
    window->HScroll2->setValue(300);
    std::thread vanish([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        pair.stop();
    });
    window->Command3->click();
    vanish.join();
    EXPECT_EQ(window->Label_DELAY->text(), "300 ms");
    QTest::qWait(50);
    expectReconnectWorks();
}

TEST_F(PanelFaults, APortHeldByAnotherProgramIsNotReady) {
    PeerProcess holder({"hold", pair.near(), "30"});
    ASSERT_TRUE(holder.waitForLine("held", 10000));
    start();
    EXPECT_EQ(messages, QStringList({"COM1 non prêt", "COM Interface Error"}));
    messages.clear();
    window->Command16->click();
    EXPECT_EQ(messages, QStringList{"COM2 non prêt"});
}

TEST_F(PanelFaults, ABinaryTenMegabyteLineGoesOutWhole) {
    start();
    // Every byte but the line ends, in one 10 MB line.
    std::string longLine;
    longLine.reserve(10 << 20);
    for (size_t i = 0; longLine.size() < (10u << 20); ++i) {
        const char c = char(i % 256);
        if (c != '\r' && c != '\n') longLine += c;
    }
    const std::string source = file("long.bin");
    writeWholeFile(source, longLine);
    const std::string got = file("got");
    PeerProcess peer({"receive", pair.far(), std::to_string(longLine.size()), got});
    ASSERT_TRUE(peer.waitForLine("ready", 10000));
    window->traitement_fichier(QString::fromStdString(source));
    ASSERT_EQ(peer.wait(30000), 0);
    EXPECT_TRUE(readWholeFile(got) == longLine);
}

TEST_F(PanelFaults, MemoryFollowsTheLongestLineNotTheFile) {
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "the address sanitizer keeps freed memory in quarantine";
#endif
    start();
    const std::string oneLine = std::string(1000, 'x') + "\n";
    std::string content;
    for (int i = 0; i < 20000; ++i) content += oneLine; // 20 MB
    const std::string source = file("many.txt");
    writeWholeFile(source, content);
    content.clear();
    content.shrink_to_fit();
    const long before = peakResidentKb();
    const std::string got = file("got");
    PeerProcess peer({"receive", pair.far(), std::to_string(20000 * 1000), got});
    ASSERT_TRUE(peer.waitForLine("ready", 10000));
    window->traitement_fichier(QString::fromStdString(source));
    ASSERT_EQ(peer.wait(60000), 0);
    EXPECT_LT(peakResidentKb() - before, 20 * 1024) << "kB more at the peak, for 20 MB sent";
}

} // namespace

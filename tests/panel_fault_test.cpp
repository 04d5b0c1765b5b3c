// The window on the real libraries when the far end vanishes, when another
// program holds the port, and with files that are binary or one long line.
#include "real_panel.h"
#include "resident_memory.h"
#include "serial_peer.h"
#include "text_boxes/shown_line.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

namespace {

class PanelFaults : public RealPanel {
  protected:
    // COM1 names a path that cannot be opened and COM2 the near end of a pty pair, whose far end a
    // peer process reads or holds.
    void SetUp() override {
        qputenv("QUORLIN_COM1", "/nonexistent/ttyS0");
        qputenv("QUORLIN_COM2", QByteArray::fromStdString(pair.near()));
    }
    void TearDown() override {
        // The panel is torn down first, then each file made through file() is unlinked, and last
        // the folder, which rmdir removes only once it is empty.
        RealPanel::TearDown();
        for (const std::string& f : files) unlink(f.c_str());
        rmdir(folder.c_str());
    }
    // Each path is recorded for TearDown; asking twice for one name lists its path twice.
    std::string file(const std::string& name) {
        files.push_back(folder + "/" + name);
        return files.back();
    }
    // The far end is back: a connect works again and data flows.
    void expectReconnectWorks() {
        // The far end is restarted before the connect on Command16, which must then raise no
        // message.
        pair.start();
        messages.clear();
        window->Command16->click();
        EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
        QTest::qWait(30);
        const std::string got = file("after");
        // The peer waits for 2 bytes, the "ok" sent below, and writes them to "after".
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
    // The box holds the last line sent, so it shows the sending went past the break to the file's
    // end.
    EXPECT_EQ(window->TextEnvoi->toPlainText(), "line 19999") << "the sending ran to its end";
    expectReconnectWorks();
}

TEST_F(PanelFaults, FarEndVanishingWhileReceiving) {
    start();
    // Reception is started; after the far end goes, its timer must still run and nothing must have
    // been received.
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
    // The click on Command3 holds the main thread for the 300 ms delay, so the far end is stopped
    // from another thread 100 ms into it.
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
    // With the near end held, both ports fail at start, and a later connect to COM2 fails the same
    // way.
    PeerProcess holder({"hold", pair.near(), "30"});
    ASSERT_TRUE(holder.waitForLine("held", 10000));
    start();
    EXPECT_EQ(messages, QStringList({"COM1 non prêt", "COM Interface Error"}));
    messages.clear();
    window->Command16->click();
    EXPECT_EQ(messages, QStringList{"COM2 non prêt"});
}

// Bytes this process has handed to write() so far.
long long bytesWritten() {
    // Each line reads as a field and a number; "wchar:" gives the count, and 0 comes back if it is
    // absent or the file cannot be read.
    std::ifstream io("/proc/self/io");
    for (std::string field; io >> field;) {
        long long value = 0;
        io >> value;
        if (field == "wchar:") return value;
    }
    return 0;
}

// The parameter is the long line's length in bytes.
class LongLineToAPeer : public PanelFaults, public testing::WithParamInterface<size_t> {};

// A binary line of megabytes goes out whole while the box shows its beginning,
// and a stop pressed while it goes out keeps the next line back.
TEST_P(LongLineToAPeer, GoesOutWholeAndAStopDuringItHoldsTheNextLine) {
    start();
    // Every byte but the line ends.
    std::string longLine;
    longLine.reserve(GetParam());
    // One byte is added per kept step, so the line ends at exactly GetParam() bytes; every 256
    // steps give 254 bytes, as 10 and 13 are skipped.
    for (size_t i = 0; longLine.size() < GetParam(); ++i) {
        const char c = char(i % 256);
        if (c != '\r' && c != '\n') longLine += c;
    }
    const std::string source = file("long.bin");
    writeWholeFile(source, longLine + "\r\nnext\r\n");
    const std::string got = file("got");
    // The long line, then the mark sent below after the stop.
    PeerProcess peer({"receive", pair.far(), std::to_string(longLine.size() + 1), got});
    ASSERT_TRUE(peer.waitForLine("ready", 10000));

    // The click comes once the line is going out: from another thread, as
    // the user's would, to be handled in the next line's event pump.
    std::atomic<bool> shown = false, done = false;
    std::thread user([&] {
        while (!shown && !done) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const long long before = bytesWritten();
        // After the box first shows, 64 << 10 = 65536 more bytes must be written before the stop
        // is queued; done ends both waits if the sending returns first.
        while (!done && bytesWritten() - before < (64 << 10))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        QMetaObject::invokeMethod(window->Command17, &QPushButton::click, Qt::QueuedConnection);
    });
    QByteArray shownBytes;
    QObject::connect(window->TextEnvoi, &SendingArea::textChanged, [&] {
        const ByteStore& held = window->TextEnvoi->store();
        // Only the first text handed to the box is kept.
        if (shownBytes.isEmpty()) shownBytes = held.bytes(0, held.size());
        shown = true;
    });
    resetPeakResident();
    const long residentBefore = residentKb();
    window->traitement_fichier(QString::fromStdString(source));
    // Unused when the address sanitizer compiles the check out.
    [[maybe_unused]] const long growthKb = peakResidentKb() - residentBefore;
    done = true;
    user.join();
    // "next" is held back by the stop, so the mark is the only byte after the long line; had
    // "next" gone out, got would differ.
    line->SENDSTRING("!");
    ASSERT_EQ(peer.wait(60000), 0);

    EXPECT_TRUE(readWholeFile(got) == longLine + "!") << "the long line whole, then nothing";
    EXPECT_EQ(window->TextEnvoi->toPlainText(), "next");
    EXPECT_LT(shownBytes.size(), shownLineLimit + 100) << "the box was handed the line's beginning";
    EXPECT_TRUE(shownBytes == shownLine(QByteArray::fromStdString(longLine)));
#ifndef __SANITIZE_ADDRESS__
    // For 10 MB the bound is 2 × 10240 + 16384 = 36864 kB.
    EXPECT_LT(growthKb, long(2 * GetParam() / 1024 + 16 * 1024)) << "kB more at the peak";
#endif
}

// The cases are named "10MB" and "50MB" from the parameter shifted by 20.
INSTANTIATE_TEST_SUITE_P(PanelFaults, LongLineToAPeer, testing::Values(10u << 20, 50u << 20),
                         [](const auto& p) { return std::to_string(p.param >> 20) + "MB"; });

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
    // The peer waits for 20000 × 1000 = 20000000 bytes, the x's of every line without its "\n".
    PeerProcess peer({"receive", pair.far(), std::to_string(20000 * 1000), got});
    ASSERT_TRUE(peer.waitForLine("ready", 10000));
    window->traitement_fichier(QString::fromStdString(source));
    ASSERT_EQ(peer.wait(60000), 0);
    // 20 × 1024 kB, so the peak must grow by less than the 20 MB file.
    EXPECT_LT(peakResidentKb() - before, 20 * 1024) << "kB more at the peak, for 20 MB sent";
}

} // namespace

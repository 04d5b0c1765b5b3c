// A record started from TxtRecu's menu on the real window, under X, while the
// receiver is idle: the bytes that come back on the loopback plug are in the
// record, stamped when they arrived, not when something read them.
#include "real_panel.h"
#include "record_reader.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <unistd.h>

namespace {

TEST_F(RealPanel, BytesBackOnThePlugAreRecordedWhenTheyArriveWhileTheReceiverIsIdle) {
    qputenv("QUORLIN_COM2", "loopback");
    const std::string folder = temporaryFolder();
    const std::string path = folder + "/trafic.pcapng";
    chosenSaveFile = QString::fromStdString(path);
    start();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    ASSERT_TRUE(chooseFromTheReceivedTextMenu(*window, "Enregistrer le trafic de la ligne…"));
    window->TextEnvoi->setPlainText(QStringLiteral("Bonjour"));
    window->Command6->click();
    // Nobody looks at the line while the bytes cross, nor before the record
    // stops: 7 characters take under 8 ms at the 9600 baud the window opens
    // with.
    QTest::qWait(100);
    ASSERT_TRUE(chooseFromTheReceivedTextMenu(*window, "Arrêter l'enregistrement"));
    EXPECT_EQ(line->INBUFFER(), 7) << "they came back and wait unread";

    const Recorded record = readRecord(path);
    unlink(path.c_str());
    rmdir(folder.c_str());
    EXPECT_EQ(record.status, 0);
    ASSERT_FALSE(record.packets.empty());
    // "Enregistrement commencé, port ouvert : COM2 : 9600,N,8,1 (loopback)"
    const std::string& opening = record.packets.front().comment;
    const size_t rate = opening.find("COM2 : ");
    ASSERT_NE(rate, std::string::npos) << opening;
    const double frameS = 10.0 / std::stod(opening.substr(rate + 7));
    double sentAt = 0;
    std::string received;
    for (const RecordedPacket& p : record.packets) {
        if (p.event == 1 && p.data == "Bonjour") sentAt = p.time;
        if (p.event != 2 || sentAt == 0) continue;
        // Byte i is on the far side one frame after byte i - 1; the sending's
        // stamp follows the line's start, a little later should the thread be
        // held up between the two.
        const double firstArrival = sentAt + double(received.size() + 1) * frameS;
        received += p.data;
        const double lastArrival = sentAt + double(received.size()) * frameS;
        EXPECT_GE(p.time, lastArrival - 0.001) << p.data;
        EXPECT_LT(p.time, firstArrival + 0.001) << p.data;
    }
    EXPECT_EQ(received, "Bonjour");
}

} // namespace

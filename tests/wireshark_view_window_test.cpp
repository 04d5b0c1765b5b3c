// "Voir la ligne dans Wireshark" on the real window, under X, with the
// loopback plug: a stub wireshark on the PATH reads the FIFO with tshark,
// which shows the bytes while the record runs, beside a file record.
#include "marks/record_mark.h"
#include "real_panel.h"
#include "record_reader.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class WiresharkView : public RealPanel {
  protected:
    void SetUp() override {
        qputenv("QUORLIN_COM2", "loopback");
        qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(folder_));
        qputenv("WIRESHARK_STUB_OUTPUT", QByteArray::fromStdString(shown_));
    }
    void TearDown() override {
        // The live output ends, and tshark with it.
        if (line) line->RECORD(QByteArray());
        RealPanel::TearDown();
        qputenv("PATH", path_);
        QDir(QString::fromStdString(folder_)).removeRecursively();
    }
    void setPath(const QByteArray& folder) { qputenv("PATH", folder + ":" + path_); }

    // The bytes tshark printed for the packets of `event` ("0x01" sent,
    // "0x02" received), in hex, one after another.
    QString shown(const QString& event) const {
        QFile file(QString::fromStdString(shown_));
        QString bytes;
        if (!file.open(QIODevice::ReadOnly)) return bytes;
        for (const QString& packet : QString::fromUtf8(file.readAll()).split('\n')) {
            const QStringList fields = packet.split('\t');
            if (fields.size() > 1 && fields[0] == event) bytes += fields[1];
        }
        return bytes;
    }
    bool shownBothWays(const QString& hex) const {
        return shown(QStringLiteral("0x01")).contains(hex) &&
               shown(QStringLiteral("0x02")).contains(hex);
    }
    void send(const QString& text) {
        window->TextEnvoi->setPlainText(text);
        window->Command6->click();
    }
    // TxtRecu's menu, popped up as a right click does: each entry's text and
    // whether it can be chosen.
    QList<QPair<QString, bool>> menuEntries() {
        QWidget* viewport = window->TxtRecu->viewport();
        const QPoint at(20, 20);
        QContextMenuEvent click(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
        QApplication::sendEvent(viewport, &click);
        QMenu* menu = nullptr;
        QList<QPair<QString, bool>> entries;
        if (!QTest::qWaitFor([&] {
                menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                return menu && menu->isVisible();
            }))
            return entries;
        for (QAction* action : menu->actions())
            entries.append({action->text(), action->isEnabled()});
        menu->close();
        return entries;
    }

    const QByteArray path_ = qgetenv("PATH");
    const std::string folder_ = temporaryFolder();
    const std::string shown_ = folder_ + "/vu.txt";
};

// "Bonjour" in hex, as tshark prints the bytes.
const QString bonjour = QStringLiteral("426f6e6a6f7572");

TEST_F(WiresharkView, TheLineShowsLiveBesideTheFileRecordAndGoesOnAlone) {
    setPath(WIRESHARK_STUB_FOLDER);
    start();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    ASSERT_TRUE(chooseFromTheReceivedTextMenu(*window, "Voir la ligne dans Wireshark"));
    const std::string fifo = folder_ + "/tavrell-ligne-" +
                             std::to_string(QCoreApplication::applicationPid()) + "-1.fifo";
    ASSERT_TRUE(waitFor([&] { return QFile::exists(QString::fromStdString(shown_) + ".args"); }));
    QFile args(QString::fromStdString(shown_) + ".args");
    ASSERT_TRUE(args.open(QIODevice::ReadOnly));
    EXPECT_EQ(args.readAll().toStdString(), "-k\n-i\n" + fifo + "\n");
    struct stat made {};
    ASSERT_EQ(stat(fifo.c_str(), &made), 0);
    EXPECT_TRUE(S_ISFIFO(made.st_mode));
    EXPECT_EQ(made.st_mode & 0777, 0600u);

    // What comes before Wireshark opens the FIFO is missed: "Salut" until it
    // shows.
    EXPECT_TRUE(waitFor(
        [&] {
            send(QStringLiteral("Salut"));
            QTest::qWait(200);
            return shownBothWays(QStringLiteral("53616c7574"));
        },
        30000));

    const std::string file = folder_ + "/trafic.pcapng";
    chosenSaveFile = QString::fromStdString(file);
    ASSERT_TRUE(chooseFromTheReceivedTextMenu(*window, "Enregistrer le trafic de la ligne…"));
    send(QStringLiteral("Bonjour"));
    // Sent and back on the plug, shown while both records run.
    EXPECT_TRUE(waitFor([&] { return shownBothWays(bonjour); }, 20000));
    ASSERT_TRUE(chooseFromTheReceivedTextMenu(*window, "Arrêter l'enregistrement"));
    const Recorded saved = readRecord(file);
    EXPECT_EQ(saved.status, 0);
    std::string savedBytes;
    for (const RecordedPacket& p : saved.packets)
        if (p.event == 1 || p.event == 2) savedBytes += p.data;
    EXPECT_EQ(savedBytes, "BonjourBonjour");

    // The file's record stopped, the live one goes on.
    send(QStringLiteral("Encore"));
    EXPECT_TRUE(waitFor([&] { return shownBothWays(QStringLiteral("456e636f7265")); }, 20000));
    EXPECT_EQ(line->RECORDSTATE(), 1);
    auto* mark = window->findChild<RecordMark*>();
    ASSERT_NE(mark, nullptr);
    EXPECT_TRUE(mark->isVisible());
    EXPECT_EQ(mark->toolTip(), "Le trafic de la ligne est montré en direct dans Wireshark.");

    // Wireshark closed: the record ends as asked, the mark goes, no error.
    QFile pid(QString::fromStdString(shown_) + ".pid");
    ASSERT_TRUE(pid.open(QIODevice::ReadOnly));
    ASSERT_EQ(kill(pid.readAll().trimmed().toInt(), SIGTERM), 0);
    send(QStringLiteral("Après"));
    EXPECT_TRUE(waitFor([&] { return !mark->isVisible(); }, 10000));
    EXPECT_EQ(line->RECORDSTATE(), 0);
}

TEST_F(WiresharkView, WithoutWiresharkTheEntrySaysHowToGetIt) {
    const QString empty = QString::fromStdString(folder_) + QStringLiteral("/vide");
    QDir().mkpath(empty);
    qputenv("PATH", QFile::encodeName(empty));
    start();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    const QPair<QString, bool> expected{
        QStringLiteral("Voir la ligne dans Wireshark (à installer : sudo apt install wireshark)"),
        false};
    EXPECT_TRUE(menuEntries().contains(expected));
}

} // namespace

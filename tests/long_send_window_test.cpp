// Long sends on the real event loop under Xvfb, on the loopback plug: the
// window handles another X client's messages all along, what was sent comes back
// whole and in order, the box comes once the library has taken the last
// byte; a stop half-way, and closing the window half-way.
#include "event_wait.h"
#include "marks/sending_mark.h"
#include "real_panel.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <thread>
#include <unistd.h>
#include <xcb/xcb.h>

namespace {

QByteArray letters(qsizetype size) {
    QByteArray text(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i) text[i] = char('a' + i % 26);
    return text;
}

// Counts the client messages the window's event loop has taken from the X
// server.
class MessageCount final : public QAbstractNativeEventFilter {
  public:
    MessageCount() { QCoreApplication::instance()->installNativeEventFilter(this); }
    ~MessageCount() override { QCoreApplication::instance()->removeNativeEventFilter(this); }
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t" ||
            (static_cast<xcb_generic_event_t*>(message)->response_type & 0x7f) !=
                XCB_CLIENT_MESSAGE)
            return false;
        ++handled;
        return true; // the test's own: Qt would warn of it
    }
    std::atomic<int> handled = 0;
};

// While `sending` holds, another X client sends the window a message every
// 50 ms, as a window manager's ping does: whether the window's loop took
// each before the next, allowing it a second (one held for the whole send
// never does).
bool answersAllAlong(QWidget* window, const std::function<bool()>& sending, int& messages) {
    MessageCount count;
    std::atomic<bool> over = false;
    std::atomic<int> made = 0, unanswered = 0;
    const xcb_window_t target = xcb_window_t(window->winId());
    std::thread peer([&] {
        using std::chrono::milliseconds;
        xcb_connection_t* x = xcb_connect(nullptr, nullptr);
        xcb_client_message_event_t ping{};
        ping.response_type = XCB_CLIENT_MESSAGE;
        ping.format = 32;
        ping.window = target;
        ping.type = XCB_ATOM_STRING;
        while (!over) {
            const int before = count.handled;
            xcb_send_event(x, 0, target, XCB_EVENT_MASK_NO_EVENT,
                           reinterpret_cast<const char*>(&ping));
            xcb_flush(x);
            ++made;
            for (int waited = 0; count.handled == before && !over && waited < 1000; waited += 5)
                std::this_thread::sleep_for(milliseconds(5));
            if (count.handled == before && !over) ++unanswered;
            std::this_thread::sleep_for(milliseconds(50));
        }
        xcb_disconnect(x);
    });
    const bool ended = runLoopUntil([&] { return !sending(); }, 60000);
    over = true;
    peer.join();
    messages = made;
    return ended && unanswered == 0;
}

class LongSendWindow : public RealPanel {
  protected:
    void SetUp() override {
        qputenv("QUORLIN_COM2", "loopback");
        start();
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    void connectAt(const char* baud) {
        window->Vitesse->setEditText(QLatin1String(baud));
        window->Command16->click();
        QTest::qWait(30);
    }
    SendingMark* mark() const { return window->findChild<SendingMark*>(); }
    qsizetype received() const { return window->TxtRecu->store().size(); }
    QByteArray receivedBytes() const { return window->TxtRecu->store().bytes(0, received()); }
};

TEST_F(LongSendWindow, TenThousandCharactersAt9600GoOutWhileTheWindowAnswers) {
    const QByteArray text = letters(10000);
    window->TextEnvoi->setPlainText(QString::fromLatin1(text));
    window->Command2->click(); // the receiver on
    qsizetype heldAtTheBox = -1;
    duringMessage = [&] {
        // Every byte is on the line, arrived, or shown: none left to take.
        heldAtTheBox = line->OUTBUFFER() + line->INBUFFER() + received();
    };
    window->Command6->click();
    EXPECT_TRUE(messages.isEmpty()) << "the whole text taken at the click";
    int pings = 0;
    EXPECT_TRUE(answersAllAlong(
        window.get(), [&] { return messages.isEmpty(); }, pings))
        << pings << " pings";
    EXPECT_GT(pings, 100) << "the send did not last";
    EXPECT_EQ(messages, QStringList{"chaine envoyé"});
    EXPECT_EQ(heldAtTheBox, text.size());
    EXPECT_TRUE(runLoopUntil([&] { return received() == text.size(); }, 5000)) << received();
    EXPECT_TRUE(receivedBytes() == text);
}

TEST_F(LongSendWindow, AStopHalfWaySendsNoMoreAndSaysHowMuchWent) {
    const QByteArray text = letters(10000);
    window->TextEnvoi->setPlainText(QString::fromLatin1(text));
    window->Command2->click();
    window->Command6->click();
    ASSERT_TRUE(runLoopUntil([&] { return received() >= 5000; }, 20000));
    ASSERT_TRUE(mark()->isVisible());
    QTest::mouseClick(mark(), Qt::LeftButton);
    ASSERT_EQ(messages.size(), 1);
    const QString prefix = QStringLiteral("Envoi arrêté après ");
    ASSERT_TRUE(messages[0].startsWith(prefix) && messages[0].endsWith(" octets sur 10000"))
        << messages[0].toStdString();
    const qsizetype sent = messages[0].mid(prefix.size()).section(' ', 0, 0).toLongLong();
    EXPECT_GT(sent, 5000);
    EXPECT_LT(sent, 10000);
    EXPECT_FALSE(mark()->isVisible());
    // What the library held drains, then nothing more comes.
    runLoopUntil([&] { return received() == sent; }, 3000);
    QTest::qWait(300);
    EXPECT_EQ(received(), sent);
    EXPECT_TRUE(receivedBytes() == text.left(sent));
}

// 200 kB at 230 400 baud, far faster than the receiver's byte a tick: the
// far end is read whole, as a peer would, by READSTRING.
TEST_F(LongSendWindow, AFileOf200KilobytesAt230400GoesOutWhileTheWindowAnswers) {
    connectAt("230400");
    QByteArray content;
    for (int i = 0; content.size() < 200000; ++i) content += letters(1 + i * 37 % 3000) + "\r\n";
    const QString path = QDir::temp().filePath(QStringLiteral("long_send_%1.txt").arg(getpid()));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    QByteArray farEnd;
    QTimer reader;
    QObject::connect(&reader, &QTimer::timeout, [&] { farEnd += line->READSTRING(); });
    reader.start(20);
    bool sending = true;
    chosenFile = path;
    QTimer::singleShot(0, window.get(), [&] {
        window->mnuEnvoyer->trigger();
        sending = false;
    });
    int pings = 0;
    EXPECT_TRUE(answersAllAlong(
        window.get(), [&] { return sending; }, pings))
        << pings;
    EXPECT_GT(pings, 100) << "the sending did not last";
    QByteArray expected = content;
    expected.replace("\r\n", "");
    EXPECT_TRUE(runLoopUntil([&] { return farEnd.size() >= expected.size(); }, 5000));
    EXPECT_TRUE(farEnd == expected) << farEnd.size() << " of " << expected.size();
    EXPECT_TRUE(messages.isEmpty());
    QFile::remove(path);
}

struct CloseCase {
    const char* name;
    bool file; // else "Envoyer une chaine"
};

class ClosingHalfWay : public LongSendWindow, public testing::WithParamInterface<CloseCase> {};

// The program's own loop ends once its window is closed, a nested one of a
// file sending included.
TEST_P(ClosingHalfWay, EndsTheEventLoop) {
    const QByteArray text = letters(10000);
    const QString path = QDir::temp().filePath(QStringLiteral("closing_%1.txt").arg(getpid()));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    chosenFile = path;
    window->TextEnvoi->setPlainText(QString::fromLatin1(text));
    window->Command2->click();
    QTimer::singleShot(0, window.get(), [&] {
        if (GetParam().file)
            window->mnuEnvoyer->trigger();
        else
            window->Command6->click();
    });
    QTimer halfWay;
    QObject::connect(&halfWay, &QTimer::timeout, [&] {
        if (received() >= 3000) window->close();
    });
    halfWay.start(10);
    QTimer::singleShot(30000, qApp, &QCoreApplication::quit);
    QElapsedTimer clock;
    clock.start();
    const bool quitOnClose = QApplication::quitOnLastWindowClosed();
    QApplication::setQuitOnLastWindowClosed(true);
    QApplication::exec();
    QApplication::setQuitOnLastWindowClosed(quitOnClose);
    EXPECT_LT(clock.elapsed(), 20000) << "the window's closing did not end the loop";
    EXPECT_FALSE(window->isVisible());
    EXPECT_LT(received(), text.size());
    EXPECT_TRUE(messages.isEmpty());
    QFile::remove(path);
}

INSTANTIATE_TEST_SUITE_P(LongSendWindow, ClosingHalfWay,
                         testing::Values(CloseCase{"EnvoyerUneChaine", false},
                                         CloseCase{"FileSending", true}),
                         [](const auto& p) { return std::string(p.param.name); });

} // namespace

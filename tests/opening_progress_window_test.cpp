// The sign of life of an OPENCOM that waits on a network server, on the real
// libraries and the real X event loop: the small window that names the port
// and the server appears, as the X server sees it, within a second, and is
// gone before any message; with a server that answers at once it never
// appears. Another X client watches which windows are mapped.
#include "opening/opening_progress.h"
#include "real_panel.h"
#include "remote_servers.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <mutex>
#include <poll.h>
#include <thread>
#include <xcb/xcb.h>

namespace {

using Clock = std::chrono::steady_clock;

// Every top-level window mapped or unmapped, as another client of the X
// server sees it, with the milliseconds since the watch began.
class MapWatch {
  public:
    struct Change {
        long long atMs;
        xcb_window_t window;
        bool mapped;
    };

    MapWatch() : x_(xcb_connect(nullptr, nullptr)) {
        root_ = xcb_setup_roots_iterator(xcb_get_setup(x_)).data->root;
        const uint32_t mask[] = {XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY};
        xcb_change_window_attributes(x_, root_, XCB_CW_EVENT_MASK, mask);
        xcb_flush(x_);
        thread_ = std::thread([this] { watch(); });
    }
    ~MapWatch() {
        stop_ = true;
        thread_.join();
        xcb_disconnect(x_);
    }

    std::vector<Change> changesOf(xcb_window_t window) const {
        const std::lock_guard<std::mutex> hold(lock_);
        std::vector<Change> of;
        for (const Change& change : changes_)
            if (change.window == window) of.push_back(change);
        return of;
    }
    std::vector<Change> mapsOtherThan(xcb_window_t window) const {
        const std::lock_guard<std::mutex> hold(lock_);
        std::vector<Change> other;
        for (const Change& change : changes_)
            if (change.mapped && change.window != window) other.push_back(change);
        return other;
    }

    // Asked of the X server on this connection: whether `window` is on screen.
    bool viewable(xcb_window_t window) const {
        xcb_get_window_attributes_reply_t* reply =
            xcb_get_window_attributes_reply(x_, xcb_get_window_attributes(x_, window), nullptr);
        const bool shown = reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
        free(reply);
        return shown;
    }

  private:
    void watch() {
        while (!stop_) {
            pollfd p{xcb_get_file_descriptor(x_), POLLIN, 0};
            poll(&p, 1, 20);
            const std::lock_guard<std::mutex> hold(lock_);
            while (xcb_generic_event_t* event = xcb_poll_for_event(x_)) {
                // Sent events (a client's own notice of an unmap) are left out.
                const long long atMs =
                    std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - began_)
                        .count();
                if (event->response_type == XCB_MAP_NOTIFY)
                    changes_.push_back(
                        {atMs, reinterpret_cast<xcb_map_notify_event_t*>(event)->window, true});
                else if (event->response_type == XCB_UNMAP_NOTIFY)
                    changes_.push_back(
                        {atMs, reinterpret_cast<xcb_unmap_notify_event_t*>(event)->window, false});
                free(event);
            }
        }
    }

    xcb_connection_t* x_;
    xcb_window_t root_;
    const Clock::time_point began_ = Clock::now();
    std::atomic<bool> stop_{false};
    mutable std::mutex lock_;
    std::vector<Change> changes_;
    std::thread thread_;
};

// The sentence of each painting of the progress window, in order.
class PaintWatch final : public QObject {
  public:
    explicit PaintWatch(std::function<void(QWidget*)> painted) : painted_(std::move(painted)) {
        QApplication::instance()->installEventFilter(this);
    }
    ~PaintWatch() override { QApplication::instance()->removeEventFilter(this); }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && qobject_cast<QLabel*>(watched) &&
            qobject_cast<OpeningProgress*>(static_cast<QWidget*>(watched)->window()))
            painted_(static_cast<QWidget*>(watched));
        return false;
    }

  private:
    std::function<void(QWidget*)> painted_;
};

class OpeningProgressWindow : public RealPanel {
  protected:
    OpeningProgress* progress() const { return window->findChild<OpeningProgress*>(); }
    xcb_window_t progressOnX() const { return xcb_window_t(progress()->winId()); }

    // Waits up to a second, as a user would look, for the X server to have
    // the progress window off screen.
    bool progressGone() const {
        for (int i = 0; i < 50 && watch.viewable(progressOnX()); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return progress()->isHidden() && !watch.viewable(progressOnX());
    }

    MapWatch watch;
};

std::string serverOf(const std::string& url) {
    return url.substr(url.find("://") + 3);
}

TEST_F(OpeningProgressWindow, StartUpOnSilentServersShowsEachWaitAndThenTheMessagesAsBefore) {
    SilentServer server1, server2;
    qputenv("QUORLIN_COM1", QByteArray::fromStdString(server1.url()));
    qputenv("QUORLIN_COM2", QByteArray::fromStdString(server2.url()));
    QStringList painted; // each sentence once, as it first showed
    const PaintWatch paints([&](QWidget* label) {
        const QString text = static_cast<QLabel*>(label)->text();
        if (painted.isEmpty() || painted.last() != text) painted << text;
    });
    int messagesWithProgressShown = 0;
    duringMessage = [&] { messagesWithProgressShown += !progressGone(); };
    start();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));

    EXPECT_EQ(messages, QStringList({"COM1 non prêt", "COM Interface Error"}));
    EXPECT_EQ(messagesWithProgressShown, 0);
    const QString com1 = QString::fromStdString("Connexion de COM1 à " + serverOf(server1.url()));
    const QString com2 = QString::fromStdString("Connexion de COM2 à " + serverOf(server2.url()));
    EXPECT_EQ(painted, QStringList({com2 + "…", com1 + "…"}));
    // One appearance per OPENCOM, each gone before the next, the first
    // within a second of start; the window itself only after them all.
    const std::vector<MapWatch::Change> changes = watch.changesOf(progressOnX());
    ASSERT_EQ(changes.size(), 6u);
    for (size_t i = 0; i < changes.size(); ++i) EXPECT_EQ(changes[i].mapped, i % 2 == 0) << i;
    EXPECT_LT(changes[0].atMs, 1000);
    const auto windowMapped = watch.changesOf(xcb_window_t(window->winId()));
    ASSERT_FALSE(windowMapped.empty());
    EXPECT_GE(windowMapped.front().atMs, changes.back().atMs);
}

TEST_F(OpeningProgressWindow, AClickOnASilentServerShowsItOverTheWindowWithTheBusyPointer) {
    SilentServer server;
    qputenv("QUORLIN_COM1", QByteArray::fromStdString(server.url()));
    qputenv("QUORLIN_COM2", "loopback");
    start();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    bool busy = false, overTheWindow = false;
    const PaintWatch paints([&](QWidget* label) {
        busy = QApplication::overrideCursor() &&
               QApplication::overrideCursor()->shape() == Qt::WaitCursor;
        overTheWindow = window->frameGeometry().contains(label->window()->geometry());
    });
    bool goneAtTheMessage = false;
    duringMessage = [&] { goneAtTheMessage = progressGone(); };
    window->Option1->click();

    EXPECT_EQ(messages, QStringList{"COM1 non prêt"});
    EXPECT_TRUE(busy);
    EXPECT_TRUE(overTheWindow);
    EXPECT_TRUE(goneAtTheMessage);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(OpeningProgressWindow, AServerThatAnswersAtOnceNeverShowsIt) {
    // Late enough that OPENCOM calls back meanwhile.
    ScriptedServer server([](int fd) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        agreeToOpen(fd);
        readRequests(fd, 0);
    });
    qputenv("QUORLIN_COM2", QByteArray::fromStdString(server.url()));
    start();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    window->Option2->click();
    window->Command16->click();
    window->Command14->click(); // the server's turn ends
    // Long enough for a map to reach the watch.
    QTest::qWait(200);

    EXPECT_TRUE(messages.isEmpty()) << messages.join(", ").toStdString();
    EXPECT_TRUE(watch.mapsOtherThan(xcb_window_t(window->winId())).empty());
    EXPECT_FALSE(progress()->testAttribute(Qt::WA_WState_Created)) << "never even made";
}

} // namespace

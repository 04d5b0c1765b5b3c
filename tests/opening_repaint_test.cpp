// The window while OPENCOM waits on a silent network server, on the real X
// event loop: it repaints and answers the window manager's ping, while no
// tick, no timer, no click handler and no resize handler runs (nothing that
// calls the libraries) until OPENCOM has returned. Another X client plays
// the user and the window manager.
#include "real_panel.h"
#include "remote_servers.h"

#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <cstring>
#include <gtest/gtest.h>
#include <poll.h>
#include <thread>
#include <xcb/xcb.h>

namespace {

xcb_atom_t atom(xcb_connection_t* x, const char* name) {
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(x, xcb_intern_atom(x, 0, uint16_t(strlen(name)), name), nullptr);
    const xcb_atom_t found = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply);
    return found;
}

// What the user and the window manager do to the window from their own X
// connection: a click at `at` (window coordinates), the window covered and
// uncovered, then a ping, whose answer is awaited up to `answerMs`.
class OtherClient {
  public:
    explicit OtherClient(xcb_window_t window) : window_(window) {
        x_ = xcb_connect(nullptr, nullptr);
        root_ = xcb_setup_roots_iterator(xcb_get_setup(x_)).data->root;
    }
    ~OtherClient() { xcb_disconnect(x_); }

    void click(QPoint at) {
        for (const int type : {XCB_BUTTON_PRESS, XCB_BUTTON_RELEASE}) {
            xcb_button_press_event_t event{};
            event.response_type = uint8_t(type);
            event.detail = 1;
            event.event = window_;
            event.root = root_;
            event.same_screen = 1;
            event.event_x = int16_t(at.x());
            event.event_y = int16_t(at.y());
            event.state = type == XCB_BUTTON_RELEASE ? uint16_t(XCB_BUTTON_MASK_1) : uint16_t(0);
            xcb_send_event(x_, 0, window_, XCB_EVENT_MASK_NO_EVENT,
                           reinterpret_cast<const char*>(&event));
        }
        xcb_flush(x_);
    }

    // As the user dragging the window's edge.
    void resize(QSize size) {
        const uint32_t values[] = {uint32_t(size.width()), uint32_t(size.height())};
        xcb_configure_window(x_, window_, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
                             values);
        xcb_flush(x_);
    }

    // What the window shows in `area`, as the X server has it.
    std::string pixels(QRect area) {
        xcb_get_image_reply_t* image = xcb_get_image_reply(
            x_,
            xcb_get_image(x_, XCB_IMAGE_FORMAT_Z_PIXMAP, window_, int16_t(area.x()),
                          int16_t(area.y()), uint16_t(area.width()), uint16_t(area.height()), ~0u),
            nullptr);
        if (!image) return {};
        const std::string bytes(reinterpret_cast<const char*>(xcb_get_image_data(image)),
                                size_t(xcb_get_image_data_length(image)));
        free(image);
        return bytes;
    }

    // Covers the window with a magenta one, uncovers it, and waits up to
    // `waitMs` for `area` to show `shown` again: the X server keeps no copy
    // of what was covered, so only a repaint brings it back.
    bool repaintedAfterCovering(QRect area, const std::string& shown, int waitMs) {
        const xcb_window_t cover = xcb_generate_id(x_);
        const uint32_t values[] = {0xff00ff, 1};
        const QRect whole(QPoint(0, 0), area.bottomRight() + QPoint(1, 1));
        xcb_create_window(x_, XCB_COPY_FROM_PARENT, cover, window_, 0, 0, uint16_t(whole.width()),
                          uint16_t(whole.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT,
                          values);
        xcb_map_window(x_, cover);
        const bool covered = pixels(area) != shown;
        xcb_destroy_window(x_, cover);
        xcb_flush(x_);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
        while (std::chrono::steady_clock::now() < deadline) {
            if (pixels(area) == shown) return covered;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    // As a window manager asks: the answer comes back to the root window.
    bool pingAnswered(int answerMs) {
        const uint32_t mask[] = {XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY |
                                 XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT};
        xcb_change_window_attributes(x_, root_, XCB_CW_EVENT_MASK, mask);
        const xcb_atom_t protocols = atom(x_, "WM_PROTOCOLS"), ping = atom(x_, "_NET_WM_PING");
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window_;
        event.type = protocols;
        event.data.data32[0] = ping;
        event.data.data32[1] = 4242; // the time stamp the answer carries back
        event.data.data32[2] = window_;
        xcb_send_event(x_, 0, window_, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char*>(&event));
        xcb_flush(x_);
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(answerMs);
        bool answered = false;
        while (!answered && std::chrono::steady_clock::now() < deadline) {
            pollfd p{xcb_get_file_descriptor(x_), POLLIN, 0};
            poll(&p, 1, 20);
            while (xcb_generic_event_t* got = xcb_poll_for_event(x_)) {
                if ((got->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
                    const auto* answer = reinterpret_cast<xcb_client_message_event_t*>(got);
                    answered |= answer->data.data32[0] == ping && answer->data.data32[1] == 4242;
                }
                free(got);
            }
        }
        const uint32_t none[] = {0};
        xcb_change_window_attributes(x_, root_, XCB_CW_EVENT_MASK, none);
        xcb_flush(x_);
        return answered;
    }

  private:
    xcb_connection_t* x_;
    xcb_window_t window_, root_ = 0;
};

TEST_F(RealPanel, RepaintsDuringANetworkOpencomAndRunsNothingElse) {
    SilentServer server;
    qputenv("QUORLIN_COM1", QByteArray::fromStdString(server.url()));
    qputenv("QUORLIN_COM2", "loopback");
    start();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    window->Timer3->start(); // as "Go" does: its handler calls the libraries

    // What happens while the click on "COM1" runs, before its message.
    bool inClick = false;
    const auto duringOpencom = [&] { return inClick && messages.isEmpty(); };
    int ticks = 0, clicks = 0, clicksDuring = 0;
    QObject::connect(window->Timer1, &PeriodicTick::timeout, [&] { ticks += duringOpencom(); });
    QObject::connect(window->Timer3, &QTimer::timeout, [&] { ticks += duringOpencom(); });
    QObject::connect(window->Command14, &QPushButton::clicked, [&] {
        ++clicks;
        clicksDuring += duringOpencom();
    });
    const QPoint closecom = window->Command14->mapTo(window.get(), QPoint(5, 5));
    // A label that nothing changes.
    const QRect label(window->Label2->mapTo(window.get(), QPoint(0, 0)), window->Label2->size());
    const int receptionWidth = window->TxtRecu->width();
    const QSize wider = window->size() + QSize(100, 0);
    OtherClient other(xcb_window_t(window->winId()));
    const std::string labelShown = other.pixels(label);
    ASSERT_FALSE(labelShown.empty());
    std::atomic<bool> repainted{false}, pinged{false};
    std::thread otherClient([&] {
        while (!server.accepted) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        other.click(closecom);
        other.resize(wider);
        repainted = other.repaintedAfterCovering(label, labelShown, 2000);
        pinged = other.pingAnswered(2000);
    });
    inClick = true;
    window->Option1->click();
    inClick = false;
    // No event ran since OPENCOM returned: what the other client saw came
    // within it.
    otherClient.join();

    EXPECT_EQ(messages, QStringList{"COM1 non prêt"});
    EXPECT_TRUE(pinged);
    EXPECT_TRUE(repainted);
    EXPECT_EQ(ticks, 0);
    EXPECT_EQ(clicksDuring, 0);
    EXPECT_EQ(window->TxtRecu->width(), receptionWidth) << "the resize handler waits";
    EXPECT_TRUE(waitFor([&] { return clicks == 1; })) << "the click comes once OPENCOM is done";
    EXPECT_TRUE(waitFor([&] { return window->TxtRecu->width() == receptionWidth + 100; }))
        << window->TxtRecu->width() << " after the resize";
}

} // namespace

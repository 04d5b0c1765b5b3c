/*
 * Drives the X server's pointer through XTEST on a connection of its own. Each fake event is
 * followed by a round trip, so the server has acted on it before the call returns. If connecting
 * fails, no connection is kept and every call does nothing.
 */
#include "x_pointer.h"

#include <cstdlib>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

XPointer::XPointer() {
    xcb_connection_t* x = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(x)) {
        xcb_disconnect(x);
        return;
    }
    x_ = x;
    // The first screen's root window, which the faked coordinates refer to.
    root_ = xcb_setup_roots_iterator(xcb_get_setup(x_)).data->root;
}

XPointer::~XPointer() {
    if (x_) xcb_disconnect(x_);
}

void XPointer::fake(uint8_t type, uint8_t detail, QPoint at) {
    if (!x_) return;
    xcb_test_fake_input(x_, type, detail, XCB_CURRENT_TIME, root_, int16_t(at.x()), int16_t(at.y()),
                        0);
    // A round trip: the server has handled the request when it answers.
    free(xcb_get_input_focus_reply(x_, xcb_get_input_focus(x_), nullptr));
}

void XPointer::moveTo(QPoint screenPoint) {
    fake(XCB_MOTION_NOTIFY, 0, screenPoint);
}

void XPointer::pressLeft() {
    fake(XCB_BUTTON_PRESS, 1, {});
}

void XPointer::releaseLeft() {
    fake(XCB_BUTTON_RELEASE, 1, {});
}

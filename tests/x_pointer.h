// The X server's own pointer, moved and pressed through the XTEST extension
// on a connection of its own: what a user's mouse does, so that a drag runs
// Qt's real drag loop. Usable from a thread other than the window's.
#pragma once

#include <QPoint>

struct xcb_connection_t;

class XPointer {
  public:
    XPointer();
    ~XPointer();
    XPointer(const XPointer&) = delete;
    XPointer& operator=(const XPointer&) = delete;

    bool connected() const { return x_ != nullptr; }
    // To a point of the screen (a widget's mapToGlobal).
    void moveTo(QPoint screenPoint);
    void pressLeft();
    void releaseLeft();

  private:
    // Sends the fake event and waits until the server has taken it.
    void fake(uint8_t type, uint8_t detail, QPoint at);

    xcb_connection_t* x_ = nullptr;
    uint32_t root_ = 0;
};

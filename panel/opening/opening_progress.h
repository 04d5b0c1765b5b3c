// A sign of life while OPENCOM waits on a network server, which may take
// seconds, at start-up before the window shows as well as after a click:
// once the wait has lasted a moment, a small window names the port and the
// server and shows the seconds waited against OPENCOM's limit, and the mouse
// pointer is the busy one. It is driven by OPENCOM's wait callback only: it
// has no timer, nothing to click and takes no focus, and it is gone as soon
// as OPENCOM returns. A port that opens at once never shows it.
#pragma once

#include <QElapsedTimer>
#include <QWidget>

class QLabel;
class QProgressBar;

class OpeningProgress final : public QWidget {
    Q_OBJECT

  public:
    // Shown over `panel` once that is on screen, else in the screen's middle.
    explicit OpeningProgress(QWidget* panel);

    // Around each OPENCOM of COMn.
    void begin(int port);
    void end();
    // From OPENCOM's wait callback.
    void waited();

  private:
    void appear();
    void placeOverPanel();

    QWidget* panel_;
    QLabel* portAndServer_;
    QProgressBar* waitedAgainstLimit_;
    QElapsedTimer sinceOpening_;
    int port_ = 0; // 0 outside OPENCOM
};

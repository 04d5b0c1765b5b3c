// Holds a window's repaints to one per display frame. The receiver's tick
// runs the event pump a thousand times a second, and each pump would
// otherwise repaint whatever changed since the last one.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

class QWidget;

// The length of one display frame on the window's screen.
int displayFrameMs(const QWidget* window);

class RepaintPacer : public QObject {
  public:
    explicit RepaintPacer(QWidget* window);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QWidget* window_;
    QElapsedTimer sinceRepaint_;
    QTimer deferred_;
};

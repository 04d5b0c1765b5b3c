// A small mark at the left end under TxtRecu, "Envoi : N / M octets", shown
// while a send has been going for more than 0.3 s: a short send never shows
// it. A click on it asks to stop the send. It reads the queue's progress on
// a timer of its own, a few times a second, never in the ticks.
#pragma once

#include <QWidget>

class QLabel;
class QTimer;
class SendQueue;

class SendingMark final : public QWidget {
    Q_OBJECT

  public:
    SendingMark(SendQueue& queue, QWidget* parent);

    // Keeps the mark's left end at `left`, its top at `top`, and its
    // picture `height` high.
    void placeLeftEndAt(int left, int top, int height);

  signals:
    void stopRequested();

  protected:
    void mousePressEvent(QMouseEvent* event) override;

  private:
    void busyChanged(bool busy);
    void showProgress();

    SendQueue& queue_;
    QTimer* shownAfter_;
    QTimer* refresh_;
    QLabel* picture_;
    QLabel* text_;
    int height_ = 16;
};

// A small mark beside TxtRecu that tells whether the line's traffic is being
// recorded: a red dot while a record runs, a warning with the reason once a
// write error (a full disk) has stopped it, nothing otherwise. The state is
// read on a timer of its own, once a second, and when the tip is about to
// show: the library reports the error then, and no box opens from a tick.
#pragma once

#include "line_io.h"

#include <QWidget>

class QLabel;
class QTimer;

class RecordMark final : public QWidget {
    Q_OBJECT

  public:
    RecordMark(LineIO& line, QWidget* parent);

    // Reads the record's state and shows it.
    void readState();
    // The state last read: 1 while a record runs, 0 with none, or minus the
    // error that stopped it.
    int16_t state() const { return state_; }
    // The file of the window's own record, named in the tip; empty for a
    // record the environment asked for.
    void setFileName(const QString& fileName);
    // Whether the line is watched live in Wireshark, told in the tip when no
    // file is written.
    void setWatchedLive(bool watched);
    // No more readings from the timer: the window is closing.
    void stopReading();
    // Keeps the mark's right end at `right`, its top at `top`, and its
    // pictures `height` high, whatever its text.
    void placeRightEndAt(int right, int top, int height);

  signals:
    // After each reading, what was read.
    void stateRead(int16_t state);

  protected:
    bool event(QEvent* event) override;

  private:
    void showState(const QPixmap& picture, const QString& text, const QString& tip);
    void place();

    LineIO& line_;
    QTimer* timer_;
    QLabel* picture_;
    QLabel* text_;
    int16_t state_ = 0;
    QString fileName_;
    bool watchedLive_ = false;
    int right_ = 0, top_ = 0, height_ = 16;
};

// Why a record stopped, in a few French words: "disque plein" for a full
// disk or quota.
QString recordErrorText(int error);

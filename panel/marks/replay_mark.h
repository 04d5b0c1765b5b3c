// A small mark beside the record's, under TxtRecu, shown while a record is
// being played again on the line: a green arrow and "Relecture en cours".
#pragma once

#include <QWidget>

class QLabel;

class ReplayMark final : public QWidget {
    Q_OBJECT

  public:
    explicit ReplayMark(QWidget* parent);

    // Shown, its tip naming the record played.
    void showFor(const QString& fileName);
    // Keeps the mark's right end at `right`, its top at `top`, and its
    // picture `height` high.
    void placeRightEndAt(int right, int top, int height);

  private:
    QLabel* picture_;
    QLabel* text_;
    int height_ = 16;
};

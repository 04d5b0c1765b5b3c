// The tool tips of the port buttons: which device the port is, asked of the
// library each time a tip is about to show, so that an adapter plugged in or
// pulled since shows as it is; in French.
#pragma once

#include "line_io.h"

#include <QObject>
#include <map>

class QWidget;

class PortToolTip final : public QObject {
  public:
    PortToolTip(LineIO& line, QObject* parent);

    // `widget`'s tip becomes the description of COMn.
    void attach(QWidget* widget, int16_t port);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    LineIO& line_;
    std::map<QObject*, int16_t> ports_;
};

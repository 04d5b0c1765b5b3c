#include "port_tool_tip.h"

#include "common/port_info_text.h"

#include <QEvent>
#include <QWidget>

PortToolTip::PortToolTip(LineIO& line, QObject* parent) : QObject(parent), line_(line) {}

void PortToolTip::attach(QWidget* widget, int16_t port) {
    ports_[widget] = port;
    widget->installEventFilter(this);
}

bool PortToolTip::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        // The widget then shows its tip as usual, or none when it is empty.
        if (const auto found = ports_.find(watched); found != ports_.end())
            static_cast<QWidget*>(watched)->setToolTip(
                plainToolTip(frenchPortInfo(line_.PORTINFO(found->second))));
    }
    return QObject::eventFilter(watched, event);
}

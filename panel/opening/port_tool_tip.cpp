#include "port_tool_tip.h"

#include "utf8_plain_text.h"

#include <QEvent>
#include <QWidget>

PortToolTip::PortToolTip(LineIO& line, QObject* parent) : QObject(parent), line_(line) {}

void PortToolTip::attach(QWidget* widget, int16_t port) {
    ports_[widget] = port;
    widget->installEventFilter(this);
}

namespace {

// A tool tip takes text that looks like markup as rich text: the text is
// always given as rich text, escaped, so that it shows as it is, its lines
// kept and never wrapped.
QString plainToolTip(const QByteArray& utf8) {
    if (utf8.isEmpty()) return {};
    return QStringLiteral("<p style=\"white-space:pre\">") + utf8PlainText(utf8).toHtmlEscaped() +
           QStringLiteral("</p>");
}

} // namespace

bool PortToolTip::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        // The widget then shows its tip as usual, or none when it is empty.
        if (const auto found = ports_.find(watched); found != ports_.end())
            static_cast<QWidget*>(watched)->setToolTip(plainToolTip(line_.PORTINFO(found->second)));
    }
    return QObject::eventFilter(watched, event);
}

/*
 * Cuts long lines to shownLineLimit bytes plus a length note; ShownLine keeps the whole line until
 * the box's text changes.
 */
#include "shown_line.h"

#include "eight_bit_text.h"
#include "number_text.h"
#include "sending_area.h"

QByteArray shownLine(const QByteArray& line) {
    if (line.size() <= shownLineLimit) return line;
    return line.first(shownLineLimit) +
           toEightBit(QStringLiteral(" \u2026 [ligne de ") + numberText(int64_t(line.size())) +
                      QStringLiteral(" octets, suite non affichée]"));
}

ShownLine::ShownLine(SendingArea* box) : QObject(box), box_(box) {
    connect(box, &SendingArea::textChanged, this, [this] { line_.reset(); });
}

void ShownLine::show(const QByteArray& line) {
    box_->setBytes(shownLine(line));
    // Set after setBytes, so a textChanged raised by it cannot clear the line.
    line_ = line;
}

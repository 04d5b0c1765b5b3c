/*
 * Shows a long line cut to shownLineLimit bytes, followed by a mark giving its full length, and
 * keeps the whole line beside the box until the user edits the text.
 */
#include "shown_line.h"

#include "eight_bit_text.h"
#include "number_text.h"

#include <QPlainTextEdit>

QString shownLine(const QByteArray& line) {
    if (line.size() <= shownLineLimit) return fromEightBit(line);
    return fromEightBit(QByteArray::fromRawData(line.constData(), shownLineLimit)) +
           QStringLiteral(" \u2026 [ligne de ") + numberText(int64_t(line.size())) +
           QStringLiteral(" octets, suite non affichée]");
}

ShownLine::ShownLine(QPlainTextEdit* box) : QObject(box), box_(box) {
    connect(box, &QPlainTextEdit::textChanged, this, [this] { line_.reset(); });
}

void ShownLine::show(const QByteArray& line) {
    box_->setPlainText(shownLine(line));
    // setPlainText fires textChanged, which resets line_, so the line is stored only after the
    // text is set.
    line_ = line;
}

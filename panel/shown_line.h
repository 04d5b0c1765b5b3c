// What TextEnvoi shows of a line from a file being sent. The box lays its
// whole text out again on every change, at a cost that grows faster than the
// text (a megabyte took seconds), so a line longer than shownLineLimit bytes
// shows its first shownLineLimit bytes and then a mark that gives the line's
// length and says the rest is not shown. The line itself goes out whole.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <optional>

class QPlainTextEdit;

inline constexpr qsizetype shownLineLimit = 4096;

QString shownLine(const QByteArray& line);

// A line of a file shown in a box, and the line itself while the box shows it
// unchanged: so that the line sent again from the box goes out whole, even
// when only its start is displayed.
class ShownLine final : public QObject {
  public:
    explicit ShownLine(QPlainTextEdit* box);

    // The box shows shownLine(line).
    void show(const QByteArray& line);
    // The line the box shows, until its text changes (the user's edit).
    const std::optional<QByteArray>& line() const { return line_; }

  private:
    QPlainTextEdit* box_;
    std::optional<QByteArray> line_;
};

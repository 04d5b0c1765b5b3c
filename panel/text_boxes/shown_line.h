// What TextEnvoi shows of a line from a file being sent. A file may hold
// lines of any length, and each is copied into the box before it goes, so a
// line longer than shownLineLimit bytes shows its first shownLineLimit bytes
// and then a mark that gives the line's length and says the rest is not
// shown: the copy costs what a short line's does. The line itself goes out
// whole.
#pragma once

#include <QByteArray>
#include <QObject>
#include <optional>

class SendingArea;

inline constexpr qsizetype shownLineLimit = 4096;

// The bytes the box holds to show `line`.
QByteArray shownLine(const QByteArray& line);

// A line of a file shown in a box, and the line itself while the box shows it
// unchanged: so that the line sent again from the box goes out whole, even
// when only its start is displayed.
class ShownLine final : public QObject {
  public:
    explicit ShownLine(SendingArea* box);

    // The box shows shownLine(line).
    void show(const QByteArray& line);
    // The line the box shows, until its text changes (the user's edit).
    const std::optional<QByteArray>& line() const { return line_; }

  private:
    SendingArea* box_;
    std::optional<QByteArray> line_;
};

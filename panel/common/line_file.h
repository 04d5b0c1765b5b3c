// A text file read one line at a time, never whole. A line ends at CR, CR LF
// or LF (Linux files end lines with LF alone); every other byte, NUL
// included, stays in the line.
#pragma once

#include <QByteArray>
#include <QString>
#include <array>
#include <cstddef>
#include <memory>

class LineFile {
  public:
    // Empty when the name is empty or is not a regular file that can be read;
    // anything else (a FIFO, a device) is refused without being opened.
    static std::unique_ptr<LineFile> open(const QString& name);
    ~LineFile();
    LineFile(const LineFile&) = delete;
    LineFile& operator=(const LineFile&) = delete;

    // True when no byte is left, or the file cannot be read further.
    bool atEnd();
    // The next line without its end; false when the read fails. A line of
    // any length is taken in whole blocks, in time linear in its length.
    bool readLine(QByteArray& line);

  private:
    explicit LineFile(int fd) : fd_(fd) {}
    // Reads the next block when the last one is used up; false when nothing
    // is left or the read fails.
    bool haveBytes();

    int fd_;
    bool failed_ = false;
    std::array<char, 64 * 1024> block_;
    size_t next_ = 0, end_ = 0; // the unread part of block_
};

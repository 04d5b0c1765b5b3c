/*
 * Reads a regular file through one 64 KiB block. open checks the file's kind by name, then again
 * on the descriptor. haveBytes refills the block only once next_ reaches end_, and readLine scans
 * each block for CR or LF, carrying a line across refills.
 */
#include "line_file.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

std::unique_ptr<LineFile> LineFile::open(const QString& name) {
    if (name.isEmpty()) return nullptr;
    const QByteArray path = QFile::encodeName(name);
    // The kind first: opening a tty raises its DTR and RTS, opening a FIFO
    // wakes its writer.
    struct stat named {};
    if (stat(path.constData(), &named) != 0 || !S_ISREG(named.st_mode)) return nullptr;
    // Non-blocking all the same: the name may have changed since.
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat opened {};
    // The descriptor must be the very file the name named: if the name was swapped between stat
    // and open, the device or inode differs and the file is closed unread.
    if (fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_dev != named.st_dev ||
        opened.st_ino != named.st_ino) {
        ::close(fd);
        return nullptr;
    }
    return std::unique_ptr<LineFile>(new LineFile(fd));
}

LineFile::~LineFile() {
    ::close(fd_);
}

bool LineFile::haveBytes() {
    if (next_ < end_) return true;
    if (failed_) return false;
    ssize_t got;
    do got = ::read(fd_, block_.data(), block_.size());
    while (got < 0 && errno == EINTR);
    failed_ = got < 0;
    next_ = 0;
    end_ = got > 0 ? size_t(got) : 0;
    return end_ > 0;
}

bool LineFile::atEnd() {
    return !haveBytes();
}

bool LineFile::readLine(QByteArray& line) {
    line.clear();
    while (haveBytes()) {
        const char* const from = block_.data() + next_;
        const char* const to = block_.data() + end_;
        const char* const lineEnd =
            std::find_if(from, to, [](char c) { return c == '\r' || c == '\n'; });
        line.append(from, lineEnd - from);
        next_ = size_t(lineEnd - block_.data());
        if (lineEnd == to) continue;
        ++next_;
        // A CR may end a block while its LF starts the next one: haveBytes refills the block, and
        // the LF is then skipped at next_ 0.
        if (*lineEnd == '\r' && haveBytes() && block_[next_] == '\n') ++next_;
        return true;
    }
    // At end of file this returns true, with the last line that had no end or with an empty one;
    // only a failed read gives false.
    return !failed_;
}

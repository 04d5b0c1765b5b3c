/*
 * Opens a regular file for reading and reads it line by line, where a line ends at LF, CR or CR
 * LF. open checks the name, the opening, the file's kind and the stdio stream in turn, and closes
 * the descriptor on each failure.
 */
#include "line_file.h"

#include <QFile>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

std::unique_ptr<LineFile> LineFile::open(const QString& name) {
    if (name.isEmpty()) return nullptr;
    // O_NONBLOCK keeps the open call from blocking on a FIFO, which the S_ISREG check then
    // refuses.
    const int fd = ::open(QFile::encodeName(name).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat about {};
    if (fstat(fd, &about) != 0 || !S_ISREG(about.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    std::FILE* file = fdopen(fd, "rb");
    if (!file) {
        ::close(fd);
        return nullptr;
    }
    return std::unique_ptr<LineFile>(new LineFile(file));
}

LineFile::~LineFile() {
    std::fclose(file_);
}

bool LineFile::atEnd() {
    const int c = getc_unlocked(file_);
    if (c == EOF) return true;
    // atEnd peeks at one byte and puts it back.
    ungetc(c, file_);
    return false;
}

bool LineFile::readLine(QByteArray& line) {
    line.clear();
    for (int c; (c = getc_unlocked(file_)) != EOF;) {
        if (c == '\n') return true;
        if (c == '\r') {
            const int next = getc_unlocked(file_);
            if (next != '\n' && next != EOF) ungetc(next, file_);
            return true;
        }
        line.append(char(c));
    }
    // End of file returns true even with nothing read, so a caller checks atEnd first; false comes
    // only from a read error.
    return !std::ferror(file_);
}

// LineFile refuses what is not a regular file without opening it: opening a
// tty raises its DTR and RTS, opening a FIFO wakes its writer. inotify tells
// whether anyone opened the node, without tracing the program.
#include "common/line_file.h"

#include <QTemporaryDir>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Watches one path for opens from its creation on.
class OpenWatch {
  public:
    explicit OpenWatch(const std::string& path)
        : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)),
          watch_(inotify_add_watch(fd_, path.c_str(), IN_OPEN)) {}
    ~OpenWatch() { close(fd_); }
    bool valid() const { return fd_ >= 0 && watch_ >= 0; }
    bool sawAnOpen() const {
        alignas(inotify_event) char events[4096];
        return read(fd_, events, sizeof events) > 0;
    }

  private:
    int fd_, watch_;
};

// A pseudo-terminal's far end: its near end's path is `path`.
class PseudoTerminal {
  public:
    PseudoTerminal() : master_(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC)) {
        if (master_ >= 0 && grantpt(master_) == 0 && unlockpt(master_) == 0)
            path = ptsname(master_);
    }
    ~PseudoTerminal() { close(master_); }
    std::string path;

  private:
    int master_;
};

struct KindCase {
    const char* name;
    // Makes the node in `folder`; its path.
    std::string (*make)(const std::string& folder);
    bool usable;
    friend void PrintTo(const KindCase& c, std::ostream* os) { *os << c.name; }
};

class LineFileKinds : public testing::TestWithParam<KindCase> {
  protected:
    QTemporaryDir folder_;
};

TEST_P(LineFileKinds, OpensARegularFileOnlyAndNothingElseIsOpened) {
    const std::string path = GetParam().make(folder_.path().toStdString());
    ASSERT_FALSE(path.empty());
    const OpenWatch watch(path); // a link's target
    ASSERT_TRUE(watch.valid());
    const auto file = LineFile::open(QString::fromStdString(path));
    EXPECT_EQ(file != nullptr, GetParam().usable);
    EXPECT_EQ(watch.sawAnOpen(), GetParam().usable) << "opened only when usable";
}

std::string regularFile(const std::string& folder) {
    const std::string path = folder + "/lines.txt";
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    const bool written = fd >= 0 && write(fd, "a\n", 2) == 2;
    if (fd >= 0) close(fd);
    return written ? path : std::string();
}
std::string fifo(const std::string& folder) {
    const std::string path = folder + "/fifo";
    return mkfifo(path.c_str(), 0600) == 0 ? path : std::string();
}
std::string pseudoTerminal(const std::string&) {
    static PseudoTerminal pty; // its far end stays open for the cases' life
    return pty.path;
}
std::string directory(const std::string& folder) {
    return folder;
}
std::string symbolicLinkToAPseudoTerminal(const std::string& folder) {
    const std::string path = folder + "/link";
    return symlink(pseudoTerminal(folder).c_str(), path.c_str()) == 0 ? path : std::string();
}

INSTANTIATE_TEST_SUITE_P(
    Panel, LineFileKinds,
    testing::Values(KindCase{"RegularFile", regularFile, true}, KindCase{"Fifo", fifo, false},
                    KindCase{"PseudoTerminal", pseudoTerminal, false},
                    KindCase{"Directory", directory, false},
                    KindCase{"LinkToAPseudoTerminal", symbolicLinkToAPseudoTerminal, false}),
    [](const auto& p) { return std::string(p.param.name); });

} // namespace

// Tests of what a user sees run on a real X server: a private Xvfb started
// here, on a display number it picks itself. Listing the tests (test
// discovery, at build time) needs no display.
#include "common/process_settings.h"
#include "common/qt_french.h"

#include <QApplication>
#include <csignal>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class VirtualDisplay {
  public:
    VirtualDisplay() {
        int ready[2];
        if (pipe(ready) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            close(ready[0]);
            const std::string fd = std::to_string(ready[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24",
                   "-nolisten", "tcp", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(ready[1]);
        // Xvfb writes its display number once it accepts connections.
        char c;
        while (read(ready[0], &c, 1) == 1 && c != '\n') number_ += c;
        close(ready[0]);
    }
    ~VirtualDisplay() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    std::string name() const { return number_.empty() ? std::string() : ":" + number_; }

  private:
    pid_t pid_ = -1;
    std::string number_;
};

} // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests)) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        return RUN_ALL_TESTS();
    }
    VirtualDisplay display;
    if (display.name().empty()) {
        std::fprintf(stderr, "Xvfb did not start\n");
        return 1;
    }
    qputenv("DISPLAY", QByteArray::fromStdString(display.name()));
    qputenv("QT_QPA_PLATFORM", "xcb");
    // No session bus goes with the private display: saying so spares the
    // connection attempt, whose buffer libdbus never frees.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    applyProcessSettings();
    QApplication app(argc, argv);
    installQtFrench();
    return RUN_ALL_TESTS();
}

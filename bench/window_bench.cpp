// The panel's window on a real X server (Xvfb), where painting and layout
// cost what they cost a user: the receiver, its appends, its ticks.
#include "bench_panel.h"

#include <QApplication>
#include <QPushButton>
#include <cstdio>

namespace {

// Where "Recevoir Code" is in the window, for clicking it in the program.
int printReceiveButton(int argc, char** argv) {
    QApplication app(argc, argv);
    BenchPanel panel("loopback");
    const QPoint centre =
        panel.window->Command2->mapTo(panel.window.get(), panel.window->Command2->rect().center());
    std::printf("%d %d\n", centre.x(), centre.y());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "xcb");
    if (argc > 1 && std::string(argv[1]) == "--receive-button")
        return printReceiveButton(argc, argv);
    return runPanelBenchmarks(argc, argv);
}

// Tests of the window on the real X event loop: run under Xvfb (xvfb-run),
// where nested event loops, ticks and painting behave as a user meets them.
#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

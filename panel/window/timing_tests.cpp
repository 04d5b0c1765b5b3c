// The timing corner: the clocks and delays of both libraries.
#include "test_com.h"

#include "common/box_text.h"
#include "number_text.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>

// Builds the timing controls on client_ and wires each to its handler; Timer3 is only created
// here, and nothing starts it until Go is clicked.
void TestCom::createTimingTests() {
    Command11 = button(QStringLiteral("TIMEINIT"), 6000, 3960, 1935, 255);
    TIMEINIT_TXT = new QLineEdit(client_);
    setBoxText(TIMEINIT_TXT, QStringLiteral("TIMEINIT"));
    place(TIMEINIT_TXT, 7920, 3960, 2055, 285);
    Command5 = button(QStringLiteral("Go"), 9960, 3960, 735, 255);
    Command4 = button(QStringLiteral("REALTIME"), 10680, 3960, 1455, 255);
    Command19 = button(QStringLiteral("TIMEINITUS"), 6000, 4320, 1935, 255);
    TIMEREADUS_TXT = new QLineEdit(client_);
    setBoxText(TIMEREADUS_TXT, QStringLiteral("TIMEREADUS"));
    place(TIMEREADUS_TXT, 7920, 4320, 2055, 285);
    Command18 = button(QStringLiteral("DELAYUS"), 10080, 4320, 2055, 255);
    Command3 = button(QStringLiteral("DELAY"), 6000, 5400, 1935, 255);
    HScroll2 = new QScrollBar(Qt::Horizontal, client_);
    HScroll2->setRange(0, 1000);
    HScroll2->setSingleStep(100); // an arrow click
    HScroll2->setPageStep(1);     // a click in the track
    place(HScroll2, 8040, 5400, 2175, 255);
    Label_DELAY = label(client_, QStringLiteral("DELAY=DELAY"), 10320, 5400, 2415, 255);
    // Timer3 only refreshes the two read-out boxes; Command5_Click starts and stops it.
    Timer3 = timer(10);

    connect(Command11, &QPushButton::clicked, this, &TestCom::Command11_Click);
    connect(Command19, &QPushButton::clicked, this, &TestCom::Command19_Click);
    connect(Command5, &QPushButton::clicked, this, &TestCom::Command5_Click);
    connect(Command4, &QPushButton::clicked, this, &TestCom::Command4_Click);
    connect(Command3, &QPushButton::clicked, this, &TestCom::Command3_Click);
    connect(Command18, &QPushButton::clicked, this, &TestCom::Command18_Click);
    connect(Timer3, &QTimer::timeout, this, &TestCom::Timer3_Timer);
}

void TestCom::Command11_Click() {
    services_.line.TIMEINIT();
}
void TestCom::Command19_Click() {
    services_.line.TIMEINITUS();
}

void TestCom::Command5_Click() {
    // Go toggles the timer, and the button text follows: "Stop" while the boxes refresh, "Go"
    // while they are still.
    if (!Timer3->isActive()) {
        Timer3->start();
        Command5->setText(QStringLiteral("Stop"));
    } else {
        Timer3->stop();
        Command5->setText(QStringLiteral("Go"));
    }
}

// On each tick, TIMEINIT_TXT shows TIMEREAD and TIMEREADUS_TXT shows TIMEREADUS, widened to
// int64_t before formatting.
void TestCom::Timer3_Timer() {
    setBoxText(TIMEINIT_TXT, numberText(services_.line.TIMEREAD()));
    setBoxText(TIMEREADUS_TXT, numberText(int64_t(services_.line.TIMEREADUS())));
}

void TestCom::Command3_Click() {
    // The scroll bar's 0..1000 value goes to DELAY as a double; the label is updated only after
    // DELAY returns, so it shows the last value waited for, e.g. "300 ms".
    services_.line.DELAY(double(HScroll2->value()));
    Label_DELAY->setText(numberText(int64_t(HScroll2->value())) + QStringLiteral(" ms"));
}

void TestCom::Command18_Click() {
    // DELAYUS is always called with 0 here, whatever the scroll bar holds.
    services_.line.DELAYUS(0);
}

void TestCom::Command4_Click() {
    if (Command4->text() == QStringLiteral("REALTIME")) {
        services_.line.NORMALTIME();
        Command4->setText(QStringLiteral("NORMALTIME"));
    } else {
        Command4->setText(QStringLiteral("REALTIME"));
        services_.line.REALTIME();
    }
}

// The buffer corner: counts, clearing, size, time-outs and the input lines.
#include "test_com.h"

#include "number_text.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollBar>

void TestCom::createBufferTests() {
    Command15 = button(QStringLiteral("INPUTS"), 6000, 4680, 1935, 255);
    Command12 = button(QStringLiteral("TIMEOUTS"), 6000, 4920, 1935, 255);
    Command13 = button(QStringLiteral("BUFFERSIZE"), 6000, 5160, 1935, 255);
    // Single and page steps of 1: each click moves one byte within 0..250.
    HScroll1 = new QScrollBar(Qt::Horizontal, client_);
    HScroll1->setRange(0, 250);
    HScroll1->setSingleStep(1);
    HScroll1->setPageStep(1);
    place(HScroll1, 8040, 5160, 2175, 255);
    Label_BUFFERSIZE =
        label(client_, QStringLiteral("BUFFERSIZE=BUFFERSIZE"), 10320, 5160, 2415, 255);
    Command8 = button(QStringLiteral("Clear buffer"), 6000, 5880, 1935, 255);
    Command9 = button(QStringLiteral("INBUFFER"), 6000, 6120, 1935, 255);
    Command10 = button(QStringLiteral("OUTBUFFER"), 6000, 6360, 1935, 255);

    connect(Command15, &QPushButton::clicked, this, &TestCom::Command15_Click);
    connect(Command12, &QPushButton::clicked, this, &TestCom::Command12_Click);
    connect(Command13, &QPushButton::clicked, this, &TestCom::Command13_Click);
    connect(Command8, &QPushButton::clicked, this, &TestCom::Command8_Click);
    connect(Command9, &QPushButton::clicked, this, &TestCom::Command9_Click);
    connect(Command10, &QPushButton::clicked, this, &TestCom::Command10_Click);
}

void TestCom::Command15_Click() {
    // The counts INPUTS, INBUFFER and OUTBUFFER return go to the message box as they are.
    services_.showMessage(numberText(int64_t(services_.line.INPUTS())));
}

void TestCom::Command12_Click() {
    // Always 10; the scroll bar plays no part here.
    services_.line.TIMEOUTS(10);
}

void TestCom::Command13_Click() {
    // The bar's value, at most 250, fits int16_t. The label changes only on this press: 128 shows
    // "128 En octets", and the label keeps its first text until the first press.
    services_.line.BUFFERSIZE(int16_t(HScroll1->value()));
    Label_BUFFERSIZE->setText(numberText(int64_t(HScroll1->value())) +
                              QStringLiteral(" En octets"));
}

void TestCom::Command8_Click() {
    services_.line.CLEARBUFFER();
}

void TestCom::Command9_Click() {
    services_.showMessage(QStringLiteral("Buffer=") +
                          numberText(int64_t(services_.line.INBUFFER())));
}

void TestCom::Command10_Click() {
    services_.showMessage(numberText(int64_t(services_.line.OUTBUFFER())));
}

// The byte receiver and the one-shot string fetch.
#include "test_com.h"

#include "eight_bit_text.h"
#include "number_text.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QTimer>

void TestCom::createReceiving() {
    Command2 = button(QStringLiteral("Recevoir Code"), 10320, 6360, 1935, 255);
    Command7 = button(QStringLiteral("Recevoir une chaine"), 10320, 6120, 1935, 255);
    Timer2 = timer(1);

    connect(Command2, &QPushButton::clicked, this, &TestCom::Command2_Click);
    connect(Command7, &QPushButton::clicked, this, &TestCom::Command7_Click);
    connect(Timer2, &QTimer::timeout, this, &TestCom::Timer2_Timer);
}

void TestCom::Command2_Click() {
    // The same button toggles the receiver: starting it empties TxtRecu, and stopping it writes
    // "timer off" there.
    if (!Timer2->isActive()) {
        TxtRecu->setPlainText(QString());
        Timer2->start();
    } else {
        TxtRecu->setPlainText(QStringLiteral("timer off"));
        Timer2->stop();
    }
}

void TestCom::Timer2_Timer() {
    const int16_t code = services_.line.READBYTE();
    // Only a value from 0 to 255 is a received byte; any other value adds nothing this tick.
    if (code >= 0 && code <= 255) {
        // After the end of the whole text, whatever the caret; inserting
        // there costs the same however long the text is.
        QTextCursor end(TxtRecu->document());
        end.movePosition(QTextCursor::End);
        end.insertText(QString(shownCharacterOfByte(static_cast<unsigned char>(code))));
    }
    // Runs every pending window event before returning, after each read.
    services_.pumpEvents();
}

void TestCom::Command7_Click() {
    // The string is fetched before INBUFFER is asked, so the count shown is what is left after the
    // fetch. The text shows only once the message box is closed.
    const QString received = shownText(services_.line.READSTRING());
    services_.showMessage(QStringLiteral("Buffer=") +
                          numberText(int64_t(services_.line.INBUFFER())));
    TxtRecu->setPlainText(received);
}

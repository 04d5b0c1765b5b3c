// Sending the codes 1 to 255, the typed text, XON, XOFF and the stepping code.
#include "test_com.h"

#include "common/box_text.h"
#include "common/send_queue.h"
#include "conversion_hexa.h"
#include "leading_number.h"
#include "number_text.h"
#include "text_boxes/shown_line.h"

#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <cmath>

namespace {

// The whole number nearest to a value, halves to even, as a 16-bit integer;
// 0 where it does not fit.
int16_t nearestInteger(double value) {
    const double whole = std::nearbyint(value);
    return whole >= -32768 && whole <= 32767 ? int16_t(whole) : int16_t(0);
}

} // namespace

void TestCom::createCodeSending() {
    Command21 = button(QStringLiteral("XON"), 8160, 5760, 855, 255);
    Command22 = button(QStringLiteral("XOFF"), 9000, 5760, 735, 255);
    Command20 = button(QStringLiteral("XON/XOFF"), 10320, 5760, 1815, 255);
    TextXONXOFF = new QLineEdit(client_);
    setBoxText(TextXONXOFF, QStringLiteral("XON/XOFF"));
    place(TextXONXOFF, 12120, 5760, 735, 285);
    Command6 = button(QStringLiteral("Envoyer une chaine"), 8280, 6120, 1935, 255);
    Command1 = button(QStringLiteral("Envoyer Code"), 8280, 6360, 1935, 255);
    sendQueue_ = new SendQueue(services_.line, *Timer1, this);
    // Escape stops a send, and only while one goes.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setEnabled(false);
    connect(escape, &QShortcut::activated, this, &TestCom::stopSending);
    connect(sendQueue_, &SendQueue::busyChanged, escape, &QShortcut::setEnabled);

    connect(Command21, &QPushButton::clicked, this, &TestCom::Command21_Click);
    connect(Command22, &QPushButton::clicked, this, &TestCom::Command22_Click);
    connect(Command20, &QPushButton::clicked, this, &TestCom::Command20_Click);
    connect(Command6, &QPushButton::clicked, this, &TestCom::Command6_Click);
    connect(Command1, &QPushButton::clicked, this, &TestCom::Command1_Click);
}

void TestCom::sendCodes(const QByteArray& codes, const std::function<void()>& done) {
    if (sendQueue_->busy()) {
        sendQueue_->send(codes, SendQueue::Call::sendByte, [done](bool stopped) {
            if (!stopped && done) done();
        });
        return;
    }
    for (const char code : codes)
        services_.line.SENDBYTE(int16_t(static_cast<unsigned char>(code)));
    if (done) done();
}

void TestCom::Command1_Click() {
    QByteArray codes;
    for (int code = 1; code <= 255; ++code) codes += char(code);
    sendCodes(codes, [this] {
        services_.showMessage(QStringLiteral("Code envoyé") +
                              numberText(int64_t(services_.line.OUTBUFFER())));
    });
}

void TestCom::Command6_Click() {
    // A line of a file, which the box may show only in part, goes out whole
    // until the user edits it.
    const std::optional<QByteArray>& fileLine = fileLineShown_->line();
    sendQueue_->send(fileLine ? *fileLine : TextEnvoi->bytesToSend(), SendQueue::Call::sendString,
                     [this](bool stopped) {
                         if (!stopped) services_.showMessage(QStringLiteral("chaine envoyé"));
                     });
}

void TestCom::stopSending() {
    if (!sendQueue_->busy()) return;
    const int64_t taken = sendQueue_->taken(), total = sendQueue_->total();
    stopSendingSilently();
    services_.showMessage(QStringLiteral("Envoi arrêté après %1 octets sur %2")
                              .arg(numberText(taken), numberText(total)));
}

void TestCom::stopSendingSilently() {
    if (file1_) arret_envoi = -1;
    sendQueue_->stop();
}

// A code outside 0..255 is passed on as it is, never queued: the library
// decides what it does with it.
void TestCom::sendCode(int16_t code) {
    if (code < 0 || code > 255)
        services_.line.SENDBYTE(code);
    else
        sendCodes(QByteArray(1, char(code)));
}

void TestCom::sendHexCode(const QString& hexDigits) {
    setBoxText(TextXONXOFF, conversion_hexa(hexDigits));
    sendCode(nearestInteger(leadingNumberValue(TextXONXOFF->text())));
}

void TestCom::Command21_Click() {
    sendHexCode(QStringLiteral("11"));
}
void TestCom::Command22_Click() {
    sendHexCode(QStringLiteral("13"));
}

void TestCom::Command20_Click() {
    const double next = std::nearbyint(leadingNumberValue(TextXONXOFF->text()) + 1);
    code_xonxoff = next > 255 ? int16_t(0) : nearestInteger(next);
    setBoxText(TextXONXOFF, numberText(int64_t(code_xonxoff)));
    sendCode(code_xonxoff);
}

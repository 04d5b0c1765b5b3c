// The byte receiver and the one-shot string fetch.
#include "test_com.h"

#include "common/sent_watch.h"
#include "eight_bit_text.h"
#include "marks/loss_indicator.h"
#include "marks/port_loss_mark.h"
#include "marks/record_mark.h"
#include "marks/replay_mark.h"
#include "marks/sending_mark.h"
#include "number_text.h"
#include "recording/record_replay.h"
#include "recording/traffic_record.h"
#include "recording/wireshark_view.h"
#include "text_boxes/reception_save.h"

#include <QMenu>
#include <QPushButton>
#include <QScopedValueRollback>

void TestCom::createReceiving() {
    Command2 = button(QStringLiteral("Recevoir Code"), 10320, 6360, 1935, 255);
    Command7 = button(QStringLiteral("Recevoir une chaine"), 10320, 6120, 1935, 255);
    Timer2 = new PeriodicTick(1, this);
    lossIndicator_ = new LossIndicator(services_.line, client_);
    recordMark_ = new RecordMark(services_.line, client_);
    replayMark_ = new ReplayMark(client_);
    portLossMark_ = new PortLossMark(services_.line, client_);
    sendingMark_ = new SendingMark(*sendQueue_, client_);
    connect(sendingMark_, &SendingMark::stopRequested, this, &TestCom::stopSending);
    placeReceptionMarks();
    // The record's mark changes its width as its state changes.
    recordMark_->installEventFilter(this);
    // The send's mark stands right of a port lost, when that shows.
    portLossMark_->installEventFilter(this);
    trafficRecord_ = new TrafficRecord(services_, *recordMark_, this);
    wiresharkView_ = new WiresharkView(services_, *recordMark_, this);
    recordReplay_ = new RecordReplay(
        services_, {Check5, Check6, Check7}, *Timer1, *replayMark_,
        [this] { return settingsAfterPortName().mid(1); }, [this] { return file1_ != nullptr; },
        this);
    TxtRecu->setMenuEntries([this](QMenu& menu) {
        menu.addAction(QStringLiteral("Enregistrer la réception…"), this,
                       [this] { saveReception(*TxtRecu, services_); });
        menu.addAction(QStringLiteral("Enregistrer ce qui est affiché…"), this,
                       [this] { saveShownReception(*TxtRecu, services_); });
        TxtRecu->addViewMenu(menu);
        trafficRecord_->addMenuEntries(menu);
        wiresharkView_->addMenuEntry(menu);
        recordReplay_->addMenuEntries(menu);
    });
    sentWatch_->setSent([this](QByteArrayView bytes) { TxtRecu->appendSent(bytes); });

    connect(Command2, &QPushButton::clicked, this, &TestCom::Command2_Click);
    connect(Command7, &QPushButton::clicked, this, &TestCom::Command7_Click);
    connect(Timer2, &PeriodicTick::timeout, this, &TestCom::Timer2_Timer);
}

void TestCom::Command2_Click() {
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
    if (code >= 0 && code <= 255) {
        const auto byte = static_cast<unsigned char>(code);
        TxtRecu->appendByte(byte);
        if (receivedWhileFetching_) *receivedWhileFetching_ += shownCharacterOfByte(byte);
    }
    // A tick that falls due inside this pump, or inside a box or a file
    // sending started from it, takes its byte but runs no pump of its own:
    // ticks nest one deep, however long the box stays open.
    if (receiverPumping_) return;
    const QScopedValueRollback pumping(receiverPumping_, true);
    services_.pumpEvents();
}

void TestCom::Command7_Click() {
    const QString received = shownText(services_.line.READSTRING());
    // The receiver may run while the box is open; what it takes then is
    // gone from the line, so it follows the fetched string.
    QString receivedMeanwhile;
    {
        const QScopedValueRollback fetching(receivedWhileFetching_, &receivedMeanwhile);
        services_.showMessage(QStringLiteral("Buffer=") +
                              numberText(int64_t(services_.line.INBUFFER())));
    }
    TxtRecu->setPlainText(received + receivedMeanwhile);
}

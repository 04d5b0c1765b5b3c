// The modem-line panel: input lines to their boxes, boxes to the output
// lines, and every line to its pin on the connector picture.
#include "test_com.h"

#include "common/captioned_frame.h"
#include "common/check_value.h"
#include "pictures.h"
#include "pin_mark.h"
#include "pin_table.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>

namespace {

QCheckBox* lineBox(const QString& caption, QWidget* frame) {
    // A plain check box. Its place is set by the caller, in twips inside its frame.
    return new QCheckBox(caption, frame);
}

void showWhenOn(QWidget* mark, int16_t boxValue) {
    // Any non-zero box value shows the mark, and 0 hides it.
    mark->setVisible(boxValue != 0);
}

} // namespace

void TestCom::createModemLinePanel() {
    // Children of a frame are placed in twips from that frame's corner, not the client area's.
    Frame2 = new CaptionedFrame(QStringLiteral("Entrée"), client_);
    place(Frame2, 120, 120, 5535, 2415);
    Check3 = lineBox(QStringLiteral("DCD Data Carrier Detect"), Frame2);
    place(Check3, 120, 240, 2535, 375);
    Check1 = lineBox(QStringLiteral("CTS Clear To Send"), Frame2);
    place(Check1, 120, 600, 2535, 375);
    Check2 = lineBox(QStringLiteral("DSR  Data Send Request"), Frame2);
    place(Check2, 120, 960, 2535, 495);
    Check4 = lineBox(QStringLiteral("RI Ring Indicator"), Frame2);
    place(Check4, 120, 1440, 2535, 375);
    // Label3[0]–[3] describe the four inputs in Frame2, and Label3[4]–[6] the three outputs in
    // Frame1. That is all seven entries.
    Label3[0] = label(Frame2, QStringLiteral("Détection de porteuse."), 2880, 360, 2055, 255);
    Label3[1] = label(Frame2, QStringLiteral("Prêt à emettre."), 2880, 720, 2055, 255);
    Label3[2] = label(Frame2, QStringLiteral("Emmission prête."), 2880, 1080, 2055, 255);
    Label3[3] = label(Frame2, QStringLiteral("Indicateur de sonnerie."), 2880, 1440, 2055, 255);

    Frame1 = new CaptionedFrame(QStringLiteral("Sortie"), client_);
    place(Frame1, 120, 2520, 5535, 1935);
    Check5 = lineBox(QStringLiteral("TXD Transmit Data"), Frame1);
    place(Check5, 120, 240, 2535, 375);
    Check6 = lineBox(QStringLiteral("DTR  Data Terminal Ready"), Frame1);
    place(Check6, 120, 600, 2895, 495);
    Check7 = lineBox(QStringLiteral("RTS Request To Send"), Frame1);
    place(Check7, 120, 1080, 2895, 495);
    Label3[4] = label(Frame1, QStringLiteral("Emission de données."), 3240, 240, 2055, 255);
    Label3[5] = label(Frame1, QStringLiteral("Terminal prêt."), 3240, 720, 2055, 255);
    Label3[6] = label(Frame1, QStringLiteral("Demande d'emmission."), 3240, 1200, 2055, 255);

    BrocheDB9 = new CaptionedFrame(QStringLiteral("BrocheDB9"), client_);
    place(BrocheDB9, 5640, 120, 7095, 3495);
    // Created in stacking order: picture, red marks above it, green above red.
    Image1 = new QLabel(BrocheDB9);
    Image1->setPixmap(connectorPicture());
    Image1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The picture's and the marks' places come from pin_table.h.
    place(Image1, picturePlace.left, picturePlace.top, 6720, 2985);
    for (int i = 1; i <= 9; ++i) {
        // Marks are numbered by pin, 1 to 9. The place tables are zero-based, hence i − 1, and
        // slot 0 of each array stays null.
        Pin_rouge[i] = new PinMark(QColor(0xff, 0, 0), BrocheDB9);
        place(Pin_rouge[i], redMarkPlaces[i - 1].left, redMarkPlaces[i - 1].top, markWidth,
              markHeight);
    }
    for (int i = 1; i <= 9; ++i) {
        Pin_verte[i] = new PinMark(QColor(0, 0xff, 0), BrocheDB9);
        place(Pin_verte[i], greenMarkPlaces[i - 1].left, greenMarkPlaces[i - 1].top, markWidth,
              markHeight);
    }

    // Timer1 is started here and also handed to RecordReplay in createReceiving, so the modem
    // panel is polled from the start.
    Timer1 = new PeriodicTick(1, this);
    connect(Timer1, &PeriodicTick::timeout, this, &TestCom::Timer1_Timer);
    Timer1->start();
}

void TestCom::layGreenMarksOverRed() {
    // Hidden and on the red marks: the whole connector shows red.
    for (int i = 1; i <= 9; ++i) {
        // Two moves, first x and then y. Each keeps the other coordinate as it stands, ending
        // exactly on the red mark.
        Pin_verte[i]->move(Pin_rouge[i]->x(), Pin_verte[i]->y());
        Pin_verte[i]->move(Pin_verte[i]->x(), Pin_rouge[i]->y());
        // Hidden green marks let the red beneath show. Timer1_Timer then shows only the green
        // marks of lines that are on.
        Pin_verte[i]->hide();
    }
}

void TestCom::Timer1_Timer() {
    LineIO& line = services_.line;
    // The inputs CTS, DSR, DCD and RI go into Check1–Check4. The three outputs are then driven
    // from Check5–Check7, so unchecking a box drops its line on the next tick.
    setCheckValue(Check1, line.CTS());
    setCheckValue(Check2, line.DSR());
    setCheckValue(Check3, line.DCD());
    setCheckValue(Check4, line.RI());
    // Any non-zero box value sets the line to 1.
    line.TXD(checkValue(Check5) != 0 ? 1 : 0);
    line.DTR(checkValue(Check6) != 0 ? 1 : 0);
    line.RTS(checkValue(Check7) != 0 ? 1 : 0);
    // Standard DB9 pins: DCD 1, TXD 3, DTR 4, DSR 6, RTS 7, CTS 8, RI 9. Pins 2 and 5 have no box,
    // so their green marks stay hidden.
    showWhenOn(Pin_verte[8], checkValue(Check1));
    showWhenOn(Pin_verte[6], checkValue(Check2));
    showWhenOn(Pin_verte[1], checkValue(Check3));
    showWhenOn(Pin_verte[9], checkValue(Check4));
    showWhenOn(Pin_verte[3], checkValue(Check5));
    showWhenOn(Pin_verte[4], checkValue(Check6));
    showWhenOn(Pin_verte[7], checkValue(Check7));
}

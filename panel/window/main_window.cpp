// The window itself, its start-up, the connection row, resize and shut-down.
#include "test_com.h"

#include "common/line_file.h"
#include "common/panel_font.h"
#include "common/send_queue.h"
#include "common/sent_watch.h"
#include "eight_bit_text.h"
#include "marks/loss_indicator.h"
#include "marks/port_loss_mark.h"
#include "marks/record_mark.h"
#include "marks/replay_mark.h"
#include "marks/sending_mark.h"
#include "number_text.h"
#include "opening/opening_progress.h"
#include "opening/opening_repaint.h"
#include "opening/port_tool_tip.h"
#include "pictures.h"
#include "recording/record_replay.h"
#include "recording/traffic_record.h"
#include "text_boxes/repaint_pacer.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

namespace {

// At 96 dpi these are 13050 × 96 / 1440 = 870 and 9465 × 96 / 1440 = 631 pixels.
constexpr int clientWidthTwips = 13050, clientHeightTwips = 9465;
// The two wide text areas end this far short of the client area's width.
constexpr int textAreaMarginTwips = 300;

// Colours are given as 0x00BBGGRR.
QColor bgr(unsigned value) {
    // For example, bgr(0x0000FF00) takes 0x00 as red, 0xFF as green and 0x00 as blue, giving pure
    // green.
    return QColor(value & 0xff, (value >> 8) & 0xff, (value >> 16) & 0xff);
}

void setBackground(QWidget* widget, QColor colour) {
    QPalette palette = widget->palette();
    // A label fills from the Window role, a button from the Button role.
    palette.setColor(widget->backgroundRole(), colour);
    widget->setPalette(palette);
    // Without this a label leaves its background unpainted, and the palette colour set above never
    // shows.
    widget->setAutoFillBackground(true);
}

// An editable list whose text may be any value. NoInsert keeps typed values out of the entries,
// and settingsAfterPortName reads the shown text, not only an entry.
QComboBox* settingList(QWidget* parent) {
    auto* list = new QComboBox(parent);
    list->setEditable(true);
    list->setInsertPolicy(QComboBox::NoInsert);
    // Typed text stays as typed: no completion, no change of case.
    list->setCompleter(nullptr);
    // The arrow keys and the drop-down start from the entry shown; a text
    // that is no entry leaves the last one current.
    QObject::connect(list, &QComboBox::editTextChanged, list, [list](const QString& text) {
        // Exact match only: "9600" selects that entry, while "96" or "9600 " finds nothing and
        // leaves the current index alone.
        const int shown = list->findText(text, Qt::MatchFixedString | Qt::MatchCaseSensitive);
        if (shown >= 0) list->setCurrentIndex(shown);
    });
    return list;
}

// The same services on `line`.
PanelServices onLine(PanelServices services, LineIO& line) {
    // Keeps every other service as it came and only puts `line` in place of the old line.
    return {line,
            std::move(services.showMessage),
            std::move(services.pumpEvents),
            std::move(services.chooseFileName),
            std::move(services.chooseSaveFileName),
            std::move(services.chooseFileNameOf),
            std::move(services.askToGoOn),
            std::move(services.waitEvents)};
}

} // namespace

// sentWatch_ is declared before services_, so it already exists when onLine takes *sentWatch_. The
// window's calls to the line therefore pass through the watch.
TestCom::TestCom(PanelServices services, QWidget* parent)
    : QMainWindow(parent), sentWatch_(std::make_unique<SentWatch>(services.line)),
      services_(onLine(std::move(services), *sentWatch_)), client_(new QWidget(this)) {
    setWindowTitle(QStringLiteral("Korvel-I/O-Test"));
    setWindowIcon(panelIcon());
    setFont(panelFont());
    setCentralWidget(client_);
    // Twips are 1440 to the inch. At 96 dpi this is 0.0667 pixels per twip.
    pixelsPerTwip_ = logicalDpiX() / 1440.0;

    // Order matters. TxtRecu and TextEnvoi come from the connection controls, and Check5–Check7
    // and Timer1 from the modem panel. createFileSending and createReceiving use them.
    createConnectionControls();
    createModemLinePanel();
    createCodeSending();
    createFileSending();
    createReceiving();
    createTimingTests();
    createBufferTests();

    // Watching client_ lets its resizes reach Form_Resize through eventFilter.
    client_->installEventFilter(this);
    new RepaintPacer(this);
    auto* openingRepaint = new OpeningRepaint(this);
    openingProgress_ = new OpeningProgress(this);
    // While OPENCOM waits, each wait call marks progress and repaints. The destructor clears this
    // callback, because it holds children of this window.
    services_.line.OPENCOMWAIT([openingRepaint, progress = openingProgress_] {
        progress->waited();
        openingRepaint->run();
    });
    // The menu bar is added because the twip height covers only the client area below it.
    resize(twipsToPixels(clientWidthTwips),
           twipsToPixels(clientHeightTwips) + menuBar()->sizeHint().height());
}

TestCom::~TestCom() {
    services_.line.OPENCOMWAIT({});
}

int TestCom::twipsToPixels(int twips) const {
    // Rounded to the nearest pixel: 735 twips at 96 dpi give 735 × 0.0667 = 49 pixels.
    return int(std::lround(twips * pixelsPerTwip_));
}

void TestCom::place(QWidget* widget, int left, int top, int width, int height) const {
    widget->setGeometry(twipsToPixels(left), twipsToPixels(top), twipsToPixels(width),
                        twipsToPixels(height));
}

QPushButton* TestCom::button(const QString& caption, int left, int top, int width, int height) {
    // Every button made here is a child of client_, so its twip position is taken from the client
    // area's corner.
    auto* b = new QPushButton(caption, client_);
    place(b, left, top, width, height);
    return b;
}

QLabel* TestCom::label(QWidget* container, const QString& caption, int left, int top, int width,
                       int height) {
    auto* l = new QLabel(caption, container);
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    place(l, left, top, width, height);
    return l;
}

QTimer* TestCom::timer(int intervalMs) {
    auto* t = new QTimer(this);
    // The timer is returned unstarted; its user starts it.
    t->setInterval(intervalMs);
    // A coarse timer would tick every few milliseconds at best.
    t->setTimerType(Qt::PreciseTimer);
    return t;
}

void TestCom::createConnectionControls() {
    const QColor grey = bgr(0x00E0E0E0);
    Command14 = button(QStringLiteral("CLOSECOM"), 3840, 4440, 1815, 255);
    Label1 = label(client_, QStringLiteral("Connexion"), 240, 4680, 975, 255);
    setBackground(Label1, grey);
    Option1 = new QRadioButton(QStringLiteral("COM1"), client_);
    place(Option1, 1440, 4680, 1095, 255);
    Option2 = new QRadioButton(QStringLiteral("COM2"), client_);
    place(Option2, 2640, 4680, 1095, 255);
    for (QRadioButton* option : {Option1, Option2}) setBackground(option, grey);
    // COM2 is checked first because startUp tries COM2 first. It switches to Option1 only when
    // COM2 fails.
    Option2->setChecked(true);
    Command16 = button(QStringLiteral("CONNECT COM2"), 3840, 4680, 1815, 255);
    auto* portTips = new PortToolTip(services_.line, this);
    portTips->attach(Option1, 1);
    portTips->attach(Option2, 2);
    // Command16 always connects COM2, so its tip is the same as Option2's.
    portTips->attach(Command16, 2);

    // The four lists stay empty until initialisation_listes fills them during startUp.
    Vitesse = settingList(client_);
    place(Vitesse, 240, 5040, 1815, 315);
    Label2 =
        label(client_, QStringLiteral("vitesse de transmission en bauds"), 2160, 5040, 3255, 255);
    Parite = settingList(client_);
    place(Parite, 600, 5400, 1455, 315);
    Label4 = label(client_, QStringLiteral("parité"), 2160, 5400, 3255, 255);
    Taille = settingList(client_);
    place(Taille, 960, 5760, 1095, 315);
    Label5 = label(client_, QStringLiteral("taille de la donnée "), 2160, 5880, 3255, 255);
    BitStop = settingList(client_);
    place(BitStop, 960, 6240, 1095, 315);
    Label6 = label(client_, QStringLiteral("nombre de bits de stop"), 2160, 6240, 3255, 255);

    TextEnvoi = new SendingArea(QStringLiteral("Emission d'une chaine"), client_);
    place(TextEnvoi, 120, 6960, 10095, 375);
    TxtRecu = new ReceptionArea(QStringLiteral("Réception"), client_);
    {
        QPalette palette = TxtRecu->palette();
        // Black background with green text, through bgr's byte order.
        palette.setColor(QPalette::Base, bgr(0x00000000));
        palette.setColor(QPalette::Text, bgr(0x0000FF00));
        TxtRecu->setPalette(palette);
    }
    place(TxtRecu, 120, 7560, 10095, 1365);

    connect(Option1, &QRadioButton::clicked, this, &TestCom::Option1_Click);
    connect(Option2, &QRadioButton::clicked, this, &TestCom::Option2_Click);
    connect(Command16, &QPushButton::clicked, this, &TestCom::Command16_Click);
    connect(Command14, &QPushButton::clicked, this, &TestCom::Command14_Click);
}

void TestCom::initialisation_listes() {
    for (int rate :
         {110, 300, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200, 230400, 460800, 921600})
        Vitesse->addItem(numberText(int64_t(rate)));
    // Setting the edit text fires editTextChanged, and settingList's handler then makes the
    // matching entry current.
    Vitesse->setEditText(QStringLiteral("9600"));
    for (int size : {5, 6, 7, 8}) Taille->addItem(numberText(int64_t(size)));
    Taille->setEditText(QStringLiteral("8"));
    for (const char* parity : {"N", "E", "O", "M", "S"}) Parite->addItem(QLatin1String(parity));
    Parite->setEditText(QStringLiteral("N"));
    for (double stop : {1.0, 1.5, 2.0}) BitStop->addItem(numberText(stop));
    BitStop->setEditText(QStringLiteral("1"));

    layGreenMarksOverRed();
}

void TestCom::startUp() {
    initialisation_listes();
    const QString settings = settingsAfterPortName();
    // OPENCOM returns 0 on failure, so COM1 is tried only when COM2 did not open.
    int16_t opened = openPort(2, settings);
    if (opened == 0) {
        opened = openPort(1, settings);
        // Selecting the button runs its action, as a click does.
        Option1->setChecked(true);
        // connectPort closes and reopens COM1 and shows its own message if that fails. opened
        // still holds the first COM1 attempt's result.
        Option1_Click();
    }
    if (opened == 0) services_.showMessage(QStringLiteral("COM Interface Error"));
    // Runs even when no port opened.
    switchOutputsOn();
}

QString TestCom::settingsAfterPortName() const {
    // For example, ",9600,N,8,1", which openPort appends to "COM2". RecordReplay is given this
    // with the leading comma removed.
    return QLatin1Char(',') + Vitesse->currentText() + QLatin1Char(',') + Parite->currentText() +
           QLatin1Char(',') + Taille->currentText() + QLatin1Char(',') + BitStop->currentText();
}

int16_t TestCom::openPort(int n, const QString& settingsAfterName) {
    // begin and end bracket the blocking OPENCOM call, so the progress shows only while it runs.
    openingProgress_->begin(n);
    const int16_t opened = services_.line.OPENCOM(
        toEightBit(QStringLiteral("COM") + QString::number(n) + settingsAfterName));
    openingProgress_->end();
    // The port-loss mark learns every result, including 0.
    portLossMark_->opened(opened);
    return opened;
}

void TestCom::closePort() {
    services_.line.CLOSECOM();
    portLossMark_->closed();
}

void TestCom::switchOutputsOn() {
    // Timer1_Timer writes TXD, DTR and RTS from Check5–Check7 on each tick. These 1s hold only
    // until its next tick unless those boxes are checked.
    services_.line.TXD(1);
    services_.line.RTS(1);
    services_.line.DTR(1);
    services_.line.TIMEINIT();
}

void TestCom::connectPort(int n) {
    // Settings are read before anything is stopped or closed, so the new port opens with the lists
    // as they stood at the click.
    const QString settings = settingsAfterPortName();
    // Queued sends and any replay end before the old port closes, so none of them reaches the
    // newly opened port.
    stopSendingSilently();
    recordReplay_->stop();
    closePort();
    if (openPort(n, settings) == 0)
        services_.showMessage(QStringLiteral("COM") + QString::number(n) +
                              QStringLiteral(" non prêt"));
    switchOutputsOn();
}

void TestCom::Option1_Click() {
    connectPort(1);
}
void TestCom::Option2_Click() {
    connectPort(2);
}
// Opens COM2 like Option2, but leaves the radio buttons as they are.
void TestCom::Command16_Click() {
    connectPort(2);
}
// Closes without opening another port and without setting the outputs.
void TestCom::Command14_Click() {
    stopSendingSilently();
    recordReplay_->stop();
    closePort();
}

bool TestCom::eventFilter(QObject* watched, QEvent* event) {
    if (watched == client_ && event->type() == QEvent::Resize) Form_Resize();
    // The replay mark's right end follows the record mark, so it moves whenever that mark moves,
    // resizes, shows or hides.
    if (watched == recordMark_ &&
        (event->type() == QEvent::Move || event->type() == QEvent::Resize ||
         event->type() == QEvent::Show || event->type() == QEvent::Hide))
        placeReplayMark();
    if (watched == portLossMark_ &&
        (event->type() == QEvent::Show || event->type() == QEvent::Hide ||
         event->type() == QEvent::Resize))
        placeSendingMark();
    // Always passes on to the base class, so none of these events is consumed here.
    return QMainWindow::eventFilter(watched, event);
}

void TestCom::Form_Resize() {
    // Below the margin a width would be negative: the areas then take none.
    const int width = std::max(0, client_->width() - twipsToPixels(textAreaMarginTwips));
    TxtRecu->resize(width, TxtRecu->height());
    TextEnvoi->resize(width, TextEnvoi->height());
    // The marks follow TxtRecu's new right edge.
    placeReceptionMarks();
}

void TestCom::placeReceptionMarks() {
    // Under TxtRecu's lower right corner, where nothing else lies: the loss
    // mark at the end, the record's to its left; a port lost under its left
    // corner.
    constexpr int sizeTwips = 240, gapTwips = 30, spaceTwips = 120;
    const int size = twipsToPixels(sizeTwips);
    // QRect::bottom() is top + height − 1, so the + 1 starts just below the area.
    const int top = TxtRecu->geometry().bottom() + 1 + twipsToPixels(gapTwips);
    // right() + 1 − size puts the indicator's right edge on TxtRecu's right edge.
    lossIndicator_->setGeometry(TxtRecu->geometry().right() + 1 - size, top, size, size);
    recordMark_->placeRightEndAt(lossIndicator_->x() - 1 - twipsToPixels(spaceTwips), top, size);
    portLossMark_->placeLeftEndAt(TxtRecu->x(), top, size);
    // These two go last because their places derive from the record mark and the port-loss mark
    // just set.
    placeReplayMark();
    placeSendingMark();
}

void TestCom::placeSendingMark() {
    constexpr int spaceTwips = 120;
    // With the port-loss mark hidden, the sending mark takes its place at TxtRecu's left end.
    const int left = portLossMark_->isHidden()
                         ? TxtRecu->x()
                         : portLossMark_->geometry().right() + 1 + twipsToPixels(spaceTwips);
    // Its row and size follow the other marks. portLossMark_->y() is set by placeLeftEndAt even
    // while that mark is hidden.
    sendingMark_->placeLeftEndAt(left, portLossMark_->y(), lossIndicator_->height());
}

void TestCom::placeReplayMark() {
    // Left of the record's mark, or where that mark ends when it is hidden.
    constexpr int spaceTwips = 120;
    const int size = lossIndicator_->height();
    // At 96 dpi the space is 8 pixels, between this mark's right end and the next visible mark.
    const int right = !recordMark_->isHidden()
                          ? recordMark_->x() - 1 - twipsToPixels(spaceTwips)
                          : lossIndicator_->x() - 1 - twipsToPixels(spaceTwips);
    replayMark_->placeRightEndAt(right, lossIndicator_->y(), size);
}

void TestCom::closeEvent(QCloseEvent* event) {
    // A file sending under way stops as after a stop request, and no timer
    // calls the library once the port is closed.
    arret_envoi = -1;
    // Left to go out: what the library holds, which a device's close waits
    // for (512 bytes at most: about half a second at 9600 baud).
    stopSendingSilently();
    recordReplay_->stop();
    Timer1->stop();
    Timer2->stop();
    Timer3->stop();
    // The marks stop reading the line before closePort runs.
    lossIndicator_->stopReading();
    recordMark_->stopReading();
    portLossMark_->stopReading();
    closePort();
    // The traffic record stops only after the port is closed.
    trafficRecord_->stopAtClose();
    // Always accepted: closing the window cannot be refused here.
    event->accept();
}

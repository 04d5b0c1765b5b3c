// The test panel's only window. Control names follow the panel's layout
// tables; each area of the window has its own source file.
#pragma once

#include "common/panel_services.h"
#include "common/periodic_tick.h"
#include "text_boxes/reception_area.h"
#include "text_boxes/sending_area.h"

#include <QMainWindow>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QScrollBar;
class QTimer;
class LineFile;
class TrafficRecord;
class WiresharkView;
class LossIndicator;
class OpeningProgress;
class PinMark;
class PortLossMark;
class RecordMark;
class RecordReplay;
class ReplayMark;
class SendQueue;
class SendingMark;
class SentWatch;
class ShownLine;

class TestCom : public QMainWindow {
    Q_OBJECT

  public:
    explicit TestCom(PanelServices services, QWidget* parent = nullptr);
    ~TestCom() override;

    // Start-up: fills the lists and opens COM2, else COM1; runs before the
    // window is first shown.
    void startUp();
    void initialisation_listes();
    void traitement_fichier(const QString& fileName);

    // Connection (main_window.cpp)
    QPushButton* Command14;
    QLabel* Label1;
    QRadioButton* Option1;
    QRadioButton* Option2;
    QPushButton* Command16;
    QComboBox* Vitesse;
    QLabel* Label2;
    QComboBox* Parite;
    QLabel* Label4;
    QComboBox* Taille;
    QLabel* Label5;
    QComboBox* BitStop;
    QLabel* Label6;
    SendingArea* TextEnvoi;
    ReceptionArea* TxtRecu;

    // Modem lines (modem_lines.cpp)
    QGroupBox* Frame2;
    QGroupBox* Frame1;
    QGroupBox* BrocheDB9;
    QCheckBox* Check1;
    QCheckBox* Check2;
    QCheckBox* Check3;
    QCheckBox* Check4;
    QCheckBox* Check5;
    QCheckBox* Check6;
    QCheckBox* Check7;
    std::array<QLabel*, 7> Label3{};
    QLabel* Image1;
    std::array<PinMark*, 10> Pin_rouge{}; // indexed 1..9
    std::array<PinMark*, 10> Pin_verte{}; // indexed 1..9
    PeriodicTick* Timer1;

    // Codes and texts (code_sending.cpp)
    QPushButton* Command21;
    QPushButton* Command22;
    QPushButton* Command20;
    QLineEdit* TextXONXOFF;
    QPushButton* Command6;
    QPushButton* Command1;
    int16_t code_xonxoff = 0;

    // File sending (file_sending.cpp)
    QMenu* mnuFichier;
    QAction* mnuEnvoyer;
    QPushButton* Command17;
    int16_t arret_envoi = 0;

    // Receiving (receiving.cpp)
    QPushButton* Command2;
    QPushButton* Command7;
    PeriodicTick* Timer2;

    // Timing tests (timing_tests.cpp)
    QPushButton* Command11;
    QLineEdit* TIMEINIT_TXT;
    QPushButton* Command5;
    QPushButton* Command4;
    QPushButton* Command19;
    QLineEdit* TIMEREADUS_TXT;
    QPushButton* Command18;
    QPushButton* Command3;
    QScrollBar* HScroll2;
    QLabel* Label_DELAY;
    QTimer* Timer3;

    // Buffer tests (buffer_tests.cpp)
    QPushButton* Command15;
    QPushButton* Command12;
    QPushButton* Command13;
    QScrollBar* HScroll1;
    QLabel* Label_BUFFERSIZE;
    QPushButton* Command8;
    QPushButton* Command9;
    QPushButton* Command10;

  protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private slots:
    void Option1_Click();
    void Option2_Click();
    void Command16_Click();
    void Command14_Click();
    void Timer1_Timer();
    void Command1_Click();
    void Command6_Click();
    void Command21_Click();
    void Command22_Click();
    void Command20_Click();
    void mnuEnvoyer_Click();
    void Command17_Click();
    void Command2_Click();
    void Command7_Click();
    void Timer2_Timer();
    void Command11_Click();
    void Command19_Click();
    void Command5_Click();
    void Command4_Click();
    void Command3_Click();
    void Command18_Click();
    void Timer3_Timer();
    void Command15_Click();
    void Command12_Click();
    void Command13_Click();
    void Command8_Click();
    void Command9_Click();
    void Command10_Click();

  private:
    void createConnectionControls();
    void createModemLinePanel();
    void createCodeSending();
    void createFileSending();
    void createReceiving();
    void createTimingTests();
    void createBufferTests();

    // Sets a widget's place and size, given in twips.
    void place(QWidget* widget, int left, int top, int width, int height) const;
    int twipsToPixels(int twips) const;
    QPushButton* button(const QString& caption, int left, int top, int width, int height);
    QLabel* label(QWidget* container, const QString& caption, int left, int top, int width,
                  int height);
    QTimer* timer(int intervalMs);

    void layGreenMarksOverRed();
    QString settingsAfterPortName() const;
    // OPENCOM of COMn, showing that it waits when it waits on a server.
    int16_t openPort(int n, const QString& settingsAfterName);
    void closePort();
    void connectPort(int n);
    void switchOutputsOn();
    void sendHexCode(const QString& hexDigits);
    void sendCode(int16_t code);
    // Codes go at once, one SENDBYTE each, then `done`; behind a send under
    // way they wait for it.
    void sendCodes(const QByteArray& codes, const std::function<void()>& done = {});
    // A line of the file, in pieces: false when it was stopped.
    bool sendLineOfFile(const QByteArray& line);
    // The mark's click or Escape: the send under way and those queued behind
    // it end here, a file sending with them, and a box says how far it got.
    void stopSending();
    // A new port, or none: what was being sent was meant for the old one.
    void stopSendingSilently();
    void Form_Resize();
    void placeReceptionMarks();
    void placeReplayMark();
    void placeSendingMark();

    std::unique_ptr<SentWatch> sentWatch_; // the line the window calls, its sends told to TxtRecu
    PanelServices services_;
    QWidget* client_;
    double pixelsPerTwip_;
    std::unique_ptr<LineFile> file1_;          // the file being sent, if any
    ShownLine* fileLineShown_;                 // TextEnvoi's line of the file
    bool receiverPumping_ = false;             // a tick of Timer2 is in its event pump
    QString* receivedWhileFetching_ = nullptr; // set while "Recevoir une chaine" shows its box
    LossIndicator* lossIndicator_;             // beside TxtRecu, shown after a loss
    RecordMark* recordMark_;                   // beside it, shown while a record runs or failed
    TrafficRecord* trafficRecord_;             // the record's menu entries
    WiresharkView* wiresharkView_;             // the line watched live, its menu entry
    ReplayMark* replayMark_;                   // beside the record's, shown while a replay runs
    RecordReplay* recordReplay_;               // a record played again, and its menu entries
    PortLossMark* portLossMark_;               // under TxtRecu's left end, shown after a loss
    OpeningProgress* openingProgress_;         // shown while OPENCOM waits on a server
    SendQueue* sendQueue_;                     // the sends, given from the event loop
    SendingMark* sendingMark_;                 // under TxtRecu, while a long send goes
};

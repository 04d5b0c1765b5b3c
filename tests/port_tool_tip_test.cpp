// The port buttons' tool tips on the recording fake: asked of the library
// when shown, never polled.
#include "panel_fixture.h"
#include "tool_tip.h"

#include <QPushButton>
#include <QRadioButton>

namespace {

using PortToolTips = PanelFixture;

TEST_F(PortToolTips, NameTheDeviceOfTheirPortWhenShownAndFollowTheLibrary) {
    // Descriptions the fake library returns, keyed by port number.
    line.portInfo[1] = "/dev/ttyS0\nserial: 16550A UART";
    // The library's UTF-8 is shown as characters, and its ", serial" becomes "n° de série".
    line.portInfo[2] = "/dev/ttyUSB0\nftdi_sio: FTDI FT232R USB UART, serial A\xc3\xa9";
    window->startUp();
    // Ticks with no tip shown must ask PORTINFO nothing.
    for (int i = 0; i < 3; ++i) run("Timer1_Timer");
    EXPECT_TRUE(line.callsOf("PORTINFO").isEmpty()) << "not polled";

    const struct {
        QWidget* widget;
        QString tip;
    } cases[] = {
        {window->Option1, "/dev/ttyS0\nserial: 16550A UART"},
        {window->Option2,
         QString::fromUtf8("/dev/ttyUSB0\nftdi_sio: FTDI FT232R USB UART, n° de série Aé")},
        {window->Command16,
         QString::fromUtf8("/dev/ttyUSB0\nftdi_sio: FTDI FT232R USB UART, n° de série Aé")},
    };
    for (const auto& c : cases) EXPECT_EQ(toolTipShownBy(c.widget), c.tip);
    // One call per tip shown, in order: Option1 asks for port 1, and Option2 and Command16 both
    // ask for port 2.
    EXPECT_EQ(line.callsOf("PORTINFO"), QStringList({"PORTINFO 1", "PORTINFO 2", "PORTINFO 2"}));

    // With no description for port 2 the tip is empty, since each showing asks afresh.
    line.portInfo.erase(2); // the adapter pulled
    EXPECT_EQ(toolTipShownBy(window->Option2), "");
}

TEST_F(PortToolTips, ShowTheLibrarysUtf8AsPlainTextWithControlsEscaped) {
    window->startUp();
    const struct {
        QByteArray info;
        QString shown;
    } cases[] = {
        {"<h1>big</h1>", "<h1>big</h1>"},
        {"  <b>bold</b> & <i>", "  <b>bold</b> & <i>"},
        {"a&lt;b&amp;c", "a&lt;b&amp;c"},
        {"first\nsecond\n\nfourth", "first\nsecond\n\nfourth"},
        {"tab\there\r\x1b[31mred\x7f", "tab\\x09here\\x0D\\x1B[31mred\\x7F"},
        {"C1 \xc2\x85, right-to-left \xe2\x80\xae, line \xe2\x80\xa8",
         "C1 \\x85, right-to-left \\u202E, line \\u2028"},
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x94\x8c", QString::fromUtf8("café € 🔌")},
        {"Latin-1 caf\xe9!", "Latin-1 caf\\xE9!"},
        {"cut \xe2\x82", "cut \\xE2\\x82"},
        {"overlong \xc0\xaf, surrogate \xed\xa0\x80",
         "overlong \\xC0\\xAF, surrogate \\xED\\xA0\\x80"},
    };
    for (const auto& c : cases) {
        line.portInfo[1] = c.info;
        EXPECT_EQ(toolTipShownBy(window->Option1), c.shown) << c.info.toStdString();
    }
}

// The library writes English for programs; the window shows its known lines
// in French, and the device, and any line it does not know, as they are.
TEST_F(PortToolTips, SpeakFrenchAndShowOtherLinesAsTheyAre) {
    window->startUp();
    // Known lines are translated only whole: "open here as COM1" inside an unknown line stays
    // English, and a line that merely starts like a known one is left alone. The device line is
    // never translated, even when it reads "not present". Lines are handled one by one, so ",
    // serial" is still translated beside an unknown line, and values such as process 812, type 99,
    // the socket or the group pass through unchanged.
    const struct {
        QByteArray info;
        const char* shown;
    } cases[] = {
        {"/dev/ttyS0\nserial: 16550A UART\nopen here as COM1",
         "/dev/ttyS0\nserial: 16550A UART\nouvert ici en COM1"},
        {"/dev/ttyUSB0\nftdi_sio: FTDI FT232R USB UART, serial A1\nUSB 0403:6001 in socket 1-1.2",
         "/dev/ttyUSB0\nftdi_sio: FTDI FT232R USB UART, n° de série A1\nUSB 0403:6001 sur la "
         "prise 1-1.2"},
        {"/dev/ttyS9\nserial: UART type 99", "/dev/ttyS9\nserial: UART de type 99"},
        {"/dev/ttyUSB1\nnot present", "/dev/ttyUSB1\nabsent"},
        {"loopback\nthe built-in loopback test plug",
         "loopback\nle bouchon de bouclage intégré, pour les essais"},
        {"/tmp\nnot a terminal: a directory", "/tmp\npas un terminal : un dossier"},
        {"/dev/null\nnot a terminal: a character device of class mem",
         "/dev/null\npas un terminal : un périphérique caractère de la classe mem"},
        {"/dev/ptmx\nnot a port: opening it would make a new pseudo-terminal",
         "/dev/ptmx\npas un port : l'ouvrir créerait un nouveau pseudo-terminal"},
        {"/dev/ttyUSB0\nheld by process 812 (minicom)\nthe last attempt to open it here found it "
         "locked by another program\nother users' processes show only when they lock it",
         "/dev/ttyUSB0\ntenu par le processus 812 (minicom)\nla dernière tentative d'ouverture "
         "ici l'a trouvé verrouillé par un autre programme\nles processus des autres "
         "utilisateurs n'apparaissent que s'ils le verrouillent"},
        {"/dev/ttyUSB0\nno permission to open it: the user must be in the group dialout",
         "/dev/ttyUSB0\npas le droit de l'ouvrir : l'utilisateur doit être dans le groupe "
         "dialout"},
        {"/dev/ttyACM0\nlost here: opened again when its device comes back",
         "/dev/ttyACM0\nperdu ici : rouvert quand son périphérique reviendra"},
        {"/dev/ttyACM0\nreconnecting: opened again if its device goes and comes back",
         "/dev/ttyACM0\nreconnexion : rouvert si son périphérique part et revient"},
        {"/dev/ttyACM0\nlost here: another device is there (/dev/ttyACM0 1209:7a02), left "
         "alone; opened again when its own comes back",
         "/dev/ttyACM0\nperdu ici : un autre périphérique est là (/dev/ttyACM0 1209:7a02), "
         "laissé ; rouvert quand le sien reviendra"},
        {"/dev/pts/3\nreconnecting: never for a pseudo-terminal named by its number, which the "
         "next one made takes",
         "/dev/pts/3\nreconnexion : jamais pour un pseudo-terminal nommé par son numéro, que le "
         "prochain créé reprend"},
        // A device named like a known line is still the device.
        {"not present\nnot present", "not present\nabsent"},
        // Lines this window does not know, from a newer library, as they are.
        {"/dev/ttyACM0\ncdc_acm: Maker Board, serial 7\nlost here: another device is there "
         "(Other Board, serial 8), left alone",
         "/dev/ttyACM0\ncdc_acm: Maker Board, n° de série 7\nlost here: another device is "
         "there (Other Board, serial 8), left alone"},
        {"/dev/ttyS0\nsomething new: open here as COM1",
         "/dev/ttyS0\nsomething new: open here as COM1"},
    };
    for (const auto& c : cases) {
        line.portInfo[1] = c.info;
        // Each case replaces port 1's description, which is read again when Option1's tip is
        // shown.
        EXPECT_EQ(toolTipShownBy(window->Option1), QString::fromUtf8(c.shown))
            << c.info.toStdString();
    }
}

} // namespace

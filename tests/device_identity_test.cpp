// Which device a lost port takes back: only the one that went, whatever name
// the kernel gives it, and never another that got its name or its socket.
#include "fake_sysfs.h"
#include "ports/device_identity.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/sysmacros.h>

namespace {

namespace fs = std::filesystem;
using quorlin::DeviceIdentity;
using quorlin::deviceNow;
using quorlin::identityOf;

const Usb board{"1-3", "1209", "7a01", "Atelier", "Carte", "B1"};
const Usb otherBoard{"1-3", "1209", "7a01", "Atelier", "Carte", "B2"};
const Usb bare{"1-3", "2341", "0043", "Arduino LLC", "Arduino Uno", ""};
const Usb bareBootLoader{"1-3", "2341", "0036", "Arduino LLC", "Arduino Leonardo boot", ""};
const Usb bareElsewhere{"1-4", "2341", "0043", "Arduino LLC", "Arduino Uno", ""};
const Usb ftdi{"1-2", "0403", "6001", "FTDI", "FT232R USB UART", "A50285BI"};
const Usb ftdiElsewhere{"1-5", "0403", "6001", "FTDI", "FT232R USB UART", "A50285BI"};
const Usb otherFtdi{"1-5", "0403", "6001", "FTDI", "FT232R USB UART", "Z9"};

class Identity : public FakeSysfs {
  protected:
    DeviceIdentity numbered(const std::string& name) { return identityOf(number(name), "", sys()); }
    DeviceIdentity mapped(const std::string& name) {
        return identityOf(number(name), dev(name), sys());
    }
    quorlin::DeviceNow now(const DeviceIdentity& identity) {
        return deviceNow(identity, sys(), (root / "dev").string());
    }
};

// A port numbered by socket: the device in that socket with the same ids.
TEST_F(Identity, APortNumberedBySocketTakesBackOnlyItsDevice) {
    acm("ttyACM0", board);
    const DeviceIdentity identity = numbered("ttyACM0");
    EXPECT_EQ(now(identity).path, dev("ttyACM0"));
    unplug("1-3", "ttyACM0");
    EXPECT_EQ(now(identity).path, "") << "gone";
    EXPECT_EQ(now(identity).other, "") << "nothing there";
    acm("ttyACM1", board);
    EXPECT_EQ(now(identity).path, dev("ttyACM1")) << "back under another name";
    unplug("1-3", "ttyACM1");
    acm("ttyACM0", otherBoard);
    EXPECT_EQ(now(identity).path, "") << "another board in that socket";
    EXPECT_EQ(now(identity).other, dev("ttyACM0") + " 1209:7a01 B2");
}

// Without a serial number, the socket and the ids: a board in its boot loader
// (another product) is left for the flashing tool; the same model in another
// socket is another board.
TEST_F(Identity, ABoardWithoutASerialNumberIsKnownByItsSocketAndIds) {
    acm("ttyACM0", bare);
    for (const DeviceIdentity& identity : {numbered("ttyACM0"), mapped("ttyACM0")}) {
        SCOPED_TRACE(identity.mapped.empty() ? "numbered" : "mapped");
        unplug("1-3", "ttyACM0");
        acm("ttyACM0", bareBootLoader);
        EXPECT_EQ(now(identity).path, "") << "boot loader";
        EXPECT_EQ(now(identity).other, dev("ttyACM0") + " 2341:0036");
        unplug("1-3", "ttyACM0");
        acm("ttyACM0", bareElsewhere);
        EXPECT_EQ(now(identity).path, "") << "the same model in another socket";
        unplug("1-4", "ttyACM0");
        acm("ttyACM0", bare);
        EXPECT_EQ(now(identity).path, dev("ttyACM0")) << "itself again";
    }
}

// A usb-serial tty's device is named after the tty: the identity is the
// adapter's, not that name.
TEST_F(Identity, AnAdapterBackUnderAnotherNumberIsTakenBack) {
    usbSerial("ttyUSB0", ftdi, "ftdi_sio");
    const DeviceIdentity identity = numbered("ttyUSB0");
    unplug("1-2", "ttyUSB0");
    usbSerial("ttyUSB2", ftdi, "ftdi_sio");
    EXPECT_EQ(now(identity).path, dev("ttyUSB2"));
}

// A mapped device path: reopened only when the device behind it now is the
// same; with a serial number, in any socket.
TEST_F(Identity, AMappedPathIsReopenedOnlyForTheSameDevice) {
    usbSerial("ttyUSB0", ftdi, "ftdi_sio");
    const DeviceIdentity identity = mapped("ttyUSB0");
    unplug("1-2", "ttyUSB0");
    EXPECT_EQ(now(identity).path, "") << "gone";
    usbSerial("ttyUSB0", otherFtdi, "ftdi_sio");
    EXPECT_EQ(now(identity).path, "") << "another adapter got its name";
    EXPECT_EQ(now(identity).other, dev("ttyUSB0") + " 0403:6001 Z9");
    unplug("1-5", "ttyUSB0");
    usbSerial("ttyUSB0", ftdiElsewhere, "ftdi_sio");
    EXPECT_EQ(now(identity).path, dev("ttyUSB0")) << "itself, in another socket";
}

// UARTs that share one platform device are told apart by their ports.
TEST_F(Identity, UartsOnOneDeviceAreToldApartByTheirPorts) {
    uart("ttyS1", 4, "serial8250", "0x2F8");
    uart("ttyS2", 4, "serial8250", "0x3E8");
    EXPECT_EQ(now(numbered("ttyS2")).path, dev("ttyS2"));
    EXPECT_EQ(now(numbered("ttyS1")).path, dev("ttyS1"));
}

// The identity is that of the device opened, by its number, whatever the
// port order says meanwhile (an adapter plugged in between).
TEST_F(Identity, IsTakenFromTheNumberOfTheDeviceOpened) {
    usbSerial("ttyUSB0", ftdi, "ftdi_sio");
    acm("ttyACM0", board);
    EXPECT_EQ(numbered("ttyACM0").usb, "1209:7a01");
    EXPECT_EQ(numbered("ttyUSB0").usb, "0403:6001");
    // A device sysfs does not know: its number alone.
    const DeviceIdentity unknown = identityOf(makedev(240, 999), dev("unknown"), sys());
    EXPECT_EQ(unknown.port, "240:999");
    deviceNode(dev("unknown"), 240, 999);
    EXPECT_EQ(now(unknown).path, dev("unknown"));
}

// A link kept by a program or udev names the device wherever it leads; a
// pseudo-terminal named by its number never comes back, since the next
// terminal window takes that number.
TEST_F(Identity, LinksAreFollowedAndPseudoTerminalsNeverComeBack) {
    deviceNode(dev("pts/7"), 136, 7);
    EXPECT_TRUE(quorlin::namesPseudoTerminal(dev("pts/7")));
    const DeviceIdentity pty = identityOf(makedev(136, 7), dev("pts/7"), sys());
    EXPECT_FALSE(pty.comesBack());
    EXPECT_EQ(now(pty).path, "");

    fs::create_symlink(dev("pts/7"), dev("socat-link"));
    EXPECT_FALSE(quorlin::namesPseudoTerminal(dev("socat-link")));
    const DeviceIdentity link = identityOf(makedev(136, 7), dev("socat-link"), sys());
    EXPECT_TRUE(link.comesBack());
    fs::remove(dev("pts/7"));
    EXPECT_EQ(now(link).path, "") << "the link leads nowhere";
    deviceNode(dev("pts/7"), 136, 8);
    EXPECT_EQ(now(link).path, dev("socat-link")) << "a new pair under the link";
}

} // namespace

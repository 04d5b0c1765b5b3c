// Port numbering and port descriptions on a fake sysfs tree laid out like the
// kernel's: UARTs with and without a chip, USB serial and ACM adapters,
// virtual consoles.
#include "fake_sysfs.h"
#include "ports/port_description.h"
#include "ports/port_enumeration.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Socket, vendor and product ids, maker, product and serial, in the order the descriptions below
// show them; uno has no serial, and its description leaves ", serial" out.
const Usb ftdi{"1-2", "0403", "6001", "FTDI", "FT232R USB UART", "A50285BI"};
const Usb uno{"1-3", "2341", "0043", "Arduino LLC", "Arduino Uno", ""};
const Usb second{"1-10", "067b", "2303", "Prolific", "USB-Serial Controller", "X1"};

// Expected order: ttyS10 comes after ttyS2 by number, ttyS1 is dropped as a placeholder and the
// consoles are dropped; then come sockets 1-2, 1-3 and 1-10 by number, although 1-10 would sort
// first as text.
TEST_F(FakeSysfs, UartsWithAChipComeFirstByNumberThenAdaptersBySocket) {
    virtualConsole("tty0");
    virtualConsole("console");
    usbSerial("ttyUSB0", second, "pl2303"); // socket 1-10
    uart("ttyS10", 4, "00:05");
    uart("ttyS1", 0, "00:02"); // placeholder: no chip
    acm("ttyACM0", uno);       // socket 1-3
    uart("ttyS0", 4, "00:01");
    usbSerial("ttyUSB1", ftdi, "ftdi_sio"); // socket 1-2
    uart("ttyS2", 1, "00:03");
    EXPECT_EQ(names(), (std::vector<std::string>{"ttyS0", "ttyS2", "ttyS10", "ttyUSB1", "ttyACM0",
                                                 "ttyUSB0"}));
    // Numbers count from 1 in that order: 3 is ttyS10 and 4 is ttyUSB1, while 0 and 7 (past the
    // six ports) give an empty name.
    EXPECT_EQ(quorlin::enumeratedDevice(3, sys(), "/dev"), "/dev/ttyS10");
    EXPECT_EQ(quorlin::enumeratedDevice(4, sys(), "/dev"), "/dev/ttyUSB1");
    EXPECT_EQ(quorlin::enumeratedDevice(7, sys(), "/dev"), "");
    EXPECT_EQ(quorlin::enumeratedDevice(0, sys(), "/dev"), "");
}

TEST_F(FakeSysfs, AnAdapterPluggedBackIntoItsSocketKeepsItsNumberUnderANewName) {
    uart("ttyS0", 4, "00:01");
    usbSerial("ttyUSB0", ftdi, "ftdi_sio");
    usbSerial("ttyUSB1", second, "pl2303");
    ASSERT_EQ(quorlin::enumeratedDevice(2, sys(), "/dev"), "/dev/ttyUSB0");
    // Unplugged while a program still held ttyUSB0: back as ttyUSB2.
    unplug("1-2", "ttyUSB0");
    // It is in the same socket 1-2 as before, so the new name takes the second place that ttyUSB0
    // had.
    usbSerial("ttyUSB2", ftdi, "ftdi_sio");
    EXPECT_EQ(names(), (std::vector<std::string>{"ttyS0", "ttyUSB2", "ttyUSB1"}));
}

TEST_F(FakeSysfs, OnlyPlaceholdersOrNoSysfsMeanNoPorts) {
    uart("ttyS0", 0, "00:01");
    virtualConsole("tty1");
    EXPECT_TRUE(names().empty());
    // A root with no sysfs under it gives an empty list.
    EXPECT_TRUE(quorlin::serialPorts((root / "nowhere").string()).empty());
}

TEST_F(FakeSysfs, DescriptionsNameTheDeviceItsDriverAndTheAdapter) {
    uart("ttyS0", 4, "00:01");
    usbSerial("ttyUSB0", ftdi, "ftdi_sio");
    acm("ttyACM0", uno);
    fs::create_directories(root / "dev/serial/by-id");
    // A by-id link is described as the device it points to, under the link's own name.
    fs::create_symlink("../../ttyUSB0", root / "dev/serial/by-id/usb-FTDI_FT232R-if00-port0");
    // A device node with no sysfs entry gets its path alone.
    deviceNode(root / "dev/pts/3", 241, 3);
    const struct {
        std::string device;
        std::string description;
    } cases[] = {
        {dev("ttyS0"), dev("ttyS0") + "\nserial: 16550A UART"},
        {dev("ttyUSB0"), dev("ttyUSB0") + "\nftdi_sio: FTDI FT232R USB UART, serial A50285BI\n"
                                          "USB 0403:6001 in socket 1-2"},
        {dev("serial/by-id/usb-FTDI_FT232R-if00-port0"),
         dev("serial/by-id/usb-FTDI_FT232R-if00-port0") +
             "\nftdi_sio: FTDI FT232R USB UART, serial A50285BI\nUSB 0403:6001 in socket 1-2"},
        {dev("ttyACM0"), dev("ttyACM0") + "\ncdc_acm: Arduino LLC Arduino Uno\n"
                                          "USB 2341:0043 in socket 1-3"},
        {dev("pts/3"), dev("pts/3")}, // nothing in sysfs, like a pseudo-terminal
        {dev("ttyUSB9"), dev("ttyUSB9") + "\nnot present"},
        {"loopback", "loopback\nthe built-in loopback test plug"},
        {"", ""},
    };
    // ttyUSB9 has neither node nor entry and is reported not present; an empty name gives an empty
    // description.
    for (const auto& c : cases)
        EXPECT_EQ(quorlin::portDescription(c.device, 0, sys()), c.description) << c.device;
}

} // namespace

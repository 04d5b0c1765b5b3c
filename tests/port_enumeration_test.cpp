// Port numbering and port descriptions on a fake sysfs tree laid out like the
// kernel's: UARTs with and without a chip, USB serial and ACM adapters,
// virtual consoles.
#include "ports/device_identity.h"
#include "ports/port_description.h"
#include "ports/port_enumeration.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Usb {
    const char* socket; // "1-2": the USB port path
    const char* vendor;
    const char* product;
    const char* maker;
    const char* productName;
    const char* serial; // "" for none
};

class FakeSysfs : public testing::Test {
  protected:
    void SetUp() override {
        char folder[] = "/tmp/tavrell-sysfs-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        root = folder;
        fs::create_directories(root / "sys/class/tty");
        fs::create_directories(root / "dev");
    }
    void TearDown() override { fs::remove_all(root); }

    std::string sys() const { return (root / "sys").string(); }
    std::string dev(const std::string& name) const { return (root / "dev" / name).string(); }

    static void write(const fs::path& file, const std::string& text) {
        fs::create_directories(file.parent_path());
        std::ofstream(file) << text << "\n";
    }
    // A device node as the kernel makes one, of a number set aside for local
    // use, so that no process here has it open.
    static void deviceNode(const fs::path& file, unsigned major_ = 240, unsigned minor_ = 0) {
        fs::create_directories(file.parent_path());
        ASSERT_EQ(mknod(file.c_str(), S_IFCHR | 0660, makedev(major_, minor_)), 0) << file;
    }
    // `device` gets `driver`; the tty's class entry points below it.
    void tty(const std::string& name, const fs::path& device, const fs::path& ttyDir,
             const std::string& driver) {
        const fs::path devices = root / "sys/devices";
        fs::create_directories(devices / ttyDir);
        fs::create_directories(root / "sys/bus/drivers" / driver);
        fs::create_directory_symlink(root / "sys/bus/drivers" / driver,
                                     devices / device / "driver");
        fs::create_directory_symlink(devices / device, devices / ttyDir / "device");
        fs::create_directory_symlink(devices / ttyDir, root / "sys/class/tty" / name);
        deviceNode(root / "dev" / name);
    }
    void uart(const std::string& name, int type, const std::string& pnpNode) {
        const fs::path device = "pnp0/" + pnpNode;
        tty(name, device, device / "tty" / name, "serial");
        write(root / "sys/devices" / device / "tty" / name / "type", std::to_string(type));
    }
    fs::path usbDevice(const Usb& usb) {
        const fs::path device = fs::path("pci0000:00/0000:00:14.0/usb1") / usb.socket;
        const fs::path at = root / "sys/devices" / device;
        write(at / "idVendor", usb.vendor);
        write(at / "idProduct", usb.product);
        write(at / "manufacturer", usb.maker);
        write(at / "product", usb.productName);
        if (*usb.serial) write(at / "serial", usb.serial);
        return device / (std::string(usb.socket) + ":1.0");
    }
    // A usb-serial port: the tty hangs below the port device, which has the driver.
    void usbSerial(const std::string& name, const Usb& usb, const std::string& driver) {
        const fs::path port = usbDevice(usb) / name;
        tty(name, port, port / "tty" / name, driver);
    }
    // An ACM modem: the tty hangs below the interface, which has the driver.
    void acm(const std::string& name, const Usb& usb) {
        const fs::path interface = usbDevice(usb);
        tty(name, interface, interface / "tty" / name, "cdc_acm");
    }
    void virtualConsole(const std::string& name) {
        fs::create_directories(root / "sys/devices/virtual/tty" / name);
        fs::create_directory_symlink(root / "sys/devices/virtual/tty" / name,
                                     root / "sys/class/tty" / name);
    }

    std::vector<std::string> names() const {
        std::vector<std::string> found;
        for (const auto& port : quorlin::serialPorts(sys())) found.push_back(port.name);
        return found;
    }

    fs::path root;
};

const Usb ftdi{"1-2", "0403", "6001", "FTDI", "FT232R USB UART", "A50285BI"};
const Usb uno{"1-3", "2341", "0043", "Arduino LLC", "Arduino Uno", ""};
const Usb second{"1-10", "067b", "2303", "Prolific", "USB-Serial Controller", "X1"};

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
    fs::remove_all(root / "sys/devices/pci0000:00/0000:00:14.0/usb1/1-2");
    fs::remove(root / "sys/class/tty/ttyUSB0");
    usbSerial("ttyUSB2", ftdi, "ftdi_sio");
    EXPECT_EQ(names(), (std::vector<std::string>{"ttyS0", "ttyUSB2", "ttyUSB1"}));
}

// A board that resets comes back in the same socket, often under another
// name; another board put in that socket is not the same device.
TEST_F(FakeSysfs, TheDeviceThatWentIsFoundAgainOnlyWhenItIsTheSame) {
    const Usb board{"1-3", "1d6b", "0104", "Tavrell", "Carte d'essai", "B1"};
    const fs::path socket = root / "sys/devices/pci0000:00/0000:00:14.0/usb1/1-3";
    const auto unplug = [&](const char* name) {
        fs::remove_all(socket);
        fs::remove(root / "sys/class/tty" / name);
    };
    uart("ttyS0", 4, "00:01");
    acm("ttyACM0", board);
    const quorlin::DeviceIdentity identity = quorlin::identityOf(2, sys());
    EXPECT_EQ(identity.serial, "B1");
    EXPECT_EQ(quorlin::deviceNow(identity, sys(), "/dev"), "/dev/ttyACM0");
    unplug("ttyACM0");
    EXPECT_EQ(quorlin::deviceNow(identity, sys(), "/dev"), "") << "gone";
    acm("ttyACM1", board);
    EXPECT_EQ(quorlin::deviceNow(identity, sys(), "/dev"), "/dev/ttyACM1") << "back";
    unplug("ttyACM1");
    Usb other = board;
    other.serial = "B2";
    acm("ttyACM2", other);
    EXPECT_EQ(quorlin::deviceNow(identity, sys(), "/dev"), "") << "another board";

    // A port the environment maps is that path, whatever is behind it.
    const std::string mapped = dev("by-id-link");
    setenv("QUORLIN_COM2", mapped.c_str(), 1);
    const quorlin::DeviceIdentity byPath = quorlin::identityOf(2, sys());
    unsetenv("QUORLIN_COM2");
    EXPECT_EQ(quorlin::deviceNow(byPath, sys(), "/dev"), "");
    deviceNode(mapped);
    EXPECT_EQ(quorlin::deviceNow(byPath, sys(), "/dev"), mapped);
}

TEST_F(FakeSysfs, OnlyPlaceholdersOrNoSysfsMeanNoPorts) {
    uart("ttyS0", 0, "00:01");
    virtualConsole("tty1");
    EXPECT_TRUE(names().empty());
    EXPECT_TRUE(quorlin::serialPorts((root / "nowhere").string()).empty());
}

TEST_F(FakeSysfs, DescriptionsNameTheDeviceItsDriverAndTheAdapter) {
    uart("ttyS0", 4, "00:01");
    usbSerial("ttyUSB0", ftdi, "ftdi_sio");
    acm("ttyACM0", uno);
    fs::create_directories(root / "dev/serial/by-id");
    fs::create_symlink("../../ttyUSB0", root / "dev/serial/by-id/usb-FTDI_FT232R-if00-port0");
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
    for (const auto& c : cases)
        EXPECT_EQ(quorlin::portDescription(c.device, 0, sys()), c.description) << c.device;
}

} // namespace

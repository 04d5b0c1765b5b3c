/*
 * Builds, in a fresh folder under /tmp, a tree shaped like the kernel's sysfs and /dev, for tests
 * that run the port enumeration over it. SetUp makes the root and its fixed folders. tty does the
 * work every serial kind shares: class entry, device and driver links, sys/dev/char number and a
 * real character node. uart, usbSerial and acm first build the parent device the tty hangs below.
 * numbers_ keeps each tty's node number by name.
 */
#include "fake_sysfs.h"

#include "ports/port_enumeration.h"

#include <fstream>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace fs = std::filesystem;

void FakeSysfs::SetUp() {
    // mkdtemp rewrites the six X's in place, so the template must be a writable array; on failure
    // the assertion leaves SetUp before root is set.
    char folder[] = "/tmp/tavrell-sysfs-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    root = folder;
    fs::create_directories(root / "sys/class/tty");
    fs::create_directories(root / "sys/dev/char");
    fs::create_directories(root / "dev");
}

void FakeSysfs::TearDown() {
    fs::remove_all(root);
}

void FakeSysfs::write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    // Each value ends in a newline, as a kernel attribute does.
    std::ofstream(file) << text << "\n";
}

void FakeSysfs::deviceNode(const fs::path& file, unsigned major_, unsigned minor_) {
    fs::create_directories(file.parent_path());
    ASSERT_EQ(mknod(file.c_str(), S_IFCHR | 0660, makedev(major_, minor_)), 0) << file;
}

void FakeSysfs::tty(const std::string& name, const fs::path& device, const fs::path& ttyDir,
                    const std::string& driver) {
    const fs::path devices = root / "sys/devices";
    fs::create_directories(devices / ttyDir);
    fs::create_directories(root / "sys/bus/drivers" / driver);
    // A second symlink at an existing path would throw, so a device that already has its driver
    // link keeps it.
    if (!fs::exists(devices / device / "driver"))
        fs::create_directory_symlink(root / "sys/bus/drivers" / driver,
                                     devices / device / "driver");
    fs::create_directory_symlink(devices / device, devices / ttyDir / "device");
    fs::create_directory_symlink(devices / ttyDir, root / "sys/class/tty" / name);
    // The first tty gets 240:0, the next 240:1, so each node and sys/dev/char entry is distinct.
    const unsigned minor_ = nextMinor_++;
    const std::string number = "240:" + std::to_string(minor_);
    write(devices / ttyDir / "dev", number);
    // Symlink creation and mknod both fail on an existing path, so any earlier entry of that
    // number or name is removed first; on a missing path the removal does nothing.
    fs::remove(root / "sys/dev/char" / number);
    fs::create_directory_symlink(devices / ttyDir, root / "sys/dev/char" / number);
    fs::remove(root / "dev" / name);
    deviceNode(root / "dev" / name, 240, minor_);
    numbers_[name] = makedev(240, minor_);
}

void FakeSysfs::uart(const std::string& name, int type, const std::string& pnpNode,
                     const std::string& ioPort) {
    const fs::path device = "pnp0/" + pnpNode;
    tty(name, device, device / "tty" / name, "serial");
    write(root / "sys/devices" / device / "tty" / name / "type", std::to_string(type));
    write(root / "sys/devices" / device / "tty" / name / "port", ioPort);
    write(root / "sys/devices" / device / "tty" / name / "iomem_base", "0x0");
}

fs::path FakeSysfs::usbDevice(const Usb& usb) {
    const fs::path device = fs::path("pci0000:00/0000:00:14.0/usb1") / usb.socket;
    const fs::path at = root / "sys/devices" / device;
    write(at / "idVendor", usb.vendor);
    write(at / "idProduct", usb.product);
    write(at / "manufacturer", usb.maker);
    write(at / "product", usb.productName);
    // An empty serial, whose first character is NUL, writes no serial file at all.
    if (*usb.serial) write(at / "serial", usb.serial);
    // The interface is named after the socket: "1-2" gives "1-2:1.0".
    const fs::path interface = device / (std::string(usb.socket) + ":1.0");
    write(root / "sys/devices" / interface / "bInterfaceNumber", "00");
    return interface;
}

void FakeSysfs::usbSerial(const std::string& name, const Usb& usb, const std::string& driver) {
    const fs::path port = usbDevice(usb) / name;
    tty(name, port, port / "tty" / name, driver);
    write(root / "sys/devices" / port / "port_number", "0");
}

void FakeSysfs::acm(const std::string& name, const Usb& usb) {
    const fs::path interface = usbDevice(usb);
    tty(name, interface, interface / "tty" / name, "cdc_acm");
}

void FakeSysfs::virtualConsole(const std::string& name) {
    // A virtual console gets only its class link, with no dev file, number, node or driver.
    fs::create_directories(root / "sys/devices/virtual/tty" / name);
    fs::create_directory_symlink(root / "sys/devices/virtual/tty" / name,
                                 root / "sys/class/tty" / name);
}

void FakeSysfs::unplug(const std::string& socket, const std::string& name) {
    fs::remove_all(root / "sys/devices/pci0000:00/0000:00:14.0/usb1" / socket);
    fs::remove(root / "sys/class/tty" / name);
    fs::remove(root / "dev" / name);
}

std::vector<std::string> FakeSysfs::names() const {
    std::vector<std::string> found;
    for (const auto& port : quorlin::serialPorts(sys())) found.push_back(port.name);
    return found;
}

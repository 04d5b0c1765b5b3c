// A fake sysfs tree laid out like the kernel's, with device nodes beside it:
// UARTs with and without a chip, USB serial and ACM adapters, virtual
// consoles.
#pragma once

#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <sys/types.h>
#include <vector>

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
    void SetUp() override;
    void TearDown() override;

    std::string sys() const { return (root / "sys").string(); }
    std::string dev(const std::string& name) const { return (root / "dev" / name).string(); }

    static void write(const std::filesystem::path& file, const std::string& text);
    // A device node as the kernel makes one, of a number set aside for local
    // use, so that no process here has it open.
    static void deviceNode(const std::filesystem::path& file, unsigned major_ = 240,
                           unsigned minor_ = 0);
    // A tty whose class entry points below `ttyDir`, whose `device` is
    // `device` with `driver`, with a node in dev/ of a number of its own.
    void tty(const std::string& name, const std::filesystem::path& device,
             const std::filesystem::path& ttyDir, const std::string& driver);
    // A UART on a device of its own, or on `platform` with others, at `ioPort`.
    void uart(const std::string& name, int type, const std::string& pnpNode,
              const std::string& ioPort = "0x3F8");
    // A usb-serial port: the tty hangs below the port device, which has the driver.
    void usbSerial(const std::string& name, const Usb& usb, const std::string& driver);
    // An ACM modem: the tty hangs below the interface, which has the driver.
    void acm(const std::string& name, const Usb& usb);
    void virtualConsole(const std::string& name);
    // The USB device in `socket` unplugged, and its tty `name` gone with it.
    void unplug(const std::string& socket, const std::string& name);

    // The number of a tty's node.
    dev_t number(const std::string& name) const { return numbers_.at(name); }
    std::vector<std::string> names() const;

    std::filesystem::path root;

  private:
    std::filesystem::path usbDevice(const Usb& usb);

    std::map<std::string, dev_t> numbers_;
    unsigned nextMinor_ = 0;
};

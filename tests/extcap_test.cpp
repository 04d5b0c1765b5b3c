// quorlin-extcap: its answers to Wireshark (the ports listed from a fake
// sysfs and the environment's mappings, the dialogs), its command line as
// Wireshark calls it, and the program capturing two pseudo-terminal pairs
// into a FIFO that tshark reads.
#include "command_output.h"
#include "extcap_answers.h"
#include "extcap_options.h"
#include "fake_sysfs.h"
#include "quorlin_calls.h"
#include "serial_peer.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

void PrintTo(const NumberedPort& port, std::ostream* out) {
    *out << "COM" << port.number << " " << port.device;
}

namespace {

using namespace std::chrono_literals;

const Usb ftdi{"1-2", "0403", "6001", "FTDI", "FT232R USB UART", "A50285BI"};

class ExtcapListing : public FakeSysfs {
  protected:
    void TearDown() override {
        for (int port : {1, 2, 3, 7, 9}) unsetenv(("QUORLIN_COM" + std::to_string(port)).c_str());
        FakeSysfs::TearDown();
    }
};

// The enumerated ports, and the mappings over them: a new number, one in
// place of an enumerated port, one set empty that takes its port away, and
// names the library never looks up.
TEST_F(ExtcapListing, ListsTheEnumeratedPortsUnderTheMappings) {
    uart("ttyS0", 4, "00:01");
    usbSerial("ttyUSB0", ftdi, "ftdi_sio");
    uart("ttyS1", 4, "00:02");
    setenv("QUORLIN_COM2", "rfc2217://bench:4000", 1);
    setenv("QUORLIN_COM3", "", 1);
    setenv("QUORLIN_COM7", "loopback", 1);
    setenv("QUORLIN_COM09", "/dev/ttyS9", 1);
    setenv("QUORLIN_COM999", "/dev/ttyS9", 1);
    const std::vector<NumberedPort> expected{
        {1, dev("ttyS0")}, {2, "rfc2217://bench:4000"}, {7, "loopback"}};
    EXPECT_EQ(numberedPorts(sys(), (root / "dev").string()), expected);
    unsetenv("QUORLIN_COM09");
    unsetenv("QUORLIN_COM999");
}

// Each port titled with its device and the adapter's product; the tap only
// once there are two ports to tap.
TEST_F(ExtcapListing, TitlesEachPortWithItsDeviceAndProduct) {
    usbSerial("ttyUSB0", ftdi, "ftdi_sio");
    const std::vector<NumberedPort> one{{1, dev("ttyUSB0")}};
    const std::vector<std::string> listed = lines(interfacesAnswer(one, sys()));
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[1], "interface {value=quorlin-COM1}{display=COM1 (" + dev("ttyUSB0") +
                             ", ftdi_sio: FTDI FT232R USB UART, serial A50285BI)}");
    const std::vector<NumberedPort> two{{1, dev("ttyUSB0")}, {4, "tcp://a{b}:1"}};
    const std::vector<std::string> both = lines(interfacesAnswer(two, sys()));
    ASSERT_EQ(both.size(), 4u);
    EXPECT_EQ(both[2], "interface {value=quorlin-COM4}{display=COM4 (tcp://a(b):1)}")
        << "a brace would end the field";
    EXPECT_TRUE(both[3].starts_with("interface {value=quorlin-tap}")) << both[3];
}

// The tap's dialog chooses its first two ports, as the capture does when
// Wireshark passes no selector; a port's dialog has no port to choose.
TEST(ExtcapConfig, TheTapsDialogOffersEveryPortWithTheFirstTwoChosen) {
    const std::vector<NumberedPort> ports{{1, "/dev/ttyS0"}, {3, "loopback"}, {5, "/dev/pts/2"}};
    const std::string tap = configAnswer("quorlin-tap", ports);
    EXPECT_NE(tap.find("value {arg=1}{value=COM1}{display=COM1 (/dev/ttyS0)}{default=true}\n"),
              std::string::npos)
        << tap;
    EXPECT_NE(tap.find("value {arg=2}{value=COM3}{display=COM3 (loopback)}{default=true}\n"),
              std::string::npos)
        << tap;
    EXPECT_EQ(tap.find("{value=COM5}{display=COM5 (/dev/pts/2)}{default=true}"), std::string::npos);
    const std::string port = configAnswer("quorlin-COM3", ports);
    EXPECT_NE(port.find("{call=--settings}"), std::string::npos);
    EXPECT_EQ(port.find("selector"), std::string::npos);
    EXPECT_EQ(configAnswer("quorlin-COMx", ports), "");
}

// A capture's command line as Wireshark gives it, and what it listens to:
// "A3 B5 115200 gap=2500000", or the error.
struct CaptureCall {
    const char* name;
    const char* arguments;
    const char* listens;
};

const CaptureCall captureCalls[] = {
    {"APortAlone", "--capture --extcap-interface quorlin-COM5 --fifo F --settings 115200,N,8,1",
     "A0 B5 115200 gap=default"},
    {"TheTapOnItsDialogsFirstTwoPorts", "--capture --extcap-interface quorlin-tap --fifo F",
     "A1 B3 9600 gap=default"},
    {"TheTapOnChosenPorts",
     "--extcap-version=4.0 --capture --extcap-interface quorlin-tap --fifo F --port-a COM5 "
     "--port-b COM1 --frame-gap 2.5",
     "A5 B1 9600 gap=2500000"},
    {"AnEmptyGapAndWiresharksLogging",
     "--capture --extcap-interface quorlin-COM1 --fifo F --frame-gap '' --log-level debug "
     "--log-file /tmp/x",
     "A0 B1 9600 gap=default"},
    {"AnEmptyCaptureFilter",
     "--capture --extcap-interface quorlin-COM1 --fifo F --extcap-capture-filter ''",
     "A0 B1 9600 gap=default"},
    {"ACaptureFilter",
     "--capture --extcap-interface quorlin-COM1 --fifo F --extcap-capture-filter 'port 80'",
     "un filtre de capture ne s'applique pas"},
    {"PortsChosenForAPortAlone", "--capture --extcap-interface quorlin-COM1 --fifo F --port-a COM3",
     "--port-a et --port-b ne valent que pour quorlin-tap"},
    {"NoFifo", "--capture --extcap-interface quorlin-COM1", "il faut --fifo"},
    {"NoInterface", "--extcap-config", "il faut --extcap-interface"},
    {"AnotherInterface", "--capture --extcap-interface eth0 --fifo F",
     "pas d'interface de ce nom : eth0"},
    {"BadSettings", "--capture --extcap-interface quorlin-COM1 --fifo F --settings 9600,X,8,1",
     "réglages illisibles : 9600,X,8,1"},
    {"BadGap", "--capture --extcap-interface quorlin-COM1 --fifo F --frame-gap -1",
     "--frame-gap : nombre illisible ou hors limites : -1"},
    {"NotAPort", "--capture --extcap-interface quorlin-tap --fifo F --port-b ttyS0",
     "--port-b : pas un port COMn : ttyS0"},
};

class ExtcapCapture : public testing::TestWithParam<CaptureCall> {};

// The words of a shell-like command line, quotes taken off.
std::vector<std::string> words(const std::string& text) {
    std::vector<std::string> all;
    std::string word;
    bool quoted = false, any = false;
    for (char c : text) {
        if (c == '\'') {
            quoted = !quoted;
            any = true;
        } else if (c == ' ' && !quoted) {
            if (any) all.push_back(word);
            word.clear();
            any = false;
        } else {
            word += c;
            any = true;
        }
    }
    if (any) all.push_back(word);
    return all;
}

TEST_P(ExtcapCapture, ListensToWhatItsInterfaceAndDialogName) {
    const std::vector<NumberedPort> ports{{1, "/dev/ttyS0"}, {3, "loopback"}, {5, "/dev/pts/2"}};
    std::string error;
    const std::optional<ExtcapCall> call = parseExtcapCall(words(GetParam().arguments), error);
    std::optional<quorlin::TapRequest> request;
    if (call) request = captureRequest(*call, ports, error);
    const std::string listens =
        request ? "A" + std::to_string(request->portA) + " B" + std::to_string(request->portB) +
                      " " + std::to_string(request->settings.baud) +
                      " gap=" + (request->gapNs ? std::to_string(*request->gapNs) : "default")
                : error;
    EXPECT_EQ(listens.substr(0, std::string(GetParam().listens).size()), GetParam().listens)
        << listens;
}

INSTANTIATE_TEST_SUITE_P(Calls, ExtcapCapture, testing::ValuesIn(captureCalls),
                         [](const testing::TestParamInfo<CaptureCall>& p) { return p.param.name; });

// Ports 7 and 8 are the near ends of the two wires' pairs; Wireshark's FIFO
// is made here.
class ExtcapWires : public testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(mkfifo(fifo_.c_str(), 0600), 0); }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    std::unique_ptr<ChildProcess> capture(const std::string& interface,
                                          const std::string& more = "") {
        return std::make_unique<ChildProcess>(std::vector<std::string>{
            "/bin/sh", "-c",
            std::string("exec ") + EXTCAP_PROGRAM + " --capture --extcap-interface " + interface +
                " --fifo " + fifo_ + " --settings 115200,N,8,1 " + more + " 2>&1"});
    }
    // tshark reading the FIFO, as Wireshark's capture does, printing each
    // packet's event, bytes and note as it comes; started with the capture,
    // which has begun once tshark shows its opening note.
    std::unique_ptr<ChildProcess> tshark(ChildProcess& extcap) {
        auto reader = std::make_unique<ChildProcess>(std::vector<std::string>{
            "/bin/sh", "-c",
            "exec tshark -l -r " + fifo_ +
                " -T fields -e rtacser.eventtype -e data.data -e frame.comment 2>/dev/null"});
        const std::string opening = reader->nextLine(20000);
        EXPECT_TRUE(opening.starts_with("0x00\t\tOuverture de COM"))
            << opening << extcap.nextLine(100);
        return reader;
    }
    // The data packets tshark shows until the FIFO ends: "event\tbytes".
    std::vector<std::string> data(ChildProcess& reader) {
        std::vector<std::string> all;
        for (std::string line; !(line = reader.nextLine(5000)).empty();)
            if (line.find("\t\t") == std::string::npos)
                all.push_back(line.substr(0, line.rfind('\t')));
        return all;
    }
    void play(const std::vector<std::string>& arguments) {
        std::vector<std::string> argv{"/usr/bin/python3", TWO_WIRES};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        ChildProcess devices(argv);
        ASSERT_TRUE(devices.waitForLine("done", 30000));
    }

    PtyPair wireA_, wireB_;
    PortMapping com7_{7, wireA_.near()}, com8_{8, wireB_.near()};
    std::string folder_ = temporaryFolder();
    std::string fifo_ = folder_ + "/wireshark_extcap";
};

// A Modbus master on wire A and its slave on wire B, tapped: tshark sees
// each frame as it comes, requests sent and answers received; Wireshark's
// SIGTERM ends the capture with status 0, silently.
TEST_F(ExtcapWires, TheTapWritesBothWiresToWiresharksFifo) {
    auto extcap = capture("quorlin-tap", "--port-a COM7 --port-b COM8");
    auto reader = tshark(*extcap);
    play({"modbus", wireA_.far(), wireB_.far(), "5", "50"});
    extcap->signal(SIGTERM);
    EXPECT_EQ(extcap->wait(10000), 0);
    EXPECT_EQ(extcap->nextLine(100), "");
    const std::vector<std::string> packets = data(*reader);
    ASSERT_EQ(packets.size(), 10u) << testing::PrintToString(packets);
    for (size_t i = 0; i < packets.size(); ++i)
        EXPECT_TRUE(packets[i].starts_with(i % 2 == 0 ? "0x01\t0103" : "0x02\t0103")) << packets[i];
    EXPECT_EQ(reader->wait(10000), 0);
}

// A port alone hears the device at its far end: what it receives, received.
// When Wireshark closes the FIFO, the capture ends by itself, and says
// nothing: Wireshark shows what it says as an error.
TEST_F(ExtcapWires, APortAloneRecordsItsWireAsReceivedUntilTheFifoCloses) {
    auto extcap = capture("quorlin-COM8");
    auto reader = tshark(*extcap);
    play({"modbus", wireA_.far(), wireB_.far(), "3", "20"});
    for (int i = 0; i < 3; ++i) {
        const std::string packet = reader->nextLine(5000);
        EXPECT_TRUE(packet.starts_with("0x02\t0103")) << packet;
    }
    reader->signal(SIGKILL);
    reader->wait(10000);
    EXPECT_EQ(extcap->wait(10000), 0);
    EXPECT_EQ(extcap->nextLine(100), "");
}

// What keeps a capture from starting reaches Wireshark as one line on
// standard error with status 2, the FIFO opened and left empty.
struct Refusal {
    const char* name;
    const char* interface;
    const char* says;
};

const Refusal refusals[] = {
    {"Busy", "quorlin-COM8", "ne s'ouvre pas : held by process"},
    {"Missing", "quorlin-COM9",
     "quorlin-extcap : COM9 (/nonexistent/ttyUSB7) ne s'ouvre pas : not present"},
    {"NotNumbered", "quorlin-COM10", "quorlin-extcap : COM10 : aucun port de ce numéro"},
};

class ExtcapRefusal : public ExtcapWires, public testing::WithParamInterface<Refusal> {};

TEST_P(ExtcapRefusal, SaysWhyInOneLine) {
    setenv("QUORLIN_COM9", "/nonexistent/ttyUSB7", 1);
    setenv("QUORLIN_COM10", "", 1);
    PeerProcess holder({"hold", wireB_.near(), "20"});
    ASSERT_TRUE(holder.waitForLine("held", 10000));
    const int reader = open(fifo_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    auto extcap = capture(GetParam().interface);
    const std::string said = extcap->nextLine(10000);
    EXPECT_NE(said.find(GetParam().says), std::string::npos) << said;
    EXPECT_EQ(extcap->nextLine(2000), "") << "one line";
    EXPECT_EQ(extcap->wait(10000), 2);
    char byte;
    EXPECT_EQ(read(reader, &byte, 1), 0) << "opened, closed, empty";
    close(reader);
    unsetenv("QUORLIN_COM9");
    unsetenv("QUORLIN_COM10");
}

INSTANTIATE_TEST_SUITE_P(Starts, ExtcapRefusal, testing::ValuesIn(refusals),
                         [](const testing::TestParamInfo<Refusal>& p) { return p.param.name; });

// Wireshark lists interfaces and asks for every dialog at each start:
// neither opens a port. The port here is a FIFO whose writer waits for any
// open that could read it, as a port's would.
TEST(ExtcapPorts, ListingAndDialogsOpenNoPort) {
    const std::string folder = temporaryFolder();
    const std::string port = folder + "/port";
    ASSERT_EQ(mkfifo(port.c_str(), 0600), 0);
    PortMapping com7{7, port}, com8{8, "loopback"};
    std::atomic<bool> opened{false};
    std::thread writer([&] {
        const int fd = open(port.c_str(), O_WRONLY | O_CLOEXEC);
        opened = true;
        close(fd);
    });
    const std::string program = EXTCAP_PROGRAM;
    const std::string listed = commandOutput(program + " --extcap-interfaces --extcap-version=4.0");
    EXPECT_NE(listed.find("{value=quorlin-COM7}{display=COM7 (" + port + ")}"), std::string::npos)
        << listed;
    for (const char* interface : {"quorlin-COM7", "quorlin-tap"})
        EXPECT_NE(commandOutput(program + " --extcap-config --extcap-interface " + interface)
                      .find("{call=--settings}"),
                  std::string::npos);
    EXPECT_FALSE(opened);
    close(open(port.c_str(), O_RDONLY | O_CLOEXEC)); // lets the writer go
    writer.join();
    std::filesystem::remove_all(folder);
}

} // namespace

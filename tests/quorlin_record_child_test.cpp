// A record asked for by QUORLIN_RECORD, in a program of its own: its file,
// a program killed while recording, and a file that cannot grow.
#include "record_reader.h"
#include "serial_peer.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Runs RECORD_CHILD through a shell with COM2 mapped to the plug and QUORLIN_RECORD pointing at
// path_. It takes the child's pid from its first line, and remembers extra record files so
// TearDown can delete them.
class EnvironmentRecord : public testing::Test {
  protected:
    // Removes the files first, because rmdir removes only an empty folder.
    void TearDown() override {
        for (const auto& f : made_) unlink(f.c_str());
        unlink(path_.c_str());
        rmdir(folder_.c_str());
    }

    // The child in `mode`, recording COM2 (the loopback plug) into path_,
    // its error output with its output.
    std::unique_ptr<ChildProcess> start(const std::string& mode) {
        // The variables set before exec reach only the child. path_ is single-quoted for the
        // shell, and 2>&1 sends the child's error output into the same stream nextLine reads.
        auto child = std::make_unique<ChildProcess>(
            std::vector<std::string>{"/bin/sh", "-c",
                                     "QUORLIN_COM2=loopback QUORLIN_RECORD='" + path_ +
                                         "' exec " RECORD_CHILD " " + mode + " 2>&1"});
        // The child's first line is expected to be "pid N"; atoi reads N after the 4-character
        // prefix.
        const std::string pid = child->nextLine(10000);
        EXPECT_EQ(pid.rfind("pid ", 0), 0u) << pid;
        pid_ = std::atoi(pid.c_str() + 4);
        return child;
    }

    // Where the record of the child went when path_ existed.
    std::string besidePath() {
        // Built from the child's pid; pid 812 gives folder_/trace-812.pcapng. It is also kept in
        // made_ for TearDown.
        made_.push_back(folder_ + "/trace-" + std::to_string(pid_) + ".pcapng");
        return made_.back();
    }

    std::string folder_ = temporaryFolder();
    std::string path_ = folder_ + "/trace.pcapng";
    std::vector<std::string> made_;
    // -1 until start has read the child's pid.
    int pid_ = -1;
};

// The umask the child is started with, and whether path_ already holds a file.
struct Creation {
    mode_t umask;
    bool fileThere;
};

class RecordFileCreation : public EnvironmentRecord,
                           public testing::WithParamInterface<Creation> {};

INSTANTIATE_TEST_SUITE_P(Umasks, RecordFileCreation,
                         testing::Values(Creation{022, false}, Creation{0, true},
                                         Creation{0277, false}),
                         [](const auto& p) {
                             // %03o prints the mask as three octal digits: 022 gives "Umask022", 0
                             // with a file gives "Umask000FileThere", and 0277 gives "Umask277".
                             char name[32];
                             std::snprintf(name, sizeof name, "Umask%03o%s", p.param.umask,
                                           p.param.fileThere ? "FileThere" : "");
                             return std::string(name);
                         });

// The umask is changed only around start, so the child inherits it and the test's own files do
// not. Under any of the three masks, including 0277, the file must be 0600. An existing file is
// left as it was, and the record goes beside it.
TEST_P(RecordFileCreation, OneFileWithEachOpenAndCloseModeOwnerOnly) {
    if (GetParam().fileThere) writeWholeFile(path_, "gardé");
    const mode_t before = umask(GetParam().umask);
    auto child = start("session");
    umask(before);
    ASSERT_EQ(child->wait(20000), 0);
    const std::string recorded = GetParam().fileThere ? besidePath() : path_;
    if (GetParam().fileThere) {
        EXPECT_EQ(readWholeFile(path_), "gardé");
    }
    struct stat made {};
    ASSERT_EQ(stat(recorded.c_str(), &made), 0);
    // 07777 drops the file-type bits and keeps the permission, setuid, setgid and sticky bits.
    EXPECT_EQ(made.st_mode & 07777, 0600u);
    const Recorded read = readRecord(recorded);
    EXPECT_EQ(read.status, 0);
    EXPECT_EQ(stampsGoingBack(read), "");
    const std::string opening = "status [] Ouverture de COM2 : 115200,N,8,1 (loopback)";
    const std::vector<std::string> expected{
        opening,       "tx un",   "rx un",   "status [] Fermeture de COM2",
        opening,       "tx deux", "rx deux", "status [] Fermeture de COM2",
        "complete []",
    };
    EXPECT_EQ(eventsOf(read), expected);
}

// The child is killed with SIGKILL once it says "running". After the opening note, every packet
// must be transmitted or received data made only of 'x'.
TEST_F(EnvironmentRecord, AKilledProgramLeavesEveryWholePacket) {
    auto child = start("traffic");
    ASSERT_TRUE(child->waitForLine("running", 20000));
    kill(pid_, SIGKILL);
    child->wait(10000);
    const Recorded read = readRecord(path_);
    // 2: the last packet was cut short; every whole one is still read.
    EXPECT_TRUE(read.status == 0 || read.status == 2) << read.status;
    EXPECT_EQ(stampsGoingBack(read), "");
    ASSERT_GT(read.packets.size(), 2u);
    EXPECT_EQ(read.packets.front().comment, "Ouverture de COM2 : 115200,N,8,1 (loopback)");
    // Starts at 1 to skip the opening packet.
    for (size_t i = 1; i < read.packets.size(); ++i) {
        const RecordedPacket& p = read.packets[i];
        EXPECT_TRUE(p.event == 1 || p.event == 2) << "packet " << i + 1 << ": " << p.event;
        EXPECT_EQ(p.data.find_first_not_of('x'), std::string::npos) << "packet " << i + 1;
    }
}

// How the program meets the file size limit: SIGXFSZ ignored or left at its
// default (which would end the program), its standard error a full pipe.
class FileSizeLimit : public EnvironmentRecord, public testing::WithParamInterface<const char*> {};

// Reads every line until nextLine returns an empty line. The stop message is expected once,
// followed by the state, then "line encore" and the state again. With a full standard error, the
// stop message is not among the lines.
TEST_P(FileSizeLimit, StopsTheRecordOnceAndTheLineGoesOn) {
    auto child = start(std::string("full ") + GetParam());
    std::vector<std::string> said;
    for (std::string line; !(line = child->nextLine(40000)).empty();) said.push_back(line);
    EXPECT_EQ(child->wait(10000), 0);
    const std::string stopped =
        "quorlin : l'enregistrement de la ligne dans " + path_ + " s'arrête : fichier trop grand";
    // The state is expected as the negative EFBIG value, written in decimal.
    const std::string state = "state " + std::to_string(-EFBIG);
    std::vector<std::string> expected{stopped, state, "line encore", state};
    // A message that cannot go at once is dropped.
    if (std::string(GetParam()) == "stderr-full") expected.erase(expected.begin());
    EXPECT_EQ(said, expected);
    const Recorded read = readRecord(path_);
    EXPECT_EQ(read.status, 0) << "the file ends on its last whole packet";
    ASSERT_FALSE(read.packets.empty());
    EXPECT_EQ(read.packets.front().comment, "Ouverture de COM2 : 115200,N,8,1 (loopback)");
}

INSTANTIATE_TEST_SUITE_P(SignalAndErrorOutput, FileSizeLimit,
                         testing::Values("ignored", "default", "stderr-full"), [](const auto& p) {
                             // Drops '-' so the parameter is usable in a test name: "stderr-full"
                             // becomes "stderrfull".
                             std::string name = p.param;
                             name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
                             return name;
                         });

// A record that cannot be made, told on a standard error nobody reads.
TEST_F(EnvironmentRecord, AnOpeningNeverWaitsOnAFullStandardError) {
    // A folder that does not exist, so the record file cannot be made.
    path_ = folder_ + "/missing/trace.pcapng";
    auto child = start("opening");
    std::vector<std::string> said;
    for (std::string line; !(line = child->nextLine(20000)).empty();) said.push_back(line);
    EXPECT_EQ(child->wait(10000), 0);
    // Only the child's own two lines come back, with no record message among them.
    EXPECT_EQ(said, (std::vector<std::string>{"opened", "line encore"}));
}

// The "nothing" mode: four lines, the second of them the EFBIG state, and no file left at path_.
TEST_F(EnvironmentRecord, AFileThatTakesNotEvenItsHeaderIsNotLeftEmpty) {
    auto child = start("nothing");
    std::vector<std::string> said;
    for (std::string line; !(line = child->nextLine(40000)).empty();) said.push_back(line);
    EXPECT_EQ(child->wait(10000), 0);
    const std::string state = "state " + std::to_string(-EFBIG);
    EXPECT_EQ(said.size(), 4u);
    EXPECT_EQ(said.at(1), state);
    EXPECT_NE(access(path_.c_str(), F_OK), 0) << "no empty file left";
}

} // namespace

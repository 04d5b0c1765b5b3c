// Loads Quorlin as the panel does, opens COM2 (mapped by the caller to a name
// whose lookup outlasts OPENCOM), unloads the library, and lives on until its
// lookup's thread has ended. Exit status 0 when all went as expected.
#include "quorlin.h"
#include "shared_library.h"

#include <QCoreApplication>
#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

int threadCount() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("Threads:", 0) == 0) return std::stoi(line.substr(8));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const int threadsBefore = threadCount();
    {
        SharedLibrary quorlin(QStringLiteral("libquorlin.so.1"), {});
        const auto open = reinterpret_cast<int16_t (*)(quorlin_text)>(quorlin.routine("OPENCOM"));
        if (!open) return 2;
        const std::string settings = "COM2,9600,N,8,1";
        if (open({settings.data(), int32_t(settings.size())}) != 0) return 3;
        if (threadCount() <= threadsBefore) return 4; // no lookup was left running
    }
    std::printf("unloaded\n");
    std::fflush(stdout);
    for (int i = 0; i < 600 && threadCount() > threadsBefore; ++i) usleep(50'000);
    return threadCount() == threadsBefore ? 0 : 5;
}

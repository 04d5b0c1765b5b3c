// How fast a record is read and planned, as the panel's reading thread and
// quorlin-replay do before a replay: a record of one-byte packets, sent and
// received in turn 1 ms apart (the loopback plug at 9600 baud records one
// packet per byte), of 64 MB (4 MB quick).
#include "record/pcapng_format.h"
#include "record/record_format.h"
#include "record/record_reader.h"
#include "replay_plan.h"
#include "scratch_file.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <string>

namespace {

using namespace quorlin::pcapng;

// Appends the four bytes in host order, the same order the byte-order magic below is written in,
// so a reader checking that magic will match.
void put32(std::string& out, uint32_t value) {
    out.append(reinterpret_cast<const char*>(&value), 4);
}

// An enhanced packet block on interface 0, with an optional comment.
void putPacket(std::string& out, uint64_t stampUs, quorlin::RecordEvent event, char byte,
               std::string_view comment = {}) {
    // The payload opens with a zeroed header of rtacHeaderSize bytes whose byte 8 holds the event;
    // a status change carries no data byte after it.
    std::string data(rtacHeaderSize, '\0');
    data[8] = char(event);
    if (event != quorlin::RecordEvent::statusChange) data += byte;
    const auto padded = [](size_t size) { return (size + 3) & ~size_t(3); };
    std::string options;
    if (!comment.empty()) {
        // A comment option packs its code in the low 16 bits and its length in the high 16, then
        // its text padded to four bytes, then the end option.
        put32(options, uint32_t(optionComment) | uint32_t(comment.size()) << 16);
        options.append(comment);
        options.append(padded(comment.size()) - comment.size(), '\0');
        put32(options, optionEnd);
    }
    // The 32 bytes are the block's eight fixed words: type, length, interface, two stamp halves,
    // two data lengths, and the trailing copy of the length.
    const auto length = uint32_t(32 + padded(data.size()) + options.size());
    put32(out, enhancedPacketType);
    put32(out, length);
    put32(out, 0);
    put32(out, uint32_t(stampUs >> 32));
    put32(out, uint32_t(stampUs));
    put32(out, uint32_t(data.size()));
    put32(out, uint32_t(data.size()));
    out.append(data);
    out.append(padded(data.size()) - data.size(), '\0');
    out.append(options);
    put32(out, length);
}

std::string recordOf(size_t bytes) {
    std::string out;
    // A 28-byte section header whose two all-ones words leave the section's length unspecified.
    for (const uint32_t word :
         {sectionHeaderType, 28u, byteOrderMagic, 1u, 0xFFFFFFFFu, 0xFFFFFFFFu, 28u})
        put32(out, word);
    for (const uint32_t word : {interfaceType, 20u, uint32_t(linkTypeRtacSerial), 0u, 20u})
        put32(out, word);
    uint64_t stampUs = 1'700'000'000'000'000;
    putPacket(out, stampUs, quorlin::RecordEvent::statusChange, 0,
              "Ouverture de COM2 : 9600,N,8,1 (loopback)");
    // Sent and received bytes alternate 1 ms apart, and the loop stops once the record reaches the
    // size, so it ends up to one packet past it.
    for (size_t i = 0; out.size() < bytes; ++i)
        putPacket(out, stampUs += 1000,
                  i % 2 ? quorlin::RecordEvent::dataRx : quorlin::RecordEvent::dataTx,
                  char('a' + i % 26));
    return out;
}

void RecordReadingPace(benchmark::State& state) {
    const size_t size = std::getenv("TAVRELL_BENCH_QUICK") ? size_t(4) << 20 : size_t(64) << 20;
    const ScratchFile file("pace.pcapng");
    writeWholeFile(file.path, recordOf(size));
    size_t steps = 0;
    for (auto _ : state) {
        const replay::ReplayPlan plan = replay::planOf(quorlin::readRecordFile(file.path));
        steps = plan.steps.size();
        benchmark::DoNotOptimize(steps);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
    state.counters["packets"] = double(steps * 2);
    state.counters["record_MB"] = double(size >> 20);
}

} // namespace

// Wall-clock time is measured, since the reading may not run all on this thread, and the benchmark
// repeats for at least 2 s.
BENCHMARK(RecordReadingPace)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

// The record reader of the tools: any bytes either read or throw its own
// error, and what reads keeps within the bytes given.
#include "record/record_reader.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        const auto contents =
            quorlin::readRecordBytes(std::string_view(reinterpret_cast<const char*>(data), size));
        size_t held = 0;
        for (const auto& packet : contents.packets)
            held += packet.data.size() + packet.comment.size();
        if (held > size) __builtin_trap();
        if (contents.cutAt && *contents.cutAt >= size) __builtin_trap();
    } catch (const quorlin::RecordReadError&) {
    }
    return 0;
}

/*
 * Loads a record into memory and walks its pcapng blocks in turn, checking each block's frame
 * before reading its body. A section header sets the byte order and empties the interface list, an
 * interface block must be of the RTAC serial link type and gives its stamp resolution, and an
 * enhanced packet block becomes a RecordPacket with a microsecond stamp, the serial header's event
 * and lines, its data and its comments. A block cut short at the end ends the reading without
 * error, its offset kept in cutAt. Every refusal is a RecordReadError whose French message names
 * the byte offset where it applies.
 */
#include "record/record_reader.h"

#include "record/pcapng_format.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorlin {

namespace {

using namespace pcapng;

// Type, length, and the length again at the end.
constexpr size_t blockFrame = 12;

// Ending for error messages that point at a byte of the file.
std::string at(uint64_t offset) {
    return " à l'octet " + std::to_string(offset);
}

// Names a few common link types so that refusing another kind of capture says what it is; any
// other type is given by its number alone.
std::string linkTypeWords(uint32_t type) {
    std::string words = "type de lien " + std::to_string(type);
    switch (type) {
    case 0:
        return words + " (boucle locale BSD)";
    case 1:
        return words + " (Ethernet)";
    case 101:
        return words + " (IP brut)";
    case 105:
        return words + " (Wi-Fi)";
    case 113:
        return words + " (Linux « cooked »)";
    case 127:
        return words + " (Wi-Fi radiotap)";
    case 276:
        return words + " (Linux « cooked » v2)";
    }
    return words;
}

uint32_t swap32(uint32_t value) {
    return __builtin_bswap32(value);
}

// Classic pcap's magic numbers, microseconds and nanoseconds.
bool classicPcapMagic(uint32_t magic) {
    // Each magic is checked in both byte orders, since classic pcap is written in its writer's
    // order.
    for (const uint32_t known : {0xA1B2C3D4u, 0xA1B23C4Du})
        if (magic == known || magic == swap32(known)) return true;
    return false;
}

// Ticks a second of an interface's stamps, from its if_tsresol byte.
struct Resolution {
    // With no if_tsresol option an interface counts in 10^-6 s, so the defaults mean microseconds;
    // the option byte's high bit picks powers of two instead of ten.
    bool powerOfTwo = false;
    int exponent = 6;
};

// Reads one buffer once; swapped_ and interfaces_ carry state from each section header to the
// blocks after it.
class Reader {
  public:
    explicit Reader(std::string_view bytes) : bytes_(bytes) {}

    RecordContents read() {
        if (bytes_.empty()) throw RecordReadError("fichier vide, pas un enregistrement");
        // The section header's type reads the same in both byte orders, so it is compared raw
        // before the order is known.
        if (bytes_.size() < 4 || raw32(0) != sectionHeaderType) notPcapng();
        RecordContents contents;
        uint64_t offset = 0;
        bool interfaceSeen = false;
        while (offset < bytes_.size()) {
            const size_t left = bytes_.size() - offset;
            // Too few bytes for even a frame: the record was cut, which is reported in cutAt
            // rather than thrown.
            if (left < blockFrame) {
                contents.cutAt = offset;
                break;
            }
            const uint32_t type = raw32(offset);
            // The section is started before its length is read, so that its own byte order applies
            // to that length.
            if (type == sectionHeaderType) startSection(offset);
            const uint32_t length = get32(offset + 4);
            // A length below the frame or not a multiple of 4 is damage, not a cut, and is
            // refused.
            if (length < blockFrame || length % 4 != 0)
                throw RecordReadError("bloc de longueur " + std::to_string(length) + " illisible" +
                                      at(offset));
            // A block running past the end is a cut: reading stops at its start, keeping the
            // packets before it.
            if (length > left) {
                contents.cutAt = offset;
                break;
            }
            if (get32(offset + length - 4) != length)
                throw RecordReadError("bloc" + at(offset) + " : ses deux longueurs diffèrent");
            // The body leaves out the type, the length and the trailing length.
            const std::string_view body = bytes_.substr(offset + 8, length - blockFrame);
            if (type == interfaceType) {
                addInterface(body, offset);
                interfaceSeen = true;
            } else if (type == enhancedPacketType) {
                contents.packets.push_back(packet(body, offset));
            }
            // Other blocks (statistics, name resolution...) say nothing of the line.
            offset += length;
        }
        // A record needs a described line; a cut before any interface block is reported as such,
        // not as a file of another kind.
        if (!interfaceSeen)
            throw RecordReadError(contents.cutAt ? "enregistrement coupé" + at(*contents.cutAt) +
                                                       ", avant la description de sa ligne"
                                                 : std::string("aucune interface décrite, pas "
                                                               "un enregistrement de ligne"));
        return contents;
    }

  private:
    [[noreturn]] void notPcapng() const {
        // Classic pcap's link type sits at byte 20 of its 24-byte header; only its low 16 bits are
        // taken as the type.
        if (bytes_.size() >= 24 && classicPcapMagic(raw32(0))) {
            const bool swapped = raw32(0) == swap32(0xA1B2C3D4u) || raw32(0) == swap32(0xA1B23C4Du);
            const uint32_t link = swapped ? swap32(raw32(20)) : raw32(20);
            throw RecordReadError("fichier pcap classique (" + linkTypeWords(link & 0xFFFF) +
                                  "), pas un enregistrement pcapng");
        }
        throw RecordReadError("ni pcapng ni pcap, pas un enregistrement");
    }

    void startSection(uint64_t offset) {
        const uint32_t magic = raw32(offset + 8);
        if (magic == byteOrderMagic)
            swapped_ = false;
        else if (magic == swap32(byteOrderMagic))
            swapped_ = true;
        else
            throw RecordReadError("en-tête de section illisible" + at(offset) +
                                  " (ordre des octets inconnu)");
        // A new section numbers its interfaces from 0 again.
        interfaces_.clear();
    }

    void addInterface(std::string_view body, uint64_t offset) {
        // The body starts with link type, 2 reserved bytes and the 4-byte snapshot length, so
        // options begin at byte 8.
        if (body.size() < 8) throw RecordReadError("description de ligne trop courte" + at(offset));
        const uint16_t link = get16(body, 0);
        if (link != linkTypeRtacSerial)
            throw RecordReadError(linkTypeWords(link) + ", pas un enregistrement de ligne série");
        Resolution resolution;
        forEachOption(body.substr(8), offset, [&](uint16_t code, std::string_view value) {
            // Only a one-byte resolution counts; the exponent's bounds keep the shift below 64
            // bits and the power of ten within 64 bits, e.g. 0x09 for nanoseconds, 0x94 for 2^-20
            // s.
            if (code != optionTimestampResolution || value.size() != 1) return;
            const auto byte = uint8_t(value[0]);
            resolution.powerOfTwo = (byte & 0x80) != 0;
            resolution.exponent = byte & 0x7F;
            if (resolution.exponent > (resolution.powerOfTwo ? 63 : 18))
                throw RecordReadError("résolution des heures illisible" + at(offset));
        });
        // Pushed in order, so an interface's index here is its id within the section.
        interfaces_.push_back(resolution);
    }

    RecordPacket packet(std::string_view body, uint64_t offset) const {
        // The fixed part: interface id, stamp high and low words, captured length, original
        // length.
        if (body.size() < 20) throw RecordReadError("paquet trop court" + at(offset));
        const uint32_t interface = get32(body, 0);
        if (interface >= interfaces_.size())
            throw RecordReadError("paquet" + at(offset) + " d'une ligne non décrite");
        const uint64_t ticks = uint64_t(get32(body, 4)) << 32 | get32(body, 8);
        const uint32_t captured = get32(body, 12);
        // Body size is at least 20 here, so the subtraction cannot wrap.
        if (captured > body.size() - 20)
            throw RecordReadError("paquet" + at(offset) + " plus long que son bloc");
        if (captured < rtacHeaderSize)
            throw RecordReadError("paquet" + at(offset) + " sans son en-tête de ligne série");
        const std::string_view data = body.substr(20, captured);
        RecordPacket packet;
        packet.offset = offset;
        packet.stampUs = microseconds(ticks, interfaces_[interface], offset);
        // Bytes 8 and 9 of the RTAC serial header carry the event type and the control lines.
        packet.event = uint8_t(data[8]);
        packet.lines = uint8_t(data[9]);
        packet.data = data.substr(rtacHeaderSize);
        // Packet data is padded to 4 bytes before the options: 13 captured bytes put the options
        // at 20 + 16 = 36.
        const size_t optionsStart = 20 + ((size_t(captured) + 3) & ~size_t(3));
        if (optionsStart > body.size())
            throw RecordReadError("paquet" + at(offset) + " plus long que son bloc");
        forEachOption(body.substr(optionsStart), offset,
                      [&](uint16_t code, std::string_view value) {
                          if (code != optionComment) return;
                          // Several comment options are joined, one per line.
                          if (!packet.comment.empty()) packet.comment += '\n';
                          packet.comment += value;
                      });
        return packet;
    }

    // Within 64 signed bits (till the year 294 000), or the packet is refused.
    static int64_t microseconds(uint64_t ticks, Resolution resolution, uint64_t offset) {
        uint64_t us = 0;
        bool over = false;
        // Whole seconds by shifting, the rest scaled separately: shift 20 and ticks 3·2^20 + 2^19
        // give 3 000 000 + 500 000 = 3 500 000 µs.
        if (resolution.powerOfTwo) {
            const int shift = resolution.exponent;
            const uint64_t seconds = shift == 0 ? ticks : ticks >> shift;
            const uint64_t fraction = ticks - (shift == 0 ? ticks : seconds << shift);
            over = __builtin_mul_overflow(seconds, uint64_t(1'000'000), &us) ||
                   __builtin_add_overflow(
                       us, uint64_t(std::ldexp(static_cast<long double>(fraction) * 1e6L, -shift)),
                       &us);
        } else {
            // Decimal scale is 10 to the distance from 6: exponent 9 divides by 1000, truncating;
            // exponent 3 multiplies by 1000, checked for overflow.
            uint64_t scale = 1;
            for (int i = 6; i < resolution.exponent; ++i) scale *= 10;
            for (int i = resolution.exponent; i < 6; ++i) scale *= 10;
            if (resolution.exponent >= 6)
                us = ticks / scale;
            else
                over = __builtin_mul_overflow(ticks, scale, &us);
        }
        // Stamps are returned signed, so anything above INT64_MAX is refused too.
        if (over || us > uint64_t(INT64_MAX))
            throw RecordReadError("heure du paquet" + at(offset) + " hors de portée");
        return int64_t(us);
    }

    template <typename Each>
    void forEachOption(std::string_view options, uint64_t offset, Each each) const {
        // Each option is a code, a length and a value padded to 4 bytes; the walk ends at the
        // end-of-options code or when under 4 bytes remain.
        size_t position = 0;
        while (position + 4 <= options.size()) {
            const uint16_t code = get16(options, position);
            const uint16_t size = get16(options, position + 2);
            if (code == optionEnd) return;
            // A value running past the options is refused rather than cut short.
            if (size > options.size() - position - 4)
                throw RecordReadError("options illisibles dans le bloc" + at(offset));
            each(code, options.substr(position + 4, size));
            // A 5-byte value advances 4 + 8 = 12 bytes.
            position += 4 + ((size_t(size) + 3) & ~size_t(3));
        }
    }

    // Unswapped, for the block types and magics read before or apart from the byte order.
    uint32_t raw32(uint64_t offset) const {
        uint32_t value = 0;
        std::memcpy(&value, bytes_.data() + offset, 4);
        return value;
    }
    uint32_t get32(uint64_t offset) const {
        const uint32_t value = raw32(offset);
        return swapped_ ? swap32(value) : value;
    }
    uint32_t get32(std::string_view in, size_t offset) const {
        uint32_t value = 0;
        std::memcpy(&value, in.data() + offset, 4);
        return swapped_ ? swap32(value) : value;
    }
    uint16_t get16(std::string_view in, size_t offset) const {
        uint16_t value = 0;
        std::memcpy(&value, in.data() + offset, 2);
        return swapped_ ? __builtin_bswap16(value) : value;
    }

    // A view only: the bytes must outlive the Reader, which readRecordBytes keeps within its call.
    std::string_view bytes_;
    bool swapped_ = false;
    std::vector<Resolution> interfaces_;
};

} // namespace

// Parses bytes already in memory, throwing RecordReadError on anything that is not a whole line
// record up to its cut.
RecordContents readRecordBytes(std::string_view bytes) {
    return Reader(bytes).read();
}

namespace {

// recordFileMost shifted down by 20 gives the bound in MiB.
std::string tooLarge() {
    return "plus de " + std::to_string(recordFileMost >> 20) +
           " Mio, trop grand pour un enregistrement";
}

// The file's bytes, up to one beyond the most a record may have: a file that
// grows while it is read does not grow the reading.
std::string boundedBytes(int fd) {
    struct stat status {};
    // Only regular files are read; a directory, pipe, device or socket is refused before any read.
    if (fstat(fd, &status) != 0) throw RecordReadError(std::strerror(errno));
    if (S_ISDIR(status.st_mode)) throw RecordReadError(std::strerror(EISDIR));
    if (!S_ISREG(status.st_mode))
        throw RecordReadError("pas un fichier ordinaire (tube, périphérique ou socket)");
    // A file already too large by its size is refused without reading.
    if (uint64_t(status.st_size) > recordFileMost) throw RecordReadError(tooLarge());
    std::string bytes(size_t(status.st_size), '\0');
    size_t got = 0;
    for (;;) {
        // A full buffer may mean the file grew: it grows by 64 KiB up to one byte past the bound,
        // and having filled that byte proves the file too large.
        if (got == bytes.size()) {
            if (got > recordFileMost) throw RecordReadError(tooLarge());
            bytes.resize(std::min<size_t>(got + 65536, recordFileMost + 1));
        }
        const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n > 0)
            got += size_t(n);
        else if (n == 0)
            break;
        else if (errno != EINTR)
            throw RecordReadError(std::strerror(errno));
    }
    bytes.resize(got);
    return bytes;
}

} // namespace

// Opens, reads within the bound and closes the file before parsing, so no descriptor is held while
// packets are decoded.
RecordContents readRecordFile(const std::string& path) {
    // Not blocking on a FIFO's open: it is refused once open.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) throw RecordReadError(std::strerror(errno));
    std::string bytes;
    try {
        bytes = boundedBytes(fd);
    } catch (...) {
        close(fd);
        throw;
    }
    close(fd);
    return readRecordBytes(bytes);
}

} // namespace quorlin

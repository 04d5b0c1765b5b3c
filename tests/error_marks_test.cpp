// The kernel's error marks taken out of received bytes, whatever the reads
// that cut the stream.
#include "lines/error_marks.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

namespace {

using quorlin::ErrorMarks;

// What came out: the bytes, with "<X>" before a byte that was marked.
std::string shown(const std::string& bytes, const std::vector<size_t>& markedAt) {
    std::string out;
    size_t next = 0;
    for (size_t i = 0; i < bytes.size(); ++i) {
        // markedAt is in ascending order, so `next` moves through it once, in step with i.
        if (next < markedAt.size() && markedAt[next] == i) {
            out += "<X>";
            ++next;
        }
        out += bytes[i];
    }
    return out;
}

// Feeds `raw` in the pieces that `cuts` make, checking the bound on each.
std::string stripped(const std::string& raw, const std::vector<size_t>& cuts) {
    ErrorMarks marks;
    std::string bytes;
    std::vector<size_t> markedAt;
    size_t from = 0;
    // The cuts followed by the total size. An empty cuts list feeds the stream in one strip call;
    // a cut at 0 or at the end adds an empty piece.
    std::vector<size_t> ends = cuts;
    ends.push_back(raw.size());
    for (const size_t end : ends) {
        const size_t size = end - from;
        // Output can exceed `size` when bytes held back from the last piece are released; see the
        // test on a pending escape below.
        const size_t most = marks.mostOut(size);
        std::string out(most, '?');
        // A mark takes three raw bytes and up to two may be held from before, so at most (size +
        // 2) / 3 marks end in a piece. size / 2 + 1 is never less.
        std::vector<ErrorMarks::Mark> found(size / 2 + 1);
        size_t markCount = 0;
        const size_t count =
            marks.strip(raw.data() + from, size, out.data(), found.data(), markCount);
        EXPECT_LE(count, most);
        for (size_t i = 0; i < markCount; ++i) {
            // Mark.at indexes into this piece's output, and Mark.byte must equal the output byte
            // there.
            EXPECT_EQ(static_cast<unsigned char>(out[found[i].at]), found[i].byte);
            // The offset of the bytes already collected turns that index into a position in the
            // whole stream.
            markedAt.push_back(bytes.size() + found[i].at);
        }
        bytes.append(out, 0, count);
        from = end;
    }
    return shown(bytes, markedAt);
}

struct Stream {
    const char* name;
    std::string raw;
    std::string expected;
    friend void PrintTo(const Stream& c, std::ostream* os) { *os << c.name; }
};

// A doubled \377 gives one literal \377. \377 \0 followed by a byte marks that byte, and a second
// \0 is the marked byte of a break. A \377 followed by another byte passes through with it. A
// trailing escape or a partial mark gives nothing yet.
const Stream streams[] = {
    {"plain", "hello", "hello"},
    {"empty", "", ""},
    {"doubled 377", std::string("a\377\377b"), std::string("a\377b")},
    {"run of 377", std::string(8, '\377'), std::string(4, '\377')},
    {"break", std::string("a\377\0\0b", 5), std::string("a<X>\0b", 6)},
    {"byte in error", std::string("\377\0Zq", 4), "<X>Zq"},
    {"377 in error", std::string("\377\0\377\377\377", 5), std::string("<X>\377\377")},
    {"marks back to back", std::string("\377\0A\377\0\0\377\0B", 9),
     std::string("<X>A<X>\0<X>B", 12)},
    {"lone 377 before the marks", std::string("\377x"), std::string("\377x")},
    {"ends in an escape", std::string("ab\377"), "ab"},
    {"ends inside a mark", std::string("ab\377\0", 4), "ab"},
};

class ErrorMarksStream : public testing::TestWithParam<Stream> {};

TEST_P(ErrorMarksStream, SameOutputWhereverTheReadsCut) {
    const Stream& s = GetParam();
    EXPECT_EQ(stripped(s.raw, {}), s.expected) << "whole";
    // Every cut from 0 to raw.size() inclusive, so an empty first piece and an empty last piece
    // are both tried.
    for (size_t cut = 0; cut <= s.raw.size(); ++cut)
        EXPECT_EQ(stripped(s.raw, {cut}), s.expected) << "cut at " << cut;
    std::vector<size_t> everyByte;
    for (size_t i = 1; i < s.raw.size(); ++i) everyByte.push_back(i);
    EXPECT_EQ(stripped(s.raw, everyByte), s.expected) << "a byte at a time";
}

INSTANTIATE_TEST_SUITE_P(Streams, ErrorMarksStream, testing::ValuesIn(streams),
                         [](const testing::TestParamInfo<Stream>& param) {
                             // The stream's name with each non-alphanumeric character replaced by
                             // "_", for example "doubled 377" becomes "doubled_377", since test
                             // parameter names allow only letters, digits and underscores.
                             std::string name;
                             for (const char* c = param.param.name; *c; ++c)
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name;
                         });

TEST(ErrorMarks, NeverGivesMoreThanItSaysAfterAPendingEscape) {
    ErrorMarks marks;
    std::string out(2, '?');
    ErrorMarks::Mark found[2];
    size_t markCount = 0;
    // The lone \377 is held back and gives 0 bytes. The next 1-byte piece may then give 2, the
    // held \377 and "x", as mostOut reports.
    EXPECT_EQ(marks.strip("\377", 1, out.data(), found, markCount), 0u);
    EXPECT_EQ(marks.mostOut(1), 2u);
    EXPECT_EQ(marks.strip("x", 1, out.data(), found, markCount), 2u);
    EXPECT_EQ(out, "\377x");
}

TEST(ErrorMarks, ResetForgetsAMarkBegun) {
    ErrorMarks marks;
    std::string out(4, '?');
    ErrorMarks::Mark found[3];
    size_t markCount = 0;
    marks.strip("\377\0", 2, out.data(), found, markCount);
    // Reset drops the held \377 \0, so the next \0a is two plain bytes and no mark.
    marks.reset();
    EXPECT_EQ(marks.strip("\0a", 2, out.data(), found, markCount), 2u);
    EXPECT_EQ(markCount, 0u);
    EXPECT_EQ(out.substr(0, 2), std::string("\0a", 2));
}

} // namespace

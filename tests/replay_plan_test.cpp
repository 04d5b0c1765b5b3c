// What quorlin-replay makes of a record: the steps it plays, its options,
// and how it tells two received streams apart. No port involved.
#include "answer_delays.h"
#include "comparison_json.h"
#include "received_lines.h"
#include "record/record_file.h"
#include "replay_compare.h"
#include "replay_listing.h"
#include "replay_options.h"
#include "replay_plan.h"
#include "replay_progress.h"
#include "replay_time.h"

#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>

namespace {

using quorlin::RecordEvent;
using quorlin::RecordLines;
using namespace replay;

// Every packet adds its offset to this base stamp; the plans give times relative to the opening
// packet, so only the offsets show in them.
constexpr int64_t startUs = 1'700'000'000'000'000;

quorlin::RecordPacket packet(int64_t offsetUs, RecordEvent event, uint8_t lines,
                             std::string comment = {}, std::string data = {}) {
    quorlin::RecordPacket p;
    p.stampUs = startUs + offsetUs;
    p.event = uint8_t(event);
    p.lines = lines;
    p.comment = std::move(comment);
    p.data = std::move(data);
    return p;
}

// Renders each step as its offset, its kind, 1 or 0 for DTR and RTS, and its bytes, each ending
// with "; ". The names are indexed by StepKind's value, so they follow its order.
std::string stepsInWords(const ReplayPlan& plan) {
    std::string words;
    for (const Step& s : plan.steps) {
        static const char* const names[] = {"send",  "dtr",  "rts",  "break", "unbreak",
                                            "close", "open", "lost", "back"};
        words += std::to_string(s.offsetUs) + " " + names[int(s.kind)];
        if (s.kind == StepKind::dtr || s.kind == StepKind::rts) words += s.on ? " 1" : " 0";
        if (!s.bytes.empty()) words += " " + s.bytes;
        words += "; ";
    }
    return words;
}

// The refused COM5 at -500 is ignored. Port and settings come from the first opening that
// succeeded, and the other offsets count from its offset 0.
TEST(ReplayPlanTest, OurSideOfALoopbackSession) {
    constexpr uint8_t dtr = RecordLines::dtr, rts = RecordLines::rts;
    // These are the lines the far end drives; they change the received lines, never the steps.
    constexpr uint8_t far = RecordLines::dsr | RecordLines::dcd | RecordLines::ring;
    quorlin::RecordContents record;
    record.packets = {
        packet(-500, RecordEvent::statusChange, 0, "Ouverture de COM5 refusée"),
        packet(0, RecordEvent::statusChange, 0, "Ouverture de COM2 : 9600,N,8,1 (loopback)"),
        packet(10, RecordEvent::statusChange, dtr),
        packet(11, RecordEvent::statusChange, dtr | far), // the far side's answer
        packet(20, RecordEvent::statusChange, dtr | far | rts | RecordLines::cts),
        packet(30, RecordEvent::dataTx, dtr | far | rts | RecordLines::cts, {}, "ab"),
        packet(31, RecordEvent::dataRx, dtr | far | rts | RecordLines::cts, {}, "ab"),
        packet(40, RecordEvent::statusChange, dtr | rts, "Début d'un break envoyé"),
        packet(50, RecordEvent::statusChange, dtr | rts, "Fin du break envoyé"),
        packet(60, RecordEvent::statusChange, rts),
        packet(70, RecordEvent::statusChange, rts, "Fermeture de COM2"),
        packet(80, RecordEvent::statusChange, 0, "Ouverture de COM2 : 115200,E,7,2 (loopback)"),
        packet(85, RecordEvent::breakReceived, 0),
        packet(86, RecordEvent::framingError, 0),
        packet(87, RecordEvent::parityError, 0),
        packet(90, RecordEvent::dataTx, 0, {}, "c"),
        packet(95, RecordEvent::statusChange, 0, "COM2 perdu"),
        packet(99, RecordEvent::complete, 0),
    };
    const ReplayPlan plan = planOf(record);
    EXPECT_EQ(plan.recordedPort, 2);
    EXPECT_EQ(plan.settings, "9600,N,8,1");
    // Both lines are off in the opening packet, so the opening plays with DTR and RTS low and
    // raising DTR at 10 is a step.
    EXPECT_FALSE(plan.dtr);
    EXPECT_FALSE(plan.rts);
    // Only changes to our own lines become steps: the packet at 11 touches the far lines alone,
    // and the packet at 20 gives the RTS step while its CTS goes to received lines. The reopening
    // at 80 is followed by both lines as steps, here both 0. The data received at 31 and the
    // errors at 85 to 87 are not steps.
    EXPECT_EQ(stepsInWords(plan), "10 dtr 1; 20 rts 1; 30 send ab; 40 break; 50 unbreak; "
                                  "60 dtr 0; 70 close; 80 open 115200,E,7,2; 80 dtr 0; 80 rts 0; "
                                  "90 send c; 95 lost; ");
    ASSERT_EQ(plan.received.size(), 1u);
    EXPECT_EQ(plan.received[0].offsetUs, 31);
    std::string lines;
    for (const auto& l : plan.receivedLines)
        lines += std::to_string(l.offsetUs) + " " + l.what + "; ";
    // Each change of the far lines or CTS is listed by its full set, and at 40 all of them
    // dropped, shown as "aucune". Received breaks and framing and parity errors join the same
    // list.
    EXPECT_EQ(lines, "11 DSR DCD RI; 20 CTS DSR DCD RI; 40 aucune; 85 break; 86 erreur de trame; "
                     "87 erreur de parité; ");
    EXPECT_EQ(plan.endUs, 99);
}

// A port lost and back with reconnecting on, as the library records it
// (the reconnecting test's session on a pseudo-terminal, which has no lines):
// the loss plays as a close, the return reopens, and what was sent after it
// is played.
TEST(ReplayPlanTest, ALossAndItsReturnArePlayed) {
    quorlin::RecordContents record;
    record.packets = {
        packet(0, RecordEvent::statusChange, 0,
               "Enregistrement commencé, port ouvert : COM6 : 19200,E,7,2 (/dev/pts/4)"),
        packet(30, RecordEvent::statusChange, 0, "Appareil perdu, libéré aussitôt"),
        packet(40, RecordEvent::statusChange, 0, "COM6 perdu"),
        packet(400, RecordEvent::statusChange, 0, "Retour de COM6 : 19200,E,7,2 (/dev/pts/4)"),
        packet(410, RecordEvent::dataTx, 0, {}, "revenu"),
        packet(420, RecordEvent::dataRx, 0, {}, "ok"),
        packet(500, RecordEvent::statusChange, 0, "Fermeture de COM6"),
        packet(510, RecordEvent::complete, 0),
    };
    const ReplayPlan plan = planOf(record);
    // The note at 30 plays nothing. The loss at 40 is a "lost" step, and the return at 400 is a
    // "back" with the record's settings, followed by both lines at 0 as after an opening.
    EXPECT_EQ(stepsInWords(plan), "40 lost; 400 back 19200,E,7,2; 400 dtr 0; 400 rts 0; "
                                  "410 send revenu; 500 close; ");
    EXPECT_EQ(plan.lossesUs, std::vector<int64_t>{40});
    // Listed for COM3 at speed 1. Every COM6 becomes COM3, and the six steps are numbered. Times
    // print in seconds with six decimals, so 410 µs is 0.000410. The 2 expected bytes are the "ok"
    // received at 420.
    EXPECT_EQ(listingOf(plan, 3, 1.0),
              "Enregistrement de COM6 rejoué sur COM3 : 6 événements en 0.000510 s, 2 octets "
              "reçus attendus\n"
              "          0.000000  ouverture de COM3 : 19200,E,7,2, DTR 0, RTS 0\n"
              "    1     0.000040  perte de COM3 (jouée comme une fermeture)\n"
              "    2     0.000400  retour de COM3 : 19200,E,7,2\n"
              "    3     0.000400  DTR 0\n"
              "    4     0.000400  RTS 0\n"
              "    5     0.000410  envoi de 6 octets : 72 65 76 65 6e 75  « revenu »\n"
              "    6     0.000500  fermeture de COM3\n"
              "          0.000510  fin\n");
}

// Stamps anywhere in 64 bits: offsets from the first opening that do not
// fit, or that a replay's nanoseconds could not hold, refuse the record.
TEST(ReplayPlanTest, StampsTooFarFromTheOpeningAreRefused) {
    // Stamps are set raw after the record is built, so the offset arithmetic meets the extremes;
    // packet offset 96 is the byte position the error names.
    const auto recordAt = [](int64_t openedUs, int64_t sentUs) {
        quorlin::RecordContents record;
        record.packets = {packet(0, RecordEvent::statusChange, 0, "Ouverture de COM2 : 9600,N,8,1"),
                          packet(0, RecordEvent::dataTx, 0, {}, "a")};
        record.packets[0].stampUs = openedUs;
        record.packets[1].stampUs = sentUs;
        record.packets[1].offset = 96;
        return record;
    };
    // 100 years of 365 days in microseconds, about 3.15e15, well inside int64.
    constexpr int64_t century = int64_t(100) * 365 * 24 * 3600 * 1'000'000;
    // The first two rows overflow int64. 0 to century + 1 is one microsecond past the bound, while
    // exactly a century back (-century) still plays, so the bound includes its end.
    const struct {
        int64_t openedUs, sentUs;
        bool played;
    } cases[] = {
        {INT64_MIN + 5, INT64_MAX - 5, false},
        {INT64_MAX, INT64_MIN, false},
        {0, century + 1, false},
        {century, 0, true},
        {INT64_MAX - century, INT64_MAX, true},
    };
    for (const auto& c : cases) {
        const auto record = recordAt(c.openedUs, c.sentUs);
        if (c.played) {
            // For rows that play, the subtraction fits, and the step's offset equals it exactly.
            EXPECT_EQ(planOf(record).steps.at(0).offsetUs, c.sentUs - c.openedUs);
            continue;
        }
        try {
            planOf(record);
            ADD_FAILURE() << c.openedUs << " " << c.sentUs;
        } catch (const PlanError& e) {
            EXPECT_STREQ(e.what(),
                         "paquet à l'octet 96 daté à plus d'un siècle de la première ouverture");
        }
    }
}

// A record's offset at any speed the options take, in the replay's
// nanoseconds: held, not overflowed.
TEST(ReplayPlanTest, ScaledTimesStayWithinTheirBound) {
    // scaledNs divides an offset by the speed and clamps the nanoseconds to ±farthestNs. 10 s at
    // 1e-9 is 1e19 ns, past int64, so it is clamped. 1.5 s at speed 2 is 0.75 s, or 750,000,000
    // ns. 3 µs at 1e308 rounds to 0.
    EXPECT_EQ(scaledNs(10'000'000, 1e-9), farthestNs) << "10 s at --speed 1e-9";
    EXPECT_EQ(scaledNs(-10'000'000, 1e-300), -farthestNs);
    EXPECT_EQ(scaledNs(1'500'000, 2.0), 750'000'000);
    EXPECT_EQ(scaledNs(3, 1e308), 0);
}

// openingOf takes the COM number and the settings after " : ", with or without a device in
// parentheses, even a device holding parentheses of its own; a "Retour de" note sets returned.
// Refusals, closings, a COM without a number and a return without settings give nothing.
TEST(ReplayPlanTest, OpeningNotes) {
    const struct {
        const char* note;
        int port;
        const char* settings;
        bool returned;
    } cases[] = {
        {"Ouverture de COM2 : 9600,N,8,1 (loopback)", 2, "9600,N,8,1", false},
        {"Enregistrement commencé, port ouvert : COM17 : 115200,E,7,1.5 (/dev/ttyUSB0)", 17,
         "115200,E,7,1.5", false},
        {"Ouverture de COM255 : 300,S,5,2 (rfc2217://h:1 (x))", 255, "300,S,5,2", false},
        {"Retour de COM6 : 19200,E,7,2 (/dev/serial/by-id/usb-Maker_Board_1234-if00)", 6,
         "19200,E,7,2", true},
        {"Ouverture de COM5 refusée", 0, nullptr, false},
        {"Ouverture refusée : réglages illisibles", 0, nullptr, false},
        {"Fermeture de COM2", 0, nullptr, false},
        {"Ouverture de COM : 9600,N,8,1", 0, nullptr, false},
        {"Retour de COM6", 0, nullptr, false},
    };
    for (const auto& c : cases) {
        const auto opening = openingOf(c.note);
        // A null settings marks a note that must not parse.
        if (!c.settings) {
            EXPECT_FALSE(opening) << c.note;
            continue;
        }
        ASSERT_TRUE(opening) << c.note;
        EXPECT_EQ(opening->port, c.port);
        EXPECT_EQ(opening->settings, c.settings);
        EXPECT_EQ(opening->returned, c.returned);
    }
}

// With only a refused opening there is no port or settings to take, and planOf throws.
TEST(ReplayPlanTest, ARecordThatOpensNothingHasNothingToPlay) {
    quorlin::RecordContents record;
    record.packets = {packet(0, RecordEvent::statusChange, 0, "Ouverture de COM5 refusée"),
                      packet(9, RecordEvent::complete, 0)};
    EXPECT_THROW(planOf(record), PlanError);
}

// At speed 2 every time halves: the send at 1 s plays at 0.5 s and the end at 3 s plays at 1.5 s.
// The bytes 00 and ff print as dots. The DTR bit of the opening packet gives DTR 1, and cutAt adds
// the cut line.
TEST(ReplayPlanTest, TheListingShowsTheReplaysTimes) {
    quorlin::RecordContents record;
    record.packets = {
        packet(0, RecordEvent::statusChange, RecordLines::dtr, "Ouverture de COM2 : 9600,N,8,1"),
        packet(1'000'000, RecordEvent::dataTx, RecordLines::dtr, {}, std::string("A\0\xff", 3)),
        packet(3'000'000, RecordEvent::complete, RecordLines::dtr)};
    record.cutAt = 400;
    EXPECT_EQ(listingOf(planOf(record), 4, 2.0),
              "Enregistrement de COM2 rejoué sur COM4 : 1 événement en 1.500000 s, 0 octets "
              "reçus attendus\n"
              "Enregistrement coupé à l'octet 400 : rejoué jusque-là\n"
              "          0.000000  ouverture de COM4 : 9600,N,8,1, DTR 1, RTS 0\n"
              "    1     0.500000  envoi de 3 octets : 41 00 ff  « A.. »\n"
              "          1.500000  fin\n");
}

// Options come before the record path and the port. "com3" in lower case gives 3, and the --ignore
// offset:length pairs keep their order.
TEST(ReplayOptionsTest, WhatTheCommandLineTakes) {
    const ReplayOptions options =
        parseReplayOptions({"--speed", "0.5", "--compare", "--ignore", "12:2", "--ignore", "0:1",
                            "--settings", "9600,E,7,1", "trace.pcapng", "com3"});
    EXPECT_EQ(options.recordPath, "trace.pcapng");
    EXPECT_EQ(options.port, 3);
    EXPECT_EQ(options.speed, 0.5);
    EXPECT_EQ(options.settings, "9600,E,7,1");
    ASSERT_EQ(options.ignored.size(), 2u);
    EXPECT_EQ(options.ignored[0].offset, 12u);
    EXPECT_EQ(options.ignored[0].length, 2u);

    // These are refused: missing or extra arguments, a port outside COM1 to COM255 or not named
    // COM, a speed of 0 or nan or with no value, and an --ignore with no length or length 0. Also
    // refused are --ignore, --tolerance, --answer-timeout or --json without --compare, a negative
    // tolerance, an empty --record path, and --loop as given here.
    const std::vector<std::vector<std::string>> refused = {
        {},
        {"trace.pcapng"},
        {"trace.pcapng", "COM0"},
        {"trace.pcapng", "COM256"},
        {"trace.pcapng", "ttyS0"},
        {"trace.pcapng", "COM2", "more"},
        {"--speed", "0", "trace.pcapng", "COM2"},
        {"--speed", "nan", "trace.pcapng", "COM2"},
        {"--speed"},
        {"--compare", "--ignore", "12", "trace.pcapng", "COM2"},
        {"--compare", "--ignore", "12:0", "trace.pcapng", "COM2"},
        {"--ignore", "1:1", "trace.pcapng", "COM2"},
        {"--tolerance", "10", "trace.pcapng", "COM2"},
        {"--compare", "--tolerance", "-1", "trace.pcapng", "COM2"},
        {"--answer-timeout", "100", "trace.pcapng", "COM2"},
        {"--json", "trace.pcapng", "COM2"},
        {"--record", "", "trace.pcapng", "COM2"},
        {"--loop", "trace.pcapng", "COM2"},
    };
    for (const auto& args : refused) {
        std::string line;
        for (const auto& a : args) line += a + " ";
        EXPECT_THROW(parseReplayOptions(args), UsageError) << line;
    }
}

// Chunks are joined before comparing, so 3 + 4 bytes against 5 + 2 bytes with the same content is
// no difference.
TEST(ReplayCompareTest, TheFirstDifferenceNamedOutsideIgnoredBytes) {
    const std::vector<ReceivedBytes> expected{{1000, "\x01\x03\x02"},
                                              {250'000, std::string("\x00\x2a\xb8\x44", 4)}};
    const std::vector<ReceivedBytes> same{{900, std::string("\x01\x03\x02\x00\x2a", 5)},
                                          {250'100, "\xb8\x44"}};
    EXPECT_EQ(receivedDifference(expected, same, {}), "") << "cut elsewhere, the same bytes";

    auto changed = same;
    changed[0].bytes[4] = '\x2b';
    changed[1].bytes = "\x79\x84";
    // Byte 4 differs first (2a against 2b). Each side's time is that of its chunk holding byte 4:
    // 250,000 µs for the expected, 900 µs for the received. Non-printable bytes show as dots.
    EXPECT_EQ(
        receivedDifference(expected, changed, {}),
        "Octets reçus différents à partir de l'octet 4 :\n"
        "  attendu (à 0.250000 s), octets 0 et suivants : 01 03 02 00 2a b8 44  « ....*.D »\n"
        "  reçu    (à 0.000900 s), octets 0 et suivants : 01 03 02 00 2b 79 84  « ....+y. »\n");
    // Ignoring 3 bytes from 4 covers bytes 4 to 6, every difference; ignoring 2 leaves byte 6 (44
    // against 84).
    EXPECT_EQ(receivedDifference(expected, changed, {{4, 3}}), "");
    EXPECT_NE(receivedDifference(expected, changed, {{4, 2}}), "") << "the CRC's last byte";

    auto shorter = same;
    shorter.pop_back();
    // The received bytes end at 5 while the expected go on, so the difference starts there and the
    // received side reads "rien".
    EXPECT_EQ(receivedDifference(expected, shorter, {}),
              "Octets reçus différents à partir de l'octet 5 :\n"
              "  attendu (à 0.250000 s), octets 0 et suivants : 01 03 02 00 2a b8 44  « ....*.D »\n"
              "  reçu    : rien (5 octets en tout)\n");
}

// Requests are the sends in a row with nothing received between; each
// answer's delay is held against the record's.
TEST(ReplayCompareTest, AnswerDelaysBeyondTheTolerance) {
    // Each true pair becomes a send of "q", and each false one a received "r".
    const auto planWith = [](std::vector<std::pair<int64_t, bool>> events) {
        ReplayPlan plan;
        for (const auto& [offsetUs, sent] : events) {
            if (sent)
                plan.steps.push_back({offsetUs, StepKind::send, "q", false, 0, std::nullopt});
            else
                plan.received.push_back({offsetUs, "r"});
        }
        return plan;
    };
    // Two sends make the first request; the last request has no answer.
    const ReplayPlan recorded = planWith({{0, true},
                                          {10, true},
                                          {5'000, false},
                                          {6'000, false},
                                          {100'000, true},
                                          {300'000, false},
                                          {400'000, true}});
    // The sends at 0 and 10 make request 1, answered by the first receive at 5,000; the receive at
    // 6,000 opens nothing. Request 2 at 100,000 is answered at 300,000, and request 3 at 400,000
    // is never answered.
    const auto requests = requestsOf(recorded);
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].sentUs, 0);
    EXPECT_EQ(requests[0].answeredUs, 5'000);
    EXPECT_EQ(requests[1].answeredUs, 300'000);
    EXPECT_EQ(requests[2].answeredUs, std::nullopt);

    EXPECT_EQ(lateAnswers(recorded, recorded, 0), "");
    const ReplayPlan replayed = planWith({{0, true},
                                          {44'000, false},
                                          {100'000, true},
                                          {160'000, false},
                                          {400'000, true},
                                          {400'500, false}});
    // Request 1 took 44 ms against 5 ms, 39 ms off and within the 40 ms tolerance. Request 2 took
    // 60 ms against 200 ms, so an early answer is listed too. Request 3 was answered in 0.5 ms
    // where the record had no answer.
    EXPECT_EQ(lateAnswers(recorded, replayed, 40'000),
              "Réponse à la requête 2 (envoyée à 0.100000 s) : 60.0 ms, 200.0 ms dans "
              "l'enregistrement (tolérance 40.0 ms)\n"
              "Réponse à la requête 3 (envoyée à 0.400000 s) : 0.5 ms, aucune réponse dans "
              "l'enregistrement (tolérance 40.0 ms)\n");
    // When the request counts differ, only the counts are reported.
    EXPECT_EQ(lateAnswers(recorded, planWith({{0, true}, {5'000, false}}), 40'000),
              "1 requête rejouée, 3 dans l'enregistrement\n");
}

} // namespace

namespace {

// Changes are matched by their order and text; the index in the message counts from 1.
TEST(ReplayCompareTest, LineChangesAndBreaksReceivedInOrder) {
    ReplayPlan recorded, replayed;
    recorded.receivedLines = {{1'000, "DSR DCD RI"}, {2'000, "CTS DSR DCD RI"}, {9'000, "break"}};
    replayed.receivedLines = recorded.receivedLines;
    replayed.receivedLines[0].offsetUs = 1'500; // times are not held against each other
    EXPECT_EQ(firstLineDifference(recorded, replayed), std::nullopt);
    replayed.receivedLines.pop_back();
    // With the break gone, change 3 has nothing on the received side.
    EXPECT_EQ(lineDifferenceWords(firstLineDifference(recorded, replayed)),
              "Lignes et breaks reçus différents à partir du changement 3 : attendu « break » (à "
              "0.009000 s), reçu rien\n");
    replayed.receivedLines[1].what = "DSR DCD RI";
    // Now change 2 differs first, and both its texts and both times are shown.
    EXPECT_EQ(lineDifferenceWords(firstLineDifference(recorded, replayed)),
              "Lignes et breaks reçus différents à partir du changement 2 : attendu « CTS DSR DCD "
              "RI » (à 0.002000 s), reçu « DSR DCD RI » (à 0.002000 s)\n");
    EXPECT_EQ(lineDifferenceWords(std::nullopt), "");
}

TEST(ReplayCompareTest, TheResultAsJson) {
    using namespace replay;
    const std::vector<ReceivedBytes> expected{{1000, "ab"}, {250'000, "cd"}};
    const std::vector<ReceivedBytes> received{{900, "abX"}};
    // "abcd" against "abX" differs at offset 2. The JSON gives both whole streams in hex, and
    // takes the expected time from the chunk holding byte 2, at 250,000 µs.
    const auto bytes = firstByteDifference(expected, received, {});
    AnswerComparison answers;
    answers.recordedRequests = 2;
    answers.replayedRequests = 2;
    // Request 2 was sent at 1.5 s and recorded at 12.5 ms; with no replayed answer it prints null.
    answers.mismatches = {{2, 1'500'000, 12'500, std::nullopt}};
    // A received side with empty text and no time prints as null.
    const LineDifference lineDifference{3, {"CTS", 2'000}, {"", std::nullopt}};
    // The tolerance of 50,000 µs prints in milliseconds with three decimals, as 50.000.
    EXPECT_EQ(
        comparisonJson(bytes, answers, 50'000, lineDifference),
        "{\"same\":false,\"bytes\":{\"first_difference\":{\"offset\":2,"
        "\"expected\":{\"from\":0,\"hex\":\"61626364\",\"at_s\":0.250000,\"total\":4},"
        "\"received\":{\"from\":0,\"hex\":\"616258\",\"at_s\":0.000900,\"total\":3}}},"
        "\"answers\":{\"tolerance_ms\":50.000,\"requests_recorded\":2,\"requests_replayed\":2,"
        "\"late\":[{\"request\":2,\"sent_at_s\":1.500000,\"recorded_delay_ms\":12.500,"
        "\"replayed_delay_ms\":null}]},\"lines\":{\"first_difference\":{\"index\":3,"
        "\"expected\":{\"what\":\"CTS\",\"at_s\":0.002000},\"received\":null}}}\n");
    // With identical streams, no requests and no line difference, same is true and every
    // difference is null.
    EXPECT_EQ(comparisonJson(firstByteDifference(expected, expected, {}), AnswerComparison{}, 1000,
                             std::nullopt),
              "{\"same\":true,\"bytes\":{\"first_difference\":null},\"answers\":{"
              "\"tolerance_ms\":1.000,\"requests_recorded\":0,\"requests_replayed\":0,\"late\":[]},"
              "\"lines\":{\"first_difference\":null}}\n");
}

// On a terminal: a line rewritten in place at most four times a second,
// cleared at the end; nothing when not shown.
TEST(ReplayProgressTest, OneLineRewrittenInPlace) {
    for (const bool shown : {true, false}) {
        char* buffer = nullptr;
        size_t size = 0;
        // open_memstream collects the output in memory; fclose sets buffer and size, which are
        // then read and freed.
        std::FILE* out = open_memstream(&buffer, &size);
        {
            // The total is 12 s in nanoseconds with 40 events; the inner scope ends the progress
            // before the stream is closed.
            replay::ReplayProgress progress(out, 12'000'000'000, 40, shown);
            progress.show(0, 0);
            // This comes only 100 ms after the first line, so it is not written; the one at 300 ms
            // is, as 0.3 s and 2/40.
            progress.show(100'000'000, 1);
            progress.show(300'000'000, 2);
            progress.end();
        }
        std::fclose(out);
        // Each line starts with \r and ends with \033[K, which erases anything a longer earlier
        // line left; end writes \r\033[K to clear the line.
        EXPECT_EQ(std::string(buffer, size), shown
                                                 ? "\r0.0 s / 12.0 s, 0/40 événements\033[K"
                                                   "\r0.3 s / 12.0 s, 2/40 événements\033[K\r\033[K"
                                                 : "");
        std::free(buffer);
    }
}

} // namespace

/*
 * Calls every routine with no port open and expects each to return at once with a neutral value,
 * and checks that the clock routines measure from TIMEINIT.
 */
#include "quorlin_calls.h"

#include <gtest/gtest.h>

namespace {

TEST(QuorlinWithNoPort, EveryRoutineReturnsAtOnceAndHarmlessly) {
    // Closing with nothing open, even twice, must be harmless.
    CLOSECOM();
    CLOSECOM();
    TXD(1);
    DTR(1);
    RTS(1);
    EXPECT_EQ(CTS(), 0);
    EXPECT_EQ(DSR(), 0);
    EXPECT_EQ(DCD(), 0);
    EXPECT_EQ(RI(), 0);
    EXPECT_EQ(INPUTS(), 0);
    SENDBYTE(65);
    sendString(std::string(100000, 'x'));
    EXPECT_EQ(READBYTE(), -1);
    TIMEOUTS(10);
    EXPECT_EQ(readString(), "");
    TIMEOUTS(0);
    EXPECT_EQ(INBUFFER(), 0);
    EXPECT_EQ(OUTBUFFER(), 0);
    CLEARBUFFER();
    BUFFERSIZE(250);
    BUFFERSIZE(0);
    TIMEINIT();
    EXPECT_GE(TIMEREAD(), 0.0);
    DELAY(0);
    DELAY(-5);
    REALTIME();
    NORMALTIME();
    EXPECT_EQ(PORTOPEN(), 0);
}

TEST(QuorlinClock, CountsFromTimeinitAndNeverWaitsLessThanAsked) {
    TIMEINIT();
    const double first = TIMEREAD();
    DELAY(20);
    const double second = TIMEREAD();
    EXPECT_GE(second - first, 20.0);
    TIMEINIT();
    // TIMEINIT restarts the count, so a fresh reading falls below the earlier one.
    EXPECT_LT(TIMEREAD(), second);
}

TEST(QuorlinClock, RealtimeAndNormaltimeAlternateWithoutHarm) {
    for (int i = 0; i < 3; ++i) {
        REALTIME();
        DELAY(1);
        NORMALTIME();
    }
    NORMALTIME();
}

} // namespace

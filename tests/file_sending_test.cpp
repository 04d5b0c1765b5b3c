/*
 * Tests the panel's sending of a file through the fake line: each line is put in TextEnvoi, an
 * event pump runs (counted in pumps, hooked through duringPump), then the line goes out in pieces
 * of at most sendQueuedMost bytes. Parameterized suites cover line ends, long lines that the box
 * shows only in part, with a memory bound, stops and closes at two moments, and resending from the
 * box. Single cases cover unusable names, nested sendings and the menu. Each test writes its files
 * into its own temporary folder.
 */
#include "common/send_queue.h"
#include "eight_bit_text.h"
#include "panel_fixture.h"
#include "resident_memory.h"
#include "text_boxes/shown_line.h"

#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

namespace {

class FileSending : public PanelFixture {
  protected:
    // Writes `bytes` to a file in the test's folder and returns its path; a failed open is
    // reported without ending the test, and the file is closed when QFile leaves scope.
    QString fileWith(const QByteArray& bytes, const QString& name = QStringLiteral("f.txt")) {
        const QString path = folder.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    QTemporaryDir folder;
};

struct LinesCase {
    const char* name;
    QByteArray content;
    QList<QByteArray> lines;
    // Lets gtest print the case's name instead of its bytes.
    friend void PrintTo(const LinesCase& c, std::ostream* os) { *os << c.name; }
};

class LineByLine : public FileSending, public testing::WithParamInterface<LinesCase> {};

TEST_P(LineByLine, EachLineIsShownThenSentWithoutItsEnd) {
    QStringList shown;
    // Each pump records what the box shows, that is the line about to be sent.
    duringPump = [this, &shown] { shown << window->TextEnvoi->toPlainText(); };
    window->traitement_fichier(fileWith(GetParam().content));
    EXPECT_EQ(line.sentStrings, GetParam().lines);
    EXPECT_EQ(pumps, GetParam().lines.size()) << "one event pump per line, before its sending";
    QStringList expectedShown;
    for (const QByteArray& l : GetParam().lines) expectedShown << shownText(l);
    EXPECT_EQ(shown, expectedShown);
    EXPECT_TRUE(messages.isEmpty());
}

// CR, LF and CRLF each end a line, and LF then CR counts as two ends. An end at the file's close
// adds no empty line, and an empty file sends nothing. Example: "a\n\rb" gives "a", "" and "b".
INSTANTIATE_TEST_SUITE_P(
    FileSending, LineByLine,
    testing::Values(LinesCase{"Empty", "", {}},
                    LinesCase{"LastLineWithoutEnd", "a\r\nb\r\nc", {"a", "b", "c"}},
                    LinesCase{"EndingWithALineEnd", "a\r\nb\r\n", {"a", "b"}},
                    LinesCase{"EmptyLineInside", "a\r\n\r\nb", {"a", "", "b"}},
                    LinesCase{"OnlyALineEnd", "\r\n", {""}},
                    LinesCase{"CrCrLfAndLf", "a\rb\nc\r\nd\n\ne", {"a", "b", "c", "d", "", "e"}},
                    LinesCase{"LfCrIsTwoEnds", "a\n\rb", {"a", "", "b"}},
                    LinesCase{"ControlCodesAndNulStay",
                              QByteArray("x\0y\x01\t\xff\n", 7),
                              {QByteArray("x\0y\x01\t\xff", 6)}}),
    [](const auto& p) { return std::string(p.param.name); });

// A line of `length` bytes: every byte but the line ends, over and over.
QByteArray binaryLine(qsizetype length) {
    // Cycles through every byte value but 13 and 10: 0..9, 11, 12, 14..255, and then, as the
    // unsigned counter wraps, 0 again.
    QByteArray line(length, Qt::Uninitialized);
    unsigned char next = 0;
    for (char& c : line) {
        while (next == '\r' || next == '\n') ++next;
        c = char(next++);
    }
    return line;
}

QString cutMark(qsizetype length) {
    // The mark the box appends after the beginning of a line over shownLineLimit bytes, with the
    // line's full length.
    return QStringLiteral(" \u2026 [ligne de %1 octets, suite non affichée]").arg(length);
}

struct LongLineCase {
    const char* name;
    qsizetype length;
    const char* lineEnd;
    friend void PrintTo(const LongLineCase& c, std::ostream* os) { *os << c.name; }
};

class LongLine : public FileSending, public testing::WithParamInterface<LongLineCase> {};

// However long, a line goes out whole; the box is handed its beginning only,
// so showing it costs what a short line does.
TEST_P(LongLine, GoesOutWholeAndShowsItsBeginningWithAMark) {
    const qsizetype length = GetParam().length;
    // The long line ends with the case's line end, and "end" follows with none, so it is the
    // file's last line.
    const QString path = fileWith(binaryLine(length) + GetParam().lineEnd + "end");
    QByteArray shown;
    duringPump = [this, &shown] {
        const ByteStore& held = window->TextEnvoi->store();
        // On the first pump the box holds the long line's shown form; its whole store is copied.
        if (pumps == 1) shown = held.bytes(0, held.size());
    };
    // The peak is reset so that only the growth during this sending is measured against
    // residentBefore.
    resetPeakResident();
    const long residentBefore = residentKb();
    window->traitement_fichier(path);
    [[maybe_unused]] const long growthKb = peakResidentKb() - residentBefore;

    EXPECT_TRUE(line.sentText() == binaryLine(length) + "end")
        << "the line did not go out unchanged";
    EXPECT_EQ(line.sentStrings.last(), "end");
    // No single send may exceed sendQueuedMost, so a long line goes out in several pieces.
    for (const QByteArray& piece : line.sentStrings) EXPECT_LE(piece.size(), sendQueuedMost);
    const QByteArray beginning = binaryLine(std::min(length, shownLineLimit));
    // The box holds up to shownLineLimit bytes, plus the mark only when the line is longer.
    // AtTheCut shows exactly shownLineLimit bytes with no mark; JustOverTheCut shows as many, then
    // the mark.
    EXPECT_TRUE(shown ==
                (length > shownLineLimit ? beginning + toEightBit(cutMark(length)) : beginning))
        << shown.size() << " bytes held: " << shownText(shown.right(60)).toStdString();
#ifndef __SANITIZE_ADDRESS__
    // The bound is twice the line plus 16 MB. For the fifty-megabyte case that is 2 × 51200 +
    // 16384 = 118784 kB.
    EXPECT_LT(growthKb, 2 * length / 1024 + 16 * 1024) << "kB more at the peak";
#endif
}

INSTANTIATE_TEST_SUITE_P(FileSending, LongLine,
                         testing::Values(LongLineCase{"Short", 10, "\r\n"},
                                         LongLineCase{"AtTheCut", shownLineLimit, "\r\n"},
                                         LongLineCase{"JustOverTheCut", shownLineLimit + 1, "\n"},
                                         LongLineCase{"CrLfAcrossAReadBlock", 65535, "\r\n"},
                                         LongLineCase{"TenMegabytes", 10 << 20, "\r"},
                                         LongLineCase{"FiftyMegabytes", 50 << 20, "\r\n"}),
                         [](const auto& p) { return std::string(p.param.name); });

struct StopCase {
    const char* name;
    bool byClosing;    // else by the stop button
    bool whileSending; // else while the long line is on display
    friend void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }
};

class StopAroundALongLine : public FileSending, public testing::WithParamInterface<StopCase> {};

// A request made while the long line is on display keeps it unsent; the stop
// button pressed while it goes out (handled in the next pump) stops before
// the next line; closing the window then stops the line itself.
TEST_P(StopAroundALongLine, EndsTheSendingBetweenLines) {
    const QByteArray longLine = binaryLine(10 << 20);
    const QString path = fileWith(longLine + "\nnext\nlast\n");
    const auto requestStop = [this] {
        if (GetParam().byClosing)
            window->close();
        else
            window->Command17->click();
    };
    // While sending, the request is made from inside the line's SENDSTRING call. Otherwise it is
    // made at the first pump, with the long line shown but unsent.
    if (GetParam().whileSending)
        line.onCall = [&](const QString& call) {
            if (call == "SENDSTRING") requestStop();
        };
    else
        duringPump = [&] {
            if (pumps == 1) requestStop();
        };
    window->traitement_fichier(path);
    if (GetParam().whileSending && GetParam().byClosing) {
        // Closing during the sending lets only the first piece of sendQueuedMost bytes out.
        EXPECT_TRUE(line.sentText() == longLine.left(sendQueuedMost)) << line.sentText().size();
    } else if (GetParam().whileSending) {
        // The stop button lets the long line finish, then leaves "next" on display, unsent.
        EXPECT_TRUE(line.sentText() == longLine);
        EXPECT_EQ(window->TextEnvoi->toPlainText(), "next");
    } else {
        EXPECT_TRUE(line.sentStrings.isEmpty());
        EXPECT_TRUE(window->TextEnvoi->toPlainText().endsWith(cutMark(longLine.size())));
    }
    // The port is closed exactly once by closing the window, and never by the stop button.
    EXPECT_EQ(line.callsOf("CLOSECOM").size(), GetParam().byClosing ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(FileSending, StopAroundALongLine,
                         testing::Values(StopCase{"StopWhileShown", false, false},
                                         StopCase{"StopWhileSending", false, true},
                                         StopCase{"CloseWhileShown", true, false},
                                         StopCase{"CloseWhileSending", true, true}),
                         [](const auto& p) { return std::string(p.param.name); });

struct AgainCase {
    const char* name;
    qsizetype length;
    const char* typed; // by the user into TextEnvoi before the click, if not empty
    friend void PrintTo(const AgainCase& c, std::ostream* os) { *os << c.name; }
};

class SentAgainFromTheBox : public FileSending, public testing::WithParamInterface<AgainCase> {};

// "Envoyer une chaine" after a file's line: the line itself while the box
// shows it, however little of it is displayed; the box's text once edited.
TEST_P(SentAgainFromTheBox, GoesOutWholeUntilTheUserEditsIt) {
    const QByteArray fileLine = binaryLine(GetParam().length);
    window->traitement_fichier(fileWith(fileLine + "\n"));
    const QString typed = QString::fromUtf8(GetParam().typed);
    if (!typed.isEmpty()) {
        // Ctrl+End puts the cursor at the text's end, so the typed text is appended.
        QTest::keyClick(window->TextEnvoi, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(window->TextEnvoi, typed);
    }
    // Only what the click sends is compared, not the file's own sending.
    const qsizetype sentBefore = line.sentText().size();
    window->Command6->click();
    tickWhileSending();
    // Unedited, the box resends the whole file line, however little of it shows. Edited, it sends
    // its shown text (beginning and mark) plus the typed text, in the eight-bit encoding.
    const QByteArray expected =
        typed.isEmpty() ? fileLine : shownLine(fileLine) + toEightBit(typed);
    const QByteArray sent = line.sentText().mid(sentBefore);
    EXPECT_TRUE(sent == expected) << sent.size() << " bytes sent, " << expected.size()
                                  << " expected";
    EXPECT_EQ(messages, QStringList{"chaine envoyé"});
}

INSTANTIATE_TEST_SUITE_P(FileSending, SentAgainFromTheBox,
                         testing::Values(AgainCase{"ShortLine", 300, ""},
                                         AgainCase{"LongLineShownInPart", 3 * shownLineLimit, ""},
                                         AgainCase{"LongLineEdited", 3 * shownLineLimit, "!"},
                                         AgainCase{"ShortLineEdited", 20, "x"}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(FileSending, ALongLineSentFromTheBoxDuringItsPumpGoesOutWhole) {
    const QByteArray longLine = binaryLine(2 * shownLineLimit);
    // A click at the first pump sends the long line from the box before the file's own sending of
    // it.
    duringPump = [this] {
        if (pumps == 1) window->Command6->click();
    };
    window->traitement_fichier(fileWith(longLine + "\nnext\n"));
    // The box's send first, then the file's line behind it.
    EXPECT_TRUE(line.sentText() == longLine + longLine + "next");
    EXPECT_EQ(line.sentStrings.last(), "next");
}

TEST_F(FileSending, AnUnusableNameSendsNothingAndKeepsTheText) {
    // Preset to -1 so that each unusable name is seen to reset it to 0.
    window->arret_envoi = -1;
    // An empty name, a file that does not exist, and a folder.
    for (const QString& name : {QString(), folder.filePath("missing"), folder.path()}) {
        window->traitement_fichier(name);
        EXPECT_TRUE(line.sentStrings.isEmpty()) << name.toStdString();
        EXPECT_EQ(window->TextEnvoi->toPlainText(), "Emission d'une chaine");
        EXPECT_EQ(window->arret_envoi, 0);
    }
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(FileSending, AStopPressedBeforeASendingDoesNotStopIt) {
    // The stop button sets -1 with no sending running, and the sending that follows is expected to
    // run to its end.
    window->Command17->click();
    EXPECT_EQ(window->arret_envoi, -1);
    window->traitement_fichier(fileWith("a\nb\n"));
    EXPECT_EQ(line.sentStrings, QList<QByteArray>({"a", "b"}));
}

TEST_F(FileSending, AStopInThePumpKeepsThatLineUnsentOnDisplay) {
    duringPump = [this] {
        // A stop at the second pump, with "two" on display, leaves it unsent.
        if (pumps == 2) window->Command17->click();
    };
    window->traitement_fichier(fileWith("one\ntwo\nthree\n"));
    EXPECT_EQ(line.sentStrings, QList<QByteArray>{"one"});
    EXPECT_EQ(window->TextEnvoi->toPlainText(), "two");
    EXPECT_TRUE(messages.isEmpty());
    // The file was closed: the next sending runs.
    duringPump = nullptr;
    // A file of its own name, so that the first one is not overwritten.
    window->traitement_fichier(fileWith("again\n", "g.txt"));
    EXPECT_EQ(line.sentStrings.last(), "again");
}

TEST_F(FileSending, ASecondSendingInsideTheFirstLeavesTheFirstToFinish) {
    const QString second = fileWith("second\n", "second.txt");
    duringPump = [this, &second] {
        // A nested sending started at the first pump; the first file is still expected to send all
        // three lines.
        if (pumps == 1) window->traitement_fichier(second);
    };
    window->traitement_fichier(fileWith("a\nb\nc\n"));
    EXPECT_EQ(line.sentStrings, QList<QByteArray>({"a", "b", "c"}));
}

TEST_F(FileSending, TheMenuSendsTheChosenFile) {
    chosenFile = fileWith("menu\n");
    window->mnuEnvoyer->trigger();
    EXPECT_EQ(line.sentStrings, QList<QByteArray>{"menu"});
    EXPECT_EQ(window->mnuFichier->title(), "Fichier");
    EXPECT_EQ(window->mnuEnvoyer->text(), "Envoyer fichier");
}

TEST_F(FileSending, ClosingTheWindowStopsTheSendingAndClosesThePortOnce) {
    duringPump = [this] {
        // Closing at the second pump sends "one" but not "two", and the port is closed only once.
        if (pumps == 2) window->close();
    };
    window->traitement_fichier(fileWith("one\ntwo\nthree\n"));
    EXPECT_EQ(line.sentStrings, QList<QByteArray>{"one"});
    EXPECT_EQ(line.callsOf("CLOSECOM").size(), 1);
}

} // namespace

#include "panel_fixture.h"

#include <QAction>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>

namespace {

class FileSending : public PanelFixture {
  protected:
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
    friend void PrintTo(const LinesCase& c, std::ostream* os) { *os << c.name; }
};

class LineByLine : public FileSending, public testing::WithParamInterface<LinesCase> {};

TEST_P(LineByLine, EachLineIsShownThenSentWithoutItsEnd) {
    QStringList shown;
    duringPump = [this, &shown] { shown << window->TextEnvoi->toPlainText(); };
    window->traitement_fichier(fileWith(GetParam().content));
    EXPECT_EQ(line.sentStrings, GetParam().lines);
    EXPECT_EQ(pumps, GetParam().lines.size()) << "one event pump per line, before its sending";
    QStringList expectedShown;
    for (const QByteArray& l : GetParam().lines) expectedShown << QString::fromLatin1(l);
    if (GetParam().content.count('\0') == 0) {
        EXPECT_EQ(shown, expectedShown);
    }
    EXPECT_TRUE(messages.isEmpty());
}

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

TEST_F(FileSending, AnUnusableNameSendsNothingAndKeepsTheText) {
    window->arret_envoi = -1;
    for (const QString& name : {QString(), folder.filePath("missing"), folder.path()}) {
        window->traitement_fichier(name);
        EXPECT_TRUE(line.sentStrings.isEmpty()) << name.toStdString();
        EXPECT_EQ(window->TextEnvoi->toPlainText(), "Emission d'une chaine");
        EXPECT_EQ(window->arret_envoi, 0);
    }
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(FileSending, AStopPressedBeforeASendingDoesNotStopIt) {
    window->Command17->click();
    EXPECT_EQ(window->arret_envoi, -1);
    window->traitement_fichier(fileWith("a\nb\n"));
    EXPECT_EQ(line.sentStrings, QList<QByteArray>({"a", "b"}));
}

TEST_F(FileSending, AStopInThePumpKeepsThatLineUnsentOnDisplay) {
    duringPump = [this] {
        if (pumps == 2) window->Command17->click();
    };
    window->traitement_fichier(fileWith("one\ntwo\nthree\n"));
    EXPECT_EQ(line.sentStrings, QList<QByteArray>{"one"});
    EXPECT_EQ(window->TextEnvoi->toPlainText(), "two");
    EXPECT_TRUE(messages.isEmpty());
    // The file was closed: the next sending runs.
    duringPump = nullptr;
    window->traitement_fichier(fileWith("again\n", "g.txt"));
    EXPECT_EQ(line.sentStrings.last(), "again");
}

TEST_F(FileSending, ASecondSendingInsideTheFirstLeavesTheFirstToFinish) {
    const QString second = fileWith("second\n", "second.txt");
    duringPump = [this, &second] {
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
        if (pumps == 2) window->close();
    };
    window->traitement_fichier(fileWith("one\ntwo\nthree\n"));
    EXPECT_EQ(line.sentStrings, QList<QByteArray>{"one"});
    EXPECT_EQ(line.callsOf("CLOSECOM").size(), 1);
}

} // namespace

// What a user does with the received text on a real X server: typing and
// editing among received bytes, undo, copy, save.
#include "eight_bit_text.h"
#include "shown_panel_fixture.h"
#include "text_boxes/reception_area.h"

#include <QAccessible>
#include <QAccessibleTextInterface>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QMenu>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <memory>
#include <unistd.h>

namespace {

// Each test starts with the receiver on, the box empty and Timer2 stopped, so bytes come in only
// when a test ticks the timer through receive.
class ReceptionWindow : public ShownPanelFixture {
  protected:
    void SetUp() override {
        ShownPanelFixture::SetUp();
        area = window->TxtRecu;
        restartReceiver();
        area->setFocus();
    }
    // The receiver on and the box emptied, ticking by hand.
    void restartReceiver() {
        // The extra click comes first only while Timer2 runs. The final stop leaves the timer idle
        // whatever the clicks started, so no byte arrives between ticks.
        if (window->Timer2->isActive()) window->Command2->click();
        window->Command2->click();
        window->Timer2->stop();
    }
    void receive(const QByteArray& bytes) {
        // Each byte is queued as 0 to 255 through unsigned char, so a byte like 0xff stays 255 and
        // does not become -1. Then "Timer2_Timer" runs once per queued byte.
        for (char b : bytes) line.readBytes.push_back(int16_t(static_cast<unsigned char>(b)));
        for (qsizetype i = 0; i < bytes.size(); ++i) run("Timer2_Timer");
    }
    QString copiedAll() {
        // This selects the whole text and leaves it selected, so the caret and anchor a test set
        // before calling it are lost.
        area->selectAll();
        area->copy();
        return QApplication::clipboard()->text();
    }
    // Only the text before a tab counts, since a tab separates an entry's shortcut. Only top-level
    // entries are searched. A missing entry gives nullptr, which the undo test relies on.
    QAction* menuEntry(QMenu& menu, const QString& text) {
        for (QAction* action : menu.actions())
            if (action->text().section(u'\t', 0, 0) == text) return action;
        return nullptr;
    }
    // The file name comes from chosenSaveFile, set by each test before the call. The ASSERT_NE
    // returns from save only, so the test goes on and its own checks report the result.
    void save() {
        std::unique_ptr<QMenu> menu(area->createContextMenu());
        QAction* entry = menuEntry(*menu, QStringLiteral("Enregistrer la réception…"));
        ASSERT_NE(entry, nullptr);
        entry->trigger();
    }

    ReceptionArea* area = nullptr;
};

// Typing as a keyboard layout that has the characters does: QTest types
// only what a US keyboard has.
void typeCharacters(QWidget* box, const QString& text) {
    // Going through toUcs4 keeps a character outside the BMP, such as an emoji, as one event with
    // one character, not two surrogate halves.
    for (char32_t c : text.toUcs4()) {
        const QString typed = QString::fromUcs4(&c, 1);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, typed);
        QApplication::sendEvent(box, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, typed);
        QApplication::sendEvent(box, &release);
    }
}

// A key that types nothing (QTest's key clicks stop the program on some).
void press(QWidget* box, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    // The event carries no text, so only the key's action runs, such as moving, deleting or
    // undoing.
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(box, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers);
    QApplication::sendEvent(box, &release);
}

// The letters cycle through the alphabet, for example letters(28) is
// "abcdefghijklmnopqrstuvwxyzab".
QByteArray letters(int size) {
    QByteArray text;
    for (int i = 0; i < size; ++i) text += char('a' + i % 26);
    return text;
}

TEST_F(ReceptionWindow, UndoLeavesReceivedTextIntact) {
    receive("HELLO");
    press(area, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(area, QStringLiteral("ab"));
    receive("!");
    // Three undos and a redo over typed and received text: none of them may change it, so the text
    // stays "HELLOab!".
    for (int i = 0; i < 3; ++i) QTest::keyClick(area, Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(area, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(area->toPlainText(), "HELLOab!");
    // Nor does the menu offer to undo, in English or French.
    std::unique_ptr<QMenu> menu(area->createContextMenu());
    for (const char* undo : {"&Undo", "&Redo"}) {
        EXPECT_EQ(menuEntry(*menu, QString::fromLatin1(undo)), nullptr);
        // With the context used by Qt's text control, this finds the French text of an entry if a
        // translation is loaded.
        EXPECT_EQ(menuEntry(*menu, QCoreApplication::translate("QWidgetTextControl", undo)),
                  nullptr);
    }
}

TEST_F(ReceptionWindow, TheContextMenuSpeaksFrench) {
    receive("x");
    area->selectAll();
    std::unique_ptr<QMenu> menu(area->createContextMenu());
    QStringList texts;
    for (QAction* action : menu->actions())
        if (!action->isSeparator()) texts << action->text().section(u'\t', 0, 0);
    // The live view's entry says how to get Wireshark where it is not installed.
    const QString wireshark = QStandardPaths::findExecutable("wireshark").isEmpty()
                                  ? "Voir la ligne dans Wireshark (à installer : sudo apt install "
                                    "wireshark)"
                                  : "Voir la ligne dans Wireshark";
    // The order is checked as well as the texts, separators left out.
    EXPECT_EQ(texts, QStringList({"Co&uper", "Cop&ier", "Co&ller", "Supprimer", "Tout sélectionner",
                                  "Enregistrer la réception…", "Enregistrer ce qui est affiché…",
                                  "Affichage", "Enregistrer le trafic de la ligne…",
                                  "Arrêter l'enregistrement", wireshark}));
}

// After "abc\n" and a line of 600 letters, which shows as three rows.
TEST_F(ReceptionWindow, AnEditAcrossARowBreakChangesOnlyWhatTheUserEdited) {
    const QByteArray line600 = letters(600);
    struct Case {
        const char* edit;
        std::function<void(ReceptionArea*)> keys;
        QByteArray expected;
    };
    using Keys = std::vector<std::pair<Qt::Key, Qt::KeyboardModifiers>>;
    const auto keys = [](Keys list) {
        return [list](ReceptionArea* box) {
            for (const auto& [key, modifiers] : list) press(box, key, modifiers);
        };
    };
    const Qt::KeyboardModifiers none = Qt::NoModifier;
    // The expectations need rows "abc", letters 0 to 255, 256 to 511 and 512 to 599. Backspace at
    // the third row's start removes letter 255. Delete at the second row's end removes letter 256.
    // The selection runs from 1 to row two, column one: 4 + 256 + 1 = 261, so "aX" is followed by
    // letter 257 onward.
    const Case cases[] = {
        {"backspace at the start of the third row",
         keys(Keys{{Qt::Key_Home, Qt::ControlModifier},
                   {Qt::Key_Down, none},
                   {Qt::Key_Down, none},
                   {Qt::Key_Home, none},
                   {Qt::Key_Backspace, none}}),
         "abc\n" + line600.first(255) + line600.mid(256)},
        {"delete at the end of the second row",
         keys(Keys{{Qt::Key_Home, Qt::ControlModifier},
                   {Qt::Key_Down, none},
                   {Qt::Key_End, none},
                   {Qt::Key_Delete, none}}),
         "abc\n" + line600.first(256) + line600.mid(257)},
        {"backspace at the start of the long line",
         keys(Keys{
             {Qt::Key_Home, Qt::ControlModifier}, {Qt::Key_Down, none}, {Qt::Key_Backspace, none}}),
         "abc" + line600},
        {"typing over a selection across a row",
         [](ReceptionArea* box) {
             press(box, Qt::Key_Home, Qt::ControlModifier);
             press(box, Qt::Key_Right);
             press(box, Qt::Key_Down, Qt::ShiftModifier);
             press(box, Qt::Key_Down, Qt::ShiftModifier);
             QTest::keyClicks(box, QStringLiteral("X"));
         },
         "aX" + line600.mid(256 + 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.edit);
        // Each case restarts with an empty box, so one case's edit never carries into the next.
        restartReceiver();
        receive("abc\n" + line600);
        c.keys(area);
        const std::string expected = c.expected.toStdString();
        EXPECT_EQ(area->toPlainText().toStdString(), expected);
        EXPECT_EQ(copiedAll().toStdString(), expected);
        // A byte received after the edit must be appended, not put at the caret.
        receive("Z");
        EXPECT_EQ(area->toPlainText().toStdString(), expected + 'Z')
            << "the next byte goes at the end";
    }
}

TEST_F(ReceptionWindow, TheMousePlacesTheCaretAndSelectsAcrossRows) {
    receive("abc\n" + letters(600));
    QWidget* view = area->viewport();
    // Inside the character just after `position`, on its row.
    const auto at = [this](qint64 position) {
        // One pixel right and half a line down lands inside the character that follows position,
        // so a click resolves to position itself.
        return area->pointOf(position) + QPoint(1, area->fontMetrics().height() / 2);
    };
    QTest::mouseClick(view, Qt::LeftButton, {}, at(2));
    EXPECT_EQ(area->caretPosition(), 2);
    EXPECT_EQ(area->anchorPosition(), 2);
    QTest::mousePress(view, Qt::LeftButton, {}, at(10));
    // Position 265 is column 5 of the third row of letters, so the drag selects 255 characters
    // across a row break.
    QTest::mouseMove(view, at(4 + 256 + 5));
    QTest::mouseRelease(view, Qt::LeftButton, {}, at(4 + 256 + 5));
    EXPECT_EQ(area->selectedText(), shownText("abc\n" + letters(600)).mid(10, 4 + 256 + 5 - 10));
    // Shift keeps the anchor at 10 and only moves the caret back to 1.
    QTest::mouseClick(view, Qt::LeftButton, Qt::ShiftModifier, at(1));
    EXPECT_EQ(area->anchorPosition(), 10) << "Shift extends the selection";
    EXPECT_EQ(area->caretPosition(), 1);
}

// The text, its property, a copy and the accessibility interface agree,
// bytes not yet shown included.
TEST_F(ReceptionWindow, EveryWayOfReadingTheTextGivesTheSameText) {
    // 5 + 5000 + 4 + 300 = 5309 bytes, more than a single receive shows at once, which the
    // assertion below checks.
    const QByteArray received = "abc\r\n" + letters(5000) + "\n\x01\x7f\xa0" + letters(300);
    receive(received);
    ASSERT_LT(area->shownSize(), area->store().size()) << "some are not yet shown";
    const QString text = shownText(received);
    EXPECT_EQ(area->toPlainText(), text);
    EXPECT_EQ(area->property("plainText").toString(), text);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(area);
    ASSERT_NE(accessible, nullptr);
    ASSERT_NE(accessible->textInterface(), nullptr);
    EXPECT_EQ(accessible->textInterface()->characterCount(), text.size());
    EXPECT_EQ(accessible->textInterface()->text(0, int(text.size())), text);
    EXPECT_EQ(accessible->text(QAccessible::Value), text);
    EXPECT_EQ(copiedAll(), text);
    // Selecting 100 to 4000 gives 3900 characters, and the accessibility interface must give the
    // same range.
    area->select(100, 4000); // from inside one row to inside another
    area->copy();
    EXPECT_EQ(QApplication::clipboard()->text(), text.mid(100, 3900));
    EXPECT_EQ(accessible->textInterface()->text(100, 4000), text.mid(100, 3900));
}

TEST_F(ReceptionWindow, TypedCharactersAreHeldAndShownAsTheirBytes) {
    struct Case {
        QString typed;
        QString held;
    };
    // The first case's characters are held as they were typed. In the second, each unheld
    // character becomes one '?', the emoji included, because it is typed as one event.
    const Case cases[] = {{QStringLiteral("€é"), QStringLiteral("€é")},
                          {QStringLiteral("ąΩ😀"), QStringLiteral("???")}};
    // This box never received anything. Its text is set directly, with the same palette, font and
    // size, as the picture of what the held text should look like.
    ReceptionArea typedAsHeld(QString(), nullptr);
    typedAsHeld.setPalette(area->palette());
    typedAsHeld.setFont(area->font());
    typedAsHeld.resize(area->size());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.held.toStdString());
        restartReceiver();
        typeCharacters(area, c.typed);
        EXPECT_EQ(area->toPlainText(), c.held);
        typedAsHeld.setPlainText(c.held);
        // Taking the focus away hides the caret, which would otherwise make the two pictures
        // differ.
        area->clearFocus(); // no caret in the picture
        const QImage shown = area->viewport()->grab().toImage();
        EXPECT_EQ(shown, typedAsHeld.viewport()->grab().toImage()) << "shown as held";
        area->setFocus();
    }
}

TEST_F(ReceptionWindow, ASaveWritesTheBytesThatCameAndChangesNothingShown) {
    QByteArray received;
    for (int byte = 0; byte < 256; ++byte) received += char(byte);
    // Every byte value, then a line break and 700 letters, so the save must write control and high
    // bytes as they came.
    received += "\r\n" + letters(700);
    receive(received);
    press(area, Qt::Key_End, Qt::ControlModifier);
    // The typed euro sign is added to the end of what is saved, as the single byte 0x80.
    typeCharacters(area, QStringLiteral("€"));
    area->select(3, 9);
    const QString before = area->toPlainText();
    QTemporaryDir folder;
    chosenSaveFile = folder.filePath(QStringLiteral("réception.bin"));
    save();
    QFile saved(chosenSaveFile);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), received + "\x80");
    // The folder may hold only the chosen file, nothing written beside it during the save.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{"réception.bin"})
        << "no temporary file left";
    EXPECT_TRUE(messages.isEmpty());
    // The save may change neither the text nor the selection set just before it.
    EXPECT_EQ(area->toPlainText(), before);
    EXPECT_EQ(area->anchorPosition(), 3);
    EXPECT_EQ(area->caretPosition(), 9);

    // No name chosen: nothing written.
    chosenSaveFile.clear();
    save();
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{"réception.bin"});
}

// Run also as an unprivileged user: root writes into a read-only folder.
TEST_F(ReceptionWindow, ASaveThatCannotBeWrittenSaysSoAndChangesNothing) {
    receive("received");
    struct Case {
        const char* folder;
        bool readOnly;
        const char* name;
    };
    for (const Case& c : {Case{"read-only", true, "saved.bin"},
                          Case{"missing folder", false, "missing/saved.bin"}}) {
        SCOPED_TRACE(c.folder);
        // A root user could write into the folder, so the read-only case is skipped instead of
        // failed.
        if (c.readOnly && geteuid() == 0) continue;
        messages.clear();
        QTemporaryDir folder;
        // The owner keeps read and search rights but loses write, so no file can be created
        // inside.
        if (c.readOnly) QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::ExeOwner);
        chosenSaveFile = folder.filePath(QString::fromLatin1(c.name));
        save();
        // Exactly one message must report the failure, and its start names the file chosen.
        ASSERT_EQ(messages.size(), 1);
        EXPECT_TRUE(messages.front().startsWith(
            QStringLiteral("La réception n'a pas été enregistrée : impossible d'écrire « %1 »")
                .arg(chosenSaveFile)))
            << messages.front().toStdString();
        // A failed save may leave nothing in the folder, not even a partial file.
        EXPECT_TRUE(QDir(folder.path()).entryList(QDir::Files).isEmpty());
        EXPECT_EQ(area->toPlainText(), "received");
        // Write permission is given back before the QTemporaryDir removes the folder at the end of
        // the pass.
        QFile::setPermissions(folder.path(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
}

} // namespace

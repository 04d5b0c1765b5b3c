// What a user meets in the window, on a real X server: keys typed into the
// boxes and lists, the pixels of the controls, the glyphs of received bytes.
#include "eight_bit_text.h"
#include "event_wait.h"
#include "fresh_area.h"
#include "paint_count.h"
#include "screen_picture.h"
#include "shown_panel_fixture.h"
#include "text_boxes/reception_area.h"
#include "window/pin_mark.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QHash>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QSet>
#include <QTest>
#include <functional>
#include <memory>

namespace {

// Fixture for the tests below. Its one helper renders a widget through Qt's own painting rather
// than reading the screen. The tests that must see what the X server actually shows use grabWindow
// instead.
class WindowLook : public ShownPanelFixture {
  protected:
    // QWidget::grab paints the widget into a pixmap. A pixel that is wrong only on screen, such as
    // a stale region that was never repainted, does not show here.
    static QImage picture(QWidget* widget) { return widget->grab().toImage(); }
};

// Strongly red: the red channel must beat both twice green and twice blue, each by more than 40.
// For example, (200, 60, 60) passes, since 200 > 160 on both counts. (200, 90, 0) fails on green,
// since 200 is not above 220, so an orange is not red.
bool isRed(QRgb pixel) {
    return qRed(pixel) > 2 * qGreen(pixel) + 40 && qRed(pixel) > 2 * qBlue(pixel) + 40;
}

// Some red mixed in: the connector picture itself is black, white and greys,
// and the green mark has no red either.
bool hasRedInIt(QRgb pixel) {
    // Looser than isRed: red above blue by more than 24. Any grey has equal channels and fails, as
    // does pure green (0, 255, 0). A faint reddish tint such as (100, 80, 70) passes.
    return qRed(pixel) > qBlue(pixel) + 24;
}

// Typing into "Emission d'une chaine"

struct LineBreakCase {
    // Shown by PrintTo and used by the name generator, so that a failing case names itself, for
    // example Return.
    const char* name;
    // Puts one kind of line break into the box, by a typed key or a pasted clipboard.
    std::function<void(SendingArea*)> breakLine;
    friend void PrintTo(const LineBreakCase& c, std::ostream* os) { *os << c.name; }
};

class LineBreakInTextEnvoi : public WindowLook,
                             public testing::WithParamInterface<LineBreakCase> {};

// Every way of breaking the line must leave the same single send of "a\r\nb". In the pasted cases
// this means a lone LF, a lone CR, CR LF, and the CR symbol followed by LF all come out as one CR
// LF, never two.
TEST_P(LineBreakInTextEnvoi, GoesOutAsCrLf) {
    SendingArea* box = window->TextEnvoi;
    // Emptied first so that nothing already in the box is sent with the typed text.
    box->setPlainText(QString());
    box->setFocus();
    QTest::keyClicks(box, "a");
    GetParam().breakLine(box);
    QTest::keyClicks(box, "b");
    // Command6 sends the box. The line records each string sent, so exactly one entry is expected.
    window->Command6->click();
    EXPECT_EQ(line.sentStrings, QList<QByteArray>{"a\r\nb"});
}

// Goes through the system clipboard and Ctrl+V, so the box's own paste handling is exercised
// rather than setPlainText.
void paste(SendingArea* box, const QString& text) {
    QApplication::clipboard()->setText(text);
    QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
}

// The last argument names each instance from its case's name field.
INSTANTIATE_TEST_SUITE_P(
    WindowLook, LineBreakInTextEnvoi,
    testing::Values(LineBreakCase{"Return",
                                  [](SendingArea* b) { QTest::keyClick(b, Qt::Key_Return); }},
                    LineBreakCase{"ShiftReturn",
                                  [](SendingArea* b) {
                                      QTest::keyClick(b, Qt::Key_Return, Qt::ShiftModifier);
                                  }},
                    LineBreakCase{"PastedLf", [](SendingArea* b) { paste(b, "\n"); }},
                    LineBreakCase{"PastedCrLf", [](SendingArea* b) { paste(b, "\r\n"); }},
                    LineBreakCase{"PastedCr", [](SendingArea* b) { paste(b, "\r"); }},
                    // A CR LF copied from the reception area: its symbol, then a break.
                    LineBreakCase{"PastedCrSymbolAndLf",
                                  [](SendingArea* b) { paste(b, QStringLiteral("\u240D\n")); }}),
    [](const auto& p) { return std::string(p.param.name); });

// Tab must insert a character and keep the focus in the box rather than move to the next control.
// A middle click pastes the X selection at the click. The pasted NUL symbol U+2400 is expected to
// go out as byte 0.
TEST_F(WindowLook, TabTypesATabAndTheMiddleButtonPastesInTextEnvoi) {
    SendingArea* box = window->TextEnvoi;
    box->setPlainText(QString());
    box->setFocus();
    QTest::keyClicks(box, "a");
    QTest::keyClick(box, Qt::Key_Tab);
    EXPECT_TRUE(box->hasFocus());
    // QClipboard::Selection is the X primary selection, which is what a middle click pastes on
    // X11.
    QApplication::clipboard()->setText(QStringLiteral("b\u2400"), QClipboard::Selection);
    // Four pixels right of the last character and half a line down, so the click lands after the
    // typed text and the paste goes at the end.
    const QPoint end =
        box->pointOf(box->store().size()) + QPoint(4, box->fontMetrics().height() / 2);
    QTest::mouseClick(box->viewport(), Qt::MiddleButton, {}, end);
    window->Command6->click();
    // The length must be given explicitly: QByteArray built from a bare char pointer stops at the
    // NUL.
    EXPECT_EQ(line.sentStrings, QList<QByteArray>{QByteArray("a\tb\0", 4)});
}

// Typed "ab", pasted "XY", typed "c". Each undo is expected to take back one run: "abXYc" becomes
// "abXY", then "ab", then empty. One redo brings back "ab".
TEST_F(WindowLook, UndoInTextEnvoiTakesBackTypedRunsAndPastesInTurn) {
    SendingArea* box = window->TextEnvoi;
    box->setPlainText(QString());
    box->setFocus();
    QTest::keyClicks(box, "ab");
    paste(box, QStringLiteral("XY"));
    QTest::keyClicks(box, "c");
    // The first two enabled, non-separator entries of the context menu. The text after a tab, the
    // shortcut, is cut off. The menu is deleted as soon as the list is built.
    const auto menuEntries = [box] {
        std::unique_ptr<QMenu> menu(box->createContextMenu());
        QStringList enabled;
        for (QAction* action : menu->actions())
            if (action->isEnabled() && !action->isSeparator())
                enabled << action->text().section(u'\t', 0, 0);
        return enabled.mid(0, 2);
    };
    // Before any undo, Annuler is enabled and Coller follows it, because the clipboard still holds
    // "XY". Rétablir is not yet enabled.
    EXPECT_EQ(menuEntries(), QStringList({"&Annuler", "Co&ller"}));
    QStringList seen;
    for (int i = 0; i < 3; ++i) {
        QTest::keyClick(box, Qt::Key_Z, Qt::ControlModifier);
        seen << box->toPlainText();
    }
    // Ctrl+Shift+Z redoes one step.
    QTest::keyClick(box, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    seen << box->toPlainText();
    EXPECT_EQ(seen, QStringList({"abXY", "ab", "", "ab"}));
    // After one redo there is both something to undo and something to redo, so Rétablir now
    // follows Annuler.
    EXPECT_EQ(menuEntries(), QStringList({"&Annuler", "&Rétablir"}));
    // Setting the text wholesale must drop the undo history. Ctrl+Z then changes nothing.
    box->setPlainText(QStringLiteral("set"));
    QTest::keyClick(box, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(box->toPlainText(), "set") << "setting the text forgets the edits";
}

// Typing into the line-setting lists

struct TypedSettingCase {
    const char* name;
    // Pointer to one of the window's setting lists, applied to whichever window the fixture shows.
    QComboBox* TestCom::*list;
    const char* typed;
    // The OPENCOM argument expected afterwards. The other fields keep their start-up values COM2,
    // 9600, N, 8, 1.
    const char* settings;
    friend void PrintTo(const TypedSettingCase& c, std::ostream* os) { *os << c.name; }
};

class TypedSetting : public WindowLook, public testing::WithParamInterface<TypedSettingCase> {};

// Whatever is typed into a list, even text that matches no entry, must stay shown and reach
// OPENCOM unchanged. Nothing may be completed, case-changed or tidied.
TEST_P(TypedSetting, ReachesOpencomAsTyped) {
    QComboBox* list = window.get()->*GetParam().list;
    list->setFocus();
    // Selects the shown entry so that the typing replaces it instead of being added to it.
    list->lineEdit()->selectAll();
    QTest::keyClicks(list->lineEdit(), GetParam().typed);
    EXPECT_EQ(list->currentText().toStdString(), GetParam().typed);
    // Only the calls made by the click below are checked.
    line.calls.clear();
    // The click takes the focus from the list, which ends its editing.
    QTest::mouseClick(window->Command16, Qt::LeftButton);
    EXPECT_EQ(list->currentText().toStdString(), GetParam().typed);
    // Joining with '|' makes a second OPENCOM show up as a mismatch, so exactly one call is
    // required.
    EXPECT_EQ(line.callsOf("OPENCOM").join('|').toStdString(),
              std::string("OPENCOM ") + GetParam().settings);
}

// "96" and "12" are prefixes of real rates and must not be completed to them. "e" must stay lower
// case. "1." keeps its point. "7" is an ordinary entry.
INSTANTIATE_TEST_SUITE_P(
    WindowLook, TypedSetting,
    testing::Values(
        TypedSettingCase{"PartOfARate", &TestCom::Vitesse, "96", "COM2,96,N,8,1"},
        TypedSettingCase{"AnotherPartOfARate", &TestCom::Vitesse, "12", "COM2,12,N,8,1"},
        TypedSettingCase{"LowerCaseParity", &TestCom::Parite, "e", "COM2,9600,e,8,1"},
        TypedSettingCase{"StopBitsWithAPoint", &TestCom::BitStop, "1.", "COM2,9600,N,8,1."},
        TypedSettingCase{"AnEntry", &TestCom::Taille, "7", "COM2,9600,N,7,1"}),
    [](const auto& p) { return std::string(p.param.name); });

// Down steps from the entry whose text is shown, even text just typed in: typing "2400" then Down
// gives "4800". The drop-down likewise opens on the typed entry, "300" at row 1, and the row after
// it is "1200".
TEST_F(WindowLook, SettingListsStepFromTheEntryShown) {
    QComboBox* list = window->Vitesse;
    EXPECT_EQ(list->currentIndex(), 5) << "9600 at start-up";
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(list->currentText(), "19200");

    list->lineEdit()->selectAll();
    QTest::keyClicks(list->lineEdit(), "2400");
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(list->currentText(), "4800");

    list->lineEdit()->selectAll();
    QTest::keyClicks(list->lineEdit(), "300");
    list->showPopup();
    EXPECT_EQ(list->view()->currentIndex().row(), 1) << "the drop-down opens on 300";
    QTest::keyClick(list->view(), Qt::Key_Down);
    QTest::keyClick(list->view(), Qt::Key_Return);
    EXPECT_EQ(list->currentText(), "1200") << "an entry picked from the drop-down";
}

// Received bytes

TEST_F(WindowLook, EveryReceivedByteShowsAsAGlyphOfItsOwn) {
    // The glyphs are drawn in the reception area's own font, so the check matches what the area
    // shows.
    const QFont font = window->TxtRecu->font();
    const QFontMetrics metrics(font);
    QSet<QChar> characters;
    QHash<QByteArray, int> byteOfGlyph;
    // Each byte's character is drawn green on black, centred in a cell three line heights wide and
    // two high. The cell's raw pixels serve as a hash key, so two bytes whose drawings match pixel
    // for pixel are reported as looking the same.
    for (int byte = 0; byte < 256; ++byte) {
        const QChar shown = shownCharacterOfByte(static_cast<unsigned char>(byte));
        characters.insert(shown);
        // LF and tab are still counted in the character set below but are not drawn, since they
        // have no glyph of their own.
        if (byte == '\n' || byte == '\t') continue; // a line break and a tab stop
        EXPECT_TRUE(metrics.inFont(shown)) << "byte " << byte;
        // A fresh image filled black each time, in a fixed format, so identical drawings give
        // identical bytes.
        QImage glyph(3 * metrics.height(), 2 * metrics.height(), QImage::Format_RGB32);
        glyph.fill(Qt::black);
        QPainter painter(&glyph);
        painter.setFont(font);
        painter.setPen(Qt::green);
        painter.drawText(glyph.rect(), Qt::AlignCenter, QString(shown));
        painter.end();
        const QByteArray pixels(reinterpret_cast<const char*>(glyph.constBits()),
                                glyph.sizeInBytes());
        if (byteOfGlyph.contains(pixels))
            ADD_FAILURE() << "bytes " << byteOfGlyph.value(pixels) << " and " << byte
                          << " look the same";
        // Insert replaces the earlier byte, so a later match is reported against the latest byte
        // with that picture.
        byteOfGlyph.insert(pixels, byte);
    }
    // 256 distinct characters means no two bytes share one.
    EXPECT_EQ(characters.size(), 256) << "one character per byte, each its own";
}

// Twenty appended lines must repaint the vertical bar at least once but fewer than ten times, and
// the horizontal bar at most twice. Afterwards the screen must still match the bar's own
// rendering.
TEST_F(WindowLook, ReceivedLinesRepaintOnlyTheScrollBarTheyMove) {
    ReceptionArea* area = window->TxtRecu;
    const PaintCount horizontal(area->horizontalScrollBar());
    const PaintCount vertical(area->verticalScrollBar());
    const int lines = 20;
    for (int i = 0; i < lines; ++i) {
        // Fed byte by byte, as reception does. The wait ends once the shown size has caught up
        // with everything stored.
        for (char c : QByteArray("a received line\n")) area->appendByte(c);
        ASSERT_TRUE(
            runEventsUntil([&] { return area->shownSize() == area->store().size(); }, 5000));
        QTest::qWait(20); // the frame that shows it
    }
    EXPECT_GE(vertical.paints, 1) << "the vertical bar follows the lines";
    EXPECT_LT(vertical.paints, lines / 2) << "once its handle is as short as it gets, it stays";
    EXPECT_LE(horizontal.paints, 2) << "the horizontal bar's range did not change";
    QScrollBar* bar = area->verticalScrollBar();
    EXPECT_EQ(bar->value(), bar->maximum()) << "the view follows the lines";
    // What the screen shows is the bar as it is now: the lines that did not
    // repaint it left it looking the same, and a click, which repaints only
    // the part it hit, leaves no handle behind.
    const auto shownAsItIs = [bar] {
        const QPoint at = bar->mapToGlobal(QPoint(0, 0));
        return runEventsUntil(
            [&] {
                const QImage shown =
                    QGuiApplication::primaryScreen()
                        ->grabWindow(0, at.x(), at.y(), bar->width(), bar->height())
                        .toImage()
                        .convertToFormat(QImage::Format_RGB32);
                return shown == picture(bar).convertToFormat(QImage::Format_RGB32);
            },
            2000);
    };
    EXPECT_TRUE(shownAsItIs()) << "after the lines";
    const int end = bar->value();
    // With the view at the end, the handle sits at the bottom. A click a third of the way down is
    // above it, so it pages back.
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() / 2, bar->height() / 3));
    EXPECT_LT(bar->value(), end) << "a page back";
    EXPECT_TRUE(shownAsItIs()) << "after a click on the bar";
    // A resize still lays the bars out along the area.
    const int barWidth = area->horizontalScrollBar()->width();
    // Widening the window by 120 pixels must widen the horizontal bar by the same 120.
    window->resize(window->width() + 120, window->height());
    EXPECT_TRUE(runEventsUntil(
        [&] { return area->horizontalScrollBar()->width() == barWidth + 120; }, 5000))
        << area->horizontalScrollBar()->width() << " against " << barWidth;
}

// What the screen shows of the received text is the text as it is now, however
// it came: rows moved on screen rather than painted again, only the rows a
// showing changed painted, a row laid out once and changed since.
TEST_F(WindowLook, TheReceivedTextOnScreenIsTheTextAsItIsNow) {
    ReceptionArea* area = window->TxtRecu;
    // Taking the focus elsewhere keeps a blinking caret out of the compared pictures.
    window->TextEnvoi->setFocus(); // no caret in the received text
    QScrollBar* bar = area->verticalScrollBar();
    QScrollBar* sideways = area->horizontalScrollBar();
    const auto receive = [area](const QByteArray& bytes) {
        for (char c : bytes) area->appendByte(c);
    };
    const auto shown = [area] {
        return runEventsUntil([&] { return area->shownSize() == area->store().size(); }, 5000);
    };
    QByteArray unended;
    // 700 bytes cycling through every value, with each LF replaced by 'x', so the line never ends.
    for (int i = 0; i < 700; ++i) unended += char(i % 256 == '\n' ? 'x' : i % 256);
    const struct {
        const char* what;
        std::function<void()> act;
    } steps[] = {
        {"lines ended by LF, the view following",
         [&] {
             for (int i = 0; i < 40; ++i) receive("received line " + QByteArray::number(i) + '\n');
         }},
        {"a line with no end, every byte but LF", [&] { receive(unended); }},
        {"lines ended by CR alone", [&] { receive(QByteArray("piece\r").repeated(30)); }},
        {"a row on screen, laid out, then edited",
         [&] {
             // The start of the second row in view. Bytes 2 to 6 of it are selected and replaced
             // by the typed "EDIT", changing a row already laid out and shown.
             const qint64 start = area->store().rowStart(bar->value() + 1);
             area->select(start + 2, start + 6);
             for (const char* key : {"E", "D", "I", "T"}) {
                 // Key_unknown with a text, so only the characters typed matter and no key binding
                 // fires.
                 QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, key);
                 QApplication::sendEvent(area, &press);
             }
             receive("after the edit\n");
         }},
        {"the view scrolled back, then more received",
         [&] {
             bar->setValue(bar->value() - 3);
             receive("received while scrolled back\n");
         }},
        {"the view scrolled to the end again", [&] { bar->setValue(bar->maximum()); }},
        {"the text emptied, then a line growing a showing at a time, its end in view, then "
         "beyond the right edge",
         [&] {
             // After emptying, ten runs of 24 letters are added, each shown before the next. The
             // one line grows to 240 characters and passes the right edge.
             area->setBytes({});
             for (char c = 'A'; c < 'A' + 10; ++c) {
                 receive(QByteArray(24, c));
                 ASSERT_TRUE(shown());
                 QTest::qWait(20); // the frame that shows it
             }
         }},
        {"scrolled sideways to where that line ends",
         [&] {
             // At the sideways maximum, the line's end must fall inside the viewport, neither left
             // of it nor past its width.
             sideways->setValue(sideways->maximum());
             const QPoint end = area->pointOf(area->store().size());
             EXPECT_GT(end.x(), 0) << "the range reaches the line's end";
             EXPECT_LT(end.x(), area->viewport()->width()) << "the range reaches the line's end";
         }},
    };
    // The same text in a box that never showed anything before.
    const auto freshPicture = [area, bar, sideways] {
        const std::unique_ptr<ReceptionArea> box = freshAreaLike(*area);
        ReceptionArea& fresh = *box;
        fresh.setBytes(area->store().bytes(0, area->store().size()));
        fresh.verticalScrollBar()->setValue(bar->value());
        // The rows' widths are known once painted.
        fresh.viewport()->grab();
        QCoreApplication::processEvents();
        fresh.horizontalScrollBar()->setValue(sideways->value());
        return fresh.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    };
    for (const auto& step : steps) {
        // Focus is taken back after each step because the editing step types into the received
        // text.
        step.act();
        window->TextEnvoi->setFocus();
        ASSERT_TRUE(shown()) << step.what;
        const QImage expected = freshPicture();
        const bool same = showsOnScreen(area->viewport(), expected, QStringLiteral("received"));
        EXPECT_TRUE(same) << step.what << " (pictures in " << QDir::tempPath().toStdString() << ")";
    }
}

// Pixels of the controls

TEST_F(WindowLook, OptionButtonsAreFilledWithTheirGrey) {
    // Both option buttons and Label1 must be painted with the 0xE0 grey, not the style's default
    // background.
    for (QWidget* grey :
         {static_cast<QWidget*>(window->Option1), static_cast<QWidget*>(window->Option2),
          static_cast<QWidget*>(window->Label1)}) {
        const QImage image = picture(grey);
        // The top right corner is clear of the button's circle and caption.
        EXPECT_EQ(QColor(image.pixel(image.width() - 2, 1)), QColor(0xE0, 0xE0, 0xE0))
            << grey->objectName().toStdString() << grey->metaObject()->className();
    }
}

// Text set by the program must leave the cursor at 0, so the box shows the start of a long value
// rather than scrolling to its end.
TEST_F(WindowLook, SingleLineBoxesShowTheStartOfTheirText) {
    const auto expectStartShown = [](QLineEdit* box, const char* when) {
        EXPECT_EQ(box->cursorPosition(), 0) << box->text().toStdString() << " " << when;
    };
    expectStartShown(window->TextXONXOFF, "at start-up");
    expectStartShown(window->TIMEINIT_TXT, "at start-up");
    expectStartShown(window->TIMEREADUS_TXT, "at start-up");
    window->Command21->click();
    expectStartShown(window->TextXONXOFF, "after XON");
    window->Command20->click();
    expectStartShown(window->TextXONXOFF, "after XON/XOFF");
    // Values with many digits, making the shown text long.
    line.timeRead = 123456789.125;
    line.timeReadUs = -2147483647;
    run("Timer3_Timer");
    expectStartShown(window->TIMEINIT_TXT, "after a reading");
    expectStartShown(window->TIMEREADUS_TXT, "after a reading");
}

TEST_F(WindowLook, FramesShowTheirCaptionAndBorderAboveTheirChildren) {
    for (QGroupBox* frame : {window->Frame2, window->Frame1, window->BrocheDB9}) {
        SCOPED_TRACE(frame->title().toStdString());
        // The topmost direct child's y. It starts at the frame's height, so a frame with no
        // children would report that instead.
        int firstChildRow = frame->height();
        for (QWidget* child : frame->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            firstChildRow = std::min(firstChildRow, child->y());
        // At 15 twips to a pixel, 240 twips is 16 pixels.
        EXPECT_EQ(firstChildRow, 16) << "240 twips from the frame's top left";

        const QImage image = picture(frame);
        const QRgb ground = frame->palette().window().color().rgb();
        // The caption's end is estimated as an 8-pixel inset plus the title's width. The border
        // search skips 8 pixels beyond that and 8 before the right edge, keeping clear of the
        // caption and the corners.
        const int captionEnd = 8 + frame->fontMetrics().horizontalAdvance(frame->title());
        // A row counts as the border when no pixel in that span is the frame's background colour.
        const auto lineVisible = [&](int y) {
            for (int x = captionEnd + 8; x < image.width() - 8; ++x)
                if (image.pixel(x, y) == ground) return false;
            return true;
        };
        int topLine = -1;
        for (int y = 0; y < firstChildRow && topLine < 0; ++y)
            if (lineVisible(y)) topLine = y;
        EXPECT_GE(topLine, 0) << "the top border runs above the children, uncovered";

        // Any dark pixel, grey below 100, left of the caption's end and above the children counts
        // as caption ink.
        bool captionInk = false;
        for (int y = 0; y < firstChildRow; ++y)
            for (int x = 0; x < captionEnd; ++x)
                captionInk = captionInk || qGray(image.pixel(x, y)) < 100;
        EXPECT_TRUE(captionInk) << "the caption shows";
    }
    EXPECT_EQ(window->Image1->pos(), QPoint(16, 16));
    EXPECT_EQ(window->Check5->pos(), QPoint(8, 16));
    EXPECT_EQ(window->Label3[0]->pos(), QPoint(192, 24));
}

TEST_F(WindowLook, AShownGreenMarkLeavesNoRedOfItsRedMark) {
    window->Pin_verte[3]->show();
    // The marks' geometry is in their parent's coordinates. Reading it against this picture is
    // only right while the marks are direct children of BrocheDB9.
    const QImage image = picture(window->BrocheDB9);
    const QRect green = window->Pin_verte[3]->geometry();
    int red = 0;
    for (int y = green.top(); y <= green.bottom(); ++y)
        for (int x = green.left(); x <= green.right(); ++x) red += hasRedInIt(image.pixel(x, y));
    EXPECT_EQ(red, 0);

    // Only Pin_verte[3] was shown, so the centre of Pin_rouge[4] must still show strong red.
    const QRect hidden = window->Pin_rouge[4]->geometry();
    EXPECT_TRUE(isRed(image.pixel(hidden.center()))) << "a hidden green mark leaves the red";
}

// Every image of an icon file, in its order.
QList<QImage> iconImages(const QString& file) {
    // Reads every image in the icon file, in file order. Each is converted to ARGB32, so pixel()
    // returns alpha too. A transparent pixel therefore never equals an opaque qRgb value.
    QImageReader reader(file);
    QList<QImage> images;
    for (int i = 0; i < reader.imageCount(); ++i) {
        reader.jumpToImage(i);
        images << reader.read().convertToFormat(QImage::Format_ARGB32);
    }
    return images;
}

// The 16 and 32 pixel icons, each drawn for its size.
TEST(Icons, WindowIconShowsHousingsAndChequeredCylinderAtEachSize) {
    QList<int> sizes;
    for (const QImage& icon : iconImages(QStringLiteral(":/tavrell.ico"))) {
        const int n = icon.width();
        sizes << n;
        SCOPED_TRACE(n);
        // True if any pixel in the given rectangle is exactly the grey (192, 192, 192).
        const auto greyIn = [&](QRect quarter) {
            for (int y = quarter.top(); y <= quarter.bottom(); ++y)
                for (int x = quarter.left(); x <= quarter.right(); ++x)
                    if (icon.pixel(x, y) == qRgb(192, 192, 192)) return true;
            return false;
        };
        EXPECT_TRUE(greyIn(QRect(0, 0, n / 2, n / 2))) << "the upper left housing";
        EXPECT_TRUE(greyIn(QRect(n / 2, n / 2, n / 2, n / 2))) << "the lower right housing";
        bool chequers = false;
        // Searches the middle half of the icon for black, white, black along a row, with black
        // also below the white cell: a cell pattern alternating both across and down.
        for (int y = n / 4; y < 3 * n / 4; ++y)
            for (int x = n / 4; x + 2 < 3 * n / 4; ++x) {
                const QRgb a = icon.pixel(x, y), b = icon.pixel(x + 1, y), c = icon.pixel(x + 2, y);
                chequers = chequers || (a == qRgb(0, 0, 0) && b == qRgb(255, 255, 255) &&
                                        c == qRgb(0, 0, 0) && icon.pixel(x + 1, y + 1) == a);
            }
        EXPECT_TRUE(chequers) << "black and white cells in the middle";
    }
    // Both sizes must be present, the 32-pixel image first.
    EXPECT_EQ(sizes, QList<int>({32, 16}));
}

// No red may fall within the button's two outer pixel rows and columns, and more than 50 red
// pixels must appear inside.
TEST_F(WindowLook, StopButtonPictureStaysInsideItsBorder) {
    const QImage image = picture(window->Command17);
    int redOnBorder = 0, redInside = 0;
    QRect red;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const bool border = x < 2 || y < 2 || x >= image.width() - 2 || y >= image.height() - 2;
            (border ? redOnBorder : redInside) += isRed(image.pixel(x, y));
            // The bounding box of every red pixel. Each side must measure 14 to 16, so the
            // 16-pixel image was not enlarged.
            if (isRed(image.pixel(x, y))) red |= QRect(x, y, 1, 1);
        }
    EXPECT_EQ(redOnBorder, 0);
    EXPECT_GT(redInside, 50) << "the warning picture shows";
    // The 33-pixel-high button leaves room for the 16-pixel image, unscaled.
    EXPECT_EQ(window->Command17->iconSize(), QSize(16, 16));
    for (const int side : {red.width(), red.height()}) {
        EXPECT_LE(side, 16);
        EXPECT_GE(side, 14);
    }
}

// The stop button's picture: a 32 and a 16 pixel image, each drawn for its
// size rather than scaled.
TEST(Icons, WarningIconHasA32AndA16PixelImage) {
    QList<int> sizes;
    for (const QImage& icon : iconImages(QStringLiteral(":/warning.ico"))) {
        const int n = icon.width();
        sizes << n;
        SCOPED_TRACE(n);
        EXPECT_EQ(icon.height(), n);
        // A point near the bottom edge in the middle: (16, 30) in the 32-pixel image, (8, 14) in
        // the 16-pixel one.
        EXPECT_TRUE(isRed(icon.pixel(n / 2, n - 2))) << "the triangle's base";
        EXPECT_EQ(qAlpha(icon.pixel(0, 0)), 0) << "a transparent corner";
        // At four fifths of the height: (16, 25) in the 32-pixel image, (8, 12) in the 16-pixel
        // one.
        EXPECT_EQ(icon.pixel(n / 2, n * 4 / 5), qRgb(255, 255, 255))
            << "the exclamation mark's dot";
    }
    EXPECT_EQ(sizes, QList<int>({32, 16}));
}

} // namespace

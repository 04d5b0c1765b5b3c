// Sending a text file line by line, each line shown before it goes (a very
// long one only in part, see text_boxes/shown_line.h), and given to the
// library in pieces while the window goes on.
#include "test_com.h"

#include "common/line_file.h"
#include "common/send_queue.h"
#include "pictures.h"
#include "text_boxes/shown_line.h"

#include <QAction>
#include <QMenuBar>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <algorithm>
#include <optional>

namespace {

// The largest of the button's pictures that its border leaves room for; the
// smallest when none fits.
QSize largestSizeInside(QPushButton* button) {
    QStyleOptionButton option;
    option.initFrom(button);
    const QSize room =
        button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button).size();
    QList<QSize> sizes = button->icon().availableSizes();
    std::sort(sizes.begin(), sizes.end(), [](QSize a, QSize b) { return a.width() < b.width(); });
    QSize chosen = sizes.value(0);
    for (const QSize size : sizes)
        if (size.width() <= room.width() && size.height() <= room.height()) chosen = size;
    return chosen;
}

} // namespace

void TestCom::createFileSending() {
    mnuFichier = menuBar()->addMenu(QStringLiteral("Fichier"));
    mnuEnvoyer = mnuFichier->addAction(QStringLiteral("Envoyer fichier"));
    fileLineShown_ = new ShownLine(TextEnvoi);
    Command17 = button(QString(), 12240, 6120, 735, 495);
    Command17->setIcon(warningIcon());
    Command17->setIconSize(largestSizeInside(Command17));

    connect(mnuEnvoyer, &QAction::triggered, this, &TestCom::mnuEnvoyer_Click);
    connect(Command17, &QPushButton::clicked, this, &TestCom::Command17_Click);
}

void TestCom::mnuEnvoyer_Click() {
    traitement_fichier(services_.chooseFileName());
}

void TestCom::Command17_Click() {
    arret_envoi = -1;
}

void TestCom::traitement_fichier(const QString& fileName) {
    arret_envoi = 0;
    // One file at a time: a sending started while another runs ends at once,
    // and leaves the running one's file alone.
    if (file1_) return;
    file1_ = LineFile::open(fileName);
    if (!file1_) return;
    QByteArray line;
    while (!file1_->atEnd() && file1_->readLine(line)) {
        fileLineShown_->show(line);
        services_.pumpEvents();
        if (arret_envoi != 0) break;
        if (!sendLineOfFile(line)) break;
    }
    file1_.reset();
}

bool TestCom::sendLineOfFile(const QByteArray& line) {
    std::optional<bool> stopped;
    sendQueue_->send(line, SendQueue::Call::sendString, [&stopped](bool s) { stopped = s; });
    // The window goes on meanwhile; each tick gives the library a piece.
    while (!stopped) {
        sendQueue_->feed();
        if (!stopped && services_.waitEvents) services_.waitEvents();
    }
    return !*stopped;
}

// The reception area: a text box that takes one character at a time at its
// end at the same cost however long the text, one never-ending line
// included. The text engine lays a line out whole for every change, so a
// line longer than a display row is shown as several rows (blocks marked as
// continuing the one before); the text, toPlainText() and what is copied or
// dragged out join them again. Characters added are laid out and shown
// together, not one by one: at the next frame after a quiet spell, and 10
// times a second while they keep coming. Its scroll bars are repainted only
// when their pictures change.
#pragma once

#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTimer>

class ReceptionArea : public QPlainTextEdit {
  public:
    ReceptionArea(const QString& text, QWidget* parent);

    // The whole text without the display's row breaks, with what is yet to
    // be shown.
    QString toPlainText() const;
    void setPlainText(const QString& text);
    // Both scroll bars always shown. The area is then laid out again only
    // when resized: a range change, which every received line makes, would
    // otherwise lay it out again and repaint the horizontal bar each time.
    void showScrollBarsAlways();
    // Adds one character after the end of the whole text, whatever the
    // caret; it shows at the next showing, within 1/10 s. A view scrolled to
    // the last row then moves on to the new last row.
    void appendCharacter(QChar character);

  protected:
    QMimeData* createMimeDataFromSelection() const override;

  private:
    void showPending();
    // Whether the last row is at least partly in view.
    bool lastRowInView() const;
    // The text from `start` to `end` (document positions), rows joined.
    QString textBetween(int start, int end) const;

    QString pending_; // added, not yet in the document
    QTimer nextShowing_;
    QElapsedTimer shown_; // since the last showing
};

// The reception area: a text box that takes one character at a time at its
// end at the same cost however long the text, one never-ending line
// included. The text engine lays a line out whole for every change, so a
// line longer than a display row is shown as several rows (blocks marked as
// continuing the one before); the text, toPlainText() and what is copied or
// dragged out join them again.
#pragma once

#include <QPlainTextEdit>

class ReceptionArea : public QPlainTextEdit {
  public:
    ReceptionArea(const QString& text, QWidget* parent);

    // The whole text without the display's row breaks.
    QString toPlainText() const;
    void setPlainText(const QString& text);
    // Adds one character after the end of the whole text, whatever the caret.
    void appendCharacter(QChar character);

  protected:
    QMimeData* createMimeDataFromSelection() const override;

  private:
    // The text from `start` to `end` (document positions), rows joined.
    QString textBetween(int start, int end) const;
};

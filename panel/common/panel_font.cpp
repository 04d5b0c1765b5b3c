#include "panel_font.h"

#include <QFontDatabase>
#include <QStringList>

QFont panelFont() {
    static const bool substituted = [] {
        const bool liberation =
            QFontDatabase::families().contains(QStringLiteral("Liberation Sans"));
        // Symbola draws the symbols received control codes show as: the
        // text fonts lack them, and the other fonts that have them do so in
        // their regular faces only, which a bold request passes over.
        QFont::insertSubstitutions(
            QStringLiteral("MS Sans Serif"),
            {liberation ? QStringLiteral("Liberation Sans") : QStringLiteral("DejaVu Sans"),
             QStringLiteral("Symbola")});
        return true;
    }();
    Q_UNUSED(substituted);
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPointSizeF(8.25);
    font.setBold(true);
    // Text is laid out without the text shaper (a received byte is one
    // glyph, never part of a ligature) and fitted to whole pixels, so that
    // glyphs come from the cache: placed between pixels, most of a binary
    // stream's glyphs were rendered again at each repaint of its row. Each
    // took a third or more off the part of showing received text it touches.
    font.setStyleStrategy(QFont::PreferNoShaping);
    font.setHintingPreference(QFont::PreferFullHinting);
    return font;
}

/*
 * Builds the panel's bold 8.25-point font named MS Sans Serif. The first call maps that name to
 * Liberation Sans when it is installed, else to DejaVu Sans.
 */
#include "panel_font.h"

#include <QFontDatabase>
#include <QStringList>

QFont panelFont() {
    // The static is initialised on the first call only, so the substitution is inserted once.
    static const bool substituted = [] {
        const bool liberation =
            QFontDatabase::families().contains(QStringLiteral("Liberation Sans"));
        QFont::insertSubstitution(QStringLiteral("MS Sans Serif"),
                                  liberation ? QStringLiteral("Liberation Sans")
                                             : QStringLiteral("DejaVu Sans"));
        return true;
    }();
    Q_UNUSED(substituted);
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPointSizeF(8.25);
    font.setBold(true);
    return font;
}

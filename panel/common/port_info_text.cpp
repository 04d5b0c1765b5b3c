/*
 * Renders a port description, given as UTF-8 lines, in French. The first line, the device, stays
 * as given. Each later line is matched whole against a table of English patterns, whose capture
 * groups carry into the French. The table and the serial-number pattern are built once, on first
 * use. A line that matches nothing passes through unchanged, except that the line right after the
 * device may have its trailing serial number rendered.
 */
#include "port_info_text.h"

#include "utf8_plain_text.h"

#include <QRegularExpression>
#include <QStringList>
#include <vector>

namespace {

struct Rendering {
    QRegularExpression english;
    QString french; // \1, \2: what the English's groups caught
};

Rendering rendering(const char* english, const char* french) {
    // Anchored at both ends, so a pattern must match the whole line: "open here as COM3" matches,
    // "now open here as COM3" does not.
    return {QRegularExpression(QLatin1Char('^') + QString::fromUtf8(english) + QLatin1Char('$')),
            QString::fromUtf8(french)};
}

// The lines after the device, wherever they come.
const std::vector<Rendering>& lineRenderings() {
    // The first pattern that matches a line wins; the rest are not tried.
    static const std::vector<Rendering> renderings = {
        rendering("not present", "absent"),
        rendering("the built-in loopback test plug",
                  "le bouchon de bouclage intégré, pour les essais"),
        rendering("open here as (COM\\d+)", "ouvert ici en \\1"),
        rendering("not a terminal: a directory", "pas un terminal : un dossier"),
        rendering("not a terminal: a regular file", "pas un terminal : un fichier ordinaire"),
        rendering("not a terminal: a FIFO", "pas un terminal : une FIFO"),
        rendering("not a terminal: a socket", "pas un terminal : une socket"),
        rendering("not a terminal: a block device", "pas un terminal : un périphérique bloc"),
        rendering("not a terminal: a character device of class (.+)",
                  "pas un terminal : un périphérique caractère de la classe \\1"),
        rendering("not a port: opening it would make a new pseudo-terminal",
                  "pas un port : l'ouvrir créerait un nouveau pseudo-terminal"),
        rendering("held by process (\\d+) \\((.*)\\)", "tenu par le processus \\1 (\\2)"),
        rendering("the last attempt to open it here found it marked exclusive by another program",
                  "la dernière tentative d'ouverture ici l'a trouvé réservé par un autre "
                  "programme"),
        rendering("the last attempt to open it here found it locked by another program",
                  "la dernière tentative d'ouverture ici l'a trouvé verrouillé par un autre "
                  "programme"),
        rendering("other users' processes show only when they lock it",
                  "les processus des autres utilisateurs n'apparaissent que s'ils le "
                  "verrouillent"),
        rendering("no permission to open it: the user must be in the group (.+)",
                  "pas le droit de l'ouvrir : l'utilisateur doit être dans le groupe \\1"),
        rendering("no permission to open it: only its owner (.+) may",
                  "pas le droit de l'ouvrir : seul son propriétaire, \\1, le peut"),
        rendering("lost here: opened again when its device comes back",
                  "perdu ici : rouvert quand son périphérique reviendra"),
        rendering("reconnecting: opened again if its device goes and comes back",
                  "reconnexion : rouvert si son périphérique part et revient"),
        rendering("lost here: another device is there \\((.+)\\), left alone; opened again "
                  "when its own comes back",
                  "perdu ici : un autre périphérique est là (\\1), laissé ; rouvert quand le "
                  "sien reviendra"),
        rendering("reconnecting: never for a pseudo-terminal named by its number, which the "
                  "next one made takes",
                  "reconnexion : jamais pour un pseudo-terminal nommé par son numéro, que le "
                  "prochain créé reprend"),
        rendering("USB ([0-9a-f]{4}:[0-9a-f]{4}) in socket (\\S+)", "USB \\1 sur la prise \\2"),
        rendering("(.+: )?UART type (\\d+)", "\\1UART de type \\2"),
    };
    return renderings;
}

// The driver's line, right after the device, ends with the serial number the
// device gives; elsewhere ", serial" could be anything's.
const Rendering& serialNumber() {
    // The greedy (.+) reaches the last ", serial ", and [^,]+ forbids a comma after it: "Adapter,
    // serial 123" becomes "Adapter, n° de série 123".
    static const Rendering serial = rendering("(.+), serial ([^,]+)", "\\1, n° de série \\2");
    return serial;
}

QString frenchLine(QString line, bool driverLine) {
    // replace runs the same anchored pattern, so it rewrites the whole line once with the groups
    // substituted: "held by process 812 (x)" becomes "tenu par le processus 812 (x)".
    for (const Rendering& r : lineRenderings())
        if (r.english.match(line).hasMatch()) return line.replace(r.english, r.french);
    // Only tried when no table row matched, so a line already rendered is never touched by it.
    if (driverLine) line.replace(serialNumber().english, serialNumber().french);
    return line;
}

} // namespace

QString frenchPortInfo(const QByteArray& utf8) {
    // A trailing newline yields an empty last line, which no pattern matches and join restores.
    QStringList lines = utf8PlainText(utf8).split(QLatin1Char('\n'));
    // The first line is the device, a name.
    for (qsizetype i = 1; i < lines.size(); ++i) lines[i] = frenchLine(lines[i], i == 1);
    return lines.join(QLatin1Char('\n'));
}

// An empty text gives an empty string, so no tool tip shows; any other text is wrapped in one
// paragraph.
QString plainToolTip(const QString& text) {
    // A tool tip takes text that looks like markup as rich text: the text is
    // always given as rich text, escaped, so that it shows as it is.
    if (text.isEmpty()) return {};
    // toHtmlEscaped turns <, >, & and quotes into entities, and white-space:pre keeps the text's
    // newlines and runs of spaces.
    return QStringLiteral("<p style=\"white-space:pre\">") + text.toHtmlEscaped() +
           QStringLiteral("</p>");
}

#include "network_port.h"

#include <QByteArray>
#include <utility>

namespace {

// OPENCOM's own limits: 5 s to connect, the name's lookup included, then, over
// RFC 2217, 5 s more for the server's answers to the settings.
constexpr int connectLimitMs = 5000, answerLimitMs = 5000;

} // namespace

NetworkPort networkPortOf(int n) {
    const QString mapping =
        qEnvironmentVariable(("QUORLIN_COM" + QByteArray::number(n)).constData());
    for (const auto& [scheme, limitMs] :
         {std::pair{QStringLiteral("rfc2217://"), connectLimitMs + answerLimitMs},
          std::pair{QStringLiteral("tcp://"), connectLimitMs}}) {
        if (mapping.startsWith(scheme)) return {mapping.mid(scheme.size()), limitMs};
    }
    return {QString(), connectLimitMs + answerLimitMs};
}

#pragma once

#include <QString>
#include <QStringList>

namespace tervanis {

// Replaces token values in URL queries and bearer credentials with "<redactado>".
QString redactSecrets(const QString &text);

// For log text that is shown or copied: redactSecrets, plus password and token fields (JSON, query and
// "name: value" forms), JSON web tokens, and every occurrence of the given secret values.
QString redactForDisplay(const QString &text, const QStringList &knownSecrets = {});

} // namespace tervanis

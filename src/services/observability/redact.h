#pragma once

#include <QString>

namespace tervanis {

// Replaces token values in URL queries and bearer credentials with "<redactado>".
QString redactSecrets(const QString &text);

} // namespace tervanis

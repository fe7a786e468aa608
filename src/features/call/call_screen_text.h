#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace tervanis {

// The first characters of the first two words of a name, upper-cased; empty for a blank name.
QString callInitials(const QString &name);
// Minutes (at least two digits, never folded into hours), ":" and seconds since the start; "00:00" without a start
// or with a start in the future.
QString elapsedCallText(const std::optional<QDateTime> &startedAt, const QDateTime &now);
// Said when a call dialog closes because the line it was opened for is no longer the current one.
QString callDialogLineLostText();

} // namespace tervanis

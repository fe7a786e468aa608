#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

namespace tervanis {

// Fetches a message's media and saves it where the user says, telling the user over host how it went: an
// expired link (HTTP 403) has its own text. Nothing is shown once host is gone or hidden.
QCoro::Task<> downloadMessageMedia(
    QPointer<QWidget> host, QString mediaUrl, QString suggestedName, std::optional<QString> token);

} // namespace tervanis

#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace tervanis {

// An SMS the user sent.
struct SmsMessage
{
    QString id;
    QString phoneNumber;
    QString message;
    QString status = QStringLiteral("pending");
    qint64 segmentCount = 0;
    double cost = 0;
    std::optional<QDateTime> sentAt; // absolute instant (UTC); shown in local time

    static SmsMessage fromJson(const QJsonObject &map);
};

// A reusable SMS text.
struct SmsTemplate
{
    QString name;
    QString content;
    QString category;
    bool isActive = true;

    static SmsTemplate fromJson(const QJsonObject &map);
};

// The user's sending counts, built by the SMS repository.
struct SmsStats
{
    qint64 today = 0;
    qint64 month = 0;
    qint64 total = 0;
    qint64 delivered = 0;
    qint64 failed = 0;
};

} // namespace tervanis

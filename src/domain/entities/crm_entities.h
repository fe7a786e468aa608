/*
 * Value types for what a CRM contact is linked to, each filled by its own fromJson and then
 * carried together in one bundle. The open checks work on the stored status text, compared with
 * regard to case.
 */
#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

namespace tervanis {

struct Deal
{
    QString id;
    QString title;
    double value = 0; // as sent, integer or real
    QString currency = QStringLiteral("MXN");
    QString status = QStringLiteral("open");

    static Deal fromJson(const QJsonObject &json);
    bool isOpen() const;
};

struct Ticket
{
    QString id;
    // Stays 0 when the server sends no number or sends it as text.
    qint64 ticketNumber = 0;
    QString subject;
    QString status = QStringLiteral("open");
    QString priority = QStringLiteral("medium");

    static Ticket fromJson(const QJsonObject &json);
    bool isOpen() const;
};

struct Activity
{
    QString id;
    QString type = QStringLiteral("note");
    QString subject;
    QString body;
    bool isCompleted = false;

    static Activity fromJson(const QJsonObject &json);
};

// The deals, tickets and activities of one contact, fetched together.
struct CrmRelated
{
    QList<Deal> deals;
    QList<Ticket> tickets;
    QList<Activity> activities;
};

} // namespace tervanis

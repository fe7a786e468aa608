#pragma once

#include <QJsonObject>
#include <QString>

namespace tervanis {

// The customer card of an open conversation; `notFound()` when the back-end knows no such customer.
struct CustomerCard
{
    bool found = true;
    QString name;
    QString email;
    QString phone;
    QString company;
    QString title;
    bool vip = false;

    static CustomerCard fromJson(const QJsonObject &map);
    static CustomerCard notFound() { return CustomerCard {.found = false}; }
};

// One past contact of the customer.
struct CustomerInteraction
{
    QString channel;
    QString type;
    QString summary;
    QString createdAt; // server time text as received

    static CustomerInteraction fromJson(const QJsonObject &map);
};

} // namespace tervanis

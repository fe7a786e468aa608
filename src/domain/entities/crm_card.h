#pragma once

#include <QString>

namespace tervanis {

// The CRM card shown for a caller's number. Only the lifetime tile carries data; the others are placeholders.
struct CrmCard
{
    QString tag;
    QString lifetimeValue;
    QString lifetimeCaption = QStringLiteral("Valor de vida · MXN");
    QString ticketsValue = QStringLiteral("—");
    QString ticketsCaption = QStringLiteral("Requiere tickets");
    QString npsValue = QStringLiteral("—");
    QString npsCaption = QStringLiteral("GAP §11.4");
    QString callsValue = QStringLiteral("—");
    QString callsCaption = QStringLiteral("Requiere CDR");
    QString email;

    static CrmCard forContact(bool isVip, double lifetimeValue, const QString &email);
};

} // namespace tervanis

#pragma once

#include <QJsonObject>
#include <QString>

namespace tervanis {

// A contact of the searchable CRM directory. Every text is trimmed on reading.
struct CrmDirectoryContact
{
    QString id;
    QString firstName;
    QString lastName;
    QString email;
    QString phone;
    QString company;
    QString jobTitle;
    bool isVip = false;
    double lifetimeValue = 0;
    bool isFavorite = false;

    static CrmDirectoryContact fromJson(const QJsonObject &json);

    QString fullName() const;
    QString initials() const;
    QString valueLabel() const;
    // The edit dialog's result: the six editable fields replaced, the rest carried over.
    CrmDirectoryContact copyWith(const QString &email, const QString &firstName, bool isVip, const QString &jobTitle,
        const QString &lastName, const QString &phone) const;
};

// "$" and thousands with one decimal and "K" for a positive value, else "—".
QString thousandsLabel(double value);

// Upper-cased first characters of the first two words of a trimmed text.
QString initialsOf(const QString &text);

} // namespace tervanis

/*
 * Reads directory contacts from loosely typed JSON and derives the texts shown for them. fromJson
 * takes the first non-blank spelling of each key and turns unreadable numbers into 0, so a contact
 * always results, even from an empty object. The display name falls back from names to email to
 * phone, and the initials are cut from whichever of these was chosen. The two free functions at
 * the end hold the formatting rules, so other entities can label values in the same way.
 */
#include "domain/entities/crm_directory_contact.h"

#include "domain/entities/json_read.h"

#include <QRegularExpression>

#include <cmath>

namespace tervanis {

namespace {

// The boolean true and the text "true" both pass, because json::text writes them alike; 1 and
// "TRUE" give false.
bool textFlag(const QJsonValue &value)
{
    return json::text(value).trimmed() == QLatin1String("true");
}

double realOf(const QJsonValue &value)
{
    if (value.isDouble()) {
        return value.toDouble();
    }
    bool ok = false;
    const double parsed = json::text(value).trimmed().toDouble(&ok);
    return ok && std::isfinite(parsed) ? parsed : 0.0;
}

// The first whole character of a word, keeping a surrogate pair together.
QString firstCharacter(const QString &word)
{
    if (word.isEmpty()) {
        return {};
    }
    if (word.size() > 1 && word.at(0).isHighSurrogate() && word.at(1).isLowSurrogate()) {
        return word.left(2);
    }
    return word.left(1);
}

} // namespace

CrmDirectoryContact CrmDirectoryContact::fromJson(const QJsonObject &json)
{
    using json::textFirstNonEmpty;
    CrmDirectoryContact contact;
    // A blank value does not stop the search: with "id" empty, "contact_id" is tried next.
    contact.id = textFirstNonEmpty(
        json, {QLatin1StringView("id"), QLatin1StringView("contact_id"), QLatin1StringView("uuid")});
    contact.firstName = textFirstNonEmpty(json, {QLatin1StringView("first_name")});
    contact.lastName = textFirstNonEmpty(json, {QLatin1StringView("last_name")});
    contact.email = textFirstNonEmpty(json, {QLatin1StringView("email")});
    contact.phone = textFirstNonEmpty(
        json, {QLatin1StringView("phone"), QLatin1StringView("phone_number"), QLatin1StringView("mobile")});
    contact.company = textFirstNonEmpty(json, {QLatin1StringView("company"), QLatin1StringView("company_name")});
    contact.jobTitle = textFirstNonEmpty(json, {QLatin1StringView("job_title")});
    contact.isVip = textFlag(json.value(QLatin1StringView("is_vip")));
    contact.lifetimeValue = realOf(json.value(QLatin1StringView("lifetime_value")));
    contact.isFavorite = textFlag(json.value(QLatin1StringView("is_favorite")));
    return contact;
}

QString CrmDirectoryContact::fullName() const
{
    // Trimming the joined text removes the separator left over when either name is missing, and
    // leaves nothing when both are.
    const QString names = (firstName + QLatin1Char(' ') + lastName).trimmed();
    if (!names.isEmpty()) {
        return names;
    }
    if (!email.isEmpty()) {
        return email;
    }
    return phone;
}

QString CrmDirectoryContact::initials() const
{
    return initialsOf(fullName());
}

QString CrmDirectoryContact::valueLabel() const
{
    return thousandsLabel(lifetimeValue);
}

// Several parameters are neighbouring strings, so swapped arguments still compile; callers must
// keep exactly this order.
CrmDirectoryContact CrmDirectoryContact::copyWith(const QString &newEmail, const QString &newFirstName, bool newIsVip,
    const QString &newJobTitle, const QString &newLastName, const QString &newPhone) const
{
    CrmDirectoryContact copy = *this;
    copy.email = newEmail;
    copy.firstName = newFirstName;
    copy.isVip = newIsVip;
    copy.jobTitle = newJobTitle;
    copy.lastName = newLastName;
    copy.phone = newPhone;
    return copy;
}

QString thousandsLabel(double value)
{
    // Written as a negated comparison so that NaN, which fails every comparison, also gets the
    // dash.
    if (!(value > 0) || !std::isfinite(value)) {
        return QStringLiteral("—");
    }
    // One decimal, halves away from zero (std::round), not the banker's rounding of a plain format.
    const double tenths = std::round(value / 1000.0 * 10.0) / 10.0;
    // For 1250 the tenths are round(12.5) = 13, which gives "$1.3K".
    return QLatin1Char('$') + QString::number(tenths, 'f', 1) + QLatin1Char('K');
}

QString initialsOf(const QString &text)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    const QStringList words = text.trimmed().split(blanks, Qt::SkipEmptyParts);
    QString result;
    // A single word gives one character and blank text gives none; "ana maria lopez" gives "AM".
    for (qsizetype i = 0; i < words.size() && i < 2; ++i) {
        result += firstCharacter(words.at(i));
    }
    return result.toUpper();
}

} // namespace tervanis

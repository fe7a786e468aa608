/*
 * Picks the contact for the typed text, using matchDialed() as the gate and as the fallback.
 */
#include "features/dialer/dialed_contact.h"

#include "data/providers/live_providers.h"

namespace tervanis {

namespace {

QString digitsOf(const QString &text)
{
    QString digits;
    for (const QChar c : text) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            digits.append(c);
        }
    }
    return digits;
}

} // namespace

std::optional<Contact> dialedContact(const QList<Contact> &contacts, const QString &typed)
{
    const std::optional<Contact> partial = matchDialed(contacts, typed);
    if (!partial) {
        return std::nullopt;
    }
    // The first exact match in list order wins. A number "+49 30 12" is compared as "493012",
    // while the typed text is compared unchanged.
    for (const Contact &contact : contacts) {
        if (contact.extension == typed || digitsOf(contact.number) == typed) {
            return contact;
        }
    }
    return partial;
}

} // namespace tervanis

/*
 * Builds a caller's CRM card, writing the value through thousandsLabel: 12340 reads "$12.3K", and
 * zero a dash.
 */
#include "domain/entities/crm_card.h"

#include "domain/entities/crm_directory_contact.h"

namespace tervanis {

CrmCard CrmCard::forContact(bool isVip, double lifetimeValue, const QString &email)
{
    CrmCard card;
    card.tag = isVip ? QStringLiteral("CLIENTE · VIP") : QStringLiteral("CONTACTO");
    card.lifetimeValue = thousandsLabel(lifetimeValue);
    card.email = email;
    return card;
}

} // namespace tervanis

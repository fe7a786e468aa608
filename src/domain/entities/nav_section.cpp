/*
 * Gives each section of the main window its identifier text, display label and icon glyph. One
 * switch keeps the three values of a section side by side, and the public functions each take one
 * field from the row it returns. Nothing is cached or shared, so the calls can come in any order.
 */
#include "domain/entities/nav_section.h"

namespace tervanis {

namespace {

struct SectionInfo
{
    const char *name;
    const char *label;
    char16_t icon;
};

// The switch has no default on purpose of coverage: a compiler that checks enum switches can then
// point at a section added without a row.
SectionInfo info(NavSection section)
{
    switch (section) {
    case NavSection::dialer:
        return {"dialer", "Marcador", 0xe0bc};
    case NavSection::recents:
        return {"recents", "Recientes", 0xe889};
    case NavSection::contacts:
        return {"contacts", "Contactos", 0xe0ba};
    case NavSection::voicemail:
        return {"voicemail", "Buzón de voz", 0xe0d9};
    case NavSection::email:
        return {"email", "Correo", 0xe0be};
    case NavSection::sms:
        return {"sms", "SMS", 0xe625};
    case NavSection::chat:
        return {"chat", "Conversaciones", 0xe0b7};
    case NavSection::video:
        return {"video", "Video", 0xe04b};
    case NavSection::contactCenter:
        return {"contactCenter", "Contact center", 0xe311};
    case NavSection::supervisor:
        return {"supervisor", "Supervisor", 0xe8d3};
    case NavSection::leads:
        return {"leads", "Leads", 0xe8ef};
    case NavSection::gamification:
        return {"gamification", "Logros", 0xea23};
    case NavSection::campaign:
        return {"campaign", "Campañas", 0xef49};
    case NavSection::templates:
        return {"templates", "Plantillas", 0xe873};
    case NavSection::apps:
        return {"apps", "Apps", 0xe5c3};
    case NavSection::settings:
        return {"settings", "Ajustes", 0xe8b8};
    case NavSection::queue:
        return {"queue", "Colas", 0xe03c};
    case NavSection::agentStatus:
        return {"agentStatus", "Estado", 0xe7fd};
    }
    // Only a value outside the enumerators gets here. The empty row gives such a value a defined
    // result: toText then returns just "NavSection." and label an empty string.
    return {"", "", 0};
}

} // namespace

QList<NavSection> allNavSections()
{
    // Written by hand in the order of the enum. A new enumerator does not appear here by itself
    // and must be added to this list as well as to the switch.
    return {NavSection::dialer, NavSection::recents, NavSection::contacts, NavSection::voicemail, NavSection::email,
        NavSection::sms, NavSection::chat, NavSection::video, NavSection::contactCenter, NavSection::supervisor,
        NavSection::leads, NavSection::gamification, NavSection::campaign, NavSection::templates, NavSection::apps,
        NavSection::settings, NavSection::queue, NavSection::agentStatus};
}

QString toText(NavSection section)
{
    return QStringLiteral("NavSection.") + QLatin1String(info(section).name);
}

QString label(NavSection section)
{
    // Labels such as "Buzón de voz" hold non-ASCII letters, so they are decoded as UTF-8; the
    // Latin-1 view that suffices for the ASCII names would turn "ó" into two characters.
    return QString::fromUtf8(info(section).label);
}

QChar icon(NavSection section)
{
    return QChar(info(section).icon);
}

} // namespace tervanis

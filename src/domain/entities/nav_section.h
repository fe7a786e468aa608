#pragma once

#include <QChar>
#include <QList>
#include <QString>

namespace tervanis {

// The sections of the main window; `queue` and `agentStatus` open the contact-centre views.
enum class NavSection {
    dialer,
    recents,
    contacts,
    voicemail,
    email,
    sms,
    chat,
    video,
    contactCenter,
    supervisor,
    leads,
    gamification,
    campaign,
    templates,
    apps,
    settings,
    queue,
    agentStatus,
};

QList<NavSection> allNavSections();
QString toText(NavSection section); // "NavSection.<name>"
QString label(NavSection section);
QChar icon(NavSection section); // a glyph of the Material Icons font

} // namespace tervanis

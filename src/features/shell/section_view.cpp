/*
 * Turns a navigation section into the widgets that show it. Two switches over the same NavSection
 * values each return a newly made widget without a parent, one for the list and one for the
 * detail. Some sections share a widget class, and a section without views gets a placeholder with
 * its icon, name and a notice. List and detail are chosen separately, so a change to a section
 * usually concerns both switches.
 */
#include "features/shell/section_view.h"

#include "core/i18n/app_localizations.h"
#include "features/apps/apps_center.h"
#include "features/apps/apps_detail.h"
#include "features/chat/chat_center.h"
#include "features/chat/chat_detail.h"
#include "features/contactcenter/contact_center_view.h"
#include "features/contacts/contacts_center.h"
#include "features/contacts/contacts_detail.h"
#include "features/email/email_center.h"
#include "features/dialer/dialer_center.h"
#include "features/dialer/dialer_detail.h"
#include "features/email/email_detail.h"
#include "features/recents/recents_center.h"
#include "features/recents/recents_detail.h"
#include "features/settings/settings_view.h"
#include "features/shell/widgets/nav_rail.h"
#include "features/supervisor/supervisor_overview.h"
#include "features/campaign/outbound_campaign_banner.h"
#include "features/campaign/outbound_campaign_center.h"
#include "features/gamification/gamification_view.h"
#include "features/leads/leads_board.h"
#include "features/leads/leads_center.h"
#include "features/voicemail/voicemail_center.h"
#include "features/voicemail/voicemail_detail.h"
#include "features/sms/sms_view.h"
#include "features/templates/whatsapp_templates_view.h"
#include "shared/state_views.h"

namespace tervanis {

namespace {

// What a section shows when this build has no views for it: its name and a plain notice.
class SectionUnavailable : public EmptyDetail
{
public:
    // The base class gets finished strings, in the language current at construction. The
    // navSection property tells the placeholders of different sections apart, since they share one
    // object name.
    explicit SectionUnavailable(NavSection section)
        : EmptyDetail(tervanis::icon(section).unicode(), navLabel(section),
              AppLocalizations::current().shellSectionUnavailable()),
          m_section(section)
    {
        setObjectName(QStringLiteral("SectionUnavailable"));
        setProperty("navSection", toText(section));
        // A change of language does not reach strings already handed to the base, so both are
        // fetched again; the icon does not depend on the language. With this as the context
        // object, Qt drops the connection when the placeholder is destroyed.
        connect(AppLocalizations::notifier(), &LocaleNotifier::localeChanged, this, [this] {
            setTitle(navLabel(m_section));
            setSubtitle(AppLocalizations::current().shellSectionUnavailable());
        });
    }

private:
    NavSection m_section;
};

// Serves both panes, so video shows the same notice as list and as detail.
QWidget *notInThisVersion(NavSection section)
{
    return new SectionUnavailable(section);
}

} // namespace

QWidget *sectionCenter(NavSection section)
{
    switch (section) {
    case NavSection::dialer:
        return new DialerCenter();
    case NavSection::recents:
        return new RecentsCenter();
    case NavSection::contacts:
        return new ContactsCenter();
    // These three share one class and the section is not passed on: queue yields the same plain
    // ContactCenterCenter as contactCenter.
    case NavSection::contactCenter:
    case NavSection::queue:
    case NavSection::agentStatus:
        return new ContactCenterCenter();
    case NavSection::voicemail:
        return new VoicemailCenter();
    case NavSection::email:
        return new EmailCenter();
    case NavSection::sms:
        return new SmsCenter();
    case NavSection::chat:
        return new ChatCenter();
    case NavSection::video:
        return notInThisVersion(section); // VideoCenter
    case NavSection::leads:
        return new LeadsCenter();
    case NavSection::supervisor:
        return new SupervisorOverview();
    case NavSection::gamification:
        return new GamificationOverview();
    case NavSection::campaign:
        return new OutboundCampaignCenter();
    case NavSection::templates:
        return new WhatsappTemplatesCenter();
    case NavSection::apps:
        return new AppsCenter();
    case NavSection::settings:
        return new SettingsCenter();
    }
    // Reached for a value that no case names. The switch has no default, so a compiler that warns
    // about unhandled enumerators can point to a section added to NavSection but not here.
    return notInThisVersion(section);
}

QWidget *sectionDetail(NavSection section)
{
    switch (section) {
    case NavSection::dialer:
        return new DialerDetail();
    case NavSection::recents:
        return new RecentsDetail();
    case NavSection::contacts:
        return new ContactsDetail();
    case NavSection::contactCenter:
    case NavSection::queue:
    case NavSection::agentStatus:
        return new ContactCenterDetail();
    case NavSection::voicemail:
        return new VoicemailDetail();
    case NavSection::email:
        return new EmailDetail();
    case NavSection::sms:
        return new SmsDetail();
    case NavSection::chat:
        return new ChatDetail();
    case NavSection::video:
        return notInThisVersion(section); // VideoDetail
    // The pairs do not follow from the class names: LeadsCenter goes with LeadsBoard, and the
    // campaign list with a banner.
    case NavSection::leads:
        return new LeadsBoard();
    case NavSection::supervisor:
        return new SupervisorPanel();
    case NavSection::gamification:
        return new GamificationLeaderboard();
    case NavSection::campaign:
        return new OutboundCampaignBanner();
    case NavSection::templates:
        return new WhatsappTemplatesDetail();
    case NavSection::apps:
        return new AppsDetail();
    case NavSection::settings:
        return new SettingsDetail();
    }
    return notInThisVersion(section);
}

} // namespace tervanis

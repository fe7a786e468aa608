#include "features/shell/section_view.h"

#include "core/i18n/app_localizations.h"
#include "features/chat/chat_center.h"
#include "features/chat/chat_detail.h"
#include "features/contacts/contacts_center.h"
#include "features/contacts/contacts_detail.h"
#include "features/email/email_center.h"
#include "features/dialer/dialer_center.h"
#include "features/dialer/dialer_detail.h"
#include "features/email/email_detail.h"
#include "features/shell/widgets/nav_rail.h"
#include "features/video/video_center.h"
#include "features/video/video_detail.h"
#include "shared/state_views.h"

namespace tervanis {

namespace {

// What a section shows when this build has no views for it: its name and a plain notice.
class SectionUnavailable : public EmptyDetail
{
public:
    explicit SectionUnavailable(NavSection section)
        : EmptyDetail(tervanis::icon(section).unicode(), navLabel(section),
              AppLocalizations::current().shellSectionUnavailable()),
          m_section(section)
    {
        setObjectName(QStringLiteral("SectionUnavailable"));
        setProperty("navSection", toText(section));
        connect(AppLocalizations::notifier(), &LocaleNotifier::localeChanged, this, [this] {
            setTitle(navLabel(m_section));
            setSubtitle(AppLocalizations::current().shellSectionUnavailable());
        });
    }

private:
    NavSection m_section;
};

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
        return notInThisVersion(section); // RecentsCenter
    case NavSection::contacts:
        return new ContactsCenter();
    case NavSection::contactCenter:
    case NavSection::queue:
    case NavSection::agentStatus:
        return notInThisVersion(NavSection::contactCenter); // ContactCenterCenter
    case NavSection::voicemail:
        return notInThisVersion(section); // VoicemailCenter
    case NavSection::email:
        return new EmailCenter();
    case NavSection::sms:
        return notInThisVersion(section); // SmsCenter
    case NavSection::chat:
        return new ChatCenter();
    case NavSection::video:
        return new VideoCenter();
    case NavSection::leads:
        return notInThisVersion(section); // LeadsCenter
    case NavSection::supervisor:
        return notInThisVersion(section); // SupervisorOverview
    case NavSection::gamification:
        return notInThisVersion(section); // GamificationOverview
    case NavSection::campaign:
        return notInThisVersion(section); // OutboundCampaignCenter
    case NavSection::templates:
        return notInThisVersion(section); // WhatsappTemplatesCenter
    case NavSection::apps:
        return notInThisVersion(section); // AppsCenter
    case NavSection::settings:
        return notInThisVersion(section); // SettingsCenter
    }
    return notInThisVersion(section);
}

QWidget *sectionDetail(NavSection section)
{
    switch (section) {
    case NavSection::dialer:
        return new DialerDetail();
    case NavSection::recents:
        return notInThisVersion(section); // RecentsDetail
    case NavSection::contacts:
        return new ContactsDetail();
    case NavSection::contactCenter:
    case NavSection::queue:
    case NavSection::agentStatus:
        return notInThisVersion(NavSection::contactCenter); // ContactCenterDetail
    case NavSection::voicemail:
        return notInThisVersion(section); // VoicemailDetail
    case NavSection::email:
        return new EmailDetail();
    case NavSection::sms:
        return notInThisVersion(section); // SmsDetail
    case NavSection::chat:
        return new ChatDetail();
    case NavSection::video:
        return new VideoDetail();
    case NavSection::leads:
        return notInThisVersion(section); // LeadsBoard
    case NavSection::supervisor:
        return notInThisVersion(section); // SupervisorPanel
    case NavSection::gamification:
        return notInThisVersion(section); // GamificationLeaderboard
    case NavSection::campaign:
        return notInThisVersion(section); // OutboundCampaignBanner
    case NavSection::templates:
        return notInThisVersion(section); // WhatsappTemplatesDetail
    case NavSection::apps:
        return notInThisVersion(section); // AppsDetail
    case NavSection::settings:
        return notInThisVersion(section); // SettingsDetail
    }
    return notInThisVersion(section);
}

} // namespace tervanis

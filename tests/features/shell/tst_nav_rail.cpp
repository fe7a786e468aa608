/*
 * Exercises the navigation rail, the compact bar that offers the same sections, and the sign-out
 * dialog reached from the rail's avatar. For the rail, each test describes a user in a RailSetup,
 * which becomes provider overrides, then a container, then a live NavRail over that container.
 * Clicks go in through the widget and are checked in the container's selection cells, while
 * changes made in the cells are checked on the widget. Much of the rail's state arrives through
 * coroutines or later updates, so tests poll with the QTRY macros before touching an item.
 * Sign-out runs in a second test object with its own fixture, and main runs both objects in turn.
 */
#include <QTest>

#include <QScrollArea>
#include <QScrollBar>

#include "features/auth/auth_screen_fixture.h"

#include "core/i18n/app_localizations.h"
#include "core/theme/app_colors.h"
#include "data/providers/agent_providers.h"
#include "data/providers/call_providers.h"
#include "data/providers/per_user_selections.h"
#include "data/providers/shell_selections.h"
#include "data/repositories/api_embedded_pages_repository.h"
#include "data/repositories/outbound_agent_repository.h"
#include "domain/entities/session.h"
#include "features/chat/channel_keys.h"
#include "features/shell/widgets/nav_rail.h"
#include "services/session/auth_controller.h"
#include "support/widget_snapshot.h"

#include <QDialog>
#include <QMenu>
#include <QPushButton>

using namespace tervanis;

namespace {

// The inputs that decide what the rail shows. Rows fill it by position, so RailSetup {session, 0,
// 0, true, true} means no voicemails but campaigns and pages; reordering the fields would silently
// change such rows.
struct RailSetup
{
    std::optional<Session> session;
    int unheard = 0;
    int heard = 0;
    bool campaigns = false;
    bool pages = false;
};

// Identity and name are fixed while role, permissions and channels vary. The avatar menu test
// compares against this exact name, so change both together.
Session sessionOf(const QString &role, const QStringList &permissions, const QList<AgentChannel> &channels = {},
    const QStringList &channelCodes = {})
{
    Session session;
    session.userId = QStringLiteral("u-1");
    session.fullName = QStringLiteral("Marta Gómez Ruiz");
    session.roleCode = role;
    session.permissions = permissions;
    session.channels = channels;
    session.channelCodes = channelCodes;
    return session;
}

// Makes an active channel. With no colour given it carries defaultChannelColor, which the rail
// treats as not configured; channelColours relies on that.
AgentChannel channel(const QString &code, const QString &name, quint32 colour = defaultChannelColor)
{
    return AgentChannel {code, name, colour, true};
}

// Turns a setup into overrides for the data the rail reads. The order of the returned list is part
// of the contract: aFailedVoicemailListShowsNoBadge removes the voicemail entry by its index, 1.
std::vector<kit::Override> overridesFor(const RailSetup &setup)
{
    QList<VoicemailMessage> voicemails;
    // The unheard messages come first. With unheard 3 and heard 2 the ids run from 0 to 4, and 0,
    // 1 and 2 are the unheard ones.
    for (int i = 0; i < setup.unheard + setup.heard; ++i) {
        VoicemailMessage message;
        message.id = QString::number(i);
        message.unheard = i < setup.unheard;
        voicemails << message;
    }
    // Copied out so that the lambdas below capture plain values. They run when the providers are
    // read, by which time the setup passed by reference may be a temporary that is gone.
    const bool campaigns = setup.campaigns;
    const bool pages = setup.pages;
    // The session is given as a ready value, while the three lists come from coroutines. A rail
    // can therefore exist before its campaigns, pages or badge are known.
    return {
        sessionProvider.overrideWithValue(setup.session),
        voicemailsProvider.overrideWith([voicemails](kit::Ref &) -> QCoro::Task<QList<VoicemailMessage>> {
            co_return voicemails;
        }),
        outboundCampaignsProvider.overrideWith([campaigns](kit::Ref &) -> QCoro::Task<QList<OutboundCampaign>> {
            QList<OutboundCampaign> list;
            if (campaigns) {
                list << OutboundCampaign {QStringLiteral("c1"), QStringLiteral("Renovaciones")};
            }
            co_return list;
        }),
        myEmbeddedPagesProvider.overrideWith([pages](kit::Ref &) -> QCoro::Task<QList<EmbeddedPage>> {
            QList<EmbeddedPage> list;
            if (pages) {
                list << EmbeddedPage {QStringLiteral("p1"), QStringLiteral("CRM"), QStringLiteral("https://crm.test")};
            }
            co_return list;
        }),
    };
}

// Builds the expected label list. The literals hold accented letters, hence fromUtf8; "-" stands
// for the rail's divider, which itemLabels reports as an entry of its own.
QStringList labels(std::initializer_list<const char *> items)
{
    QStringList out;
    for (const char *item : items) {
        out << QString::fromUtf8(item);
    }
    return out;
}

} // namespace

// Lets these types travel through the data tables as QVariants, for addColumn and QFETCH. The
// macro has to stand outside any namespace.
Q_DECLARE_METATYPE(RailSetup)
Q_DECLARE_METATYPE(std::optional<tervanis::Session>)
Q_DECLARE_METATYPE(tervanis::NavSection)

class TestNavRail : public QObject
{
    Q_OBJECT

    std::unique_ptr<kit::ProviderContainer> m_container;
    // Declared after the container it points into, so that it is destroyed first.
    std::unique_ptr<NavRail> m_rail;

    // Replaces any earlier rail and container, so a test may call it twice. The reference returned
    // by the earlier call is dead after that.
    NavRail &makeRail(const RailSetup &setup, bool showLabels = false)
    {
        // The old rail goes before its container is disposed, because it holds a raw pointer to
        // that container.
        m_rail.reset();
        if (m_container) {
            m_container->dispose();
        }
        m_container = std::make_unique<kit::ProviderContainer>(overridesFor(setup));
        m_rail = std::make_unique<NavRail>(showLabels, m_container.get());
        // A height of 900 is the default for every test here; the scroll bar test sets its own
        // afterwards.
        m_rail->resize(m_rail->railWidth(), 900);
        m_rail->show();
        return *m_rail;
    }

private Q_SLOTS:
    // Runs after every test and every data row, with the same order of teardown as makeRail. The
    // locale is global to the process, so it goes back to Spanish for the tests that expect
    // Spanish labels.
    void cleanup()
    {
        m_rail.reset();
        if (m_container) {
            m_container->dispose();
            m_container.reset();
        }
        AppLocalizations::setLocale(QLocale(QLocale::Spanish));
    }

    // Each row pairs a user with the full ordered list of labels, so an extra item, a missing one
    // or a wrong order all fail.
    void itemsFollowRolePermissionsAndChannels_data()
    {
        QTest::addColumn<RailSetup>("setup");
        QTest::addColumn<QStringList>("expected");

        // The agent role alone brings the contact centre and the divider in front of it.
        // Supervisor, voicemail, mail, SMS and video need more than the role.
        QTest::newRow("agent without permissions or channels")
            << RailSetup {sessionOf(QStringLiteral("agent"), {})}
            << labels({"Teclado", "Recientes", "Contactos", "Chat", "-", "Contact Center", "Ajustes"});
        // Campaigns and apps follow from non-empty lists, not from a permission: the one campaign
        // and the one page in overridesFor are enough.
        QTest::newRow("agent with campaigns and pages")
            << RailSetup {sessionOf(QStringLiteral("agent"), {}), 0, 0, true, true}
            << labels({"Teclado", "Recientes", "Contactos", "Chat", "-", "Contact Center", "Campaña", "Apps",
                   "Ajustes"});
        // The role stands in for the permissions, but not for data: with no campaigns and no
        // pages, even an admin gets neither of those two items.
        QTest::newRow("admin sees everything whatever the permissions")
            << RailSetup {sessionOf(QStringLiteral("admin"), {})}
            << labels({"Teclado", "Recientes", "Contactos", "Buzón", "Correo", "SMS", "Chat", "Video", "-",
                   "Contact Center", "Supervisor", "Ajustes"});
        QTest::newRow("superadmin too")
            << RailSetup {sessionOf(QStringLiteral("superadmin"), {})}
            << labels({"Teclado", "Recientes", "Contactos", "Buzón", "Correo", "SMS", "Chat", "Video", "-",
                   "Contact Center", "Supervisor", "Ajustes"});
        // The divider belongs to the contact centre group, so it goes as well when the group is
        // empty.
        QTest::newRow("supervisor permission without the contact centre gives no supervisor")
            << RailSetup {sessionOf(QStringLiteral("viewer"), {QStringLiteral("contact_center:supervisor:view")})}
            << labels({"Teclado", "Recientes", "Contactos", "Chat", "Ajustes"});
        // The two permission codes are spelled differently, contactcenter in one and
        // contact_center in the other, and both spellings have to match exactly.
        QTest::newRow("contact centre by permission, with supervisor")
            << RailSetup {sessionOf(QStringLiteral("viewer"),
                   {QStringLiteral("contactcenter:view"), QStringLiteral("contact_center:supervisor:view")})}
            << labels({"Teclado", "Recientes", "Contactos", "Chat", "-", "Contact Center", "Supervisor", "Ajustes"});
        QTest::newRow("menus by permission")
            << RailSetup {sessionOf(QStringLiteral("viewer"),
                   {QStringLiteral("voicemail:view"), QStringLiteral("email_menu:view"),
                       QStringLiteral("sms_menu:view"), QStringLiteral("videoconference:view")})}
            << labels({"Teclado", "Recientes", "Contactos", "Buzón", "Correo", "SMS", "Chat", "Video", "Ajustes"});
        // Channel items take the place of the generic Chat item. Here WhatsApp and web chat become
        // items of their own, whereas sms only switches on the SMS section in its usual place.
        QTest::newRow("channels: sms as a section, the others as channel items")
            << RailSetup {sessionOf(QStringLiteral("viewer"), {},
                   {channel(QStringLiteral("whatsapp"), QStringLiteral("WhatsApp")),
                       channel(QStringLiteral("web_chat"), QStringLiteral("Chat web")),
                       channel(QStringLiteral("sms"), QStringLiteral("SMS"))})}
            << labels({"Teclado", "Recientes", "Contactos", "SMS", "WhatsApp", "Chat web", "Ajustes"});
        // An email channel opens the mail section and gives no channel item, so the generic Chat
        // item stays.
        QTest::newRow("an email channel gives the mail section")
            << RailSetup {sessionOf(QStringLiteral("viewer"), {}, {channel(QStringLiteral("email"), QStringLiteral("Email"))})}
            << labels({"Teclado", "Recientes", "Contactos", "Correo", "Chat", "Ajustes"});
        QTest::newRow("a video channel code gives video")
            << RailSetup {sessionOf(QStringLiteral("viewer"), {}, {}, {QStringLiteral("video")})}
            << labels({"Teclado", "Recientes", "Contactos", "Chat", "Video", "Ajustes"});
        // Built by hand because the channel helper always sets the active flag to true.
        QTest::newRow("inactive channels are left out")
            << RailSetup {sessionOf(QStringLiteral("viewer"), {},
                   {AgentChannel {QStringLiteral("telegram"), QStringLiteral("Telegram"), defaultChannelColor, false}})}
            << labels({"Teclado", "Recientes", "Contactos", "Chat", "Ajustes"});
        QTest::newRow("no session offers no gated section")
            << RailSetup {std::nullopt} << labels({"Teclado", "Recientes", "Contactos", "Chat", "Ajustes"});
    }
    void itemsFollowRolePermissionsAndChannels()
    {
        QFETCH(RailSetup, setup);
        QFETCH(QStringList, expected);
        NavRail &rail = makeRail(setup);
        // Polled, because campaigns and pages reach the rail after it is built.
        QTRY_COMPARE(rail.itemLabels(), expected);
    }

    // The locale is switched before the rail is built, so this covers the initial texts and not a
    // change of language on a live rail.
    void englishLabels()
    {
        AppLocalizations::setLocale(QLocale(QLocale::English));
        NavRail &rail = makeRail(RailSetup {sessionOf(QStringLiteral("admin"), {})});
        QTRY_COMPARE(rail.itemLabels(),
            labels({"Dial pad", "Recents", "Contacts", "Voicemail", "Mail", "SMS", "Chat", "Video", "-",
                "Contact center", "Supervisor", "Settings"}));
        QCOMPARE(rail.settingsItem()->toolTip(), QStringLiteral("Settings"));
    }

    // The heard column is there to tell unheard from total: 3 unheard and 2 heard must give 3, not
    // 5. The row with 120 rules out a shortened badge such as "99+".
    void voicemailBadgeCountsUnheardMessages_data()
    {
        QTest::addColumn<int>("unheard");
        QTest::addColumn<int>("heard");
        QTest::newRow("three unheard") << 3 << 2;
        QTest::newRow("none unheard") << 0 << 4;
        QTest::newRow("never capped") << 120 << 0;
    }
    void voicemailBadgeCountsUnheardMessages()
    {
        QFETCH(int, unheard);
        QFETCH(int, heard);
        NavRail &rail = makeRail(RailSetup {sessionOf(QStringLiteral("admin"), {}), unheard, heard});
        // itemFor gives a pointer that may still be null at this point, so the item is awaited
        // before the next lines dereference it.
        QTRY_VERIFY(rail.itemFor(NavSection::voicemail));
        QTRY_COMPARE(rail.itemFor(NavSection::voicemail)->badge(), unheard);
        QCOMPARE(rail.itemFor(NavSection::dialer)->badge(), 0);
        // The count is part of the picture's name, which keeps the rows from overwriting each
        // other's snapshot.
        QVERIFY(!test::snapshot(&rail, QStringLiteral("shell/") + QStringLiteral("nav_rail_badge_%1").arg(unheard)).isEmpty());
    }

    // Assembles its container by hand, since a RailSetup cannot describe a provider that fails.
    void aFailedVoicemailListShowsNoBadge()
    {
        auto overrides = overridesFor(RailSetup {sessionOf(QStringLiteral("admin"), {})});
        // The co_return after the throw is never reached, but it makes the lambda a coroutine. The
        // exception then ends up in the task, as a failed load would, instead of leaving the call
        // itself.
        overrides.push_back(voicemailsProvider.overrideWith([](kit::Ref &) -> QCoro::Task<QList<VoicemailMessage>> {
            throw std::runtime_error("offline");
            co_return QList<VoicemailMessage>();
        }));
        // Index 1 is the voicemail entry of overridesFor. Removing it leaves one override for that
        // provider, the failing one just appended.
        overrides.erase(overrides.begin() + 1); // the successful list above
        m_container = std::make_unique<kit::ProviderContainer>(std::move(overrides));
        m_rail = std::make_unique<NavRail>(false, m_container.get());
        // The failure must have arrived before the badge is looked at. Otherwise a badge of 0
        // could simply mean that nothing had loaded yet.
        QTRY_VERIFY(m_container->read(voicemailsProvider).hasError());
        QTRY_VERIFY(m_rail->itemFor(NavSection::voicemail));
        QCOMPARE(m_rail->itemFor(NavSection::voicemail)->badge(), 0);
    }

    // Starts with the detail open and a channel filter set, to show that a section click clears
    // the first and keeps the second.
    void tappingASectionSelectsItAndLeavesTheDetail()
    {
        NavRail &rail = makeRail(RailSetup {sessionOf(QStringLiteral("admin"), {})});
        m_container->set(drillInProvider, true);
        m_container->set(channelFilterProvider, QStringLiteral("whatsapp"));
        QTRY_VERIFY(rail.itemFor(NavSection::contacts));
        QTest::mouseClick(rail.itemFor(NavSection::contacts), Qt::LeftButton);
        QCOMPARE(m_container->read(navSectionProvider), NavSection::contacts);
        QCOMPARE(m_container->read(drillInProvider), false);
        QCOMPARE(m_container->read(channelFilterProvider), QStringLiteral("whatsapp")); // untouched
        // The cells change within the click, so they are compared at once; the highlight is polled
        // because the rail follows the cell.
        QTRY_VERIFY(rail.itemFor(NavSection::contacts)->isSelected());
        QVERIFY(!rail.itemFor(NavSection::dialer)->isSelected());

        // Settings has its own accessor, yet it must select a section in the same way as the other
        // items.
        QTest::mouseClick(rail.settingsItem(), Qt::LeftButton);
        QCOMPARE(m_container->read(navSectionProvider), NavSection::settings);
        QTRY_VERIFY(rail.settingsItem()->isSelected());
    }

    // The session's channel is called web_chat, but the item is found under webchat and the filter
    // takes that form too. Code that compares against the filter should use the normalised key.
    void channelItemSetsTheNormalisedFilterAndOpensChat()
    {
        NavRail &rail = makeRail(RailSetup {sessionOf(QStringLiteral("agent"), {},
            {channel(QStringLiteral("whatsapp"), QStringLiteral("WhatsApp")),
                channel(QStringLiteral("web_chat"), QStringLiteral("Chat web"))})});
        QTRY_VERIFY(rail.channelItem(QStringLiteral("webchat")));
        m_container->set(drillInProvider, true);
        QTest::mouseClick(rail.channelItem(QStringLiteral("webchat")), Qt::LeftButton);
        QCOMPARE(m_container->read(channelFilterProvider), QStringLiteral("webchat"));
        QCOMPARE(m_container->read(navSectionProvider), NavSection::chat);
        QCOMPARE(m_container->read(drillInProvider), false);
        QTRY_VERIFY(rail.channelItem(QStringLiteral("webchat"))->isSelected());
        QVERIFY(!rail.channelItem(QStringLiteral("whatsapp"))->isSelected());

        // The same filter outside the chat section selects nothing.
        m_container->set(navSectionProvider, NavSection::dialer);
        // A channel item is highlighted only when both hold: its key is the filter and the section
        // is chat. The filter itself is still webchat here.
        QTRY_VERIFY(!rail.channelItem(QStringLiteral("webchat"))->isSelected());
    }

    // Follows two channels through one shared selectedRoomProvider. Leaving a channel puts its
    // room away and entering one restores its own: WhatsApp opens wa-7, web chat starts empty and
    // opens web-2, and from then on each click brings back the right one.
    void eachChannelKeepsItsOwnOpenConversation()
    {
        NavRail &rail = makeRail(RailSetup {sessionOf(QStringLiteral("agent"), {},
            {channel(QStringLiteral("whatsapp"), QStringLiteral("WhatsApp")),
                channel(QStringLiteral("web_chat"), QStringLiteral("Chat web"))})});
        QTRY_VERIFY(rail.channelItem(QStringLiteral("webchat")));
        QTest::mouseClick(rail.channelItem(QStringLiteral("whatsapp")), Qt::LeftButton);
        m_container->set(selectedRoomProvider, std::optional<QString>(QStringLiteral("wa-7")));

        // Web chat has opened nothing yet: the WhatsApp conversation is not shown there.
        QTest::mouseClick(rail.channelItem(QStringLiteral("webchat")), Qt::LeftButton);
        QCOMPARE(m_container->read(selectedRoomProvider), std::nullopt);
        m_container->set(selectedRoomProvider, std::optional<QString>(QStringLiteral("web-2")));

        // Leaving the section and coming back to a channel brings its own conversation back.
        QTest::mouseClick(rail.itemFor(NavSection::contacts), Qt::LeftButton);
        // A plain section click leaves the open room alone; only moving to another channel swaps
        // it.
        QCOMPARE(m_container->read(selectedRoomProvider), std::optional<QString>(QStringLiteral("web-2")));
        QTest::mouseClick(rail.channelItem(QStringLiteral("whatsapp")), Qt::LeftButton);
        QCOMPARE(m_container->read(selectedRoomProvider), std::optional<QString>(QStringLiteral("wa-7")));
        QTest::mouseClick(rail.channelItem(QStringLiteral("webchat")), Qt::LeftButton);
        QCOMPARE(m_container->read(selectedRoomProvider), std::optional<QString>(QStringLiteral("web-2")));

        // A new user starts with no channel remembering anything.
        resetPerUserSelections(*m_container);
        // The current room and filter are dropped along with the remembered ones. Without this the
        // next click would start from web-2 under webchat, which belongs to the previous user.
        m_container->invalidate(selectedRoomProvider);
        m_container->invalidate(channelFilterProvider);
        QTest::mouseClick(rail.channelItem(QStringLiteral("whatsapp")), Qt::LeftButton);
        QCOMPARE(m_container->read(selectedRoomProvider), std::nullopt);
    }

    // The fourth name is the same in both rows on purpose: it is no default name, so it must not
    // be translated.
    void channelNamesReadInTheActiveLanguage_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("es") << QStringLiteral("es")
                            << QStringList {QStringLiteral("WhatsApp"), QStringLiteral("Chat web"),
                                   QStringLiteral("Chat interno"), QStringLiteral("Soporte VIP")};
        QTest::newRow("en") << QStringLiteral("en")
                            << QStringList {QStringLiteral("WhatsApp"), QStringLiteral("Web chat"),
                                   QStringLiteral("Internal chat"), QStringLiteral("Soporte VIP")};
    }

    void channelNamesReadInTheActiveLanguage()
    {
        QFETCH(QString, locale);
        QFETCH(QStringList, names);
        AppLocalizations::setLocale(QLocale(locale));
        // The platform's default names follow the language; a name the tenant chose is shown as it comes.
        NavRail &rail = makeRail(RailSetup {sessionOf(QStringLiteral("agent"), {},
            {channel(QStringLiteral("whatsapp"), QStringLiteral("WhatsApp")),
                channel(QStringLiteral("webchat"), QStringLiteral("Chat web")),
                channel(QStringLiteral("chat"), QStringLiteral("Chat interno")),
                channel(QStringLiteral("telegram"), QStringLiteral("Soporte VIP"))})});
        // The last channel of the list is awaited, because the loop below dereferences every item
        // without checking it.
        QTRY_VERIFY(rail.channelItem(QStringLiteral("telegram")));
        QStringList shown;
        for (const QString &code : {"whatsapp", "webchat", "chat", "telegram"}) {
            shown << rail.channelItem(code)->entry().label;
        }
        QCOMPARE(shown, names);
    }

    // Without channel items the generic Chat item is the way into the section. Unlike a channel
    // item it does not write the filter, so sms survives the click.
    void genericChatItemKeepsTheFilter()
    {
        NavRail &rail = makeRail(RailSetup {sessionOf(QStringLiteral("agent"), {})});
        m_container->set(channelFilterProvider, QStringLiteral("sms"));
        QTRY_VERIFY(rail.itemFor(NavSection::chat));
        QTest::mouseClick(rail.itemFor(NavSection::chat), Qt::LeftButton);
        QCOMPARE(m_container->read(navSectionProvider), NavSection::chat);
        QCOMPARE(m_container->read(channelFilterProvider), QStringLiteral("sms"));
    }

    // Colours are 32-bit ARGB values, with the leading FF as full opacity; fromRgba keeps that
    // byte in the comparison.
    void channelColours()
    {
        NavRail &rail = makeRail(RailSetup {sessionOf(QStringLiteral("agent"), {},
            {channel(QStringLiteral("whatsapp"), QStringLiteral("WhatsApp")),
                channel(QStringLiteral("telegram"), QStringLiteral("Telegram"), 0xFF112233)})});
        QTRY_VERIFY(rail.channelItem(QStringLiteral("whatsapp")));
        // Unconfigured (the default grey): the channel's standard colour; configured: as it comes.
        QCOMPARE(rail.channelItem(QStringLiteral("whatsapp"))->entry().iconColour, QColor::fromRgba(0xFF25D366));
        QCOMPARE(rail.channelItem(QStringLiteral("telegram"))->entry().iconColour, QColor::fromRgba(0xFF112233));
        QVERIFY(!test::snapshot(&rail, QStringLiteral("shell/") + QStringLiteral("nav_rail_channels")).isEmpty());
    }

    // Checks the key functions on their own, without a rail. The colour and icon lookups normalise
    // their argument themselves, so callers may pass web_chat or webchat.
    void channelKeys()
    {
        QCOMPARE(normChannel(QStringLiteral("web_chat")), QStringLiteral("webchat"));
        QCOMPARE(normChannel(QStringLiteral("webchat")), QStringLiteral("webchat"));
        QCOMPARE(channelColor(QStringLiteral("web_chat")), channelColor(QStringLiteral("webchat")));
        QCOMPARE(channelIcon(QStringLiteral("web_chat")), channelIcon(QStringLiteral("webchat")));
        QCOMPARE(channelColor(QStringLiteral("messenger")), QColor::fromRgba(0xFF1877F2));
        // Keys are compared exactly: capitals are an unknown key.
        QCOMPARE(channelColor(QStringLiteral("WhatsApp")), AppColors::textMuted());
        QCOMPARE(channelIcon(QStringLiteral("WhatsApp")), channelIcon(QStringLiteral("")));
    }

    // The two heights are chosen well apart, so that the result does not hang on the exact height
    // of an item.
    void scrollBarOnlyWhileTheListOverflows_data()
    {
        QTest::addColumn<int>("height");
        QTest::addColumn<bool>("overflows");
        QTest::newRow("room for every item") << 1000 << false;
        QTest::newRow("a short window") << 360 << true;
    }
    void scrollBarOnlyWhileTheListOverflows()
    {
        QFETCH(int, height);
        QFETCH(bool, overflows);
        // The admin has the longest list of the users without campaigns or pages, which makes 360
        // pixels clearly too short.
        NavRail &rail = makeRail(RailSetup {sessionOf(QStringLiteral("admin"), {})});
        rail.resize(rail.railWidth(), height);
        auto *scroll = rail.findChild<QScrollArea *>();
        QVERIFY(scroll);
        // The range is checked before the visibility: a maximum above 0 proves that the list
        // overflows, and only then does a visible bar mean anything.
        QTRY_COMPARE(scroll->verticalScrollBar()->maximum() > 0, overflows);
        QTRY_COMPARE(scroll->verticalScrollBar()->isVisible(), overflows);
        // Thin and drawn in the rail's colours, never the desktop's default bar.
        QVERIFY(scroll->verticalScrollBar()->sizeHint().width() <= 4);
    }

    // The rail sets its own width when the labels are switched off; nothing here resizes it, and
    // the width is compared straight away.
    void labelsWidenTheRail()
    {
        NavRail &rail = makeRail(RailSetup {sessionOf(QStringLiteral("agent"), {})}, true);
        QCOMPARE(rail.width(), NavRail::wideWidth);
        QVERIFY(!test::snapshot(&rail, QStringLiteral("shell/") + QStringLiteral("nav_rail_labels")).isEmpty());
        rail.setShowLabels(false);
        QCOMPARE(rail.width(), NavRail::narrowWidth);
    }

    // Initials come from the first letters of the first two words, in capitals, with any run of
    // blanks or tabs as one separator: "ana  maría\tpérez" gives AM. Without a usable word they
    // fall back to AP. The tooltip shows the name untouched, even a blank one, and only a missing
    // session gives "Cuenta".
    void avatarInitialsAndTooltip_data()
    {
        QTest::addColumn<std::optional<Session>>("session");
        QTest::addColumn<QString>("initials");
        QTest::addColumn<QString>("tooltip");
        Session blank = sessionOf(QStringLiteral("agent"), {});
        blank.fullName = QStringLiteral("  ");
        Session single = blank;
        single.fullName = QStringLiteral("marta");
        Session three = blank;
        three.fullName = QStringLiteral("ana  maría\tpérez");
        QTest::newRow("blank name") << std::optional<Session>(blank) << "AP" << "  ";
        QTest::newRow("one word") << std::optional<Session>(single) << "M" << "marta";
        QTest::newRow("three words give two letters") << std::optional<Session>(three) << "AM" << "ana  maría\tpérez";
        QTest::newRow("no session") << std::optional<Session>() << "AP" << "Cuenta";
    }
    void avatarInitialsAndTooltip()
    {
        QFETCH(std::optional<Session>, session);
        QFETCH(QString, initials);
        QFETCH(QString, tooltip);
        NavRail &rail = makeRail(RailSetup {session});
        QCOMPARE(rail.avatar()->initials(), initials);
        QCOMPARE(rail.avatar()->toolTip(), tooltip);
    }

    // The name is the first entry and is disabled, as it only informs. The sign-out entry comes
    // last, an order onlyTheConfirmationSignsOut depends on.
    void avatarMenuNamesTheUserAndOffersSignOut()
    {
        NavRail &rail = makeRail(RailSetup {sessionOf(QStringLiteral("agent"), {})});
        QMenu *menu = rail.avatar()->openMenu();
        QCOMPARE(menu->actions().size(), 2);
        QCOMPARE(menu->actions().at(0)->text(), QStringLiteral("Marta Gómez Ruiz"));
        QVERIFY(!menu->actions().at(0)->isEnabled());
        QCOMPARE(menu->actions().at(1)->text(), QStringLiteral("Cerrar sesión"));
        menu->close();

        // This replaces the rail behind the reference above, so from here on the test goes through
        // m_rail.
        makeRail(RailSetup {std::nullopt});
        QMenu *anonymous = m_rail->avatar()->openMenu();
        QCOMPARE(anonymous->actions().size(), 1); // no name without a session
        anonymous->close();
    }

    // The bar has room for a few destinations only. A section it does not offer, such as video or
    // queue, highlights the dial pad, so some button is always lit in these rows.
    void compactBarHighlights_data()
    {
        QTest::addColumn<NavSection>("section");
        QTest::addColumn<NavSection>("highlighted");
        QTest::newRow("dialer") << NavSection::dialer << NavSection::dialer;
        QTest::newRow("recents") << NavSection::recents << NavSection::recents;
        QTest::newRow("contacts") << NavSection::contacts << NavSection::contacts;
        QTest::newRow("contact centre") << NavSection::contactCenter << NavSection::contactCenter;
        QTest::newRow("video falls back to the dial pad") << NavSection::video << NavSection::dialer;
        QTest::newRow("queue has no destination") << NavSection::queue << NavSection::dialer;
    }
    void compactBarHighlights()
    {
        QFETCH(NavSection, section);
        QFETCH(NavSection, highlighted);
        kit::ProviderContainer container;
        container.set(navSectionProvider, section);
        CompactNavBar bar(&container);
        QCOMPARE(bar.highlighted(), highlighted);
        // Every button is checked, not just the lit one, so a second highlighted destination would
        // fail.
        for (const NavSection destination : CompactNavBar::destinations()) {
            QCOMPARE(bar.button(destination)->isChecked(), destination == highlighted);
        }
        container.dispose();
    }

    // The bar has its own wording: the dial pad reads "Marcador" here and "Teclado" in the rail. A
    // click does what it does in the rail: it selects the section and closes the detail.
    void compactBarDestinationsUseTheSectionLabels()
    {
        kit::ProviderContainer container;
        container.set(drillInProvider, true);
        CompactNavBar bar(&container);
        bar.resize(400, 64);
        bar.show();
        QCOMPARE(bar.button(NavSection::dialer)->text(), QStringLiteral("Marcador"));
        QCOMPARE(bar.button(NavSection::contactCenter)->text(), QStringLiteral("Contact center"));
        QTest::mouseClick(bar.button(NavSection::recents), Qt::LeftButton);
        QCOMPARE(container.read(navSectionProvider), NavSection::recents);
        QCOMPARE(container.read(drillInProvider), false);
        QTRY_COMPARE(bar.highlighted(), NavSection::recents);
        QVERIFY(!test::snapshot(&bar, QStringLiteral("shell/") + QStringLiteral("compact_nav_bar")).isEmpty());
        container.dispose();
    }
};

// Signing out from the avatar against the stand-in: only the red confirmation signs out.
class TestSignOut : public QObject
{
    Q_OBJECT

    test::AuthScreenFixture m_fx;

    // Performs a real login through the controller, so that signing out later starts from an
    // authenticated state and not from an overridden session.
    void signIn()
    {
        m_fx.makeContainer();
        bool done = false;
        // The lambda takes its inputs as parameters and captures nothing. The closure is a
        // temporary that dies with this statement, while parameters live on in the coroutine's
        // frame when it is suspended.
        [](AuthController &c, bool &finished) -> QCoro::Task<> {
            co_await c.login(QStringLiteral("agente@demo.tervanis.test"), QStringLiteral("Demo-1234"), false);
            finished = true;
        }(m_fx.container->notifier(authControllerProvider), done);
        // Polling also runs the event loop, which the login needs to make progress.
        QTRY_VERIFY(done);
        QVERIFY(m_fx.state().is<Authenticated>());
    }

private Q_SLOTS:
    void init() { QVERIFY(m_fx.start()); }
    void cleanup() { m_fx.stop(); }

    // Goes through the three ways out of the dialog in one session: cancel, close and confirm. The
    // first two must leave the state as it was, or the later steps would not start signed in.
    void onlyTheConfirmationSignsOut()
    {
        signIn();
        // The window is declared before the rail, so the rail is destroyed first and takes itself
        // off its parent. It is also where the dialog is looked up, as a child.
        QWidget window;
        NavRail rail(false, m_fx.container.get(), &window);
        window.resize(200, 800);
        window.show();

        // Cancel: still signed in.
        QMenu *menu = rail.avatar()->openMenu();
        menu->actions().last()->trigger();
        auto *dialog = window.findChild<QDialog *>(QStringLiteral("confirmLogoutDialog"));
        QVERIFY(dialog);
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->findChild<QPushButton *>(QStringLiteral("confirmButton"))->text(),
            QStringLiteral("Cerrar sesión"));
        QVERIFY(!test::snapshot(dialog, QStringLiteral("shell/") + QStringLiteral("confirm_logout")).isEmpty());
        QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("cancelButton")), Qt::LeftButton);
        // findChild also finds hidden widgets, so this waits until the dialog is destroyed and not
        // merely closed. The next one could otherwise be mistaken for it.
        QTRY_VERIFY(!window.findChild<QDialog *>(QStringLiteral("confirmLogoutDialog")));
        QVERIFY(m_fx.state().is<Authenticated>());

        // Closed another way: still signed in.
        dialog = confirmLogout(&window, *m_fx.container);
        dialog->close();
        QTRY_VERIFY(!window.findChild<QDialog *>(QStringLiteral("confirmLogoutDialog")));
        QVERIFY(m_fx.state().is<Authenticated>());

        dialog = confirmLogout(&window, *m_fx.container);
        QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("confirmButton")), Qt::LeftButton);
        QTRY_VERIFY(m_fx.state().is<Unauthenticated>());
        // A count of exactly 1 after three dialogs also shows that cancelling and closing did not
        // unregister the phone.
        QCOMPARE(m_fx.engine->unregisterCount, 1); // the phone is disconnected too
    }
};

// Written out because QTEST_MAIN runs a single test object. Each object lives in its own block, so
// the first is gone before the second starts, and the results are joined with |= so that a failure
// in either gives a non-zero exit status.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    int status = 0;
    {
        TestNavRail rail;
        status |= QTest::qExec(&rail, argc, argv);
    }
    {
        TestSignOut signOut;
        status |= QTest::qExec(&signOut, argc, argv);
    }
    return status;
}

#include "tst_nav_rail.moc"

/*
 * Builds the section navigation in two forms, a vertical rail and a compact horizontal bar, plus
 * the sign-out dialog. Both forms read navSectionProvider to mark the current section and write it
 * on a click, so the selection lives in the provider and the widgets mirror it. For the rail,
 * entriesFor turns the session, its permissions and the loaded lists into RailEntry values, and
 * refresh either updates the existing items or has rebuild replace them. Clicks on rail items go
 * through activate. The avatar's menu leads to confirmLogout, which logs out once the dialog is
 * accepted.
 */
#include "features/shell/widgets/nav_rail.h"

#include "core/i18n/app_localizations.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_icons.h"
#include "core/theme/app_theme.h"
#include "data/providers/agent_providers.h"
#include "data/providers/call_providers.h"
#include "data/providers/shell_selections.h"
#include "data/repositories/api_embedded_pages_repository.h"
#include "data/repositories/outbound_agent_repository.h"
#include "domain/entities/session.h"
#include "features/chat/channel_keys.h"
#include "kit/async/fire_and_forget.h"
#include "services/session/auth_controller.h"
#include "shared/avatar.h"

#include <QDialog>
#include <QRegularExpression>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace tervanis {

namespace {

constexpr int itemRadius = 10;
constexpr int wideItemHeight = 40;
constexpr int narrowItemHeight = 56;
constexpr int avatarSize = 36;

// The rail is dark in both colour modes, so its text and icons are light.
QColor onRail(int alpha = 255)
{
    QColor colour(Qt::white);
    colour.setAlpha(alpha);
    return colour;
}

// Initials of the avatar: "AP" for a blank name, else the first letters of the first two words, upper-cased.
QString initialsOf(const std::optional<QString> &name)
{
    const QString trimmed = name ? name->trimmed() : QString();
    if (trimmed.isEmpty()) {
        return QStringLiteral("AP");
    }
    // Empty parts are skipped, so each word has a first letter and front() is valid. "ana maria
    // lopez" gives "AM", and a single word gives one letter.
    const QStringList words = trimmed.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    QString initials;
    for (const QString &word : words.mid(0, 2)) {
        initials += word.front();
    }
    return initials.toUpper();
}

// The anchor is the pill's top right corner or its centre, depending on anchorIsRight. The width
// never drops below the height, so a 6 px digit gives a 16 px circle while 20 px of text gives a
// 30 px pill. The painter's font, pen and brush are left changed, so callers must set their own
// before drawing on.
void drawBadge(QPainter &p, const QPoint &anchor, int count, bool anchorIsRight)
{
    const QString text = QString::number(count);
    p.setFont(themeFont(10, QFont::Bold));
    const int textWidth = p.fontMetrics().horizontalAdvance(text);
    const int height = 16;
    const int width = std::max(height, textWidth + 10);
    QRect pill(0, 0, width, height);
    if (anchorIsRight) {
        pill.moveTopRight(anchor);
    } else {
        pill.moveCenter(anchor);
    }
    p.setPen(QPen(onRail(), 1.5));
    p.setBrush(AppColors::brand());
    p.drawRoundedRect(QRectF(pill), height / 2.0, height / 2.0);
    p.setPen(onRail());
    p.drawText(pill, Qt::AlignCenter, text);
}

class RailSeparator : public QWidget
{
public:
    explicit RailSeparator(QWidget *parent = nullptr) : QWidget(parent) { setFixedHeight(13); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // In a height of 13 the line lies at y = 6, with 6 px free on either side of it.
        p.fillRect(QRect(14, height() / 2, width() - 28, 1), onRail(40));
    }
};

} // namespace

QString navLabel(NavSection section)
{
    const AppLocalizations &l10n = AppLocalizations::current();
    // There is no default case, so a compiler that checks enum switches can report a newly added
    // section. The return after the switch covers values that match no case.
    switch (section) {
    case NavSection::dialer:
        return l10n.navDialPad();
    case NavSection::recents:
        return l10n.navRecents();
    case NavSection::contacts:
        return l10n.navContacts();
    case NavSection::voicemail:
        return l10n.navVoicemail();
    case NavSection::email:
        return l10n.navMail();
    case NavSection::sms:
        return QStringLiteral("SMS");
    case NavSection::chat:
        return QStringLiteral("Chat");
    case NavSection::video:
        return QStringLiteral("Video");
    case NavSection::contactCenter:
        return l10n.navContactCenter();
    case NavSection::supervisor:
        return QStringLiteral("Supervisor");
    case NavSection::leads:
        return QStringLiteral("Leads");
    case NavSection::gamification:
        return l10n.navProgress();
    case NavSection::campaign:
        return l10n.navCampaign();
    case NavSection::templates:
        return l10n.navTemplates();
    case NavSection::apps:
        return QStringLiteral("Apps");
    case NavSection::settings:
        return l10n.navSettings();
    case NavSection::queue:
    case NavSection::agentStatus:
        return label(section);
    }
    return label(section);
}

// Leaves out selected and badge, which can change while the item stays the same. refresh relies on
// this to choose between updating and rebuilding. The label does count, so a change of language
// that alters one leads to a rebuild.
bool RailEntry::sameItem(const RailEntry &other) const
{
    return kind == other.kind && section == other.section && channelCode == other.channelCode
        && label == other.label && icon == other.icon && iconColour == other.iconColour;
}

// --- RailItem ---

RailItem::RailItem(const RailEntry &entry, bool showLabels, QWidget *parent)
    : QAbstractButton(parent), m_entry(entry), m_showLabels(showLabels)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setToolTip(entry.label);
    setAccessibleName(entry.label);
    // The fixed vertical policy makes the height from sizeHint, 40 or 56 px, the real height,
    // while the width follows the rail.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void RailItem::setEntry(const RailEntry &entry)
{
    m_entry = entry;
    setToolTip(entry.label);
    setAccessibleName(entry.label);
    // A repaint is enough here: the size hint depends on m_showLabels and not on the entry, so the
    // layout need not run again.
    update();
}

void RailItem::setShowLabels(bool showLabels)
{
    if (m_showLabels != showLabels) {
        m_showLabels = showLabels;
        // The two modes differ in height, so the layout has to ask for the size hint again;
        // update() alone would draw the new mode in the old space.
        updateGeometry();
        update();
    }
}

QSize RailItem::sizeHint() const
{
    return {m_showLabels ? NavRail::wideWidth : NavRail::narrowWidth,
        m_showLabels ? wideItemHeight : narrowItemHeight};
}

void RailItem::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void RailItem::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

QFont RailItem::labelFont() const
{
    return m_showLabels ? themeFont(13, QFont::Medium) : themeFont(10, QFont::Medium);
}

// Gives the label's space to both paintEvent and labelElided, so that measuring and drawing agree.
// In a wide item of 200 px the box runs from 8 to 191, so the label starts at 50 and is 131 px
// wide, or 101 px with a badge. In a narrow item the label starts at y = 33 and is 16 px high,
// which fits the 56 px item.
QRect RailItem::labelBox() const
{
    const QRect box = rect().adjusted(8, 2, -8, -2);
    if (m_showLabels) {
        // After the icon (10 + 22 + 10 px), before the badge when there is one.
        const int left = box.left() + 42;
        const int right = box.right() - 10 - (m_entry.badge > 0 ? 30 : 0);
        return QRect(left, box.top(), right - left, box.height());
    }
    return QRect(box.left() + 2, box.top() + 31, box.width() - 4, 16); // under the 24-px icon row
}

// Tells whether paintEvent has to cut the label. In the wide mode a badge can turn the answer to
// true, because it takes 30 px from the label box.
bool RailItem::labelElided() const
{
    return QFontMetrics(labelFont()).horizontalAdvance(m_entry.label) > labelBox().width();
}

void RailItem::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRect box = rect().adjusted(8, 2, -8, -2);
    // Selection wins over hover and focus, so a selected item looks the same under the pointer.
    if (m_entry.selected) {
        p.setPen(Qt::NoPen);
        p.setBrush(AppColors::brand());
        p.drawRoundedRect(QRectF(box), itemRadius, itemRadius);
    } else if (m_hovered || hasFocus()) {
        p.setPen(Qt::NoPen);
        p.setBrush(onRail(24));
        p.drawRoundedRect(QRectF(box), itemRadius, itemRadius);
    }
    // A selected item drops its own icon colour, since a channel colour might not stand out on the
    // brand fill. Otherwise an entry without a colour gets translucent white.
    const QColor iconColour = m_entry.selected ? onRail() : m_entry.iconColour.value_or(onRail(190));
    const QColor textColour = m_entry.selected ? onRail() : onRail(210);
    const QString glyph = AppIcons::glyph(m_entry.icon);

    if (m_showLabels) {
        const QRect iconBox(box.left() + 10, box.top(), 22, box.height());
        p.setFont(AppIcons::font(20));
        p.setPen(iconColour);
        p.drawText(iconBox, Qt::AlignCenter, glyph);
        if (m_entry.badge > 0) {
            // The pill is 16 px high, so starting 8 px above the centre puts it in the middle of
            // the row.
            drawBadge(p, QPoint(box.right() - 10, box.center().y() - 8), m_entry.badge, true);
        }
        const QRect textBox = labelBox();
        // The font must be set before p.fontMetrics() is used below, which measures with the
        // painter's current font. After a badge that would still be the badge's bold 10 px one.
        p.setFont(labelFont());
        p.setPen(textColour);
        p.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft,
            p.fontMetrics().elidedText(m_entry.label, Qt::ElideRight, textBox.width()));
    } else {
        const QRect iconBox(box.left(), box.top() + 6, box.width(), 24);
        p.setFont(AppIcons::font(22));
        p.setPen(iconColour);
        p.drawText(iconBox, Qt::AlignCenter, glyph);
        const QRect textBox = labelBox();
        p.setFont(labelFont());
        p.setPen(textColour);
        p.drawText(textBox, Qt::AlignCenter, p.fontMetrics().elidedText(m_entry.label, Qt::ElideRight, textBox.width()));
        if (m_entry.badge > 0) {
            // The badge overlaps the box corner and sticks out 2 px to the right, which the 8 px
            // side inset of the box leaves room for.
            drawBadge(p, QPoint(box.right() + 2, box.top()), m_entry.badge, true);
        }
    }
}

// --- MeAvatar ---

MeAvatar::MeAvatar(QWidget *parent) : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    // Starts with the values for a missing name, "AP" and the colour of an empty string, until
    // setUser brings the real ones.
    m_avatar = new Avatar(initialsOf(std::nullopt), AvatarPalette::colorFor(QString()), avatarSize, QString(), this);
    // Lets presses on the picture pass through to this button, whose clicked signal opens the
    // menu.
    m_avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(NavRail::narrowWidth, avatarSize + 20);
    connect(this, &QAbstractButton::clicked, this, [this] { openMenu(); });
}

// Stores the name as well as showing it, because openMenu and initials() read it later. Without a
// name the avatar shows "AP", the tooltip falls back to the general account text and the menu has
// no name row.
void MeAvatar::setUser(const std::optional<QString> &fullName, const QString &presence)
{
    m_fullName = fullName;
    const QString initials = initialsOf(fullName);
    m_avatar->setInitials(initials);
    m_avatar->setColor(AvatarPalette::colorFor(fullName.value_or(QString())));
    m_avatar->setStatus(presence);
    const QString tip = fullName ? *fullName : AppLocalizations::current().accountTooltip();
    setToolTip(tip);
    setAccessibleName(tip);
}

QString MeAvatar::initials() const
{
    return initialsOf(m_fullName);
}

QSize MeAvatar::sizeHint() const
{
    return {NavRail::narrowWidth, avatarSize + 20};
}

void MeAvatar::paintEvent(QPaintEvent *)
{
    // The avatar child draws everything; a focus ring shows keyboard focus.
    if (hasFocus()) {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(onRail(120), 1.5));
        p.drawEllipse(m_avatar->geometry().adjusted(-2, -2, 2, 2));
    }
}

void MeAvatar::resizeEvent(QResizeEvent *event)
{
    QAbstractButton::resizeEvent(event);
    // The avatar is in no layout, so it has to be centred by hand after each change of size.
    m_avatar->move((width() - m_avatar->width()) / 2, (height() - m_avatar->height()) / 2);
}

// popup() does not wait for a choice, so the returned menu is still open. It deletes itself once
// closed, so callers must not hold on to the pointer.
QMenu *MeAvatar::openMenu()
{
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    if (m_fullName) {
        QAction *name = menu->addAction(*m_fullName);
        // The name is a heading in the menu, not a command, so it cannot be chosen.
        name->setEnabled(false);
    }
    const AppLocalizations &l10n = AppLocalizations::current();
    QAction *signOut = menu->addAction(AppIcons::icon(AppIcons::logout, AppColors::text(), 18), l10n.signOutTitle());
    signOut->setObjectName(QStringLiteral("signOutAction"));
    connect(signOut, &QAction::triggered, this, [this] {
        // The callback may be unset, and then the action does nothing.
        if (onSignOut) {
            onSignOut();
        }
    });
    menu->popup(mapToGlobal(QPoint(width(), 0)));
    return menu;
}

// --- NavRail ---

NavRail::NavRail(bool showLabels, kit::ProviderContainer *container, QWidget *parent)
    : QWidget(parent), kit::Consumer(this, container), m_showLabels(showLabels)
{
    setObjectName(QStringLiteral("NavRail"));
    setAttribute(Qt::WA_StyledBackground, false);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 10, 0, 10);
    column->setSpacing(4);

    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto *listHost = new QWidget(scroll);
    listHost->setAutoFillBackground(false);
    m_list = new QVBoxLayout(listHost);
    m_list->setContentsMargins(0, 0, 0, 0);
    m_list->setSpacing(2);
    // The stretch stays behind the items, because rebuild inserts them by index from 0. It takes
    // up the spare height and keeps the items packed at the top.
    m_list->addStretch(1);
    scroll->setWidget(listHost);
    // The list scrolls when the window is too short for it; a thin bar in the rail's own colours shows only then.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setStyleSheet(QStringLiteral(
        "QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"
        "QScrollBar:vertical { background: transparent; width: 4px; margin: 0; border: none; }"
        "QScrollBar::handle:vertical { background: rgba(255, 255, 255, 60); border-radius: 2px; min-height: 24px; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; border: none; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }"));
    column->addWidget(scroll, 1);

    RailEntry settings;
    settings.section = NavSection::settings;
    settings.label = navLabel(NavSection::settings);
    settings.icon = tervanis::icon(NavSection::settings).unicode();
    // Settings and the avatar sit outside the scroll area, so they stay in view however long the
    // list gets. The settings item is not in m_items either, so rebuild leaves it alone, and
    // refresh, setShowLabels and the lookups have to treat it separately.
    m_settings = new RailItem(settings, showLabels, this);
    connect(m_settings, &QAbstractButton::clicked, this, [this] { activate(m_settings->entry()); });
    column->addWidget(m_settings);

    m_avatar = new MeAvatar(this);
    // window() is evaluated when sign-out is chosen, not here, where the rail may not be placed in
    // its final window yet.
    m_avatar->onSignOut = [this] { confirmLogout(window(), widgetRef().container()); };
    column->addWidget(m_avatar, 0, Qt::AlignHCenter);

    setFixedWidth(railWidth());
    // Labels are read from AppLocalizations::current() and not from a watched provider, so a
    // change of language needs its own trigger.
    connect(AppLocalizations::notifier(), &LocaleNotifier::localeChanged, this,
        [this] { widgetRef().scheduleRefresh(); });
    // Comes last because refresh uses m_list, m_settings and m_avatar, which must all exist by
    // then.
    startWatching();
}

void NavRail::setShowLabels(bool showLabels)
{
    if (m_showLabels == showLabels) {
        return;
    }
    m_showLabels = showLabels;
    for (QWidget *widget : std::as_const(m_items)) {
        // Separators are kept in m_items too; they fail the cast and are skipped, as they have no
        // label to show or hide.
        if (auto *item = qobject_cast<RailItem *>(widget)) {
            item->setShowLabels(showLabels);
        }
    }
    m_settings->setShowLabels(showLabels);
    setFixedWidth(railWidth());
}

void NavRail::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), AppColors::brandInk());
}

// Computes the wanted rail without touching any widget. All six providers are watched before the
// first branch, so what is watched does not depend on the permissions or the session. The order of
// the returned list is the order on the rail.
QList<RailEntry> NavRail::entriesFor(kit::WidgetRef &ref) const
{
    const std::optional<Session> session = ref.watch(sessionProvider);
    const NavSection current = ref.watch(navSectionProvider);
    const QString filter = ref.watch(channelFilterProvider);
    const auto voicemails = ref.watch(voicemailsProvider);
    const auto pages = ref.watch(myEmbeddedPagesProvider);
    const auto campaigns = ref.watch(outboundCampaignsProvider);

    // A failed list counts as empty; a refresh keeps showing the list it replaces.
    int unheard = 0;
    if (!voicemails.hasError() && voicemails.hasValue()) {
        for (const VoicemailMessage &message : voicemails.value()) {
            unheard += message.unheard ? 1 : 0;
        }
    }
    const bool hasCampaigns = !campaigns.hasError() && campaigns.hasValue() && !campaigns.value().isEmpty();
    const bool hasPages = !pages.hasError() && pages.hasValue() && !pages.value().isEmpty();

    const auto can = [&session](const char *permission) {
        return SessionRbac::can(session, QString::fromLatin1(permission));
    };
    // Without a session the list is empty, so there are no channel items and the general chat
    // entry is added instead.
    const QList<AgentChannel> channels = session ? session->messagingChannels() : QList<AgentChannel>();
    // The stored code is normalised but the argument is not, so callers must pass the normalised
    // form.
    const auto hasChannel = [&channels](QStringView code) {
        return std::any_of(channels.cbegin(), channels.cend(),
            [code](const AgentChannel &channel) { return normChannel(channel.code) == code; });
    };

    QList<RailEntry> entries;
    const auto addSection = [&](NavSection section) {
        RailEntry entry;
        entry.section = section;
        entry.label = navLabel(section);
        entry.icon = tervanis::icon(section).unicode();
        entry.selected = current == section;
        if (section == NavSection::voicemail) {
            entry.badge = unheard;
        }
        entries.append(entry);
    };

    addSection(NavSection::dialer);
    addSection(NavSection::recents);
    addSection(NavSection::contacts);
    if (can("voicemail:view")) {
        addSection(NavSection::voicemail);
    }
    // Either the permission or an assigned channel is enough to show the section; SMS below
    // follows the same rule.
    if (can("email_menu:view") || hasChannel(u"email")) {
        addSection(NavSection::email);
    }
    if (can("sms_menu:view") || hasChannel(u"sms")) {
        addSection(NavSection::sms);
    }
    bool anyChannelItem = false;
    for (const AgentChannel &channel : channels) {
        const QString code = normChannel(channel.code);
        // These two have sections of their own above and would otherwise appear twice.
        if (code == u"email" || code == u"sms") {
            continue;
        }
        anyChannelItem = true;
        RailEntry entry;
        entry.kind = RailEntry::Kind::channel;
        entry.section = NavSection::chat;
        entry.channelCode = code;
        entry.label = channelDisplayName(AppLocalizations::current(), channel);
        entry.icon = channelIcon(code);
        // A channel still at the default colour takes the one belonging to its code; other values
        // are used as ARGB, alpha included.
        entry.iconColour = channel.colorValue == defaultChannelColor ? channelColor(code)
                                                                      : QColor::fromRgba(channel.colorValue);
        // Channel items share the chat section, so the section alone would highlight them all. The
        // filter tells them apart.
        entry.selected = current == NavSection::chat && filter == code;
        entries.append(entry);
    }
    // Keeps chat reachable when no channel item leads there. An agent with just email and SMS gets
    // the general entry; one further channel is enough to replace it.
    if (!anyChannelItem) {
        addSection(NavSection::chat);
    }
    const bool hasVideoChannel = session
        && std::any_of(session->channelCodes.cbegin(), session->channelCodes.cend(),
            [](const QString &code) { return code == u"video"; });
    if (can("videoconference:view") || hasVideoChannel) {
        addSection(NavSection::video);
    }
    // The separator is added together with the contact centre, so it cannot end up as the last
    // entry. The supervisor section needs its own permission on top of this condition.
    if (can("contactcenter:view") || (session && session->isAgentOrSupervisor())) {
        RailEntry separator;
        separator.kind = RailEntry::Kind::separator;
        entries.append(separator);
        addSection(NavSection::contactCenter);
        if (can("contact_center:supervisor:view")) {
            addSection(NavSection::supervisor);
        }
    }
    if (hasCampaigns) {
        addSection(NavSection::campaign);
    }
    if (hasPages) {
        addSection(NavSection::apps);
    }
    return entries;
}

// Updates the items in place when the list has the same entries in the same order, which keeps the
// widgets and with them keyboard focus and hover. If the unheard count goes from 2 to 3, just a
// badge changes and the items stay; an added channel changes the length and causes a rebuild.
void NavRail::refresh(kit::WidgetRef &ref)
{
    const QList<RailEntry> entries = entriesFor(ref);
    bool sameItems = entries.size() == m_entries.size();
    for (qsizetype i = 0; sameItems && i < entries.size(); ++i) {
        sameItems = entries.at(i).sameItem(m_entries.at(i));
    }
    if (sameItems) {
        for (qsizetype i = 0; i < entries.size(); ++i) {
            // m_items and m_entries run in parallel, one widget per entry, so the same index fits
            // both. Separators fail the cast and need no update.
            if (auto *item = qobject_cast<RailItem *>(m_items.at(i))) {
                item->setEntry(entries.at(i));
            }
        }
        m_entries = entries;
    } else {
        rebuild(entries);
    }

    const NavSection current = ref.watch(navSectionProvider);
    // Works on a copy of the current entry, so the section and icon set in the constructor are
    // kept.
    RailEntry settings = m_settings->entry();
    settings.label = navLabel(NavSection::settings);
    settings.selected = current == NavSection::settings;
    m_settings->setEntry(settings);

    const std::optional<Session> session = ref.watch(sessionProvider);
    m_avatar->setUser(session ? std::optional<QString>(session->fullName) : std::nullopt,
        ref.watch(agentStatusProvider));
}

// Replaces all list widgets and is the place where m_items and m_entries are filled together. The
// old widgets are hidden at once but deleted later, so an item whose own click led here can still
// finish handling its event.
void NavRail::rebuild(const QList<RailEntry> &entries)
{
    for (QWidget *widget : std::as_const(m_items)) {
        widget->hide();
        widget->deleteLater();
    }
    m_items.clear();
    m_entries = entries;
    int index = 0;
    for (const RailEntry &entry : entries) {
        QWidget *widget = nullptr;
        if (entry.kind == RailEntry::Kind::separator) {
            widget = new RailSeparator;
        } else {
            auto *item = new RailItem(entry, m_showLabels);
            // Reads the entry at the time of the click, so later setEntry calls count. The
            // connection ends when the item is destroyed.
            connect(item, &QAbstractButton::clicked, this, [this, item] { activate(item->entry()); });
            widget = item;
        }
        // Old widgets may still be in the layout at this point, but hidden ones take no space, and
        // the new ones go in front of them. The layout also gives each new widget its parent.
        m_list->insertWidget(index++, widget);
        m_items.append(widget);
    }
}

// For a channel the filter is chosen before the section changes, so it is already in place when
// chat becomes current. A plain section leaves the filter as it was. Both paths end by resetting
// drillInProvider, as the compact bar does.
void NavRail::activate(const RailEntry &entry)
{
    kit::WidgetRef &ref = widgetRef();
    if (entry.kind == RailEntry::Kind::channel) {
        selectChannelFilter(ref.container(), entry.channelCode);
        ref.set(navSectionProvider, NavSection::chat);
    } else {
        ref.set(navSectionProvider, entry.section);
    }
    ref.set(drillInProvider, false);
}

// Lists the rail from top to bottom, with "-" for a separator and the settings label at the end.
// The avatar is not included.
QStringList NavRail::itemLabels() const
{
    QStringList labels;
    for (const RailEntry &entry : m_entries) {
        labels << (entry.kind == RailEntry::Kind::separator ? QStringLiteral("-") : entry.label);
    }
    labels << m_settings->entry().label;
    return labels;
}

// The check on kind matters for chat, because channel items carry that section too. When they have
// replaced the general entry, asking for chat returns null. Except for settings, the pointer is
// good until the next rebuild.
RailItem *NavRail::itemFor(NavSection section) const
{
    if (section == NavSection::settings) {
        return m_settings;
    }
    for (QWidget *widget : m_items) {
        auto *item = qobject_cast<RailItem *>(widget);
        if (item && item->entry().kind == RailEntry::Kind::section && item->entry().section == section) {
            return item;
        }
    }
    return nullptr;
}

RailItem *NavRail::channelItem(const QString &code) const
{
    for (QWidget *widget : m_items) {
        auto *item = qobject_cast<RailItem *>(widget);
        // Entries hold normalised codes, so the argument is normalised as well and may be given in
        // raw form.
        if (item && item->entry().kind == RailEntry::Kind::channel && item->entry().channelCode == normChannel(code)) {
            return item;
        }
    }
    return nullptr;
}

// --- CompactNavBar ---

namespace {

class CompactNavButton : public QAbstractButton
{
public:
    CompactNavButton(NavSection section, QWidget *parent) : QAbstractButton(parent), m_section(section)
    {
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setText(label(section));
        setToolTip(label(section));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    QSize sizeHint() const override { return {80, 64}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The pill is 56 px wide, centred, and covers y = 6 to 35. The label box starts at 39 and
        // is 18 px high, so it ends within the 64 px of the size hint.
        const QRect pill(width() / 2 - 28, 6, 56, 30);
        if (isChecked()) {
            p.setPen(Qt::NoPen);
            p.setBrush(AppColors::brandSoft());
            p.drawRoundedRect(QRectF(pill), 15, 15);
        }
        const QColor colour = isChecked() ? AppColors::brand() : AppColors::textMuted();
        p.setPen(colour);
        p.setFont(AppIcons::font(22));
        p.drawText(pill, Qt::AlignCenter, AppIcons::glyph(tervanis::icon(m_section).unicode()));
        p.setFont(themeFont(11, isChecked() ? QFont::DemiBold : QFont::Medium));
        const QRect textBox(2, pill.bottom() + 4, width() - 4, 18);
        p.drawText(textBox, Qt::AlignCenter, p.fontMetrics().elidedText(text(), Qt::ElideRight, textBox.width()));
    }

private:
    NavSection m_section;
};

class CompactBarFrame : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), AppColors::surface());
        p.fillRect(QRect(0, 0, width(), 1), AppColors::border());
    }
};

} // namespace

CompactNavBar::CompactNavBar(kit::ProviderContainer *container, QWidget *parent)
    : QWidget(parent), kit::Consumer(this, container)
{
    setObjectName(QStringLiteral("CompactNavBar"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *frame = new CompactBarFrame(this);
    outer->addWidget(frame);
    auto *row = new QHBoxLayout(frame);
    // The 1 px top margin keeps the buttons off the border line that the frame paints along its
    // upper edge.
    row->setContentsMargins(8, 1, 8, 4);
    row->setSpacing(0);
    for (const NavSection section : destinations()) {
        auto *button = new CompactNavButton(section, frame);
        connect(button, &QAbstractButton::clicked, this, [this, section] {
            widgetRef().set(navSectionProvider, section);
            widgetRef().set(drillInProvider, false);
        });
        row->addWidget(button);
        // Buttons are stored in the order of destinations(), and both button() and refresh find
        // them by that index.
        m_buttons.append(button);
    }
    startWatching();
}

QList<NavSection> CompactNavBar::destinations()
{
    return {NavSection::dialer, NavSection::recents, NavSection::contacts, NavSection::contactCenter};
}

// Returns null for a section that has no button in the bar.
QAbstractButton *CompactNavBar::button(NavSection section) const
{
    const qsizetype index = destinations().indexOf(section);
    return index < 0 ? nullptr : m_buttons.at(index);
}

// Moves the highlight without writing to the provider. If supervisor is current, the dialer button
// is marked while navSectionProvider keeps its value.
void CompactNavBar::refresh(kit::WidgetRef &ref)
{
    const NavSection current = ref.watch(navSectionProvider);
    // A section without a destination here highlights the first one.
    m_highlighted = destinations().contains(current) ? current : NavSection::dialer;
    const QList<NavSection> sections = destinations();
    for (qsizetype i = 0; i < sections.size(); ++i) {
        m_buttons.at(i)->setChecked(sections.at(i) == m_highlighted);
    }
}

// --- Sign-out confirmation ---

QDialog *confirmLogout(QWidget *parent, kit::ProviderContainer &container)
{
    const AppLocalizations &l10n = AppLocalizations::current();
    auto *dialog = new QDialog(parent);
    dialog->setObjectName(QStringLiteral("confirmLogoutDialog"));
    // The dialog frees itself when it closes, so the returned pointer must not be used after that.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(l10n.signOutTitle());
    dialog->setModal(true);

    auto *column = new QVBoxLayout(dialog);
    column->setContentsMargins(24, 22, 24, 18);
    column->setSpacing(12);
    auto *title = new QLabel(l10n.signOutTitle(), dialog);
    title->setFont(themeFont(17, QFont::DemiBold));
    column->addWidget(title);
    auto *text = new QLabel(l10n.signOutConfirm(), dialog);
    text->setWordWrap(true);
    text->setProperty("tvRole", QStringLiteral("muted"));
    column->addWidget(text);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = new QPushButton(l10n.signOutCancel(), dialog);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    cancel->setProperty("tvRole", QStringLiteral("textButton"));
    auto *confirm = new QPushButton(l10n.signOutTitle(), dialog);
    confirm->setObjectName(QStringLiteral("confirmButton"));
    confirm->setProperty("tvRole", QStringLiteral("primary"));
    // Red: this also disconnects the phone.
    confirm->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; }")
                               .arg(AppColors::danger().name(), AppColors::onPrimary().name()));
    buttons->addWidget(cancel);
    buttons->addWidget(confirm);
    column->addLayout(buttons);

    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(confirm, &QPushButton::clicked, dialog, &QDialog::accept);
    // The container is held by pointer and not copied, so it has to outlive the dialog.
    kit::ProviderContainer *target = &container;
    // Logout hangs on the accepted signal, so cancelling or pressing Escape, which reject the
    // dialog, leaves the session alone. The logout is not waited for and carries on after the
    // dialog has closed.
    QObject::connect(dialog, &QDialog::accepted, dialog,
        [target] { kit::fireAndForget(target->notifier(authControllerProvider).logout()); });
    // open() returns at once instead of running an event loop of its own, so the caller gets the
    // dialog while it is still on screen.
    dialog->open();
    return dialog;
}

} // namespace tervanis

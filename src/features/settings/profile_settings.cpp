/*
 * Shows the signed-in user's identity, contact rows and a sign-out button, or a short message when
 * there is no session. The constructor builds both pages once in a stacked layout, with the texts
 * still empty. Each refresh then reads the session, picks the page and fills in the labels, hiding
 * the extension and caller ID rows that have no value. Initials and role names are worked out by
 * helpers that use nothing but their argument and the current translations.
 */
#include "features/settings/profile_settings.h"

#include "core/i18n/app_localizations.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_icons.h"
#include "core/theme/app_theme.h"
#include "features/settings/settings_widgets.h"
#include "features/shell/widgets/nav_rail.h"
#include "services/session/auth_controller.h"
#include "shared/avatar.h"
#include "shared/elided_label.h"
#include "shared/plain_label.h"
#include "shared/state_views.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace tervanis {

namespace {

constexpr int profileAvatarSize = 52;

} // namespace

ProfileSettings::ProfileSettings(QWidget *parent) : QWidget(parent), kit::Consumer(this), m_pages(new QStackedLayout(this))
{
    setObjectName(QStringLiteral("ProfileSettings"));
    const AppLocalizations &t = AppLocalizations::current();

    auto *noSession = settingsText(t.profileNoSession(), true, this);
    noSession->setObjectName(QStringLiteral("profileNoSession"));
    noSession->setAlignment(Qt::AlignCenter);
    // Added first, so this is page 0 and the profile page becomes page 1; refresh selects them by
    // these numbers.
    m_pages->addWidget(noSession);

    auto *page = new QWidget(this);
    const SettingsPage layout = makeSettingsPage(page);
    QWidget *holder = layout.column->parentWidget();
    layout.column->addWidget(new Eyebrow(t.profileTitle(), holder));

    auto *identity = new QHBoxLayout;
    identity->setSpacing(14);
    m_avatar = new Avatar(QString(), AppColors::brand().rgba(), profileAvatarSize, QString(), holder);
    m_avatar->setObjectName(QStringLiteral("profileAvatar"));
    identity->addWidget(m_avatar);
    auto *names = new QVBoxLayout;
    names->setSpacing(2);
    m_name = plainLabel({}, holder);
    m_name->setObjectName(QStringLiteral("profileName"));
    m_name->setFont(themeFont(17, 600));
    m_role = plainLabel({}, holder);
    m_role->setObjectName(QStringLiteral("profileRole"));
    m_role->setProperty("tvRole", QStringLiteral("muted"));
    names->addWidget(m_name);
    names->addWidget(m_role);
    identity->addLayout(names, 1);
    layout.column->addLayout(identity);

    layout.column->addWidget(profileRow(0xe158, t.profileEmail(), &m_email));
    layout.column->addWidget(profileRow(0xe0af, t.profileOrganization(), &m_tenant));
    // These two rows are kept as members so that refresh can hide the whole line, icon and caption
    // included, and not just its value.
    m_extensionRow = profileRow(0xe0bc, t.profileExtension(), &m_extension);
    m_callerIdRow = profileRow(0xea67, t.profileDialable(), &m_callerId);
    layout.column->addWidget(m_extensionRow);
    layout.column->addWidget(m_callerIdRow);
    // The value labels exist only after the profileRow calls above have written them into the
    // members, so they can't be named any earlier.
    m_email->setObjectName(QStringLiteral("profileEmail"));
    m_tenant->setObjectName(QStringLiteral("profileTenant"));
    m_extension->setObjectName(QStringLiteral("profileExtension"));
    m_callerId->setObjectName(QStringLiteral("profileCallerId"));

    m_signOut = new QPushButton(AppIcons::icon(0xe9ba, AppColors::danger(), 18), t.signOutTitle(), holder);
    m_signOut->setObjectName(QStringLiteral("profileSignOut"));
    m_signOut->setProperty("tvRole", QStringLiteral("outlined"));
    m_signOut->setStyleSheet(QStringLiteral("QPushButton { color: %1; border-color: %1; }").arg(AppColors::danger().name()));
    // The container is looked up at the click, and window() is evaluated then too, so it gives the
    // top-level window the page sits in at that moment.
    connect(m_signOut, &QPushButton::clicked, this, [this] { confirmLogout(window(), widgetRef().container()); });
    layout.column->addSpacing(8);
    layout.column->addWidget(m_signOut);
    layout.column->addStretch(1);
    m_pages->addWidget(page);
    // Last, because refresh writes to the labels and rows of both pages without null checks.
    startWatching();
}

// Builds one line of icon, caption and right-aligned value. The row is returned for the layout,
// and the value label is handed back through the pointer so refresh can fill it later. The row
// starts as a child of this widget and moves to the page's holder when it is added to the layout
// there.
QWidget *ProfileSettings::profileRow(char16_t icon, const QString &label, ElidedLabel **value)
{
    auto *row = new QWidget(this);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 6, 0, 6);
    line->setSpacing(10);
    auto *glyph = new QLabel(AppIcons::glyph(icon), row);
    glyph->setFont(AppIcons::font(18));
    glyph->setProperty("tvRole", QStringLiteral("muted"));
    auto *name = plainLabel(label, row);
    name->setProperty("tvRole", QStringLiteral("muted"));
    auto *shown = new ElidedLabel(QString(), row);
    shown->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    line->addWidget(glyph);
    line->addWidget(name);
    // The value takes all spare width, so a long email or organization name is shortened before
    // the caption is squeezed.
    line->addWidget(shown, 1);
    *value = shown;
    return row;
}

// Takes the first letter of the first two words in upper case: " ana maría lópez " gives "AM", and
// "ana" gives "A".
QString ProfileSettings::initials(const QString &name)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    // Trimming first and splitting on runs of blanks leaves no empty piece in a name that has
    // text, which at(0) below depends on.
    const QStringList pieces = name.trimmed().split(blanks);
    // Splitting an empty string still yields one empty piece, so the second test is the one that
    // catches an empty or blank name.
    if (pieces.isEmpty() || pieces.first().isEmpty()) {
        return QStringLiteral("?");
    }
    QString out;
    for (qsizetype i = 0; i < pieces.size() && i < 2; ++i) {
        const QString &piece = pieces[i];
        // A letter outside the basic plane takes two code units.
        out += piece.left(piece.at(0).isHighSurrogate() ? 2 : 1);
    }
    return out.toUpper();
}

// The comparison is exact and case-sensitive. A code not listed here is shown as it came, so a new
// role appears by its raw code until it gets a translation.
QString ProfileSettings::roleLabel(const QString &roleCode)
{
    const AppLocalizations &t = AppLocalizations::current();
    if (roleCode == u"superadmin") {
        return t.profileRoleSuperadmin();
    }
    if (roleCode == u"admin") {
        return t.profileRoleAdmin();
    }
    if (roleCode == u"supervisor") {
        return t.profileRoleSupervisor();
    }
    if (roleCode == u"agent") {
        return t.profileRoleAgent();
    }
    if (roleCode == u"user") {
        return t.profileRoleUser();
    }
    return roleCode;
}

void ProfileSettings::refresh(kit::WidgetRef &ref)
{
    const std::optional<Session> session = ref.watch(sessionProvider);
    if (!session) {
        m_pages->setCurrentIndex(0);
        return;
    }
    m_pages->setCurrentIndex(1);
    m_avatar->setInitials(initials(session->fullName));
    // The email stands in for a missing name, while the avatar then shows "?", since its initials
    // come from the full name alone.
    m_name->setText(session->fullName.isEmpty() ? session->email : session->fullName);
    m_role->setText(roleLabel(session->roleCode));
    m_email->setFullText(session->email);
    m_tenant->setFullText(session->tenant.name);
    // The extension itself is optional, so its presence is tested before its fields are read. The
    // two flags are independent: a number without a caller ID shows the first row and hides the
    // second.
    const bool hasNumber = session->extension && !session->extension->extension.isEmpty();
    const bool hasCallerId = session->extension && !session->extension->callerIdNumber.isEmpty();
    m_extensionRow->setVisible(hasNumber);
    m_callerIdRow->setVisible(hasCallerId);
    // A hidden row is also emptied, so it doesn't keep a number from an earlier session.
    m_extension->setFullText(hasNumber ? session->extension->extension : QString());
    m_callerId->setFullText(hasCallerId ? session->extension->callerIdNumber : QString());
}

} // namespace tervanis

/*
 * Shows the state of the SIP connection on one page and technical diagnostics on another, and
 * builds the text report that the second copies to the clipboard. Both pages create fixed lists of
 * rows in their constructors, and refresh fills them by index from the watched providers. The free
 * functions turn session and registration state into display values, so that the pages and the
 * report derive them in the same way. Log text passes through redactedLogTail before it is shown
 * or copied.
 */
#include "features/settings/connection_settings.h"

#include "core/env/app_env.h"
#include "core/i18n/app_localizations.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_icons.h"
#include "core/theme/app_theme.h"
#include "data/local/app_database.h"
#include "domain/entities/session.h"
#include "features/settings/about_settings.h"
#include "features/settings/settings_widgets.h"
#include "kit/async/fire_and_forget.h"
#include "services/observability/crash_reporter.h"
#include "services/observability/redact.h"
#include "services/session/auth_controller.h"
#include "services/session/session_store.h"
#include "services/telephony/call_controller.h"
#include "services/telephony/pjsip/pjsip_telephony_engine.h"
#include "services/telephony/telephony_engine_provider.h"
#include "shared/plain_label.h"
#include "shared/state_views.h"

#include <QClipboard>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

namespace tervanis {

namespace {

// Stands in for a missing value, both in the rows and in the report.
const QString kNone = QStringLiteral("—");
const QString kWssEngineName = QStringLiteral("SIP-WSS");
// Limits passed to the log reader: the page shows a shorter tail than the copied report carries.
constexpr qint64 kShownLogChars = 4000;
constexpr qint64 kReportLogChars = 6000;
constexpr int kLogBoxHeight = 260;

// Tells the two transports apart by the engine's concrete type. A null engine makes the
// dynamic_cast null, and an exception while obtaining it is caught; both count as not PJSIP, so
// the pages then show the WSS texts. Watching the provider redraws the page when the engine
// changes.
bool usingPjsip(kit::WidgetRef &ref)
{
    try {
        const std::shared_ptr<TelephonyEngine> engine = ref.watch(telephonyEngineProvider);
        return dynamic_cast<const PjsipTelephonyEngine *>(engine.get()) != nullptr;
    } catch (...) {
        return false;
    }
}

// Until the status provider has a value, the state counts as unregistered.
RegistrationState registrationOf(kit::WidgetRef &ref)
{
    return ref.watch(registrationStatusProvider).valueOr(RegistrationState::unregistered);
}

// With PJSIP, a server named "host" gives "sip:host:5061;transport=tls"; otherwise AppEnv forms
// the WSS address. A missing or empty server gives the dash, so no address is built around an
// empty host.
QString sipUrl(const std::optional<QString> &server, bool pjsip)
{
    if (!server || server->isEmpty()) {
        return kNone;
    }
    return pjsip ? QStringLiteral("sip:") + *server + QStringLiteral(":5061;transport=tls") : AppEnv::sipWssUrl(*server);
}

QLabel *connectionDot(QWidget *parent)
{
    auto *dot = new QLabel(parent);
    dot->setFixedSize(12, 12);
    return dot;
}

} // namespace

// These names are fixed and untranslated, so the report reads the same in each interface language.
// The switch has no default, which lets the compiler warn about a new enumerator; the last return
// covers values outside the enum.
QString registrationStateName(RegistrationState state)
{
    switch (state) {
    case RegistrationState::unregistered:
        return QStringLiteral("unregistered");
    case RegistrationState::registering:
        return QStringLiteral("registering");
    case RegistrationState::registered:
        return QStringLiteral("registered");
    case RegistrationState::failed:
        return QStringLiteral("failed");
    }
    return QStringLiteral("unregistered");
}

// Starts from empty defaults and fills in what the session offers. Without a session the server is
// nullopt and the other two are dashes; with a session but no extension, only the server is set,
// from the tenant.
SipEndpoint sipEndpointOf(const std::optional<Session> &session)
{
    SipEndpoint endpoint {std::nullopt, kNone, kNone};
    if (!session) {
        return endpoint;
    }
    const std::optional<SessionExtension> &extension = session->extension;
    // The extension's own domain wins, and the tenant's is used when there is no extension or its
    // domain is empty.
    endpoint.server = extension && !extension->sipDomain.isEmpty() ? extension->sipDomain : session->tenant.sipDomain;
    // An extension with an empty user name keeps the dash.
    if (extension && !extension->sipUsername.isEmpty()) {
        endpoint.user = extension->sipUsername;
    }
    if (extension) {
        endpoint.extension = extension->marcable();
    }
    return endpoint;
}

// Collects the session's tokens and SIP password so that redactForDisplay can remove them from the
// log. Both the visible log and the report get their text here, so a new credential in the session
// has to join this list. maxChars limits the text read before redaction, so the result can differ
// in length.
QString redactedLogTail(const std::optional<Session> &session, qint64 maxChars)
{
    QStringList secrets;
    if (session) {
        secrets << session->tokens.accessToken << session->tokens.refreshToken;
        if (session->extension) {
            secrets << session->extension->sipPassword;
        }
    }
    return redactForDisplay(CrashReporter::readRecent(maxChars), secrets);
}

// Puts the report together line by line from its arguments and the API address. The log tail is
// inserted as given, so callers must pass text that has already been through redactedLogTail.
// Labels are fixed Spanish and do not follow the interface language.
QString diagnosticsReport(const std::optional<AboutInfo> &info, RegistrationState state,
    const std::optional<Session> &session, const QString &logTail)
{
    const SipEndpoint endpoint = sipEndpointOf(session);
    QString report;
    const auto line = [&report](const QString &text) { report += text + QLatin1Char('\n'); };
    line(QStringLiteral("Tervanis Softphone — Diagnóstico"));
    // Version and platform have fallbacks, so a report can be made before the app information has
    // loaded.
    line(QStringLiteral("Versión: ") + (info ? info->version : QString::fromLatin1(UpdateService::fallbackVersion)));
    line(QStringLiteral("Plataforma: ") + (info ? info->platform : QStringLiteral("linux")));
    line(QStringLiteral("API: ") + AppEnv::apiBaseUrl());
    line(QStringLiteral("Registro SIP: ") + registrationStateName(state));
    line(QStringLiteral("Servidor SIP: ") + endpoint.server.value_or(kNone));
    line(QStringLiteral("Extensión: ") + endpoint.extension + QStringLiteral(" (usuario SIP: ") + endpoint.user
        + QLatin1Char(')'));
    // The parentheses around each conditional are needed: + binds tighter than ?:, so without them
    // the label would become part of the condition.
    line(QStringLiteral("Usuario: ") + (session ? session->email : kNone) + QStringLiteral("  ·  Tenant: ")
        + (session ? session->tenant.name : kNone));
    line(QString());
    line(QStringLiteral("--- log reciente ---"));
    line(logTail);
    return report;
}

ConnectionSettings::ConnectionSettings(QWidget *parent) : QWidget(parent), kit::Consumer(this)
{
    setObjectName(QStringLiteral("ConnectionSettings"));
    const AppLocalizations &t = AppLocalizations::current();
    const SettingsPage page = makeSettingsPage(this);
    QWidget *holder = page.column->parentWidget();
    page.column->addWidget(new Eyebrow(t.connTitle(), holder));

    auto *status = new QHBoxLayout;
    status->setSpacing(10);
    m_dot = connectionDot(holder);
    status->addWidget(m_dot, 0, Qt::AlignTop | Qt::AlignHCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_title = new QLabel(holder);
    m_title->setObjectName(QStringLiteral("connStatusTitle"));
    m_title->setFont(themeFont(15, 600));
    m_description = settingsText(QString(), true, holder);
    m_description->setObjectName(QStringLiteral("connStatusDescription"));
    texts->addWidget(m_title);
    texts->addWidget(m_description);
    status->addLayout(texts, 1);
    page.column->addLayout(status);

    // The order here is a contract with refresh, which writes server, extension, user, transport
    // and URL to indexes 0 to 4. Moving or inserting an entry means changing those indexes too.
    const struct
    {
        char16_t icon;
        QString label;
    } rows[] = {{0xe875, t.connServer()}, {AppIcons::badge, t.connExtension()}, {AppIcons::person, t.connSipUser()},
        {0xe8d4, t.connTransport()}, {0xe157, QStringLiteral("URL")}};
    for (const auto &row : rows) {
        auto *aboutRow = new AboutRow(row.icon, row.label, kNone, holder);
        page.column->addWidget(aboutRow);
        m_rows.append(aboutRow);
    }
    m_warning = plainLabel(QStringLiteral("\u26A0\uFE0F ") + t.connNoExtension(), holder);
    m_warning->setObjectName(QStringLiteral("connNoExtension"));
    m_warning->setWordWrap(true);
    m_warning->setProperty("tvRole", QStringLiteral("danger"));
    page.column->addWidget(m_warning);
    m_reconnect = new QPushButton(AppIcons::icon(0xe5d5, AppColors::textMuted(), 18), t.connReconnect(), holder);
    m_reconnect->setObjectName(QStringLiteral("connReconnect"));
    m_reconnect->setProperty("tvRole", QStringLiteral("outlined"));
    connect(m_reconnect, &QPushButton::clicked, this, [this] { kit::fireAndForget(reconnect()); });
    page.column->addWidget(m_reconnect, 0, Qt::AlignLeft);
    page.column->addStretch(1);
    // Comes after all rows exist, because refresh indexes m_rows directly.
    startWatching();
}

AboutRow *ConnectionSettings::row(int index) const
{
    // QList::value returns a null pointer for an index outside the list, so callers can ask for
    // any index without an assertion.
    return m_rows.value(index);
}

// Draws the registration state, then the endpoint rows, then what depends on having an extension.
void ConnectionSettings::refresh(kit::WidgetRef &ref)
{
    const AppLocalizations &t = AppLocalizations::current();
    const RegistrationState state = registrationOf(ref);
    const std::optional<Session> session = ref.watch(sessionProvider);
    const bool pjsip = usingPjsip(ref);

    // Each of the four states sets colour, title and description together; a new state needs its
    // own case, or the colour stays invalid and the old texts remain.
    QColor colour;
    switch (state) {
    case RegistrationState::unregistered:
        colour = AppColors::textFaint();
        m_title->setText(t.connUnregistered());
        m_description->setText(t.connUnregisteredHint());
        break;
    case RegistrationState::registering:
        colour = QColor::fromRgba(0xFFF5A524);
        m_title->setText(t.connRegistering());
        m_description->setText(t.connRegisteringHint());
        break;
    case RegistrationState::registered:
        colour = AppTheme::goGreen();
        m_title->setText(t.connRegistered());
        m_description->setText(t.connRegisteredHint());
        break;
    case RegistrationState::failed:
        colour = AppColors::danger();
        m_title->setText(t.connFailed());
        m_description->setText(t.connFailedHint());
        break;
    }
    // A radius of 6 on the 12 by 12 label makes a full circle.
    m_dot->setStyleSheet(QStringLiteral("background: %1; border-radius: 6px;").arg(colour.name()));
    // Keeps the colour readable as a plain property, without parsing the style sheet.
    m_dot->setProperty("dotColour", colour.name());

    const SipEndpoint endpoint = sipEndpointOf(session);
    m_rows[0]->setValue(endpoint.server && !endpoint.server->isEmpty() ? *endpoint.server : kNone);
    m_rows[1]->setValue(endpoint.extension);
    m_rows[2]->setValue(endpoint.user);
    m_rows[3]->setValue(pjsip ? t.connTransportTls() : t.connTransportWss());
    m_rows[4]->setValue(sipUrl(endpoint.server, pjsip));
    // No session counts as no extension. The warning and the button are opposites: the warning
    // shows exactly when reconnecting is disabled.
    const bool hasExtension = session && session->extension;
    m_warning->setVisible(!hasExtension);
    m_reconnect->setEnabled(hasExtension);
}

// Asks the auth controller to reconnect and reports only whether the attempt started. The outcome
// arrives later through the registration status that refresh watches.
QCoro::Task<> ConnectionSettings::reconnect()
{
    QPointer<ConnectionSettings> self(this);
    const bool started = co_await widgetRef().container().notifier(authControllerProvider).reconnectSip();
    // The page may have been closed during the await, so this check must come before any use of
    // this.
    if (!self) {
        co_return;
    }
    const AppLocalizations &t = AppLocalizations::current();
    showSettingsMessage(this, started ? t.connReconnecting() : t.connNoActiveExtension());
}

// Builds nine information rows, the copy and open buttons and the log box. m_info starts as an
// allocated but empty optional, so refresh and copyReport can dereference the pointer without a
// check.
DiagnosticsSettings::DiagnosticsSettings(QWidget *parent)
    : QWidget(parent), kit::Consumer(this), m_info(std::make_unique<std::optional<AboutInfo>>())
{
    setObjectName(QStringLiteral("DiagnosticsSettings"));
    const AppLocalizations &t = AppLocalizations::current();
    const SettingsPage page = makeSettingsPage(this);
    QWidget *holder = page.column->parentWidget();
    page.column->addWidget(new Eyebrow(t.diagTitle(), holder));
    // refresh fills these by position, from version at index 0 to log file at index 8, so the
    // order must match there.
    const struct
    {
        char16_t icon;
        QString label;
    } rows[] = {{0xe8e8, t.diagVersion()}, {0xe1b1, t.diagPlatform()}, {0xe2bd, QStringLiteral("API")},
        {0xe63e, t.diagRegistration()}, {0xe8c8, t.diagVoiceEngine()}, {AppIcons::badge, t.connExtension()},
        {0xe0da, t.diagRemembered()}, {0xe1db, t.diagDatabase()}, {0xe2c7, t.diagLogFile()}};
    for (const auto &row : rows) {
        auto *aboutRow = new AboutRow(row.icon, row.label, kNone, holder);
        page.column->addWidget(aboutRow);
        m_rows.append(aboutRow);
    }
    auto *buttons = new QHBoxLayout;
    m_copy = new QPushButton(AppIcons::icon(0xe14d, AppColors::textMuted(), 18), t.diagCopy(), holder);
    m_copy->setObjectName(QStringLiteral("diagCopy"));
    m_copy->setProperty("tvRole", QStringLiteral("outlined"));
    m_openLog = new QPushButton(AppIcons::icon(0xe89e, AppColors::textMuted(), 18), t.diagOpenLog(), holder);
    m_openLog->setObjectName(QStringLiteral("diagOpenLog"));
    m_openLog->setProperty("tvRole", QStringLiteral("outlined"));
    connect(m_copy, &QPushButton::clicked, this, [this] { kit::fireAndForget(copyReport()); });
    // The path is asked for at the click, and the handler needs nothing from the page.
    connect(m_openLog, &QPushButton::clicked, this, [] { openLocalFile(CrashReporter::pathToLog()); });
    buttons->addWidget(m_copy);
    buttons->addWidget(m_openLog);
    buttons->addStretch(1);
    page.column->addLayout(buttons);
    page.column->addWidget(new Eyebrow(t.diagRecentLog(), holder));

    auto *box = new QFrame(holder);
    box->setProperty("tvRole", QStringLiteral("tile"));
    box->setFixedHeight(kLogBoxHeight);
    auto *boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(8, 8, 8, 8);
    // The notice and the log share the box; refresh shows one and hides the other.
    m_noLogs = settingsText(t.diagNoLogs(), true, box);
    m_noLogs->setObjectName(QStringLiteral("diagNoLogs"));
    m_noLogs->setAlignment(Qt::AlignCenter);
    m_log = new QPlainTextEdit(box);
    m_log->setObjectName(QStringLiteral("diagLog"));
    m_log->setReadOnly(true);
    m_log->setFrameShape(QFrame::NoFrame);
    // Long log lines scroll sideways, so each entry stays on one line.
    m_log->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(12);
    m_log->setFont(mono);
    boxLayout->addWidget(m_noLogs);
    boxLayout->addWidget(m_log);
    page.column->addWidget(box);
    page.column->addStretch(1);
    startWatching();
}

// Defined here, where AboutInfo is complete, because destroying the unique_ptr needs the full
// type.
DiagnosticsSettings::~DiagnosticsSettings() = default;

AboutRow *DiagnosticsSettings::row(int index) const
{
    return m_rows.value(index);
}

// Refills all rows and the log. Only the providers trigger it; the database error, log path and
// log text are read afresh on each run but do not cause one themselves.
void DiagnosticsSettings::refresh(kit::WidgetRef &ref)
{
    const AppLocalizations &t = AppLocalizations::current();
    *m_info = ref.watch(aboutInfoProvider).valueOrNull();
    const RegistrationState state = registrationOf(ref);
    const std::optional<Session> session = ref.watch(sessionProvider);
    const bool pjsip = usingPjsip(ref);
    const std::optional<bool> persisted = ref.watch(sessionPersistedProvider);
    const kit::AsyncValue<bool> stored = ref.watch(storedSessionExistsProvider);

    // The value stays in m_info after this call, because copyReport uses it for the version and
    // platform.
    const std::optional<AboutInfo> &info = *m_info;
    m_rows[0]->setValue(info ? info->version : QString::fromLatin1(UpdateService::fallbackVersion));
    m_rows[1]->setValue(info ? info->platform : QStringLiteral("linux"));
    m_rows[2]->setValue(AppEnv::apiBaseUrl());
    m_rows[3]->setValue(registrationStateName(state));
    m_rows[4]->setValue(pjsip ? QStringLiteral("PJSUA2 (nativo)") : kWssEngineName + QStringLiteral(" (WebRTC)"));
    m_rows[5]->setValue(sipEndpointOf(session).extension);
    QString remembered = kNone;
    // Comparing an optional with false matches only a stored false, not nullopt. A known refusal
    // therefore wins at once, while true or unknown falls through to the check for a stored
    // session. While that is still loading, the dash remains.
    if (persisted == false) {
        remembered = t.diagRememberedRefused();
    } else if (stored.hasValue() && !stored.isLoading()) {
        remembered = stored.value() ? t.diagRememberedYes() : t.diagRememberedRefused();
    }
    m_rows[6]->setValue(remembered);
    const QString databaseFailure = AppDatabase::lastError();
    // An empty error text means the database is available; otherwise the error itself is shown.
    m_rows[7]->setValue(databaseFailure.isEmpty() ? t.diagDatabaseAvailable() : databaseFailure);
    m_rows[8]->setValue(CrashReporter::pathToLog());

    const QString tail = redactedLogTail(session, kShownLogChars);
    // A tail of only whitespace counts as empty and brings up the notice.
    const bool blank = tail.trimmed().isEmpty();
    m_noLogs->setVisible(blank);
    m_log->setVisible(!blank);
    // Replacing the text resets scroll position and selection, so an unchanged tail is left alone.
    // When it did change, the view jumps to the end, where the newest lines are.
    if (!blank && m_log->toPlainText() != tail) {
        m_log->setPlainText(tail);
        m_log->verticalScrollBar()->setValue(m_log->verticalScrollBar()->maximum());
    }
}

// Uses read and not watch, since a click needs the current values once and no subscription.
// Nothing is awaited, so the page cannot go away halfway and no QPointer is needed; the co_return
// is what makes this a coroutine.
QCoro::Task<> DiagnosticsSettings::copyReport()
{
    kit::WidgetRef &ref = widgetRef();
    const RegistrationState state = ref.read(registrationStatusProvider).valueOr(RegistrationState::unregistered);
    const std::optional<Session> session = ref.read(sessionProvider);
    // Reads the log again with the larger limit, so the report can reach further back than the
    // text on the page.
    const QString report = diagnosticsReport(*m_info, state, session, redactedLogTail(session, kReportLogChars));
    QGuiApplication::clipboard()->setText(report);
    showSettingsMessage(this, AppLocalizations::current().diagCopied());
    co_return;
}

} // namespace tervanis

#include "features/shell/app_shell.h"

#include "core/call/call_prefs.h"
#include "core/i18n/app_localizations.h"
#include "core/network/api_client.h"
#include "core/theme/app_colors.h"
#include "data/providers/shell_selections.h"
#include "features/call/call_bar.h"
#include "features/call/compact_call_screen.h"
#include "features/call/incoming_call_overlay.h"
#include "features/call/call_modal.h"
#include "features/call/wrap_up_dialog.h"
#include "features/dialer/dialer_center.h"
#include "features/screenshare/screen_share_agent_indicator.h"
#include "features/screenshare/screen_share_consent_overlay.h"
#include "features/screenshare/screen_share_viewer.h"
#include "features/shell/section_view.h"
#include "features/shell/widgets/app_shortcuts.h"
#include "features/shell/widgets/message_alert_overlay.h"
#include "features/shell/widgets/nav_rail.h"
#include "features/shell/widgets/title_bar.h"
#include "features/shell/widgets/update_banner.h"
#include "features/shell/widgets/window_edge_resize.h"
#include "features/video/window_cover_frame.h"
#include "kit/async/fire_and_forget.h"
#include "kit/async/owned_sleep.h"
#include "services/notifications/desktop_notifier.h"
#include "services/notifications/notification_prefs.h"
#include "services/platform/platform_service.h"
#include "services/realtime/realtime_subscribers.h"
#include "services/telephony/call_controller.h"
#include "shared/brand_image.h"
#include "shared/plain_label.h"
#include "shared/unkept_choice_notice.h"

#include <QApplication>
#include <QEasingCurve>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <chrono>

namespace tervanis {

namespace {

// What the footer shows until the running version has been read.
const QString kFallbackVersion = QStringLiteral("1.0.50");

// The rail keeps its dark colour while its holder grows or shrinks around it.
// The rail keeps its own width and is clipped while the holder animates to and from zero.
class RailHolder : public QWidget
{
public:
    using QWidget::QWidget;
    QWidget *rail = nullptr;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), AppColors::brandInk());
    }
    void resizeEvent(QResizeEvent *) override
    {
        if (rail) {
            rail->setGeometry(0, 0, rail->width(), height());
        }
    }
};

class PaneSeparator : public QWidget
{
public:
    explicit PaneSeparator(QWidget *parent = nullptr) : QWidget(parent) { setFixedWidth(1); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), AppColors::border());
    }
};

class BrandFooter : public QWidget
{
public:
    explicit BrandFooter(QWidget *parent = nullptr) : QWidget(parent) { }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), AppColors::surface());
        p.fillRect(QRect(0, 0, width(), 1), AppColors::border());
    }
};

QCoro::Task<> bringWindowToFront(kit::ProviderContainer *container)
{
    PlatformService *platform = container->read(platformServiceProvider);
    co_await platform->bringToFront();
}

// A toast speaks for the line it announced: once that line is no longer the one ringing (answered, gone, or
// another call came to the front), its buttons must not touch whatever call is current instead.
bool stillRinging(kit::ProviderContainer *container, const QString &lineId)
{
    const std::optional<ActiveCall> current = container->read(callControllerProvider);
    return current && current->id == lineId && current->state == CallState::incoming;
}

QCoro::Task<> acceptAnnouncedCall(kit::ProviderContainer *container, QString lineId)
{
    if (stillRinging(container, lineId)) {
        co_await container->notifier(callControllerProvider).accept();
    }
}

QCoro::Task<> hangUpAnnouncedCall(kit::ProviderContainer *container, QString lineId)
{
    if (stillRinging(container, lineId)) {
        co_await container->notifier(callControllerProvider).hangup();
    }
}

} // namespace

// --- ShellBody ---

ShellBody::ShellBody(WindowSize size, kit::ProviderContainer *container, QWidget *parent)
    : QWidget(parent), kit::Consumer(this, container), m_size(size)
{
    setObjectName(QStringLiteral("ShellBody"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto *holder = new RailHolder(this);
    m_railHolder = holder;
    m_railHolder->setObjectName(QStringLiteral("railHolder"));
    m_railHolder->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    m_rail = new NavRail(size == WindowSize::large, &widgetRef().container(), m_railHolder);
    holder->rail = m_rail;
    row->addWidget(m_railHolder);

    m_listPane = new QStackedWidget(this);
    m_listPane->setObjectName(QStringLiteral("listPane"));
    row->addWidget(m_listPane);
    m_separator = new PaneSeparator(this);
    row->addWidget(m_separator);
    m_detailPane = new QWidget(this);
    m_detailPane->setObjectName(QStringLiteral("detailPane"));
    m_detailLayout = new QVBoxLayout(m_detailPane);
    m_detailLayout->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_detailPane, 1);
    column->addLayout(row, 1);

    // The call bar, across the full width, in every layout but the compact one.
    m_callBar = new CallBar(&widgetRef().container(), this);
    column->addWidget(m_callBar);
    m_compactBar = new CompactNavBar(&widgetRef().container(), this);
    column->addWidget(m_compactBar);

    m_railAnimation = new QVariantAnimation(this);
    m_railAnimation->setDuration(railAnimationMs);
    m_railAnimation->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_railAnimation, &QVariantAnimation::valueChanged, this,
        [this](const QVariant &value) { m_railHolder->setFixedWidth(value.toInt()); });

    startWatching();
    applyRailWidth(false);
}

QWidget *ShellBody::listPane() const
{
    return m_listPane;
}

void ShellBody::setWindowSize(WindowSize size)
{
    if (size == m_size) {
        return;
    }
    m_size = size;
    m_rail->setShowLabels(size == WindowSize::large);
    m_rail->setGeometry(0, 0, m_rail->railWidth(), m_railHolder->height());
    placeViews();
    applyRailWidth(true);
}

void ShellBody::refresh(kit::WidgetRef &ref)
{
    const NavSection section = ref.watch(navSectionProvider);
    m_drillIn = ref.watch(drillInProvider);
    const bool collapsed = ref.watch(navRailCollapsedProvider);
    if (!m_section || *m_section != section) {
        showSection(section);
    }
    placeViews();
    if (collapsed != m_railCollapsed) {
        m_railCollapsed = collapsed;
        applyRailWidth(true);
    }
}

void ShellBody::showSection(NavSection section)
{
    m_section = section;
    for (QWidget *old : {m_center.data(), m_detail.data()}) {
        if (old) {
            old->hide();
            m_listPane->removeWidget(old);
            old->deleteLater();
        }
    }
    // The section views find the application's container through the current scope.
    kit::ProviderScope scope(widgetRef().container());
    m_center = sectionCenter(section);
    m_detail = sectionDetail(section);
    m_listPane->addWidget(m_center);
    m_listPane->addWidget(m_detail);
}

void ShellBody::placeViews()
{
    const bool compact = m_size == WindowSize::compact;
    const bool singlePane = compact || m_size == WindowSize::medium;
    if (singlePane) {
        if (m_detail && m_listPane->indexOf(m_detail) < 0) {
            m_listPane->addWidget(m_detail);
        }
        m_listPane->setCurrentWidget(m_drillIn && m_detail ? m_detail.data() : m_center.data());
    } else {
        if (m_detail && m_listPane->indexOf(m_detail) >= 0) {
            m_listPane->removeWidget(m_detail);
            m_detailLayout->addWidget(m_detail);
        }
        if (m_detail) {
            m_detail->show();
        }
        m_listPane->setCurrentWidget(m_center);
    }

    if (compact) {
        m_listPane->setMinimumWidth(0);
        m_listPane->setMaximumWidth(QWIDGETSIZE_MAX);
        m_listPane->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    } else {
        m_listPane->setFixedWidth(listPaneWidth);
    }
    m_railHolder->setVisible(!compact);
    m_separator->setVisible(!compact);
    m_detailPane->setVisible(!compact);
    m_compactBar->setVisible(compact);
    m_callBar->setVisible(!compact);
}

void ShellBody::applyRailWidth(bool animate)
{
    const int target = m_railCollapsed ? 0 : m_rail->railWidth();
    m_railAnimation->stop();
    const int from = m_railHolder->width();
    // The desktop's "no animations" setting makes the change immediate.
    if (!animate || from == target || !QApplication::isEffectEnabled(Qt::UI_General) || !isVisible()) {
        m_railHolder->setFixedWidth(target);
        return;
    }
    m_railAnimation->setStartValue(from);
    m_railAnimation->setEndValue(target);
    m_railAnimation->start();
}

// --- AppShell ---

AppShell::AppShell(kit::ProviderContainer *container, QWidget *parent)
    : QWidget(parent), kit::Consumer(this, container)
{
    setObjectName(QStringLiteral("AppShell"));
    setProperty("tvRole", QStringLiteral("page"));
    setAttribute(Qt::WA_StyledBackground);
    // The in-app keys need the focus inside the shell; a click on a bare area of it keeps the focus here.
    setFocusPolicy(Qt::ClickFocus);

    // One cell: the main column at the bottom, the overlays stacked over it (incoming call, message alert,
    // the screen-share layers), each deciding by itself when it shows.
    auto *stack = new QGridLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);

    auto *mainColumn = new QWidget(this);
    m_mainColumn = mainColumn;
    auto *column = new QVBoxLayout(mainColumn);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_titleBar = new TitleBar(&widgetRef().container(), mainColumn);
    column->addWidget(m_titleBar);
    m_banner = new UpdateBanner(&widgetRef().container(), mainColumn);
    column->addWidget(m_banner);

    m_content = new QWidget(mainColumn);
    m_content->setObjectName(QStringLiteral("shellContent"));
    m_sizeScope = new WindowSizeScope(m_content);
    m_sizeScope->setObjectName(QStringLiteral("WindowSizeScope"));
    auto *contentLayout = new QVBoxLayout(m_content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    m_body = new ShellBody(WindowSize::compact, &widgetRef().container(), m_content);
    contentLayout->addWidget(m_body);
    // In the compact layout the in-call screen covers the whole content area while a call is up.
    m_compactCall = new CompactCallScreen(&widgetRef().container(), m_content);
    connect(m_sizeScope, &WindowSizeScope::changed, m_compactCall,
        [this](WindowSize size) { m_compactCall->setAllowed(size == WindowSize::compact); });
    m_content->installEventFilter(this);
    connect(m_sizeScope, &WindowSizeScope::changed, m_body, &ShellBody::setWindowSize);
    column->addWidget(m_content, 1);

    m_footer = new BrandFooter(mainColumn);
    m_footer->setObjectName(QStringLiteral("brandFooter"));
    auto *footerRow = new QHBoxLayout(m_footer);
    footerRow->setContentsMargins(8, 4, 8, 4);
    footerRow->setSpacing(6);
    footerRow->addStretch(1);
    footerRow->addWidget(new BrandImage(QStringLiteral("assets/icons/app_icon.png"), 14, 14, 3, m_footer));
    m_footerText = plainLabel({}, m_footer);
    m_footerText->setProperty("tvRole", QStringLiteral("faint"));
    QFont small = m_footerText->font();
    small.setPixelSize(11);
    m_footerText->setFont(small);
    m_footerText->setText(footerText());
    footerRow->addWidget(m_footerText);
    footerRow->addStretch(1);
    column->addWidget(m_footer);

    stack->addWidget(mainColumn, 0, 0);
    m_incoming = new IncomingCallOverlay(&widgetRef().container(), this);
    stack->addWidget(m_incoming, 0, 0);
    // Placed by hand at the top right, under the title bar, so that it takes no clicks beside the card.
    m_alert = new MessageAlertOverlay(&widgetRef().container(), this);
    m_shortcuts = new AppShortcuts(this, &widgetRef().container());
    new WindowEdgeResize(this);
    // Screen share, bottom to top: consent card and viewer cover the window, the sharing pill sits at the bottom.
    stack->addWidget(new ScreenShareConsentOverlay(&widgetRef().container(), this), 0, 0);
    stack->addWidget(new ScreenShareViewer(&widgetRef().container(), this), 0, 0);
    stack->addWidget(new ScreenShareAgentIndicator(&widgetRef().container(), this), 0, 0, Qt::AlignHCenter | Qt::AlignBottom);

    startWatching();
    // Sign-out clears the token before it clears the user's caches: the views must be gone by then, or they would
    // load everything again without a session.
    widgetRef().listen(accessTokenProvider,
        [this](const std::optional<QString> &previous, const std::optional<QString> &next) {
            if (previous && !next) {
                // A meeting open over the window is left and closed with the session.
                endCoverPagesWithSession(window());
                retire();
            }
        });
    widgetRef().listen(callControllerProvider,
        [this](const std::optional<ActiveCall> &previous, const std::optional<ActiveCall> &next) {
            onCurrentCall(previous, next);
        });
    widgetRef().listen(pendingWrapUpProvider,
        [this](const std::optional<QString> &, const std::optional<QString> &) {
            QTimer::singleShot(0, this, &AppShell::openPendingWrapUp);
        });
    m_compactCall->setAllowed(windowSize() == WindowSize::compact);
    showUnkeptChoiceNotices(this);
    // A call may have ended before the shell was shown.
    QTimer::singleShot(0, this, &AppShell::openPendingWrapUp);
}

void AppShell::openPendingWrapUp()
{
    kit::WidgetRef &ref = widgetRef();
    const std::optional<QString> number = ref.read(pendingWrapUpProvider);
    if (!number) {
        return;
    }
    ref.set(pendingWrapUpProvider, std::nullopt);
    // Each ended call keeps its wrap-up; one is shown at a time, the next once it is saved or skipped.
    m_waitingWrapUps.append(*number);
    if (!m_showingWrapUp) {
        m_showingWrapUp = true;
        kit::fireAndForget(wrapUps(QPointer<QObject>(this), &ref.container()));
    }
}

QCoro::Task<> AppShell::wrapUps(QPointer<QObject> window, kit::ProviderContainer *container)
{
    // Watched as a plain object: the dialog also ends while the window is being destroyed, when it is no longer
    // a shell (the cast then fails) and there is nothing to go on with or give focus to.
    const auto shell = [&window] { return qobject_cast<AppShell *>(window.data()); };
    for (AppShell *alive = shell(); alive && !alive->isRetired() && !alive->m_waitingWrapUps.isEmpty();
         alive = shell()) {
        co_await showWrapUpDialog(container, alive, alive->m_waitingWrapUps.takeFirst());
    }
    if (AppShell *alive = shell()) {
        alive->m_showingWrapUp = false;
    }
    if (window) {
        QTimer::singleShot(0, window.data(), [window] {
            if (auto *alive = qobject_cast<AppShell *>(window.data())) {
                alive->takeBackFocus();
            }
        });
    }
}

void AppShell::takeBackFocus()
{
    // A layer still open over the window keeps the keyboard.
    if (!CallModal::openIn(this).isEmpty()) {
        return;
    }
    for (DialerCenter *dialer : findChildren<DialerCenter *>()) {
        if (dialer->isVisible()) {
            dialer->numberField()->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    setFocus(Qt::OtherFocusReason);
}

WindowSize AppShell::windowSize() const
{
    return m_body ? m_body->windowSize() : WindowSize::compact;
}

void AppShell::retire()
{
    if (!m_mainColumn) {
        return;
    }
    m_alert->dismiss();
    // Deleted now, not later: their subscriptions must end before the caches are cleared.
    delete m_mainColumn.data();
    delete m_alert;
    m_alert = nullptr;
    m_titleBar = nullptr;
    m_banner = nullptr;
    m_body = nullptr;
    m_content = nullptr;
    m_sizeScope = nullptr;
    m_footer = nullptr;
    m_footerText = nullptr;
    m_compactCall = nullptr;
}

void AppShell::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeAlert();
}

void AppShell::placeAlert()
{
    if (!m_alert || !m_titleBar) {
        return;
    }
    constexpr int margin = 12;
    m_alert->move(width() - m_alert->width() - margin, m_titleBar->height() + margin);
    m_alert->raise();
}

QString AppShell::footerText() const
{
    // The running build's version; the fallback only when the application has none set.
    const QString running = QCoreApplication::applicationVersion().trimmed();
    return AppLocalizations::footerVersionPrefix() + (running.isEmpty() ? kFallbackVersion : running)
        + QStringLiteral(" · ")
        + AppLocalizations::footerMadeBy() + AppLocalizations::footerMaker();
}

QString AppShell::callerText(const ActiveCall &call)
{
    const QString name = call.remoteName.trimmed();
    const QString number = call.remoteNumber.trimmed();
    QStringList parts;
    if (!name.isEmpty()) {
        parts << name;
    }
    if (!number.isEmpty() && number != name) {
        parts << number;
    }
    return parts.join(QStringLiteral(" · "));
}

void AppShell::refresh(kit::WidgetRef &ref)
{
    // Watched for as long as the shell is on screen, so that the internal-chat and conversation events keep
    // being handled; their values are not needed here.
    ref.watch(chatRealtimeProvider);
    ref.watch(conversationRealtimeProvider);
}

bool AppShell::eventFilter(QObject *watched, QEvent *event)
{
    if (m_content && watched == m_content && event->type() == QEvent::Resize) {
        m_sizeScope->updateWidth(m_content->width());
        m_compactCall->setGeometry(m_content->rect());
    }
    return QWidget::eventFilter(watched, event);
}

void AppShell::onCurrentCall(const std::optional<ActiveCall> &previous, const std::optional<ActiveCall> &next)
{
    // Only the moment a line starts ringing: a second ringing call replacing the first, or an update of the
    // ringing line, raises nothing.
    if (!next || next->state != CallState::incoming) {
        return;
    }
    if (previous && previous->state == CallState::incoming) {
        return;
    }
    kit::WidgetRef &ref = widgetRef();
    kit::ProviderContainer *container = &ref.container();

    if (ref.read(notificationPrefsProvider).incomingCall) {
        const QString text = callerText(*next);
        DesktopNotifier *notifier = ref.read(desktopNotifierProvider);
        kit::fireAndForget(notifier->incomingCall(
            next->id, text.isEmpty() ? AppLocalizations::incomingUnknownCaller() : text,
            [container, lineId = next->id] { kit::fireAndForget(acceptAnnouncedCall(container, lineId)); },
            [container, lineId = next->id] { kit::fireAndForget(hangUpAnnouncedCall(container, lineId)); }));
    }
    kit::fireAndForget(bringWindowToFront(container));
    ref.set(navSectionProvider, NavSection::contactCenter);
    ref.set(drillInProvider, false);
    kit::fireAndForget(maybeAutoAnswer(QPointer<AppShell>(this), container, next->id));
}

QCoro::Task<> AppShell::maybeAutoAnswer(QPointer<AppShell> shell, kit::ProviderContainer *container, QString lineId)
{
    const kit::WeakContainer weak(*container);
    const std::shared_ptr<const CallPrefsStore> store = container->read(callPrefsStoreProvider);
    const CallPrefs prefs = co_await store->load();
    if (!prefs.autoAnswer) {
        co_return;
    }
    // The delay ends with the shell: nothing is left to answer through once it is gone.
    if (prefs.delaySeconds > 0 && !co_await kit::sleepFor(shell.data(), std::chrono::seconds(prefs.delaySeconds))) {
        co_return;
    }
    // Gone with the user's sign-out: no line is left to answer then.
    auto *live = weak.get();
    if (!shell || !live) {
        co_return;
    }
    // Whatever line is current now, and only while it still rings.
    const std::optional<ActiveCall> current = live->read(callControllerProvider);
    if (!current || current->state != CallState::incoming) {
        Q_EMIT shell->autoAnswerSettled(lineId, false);
        co_return;
    }
    co_await live->notifier(callControllerProvider).accept();
    if (shell) {
        Q_EMIT shell->autoAnswerSettled(lineId, true);
    }
}

} // namespace tervanis

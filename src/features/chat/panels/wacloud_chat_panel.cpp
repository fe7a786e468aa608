/*
 * Shows a conversation whose message window can close, and lets the user send templates whether it
 * is open or not. A pure function turns the conversation and a given time into a banner. The panel
 * displays it, arms a single-shot timer for the next change and sets the composer to match. The
 * picker follows the template provider and hands the chosen entry back through a callback. The
 * panel then sends it, closes the picker on success and invalidates the message provider so that
 * the thread loads again.
 */
#include "features/chat/panels/wacloud_chat_panel.h"

#include "core/i18n/app_localizations.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_icons.h"
#include "core/theme/app_theme.h"
#include "data/repositories/api_wacloud_repository.h"
#include "features/chat/panels/channel_chat_kit.h"
#include "kit/async/fire_and_forget.h"

#include <QToolButton>
#include "features/chat/panels/side_panel_kit.h"
#include "shared/dialog_result.h"
#include "shared/progress_ring.h"
#include "shared/snack_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace tervanis {

namespace {

// 7,200,000 ms. The banner's tone and the timer both use this limit, so the two have to move
// together.
constexpr qint64 warnBeforeMs = 2 * 60 * 60 * 1000;
constexpr int pickerListHeight = 360;
const QColor whatsappGreen = QColor::fromRgba(0xFF25D366);

} // namespace

// Takes the time as a parameter instead of reading the clock, so the caller can use one instant
// for both the banner and the timer.
WaCloudWindowBanner waCloudWindowBanner(
    const AppLocalizations &l10n, const AgentConversation &conversation, const QDateTime &now)
{
    WaCloudWindowBanner banner;
    // Has to come before the tone is chosen: past the end, msecsTo is negative and would pass for
    // a "warn" that still announces a closing time.
    if (conversation.windowClosedAt(now)) {
        banner.shown = true;
        banner.tone = int(ChannelBannerTone::danger);
        banner.text = l10n.pnlWindowClosed();
        return banner;
    }
    const std::optional<QDateTime> end = conversation.windowExpiresAt();
    // Without an end there is nothing to count down to, and the default banner, which is not
    // shown, goes back.
    if (!end) {
        return banner;
    }
    banner.shown = true;
    // With exactly 7,200,000 ms left the tone is still info; at 7,199,999 ms it is warn.
    banner.tone = int(now.msecsTo(*end) >= warnBeforeMs ? ChannelBannerTone::info : ChannelBannerTone::warn);
    banner.text = l10n.pnlWindowClosesAt() + end->toLocalTime().toString(QStringLiteral("HH:mm"));
    return banner;
}

// ---- WaCloudTemplatePicker

WaCloudTemplatePicker::WaCloudTemplatePicker(
    QString accountId, std::function<void(const WaCloudTemplate &)> onPick, QWidget *parent)
    : QDialog(parent)
    , kit::Consumer(this)
    , m_accountId(std::move(accountId))
    , m_onPick(std::move(onPick))
    , m_stack(new QStackedLayout)
    , m_loading(new QWidget(this))
    , m_failure(new QWidget(this))
    , m_retry(new QPushButton(m_failure))
    , m_empty(new QLabel(this))
    , m_list(new QListWidget(this))
{
    const AppLocalizations &l10n = AppLocalizations::current();
    setWindowTitle(l10n.pnlSendTemplate());
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(10);
    auto *header = new QHBoxLayout;
    auto *icon = new QLabel(AppIcons::glyph(AppIcons::description), this);
    icon->setFont(AppIcons::font(20));
    setTextColour(icon, whatsappGreen);
    header->addWidget(icon);
    header->addWidget(panelText(l10n.pnlSendTemplate(), 15, this, QFont::DemiBold), 1);
    column->addLayout(header);
    auto *loading = new QVBoxLayout(m_loading);
    loading->addWidget(new ProgressRing(20, m_loading), 0, Qt::AlignCenter);
    auto *failure = new QVBoxLayout(m_failure);
    auto *cloud = new QLabel(AppIcons::glyph(AppIcons::cloudOff), m_failure);
    cloud->setFont(AppIcons::font(30));
    cloud->setProperty("tvRole", QStringLiteral("muted"));
    failure->addStretch(1);
    failure->addWidget(cloud, 0, Qt::AlignHCenter);
    m_retry->setText(l10n.retry());
    m_retry->setProperty("tvRole", QStringLiteral("textButton"));
    failure->addWidget(m_retry, 0, Qt::AlignHCenter);
    failure->addStretch(1);
    m_empty->setText(l10n.pnlNoApprovedTemplates());
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setProperty("tvRole", QStringLiteral("muted"));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setUniformItemSizes(true);
    m_list->setCursor(Qt::PointingHandCursor);
    m_list->setStyleSheet(QStringLiteral("QListWidget::item { border-bottom: 1px solid %1; padding: 8px 4px; }")
                              .arg(AppColors::border().name()));
    // One page per state. A QStackedLayout makes its first page current, so the spinner is up
    // until refresh chooses another.
    m_stack->addWidget(m_loading);
    m_stack->addWidget(m_failure);
    m_stack->addWidget(m_empty);
    m_stack->addWidget(m_list);
    // The holder bounds the height of the whole stack, so a long list scrolls inside 360 pixels
    // and the dialog does not grow with it.
    auto *holder = new QWidget(this);
    holder->setLayout(m_stack);
    holder->setMinimumHeight(120);
    holder->setMaximumHeight(pickerListHeight);
    column->addWidget(holder);
    // Only invalidates the provider. The page is not changed here but in refresh, from the state
    // the provider then reports.
    connect(m_retry, &QPushButton::clicked, this, [this] { widgetRef().invalidate(waCloudTemplatesProvider(m_accountId)); });
    connect(m_list, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) { pick(m_list->row(item)); });
    setMinimumWidth(420);
    // Comes last because refresh works on the stack, its pages and the list, which have to exist
    // by then.
    startWatching();
}

// The row is an index into m_shown; anything outside it, such as the -1 QListWidget gives for an
// unknown item, is ignored. The dialog stays open after a pick: the panel closes it once the send
// has succeeded, so a failed send leaves the list there for another try.
void WaCloudTemplatePicker::pick(int row)
{
    if (row >= 0 && row < m_shown.size() && m_onPick) {
        m_onPick(m_shown.at(row));
    }
}

// Maps the provider's state to a page. The order of the tests matters: loading is handled first,
// so an error or a value is looked at only once no load is running.
void WaCloudTemplatePicker::refresh(kit::WidgetRef &ref)
{
    const auto templates = ref.watch(waCloudTemplatesProvider(m_accountId));
    if (templates.isLoading() && !templates.isRefreshing()) {
        m_stack->setCurrentWidget(m_loading);
        return;
    }
    // A reload over an earlier result keeps the current page, so the list does not flash back to
    // the spinner.
    if (templates.isLoading()) {
        return;
    }
    if (templates.hasError()) {
        m_stack->setCurrentWidget(m_failure);
        return;
    }
    // m_shown and m_list are rebuilt together and in the same order, because pick uses the list's
    // row number as the index into m_shown.
    m_shown.clear();
    for (const WaCloudTemplate &each : templates.value()) {
        if (each.isApproved()) {
            m_shown.append(each);
        }
    }
    m_list->clear();
    for (const WaCloudTemplate &each : std::as_const(m_shown)) {
        // Passing m_list as the parent also appends the item. The text has two lines: the name,
        // then for example "en · UTILITY".
        auto *item = new QListWidgetItem(AppIcons::icon(AppIcons::send, AppColors::brand(), 18),
            each.name + QLatin1Char('\n') + each.language + QStringLiteral(" · ") + each.category, m_list);
        item->setToolTip(each.name);
    }
    // The cast gives both branches a common type; QLabel and QListWidget pointers have none of
    // their own.
    m_stack->setCurrentWidget(m_shown.isEmpty() ? static_cast<QWidget *>(m_empty) : m_list);
}

// ---- WaCloudChatPanel

WaCloudChatPanel::WaCloudChatPanel(AgentConversation conversation, QWidget *parent)
    : NativeChatPanel(std::move(conversation), AppLocalizations::current().pnlNoMessages(), parent)
    , m_banner(new ChannelInfoBanner(AppIcons::timer, QString(), ChannelBannerTone::info, this))
    , m_windowTimer(new QTimer(this))
{
    const AppLocalizations &l10n = AppLocalizations::current();
    bannerColumn()->addWidget(m_banner);
    // Single shot, since armWindowTimer works out a fresh delay each time showBanners runs.
    m_windowTimer->setSingleShot(true);
    // The window closes at a set instant: the banner and the composer change then, not at the next poll.
    connect(m_windowTimer, &QTimer::timeout, this, [this] { widgetRef().scheduleRefresh(); });
    buildComposer(l10n.pnlTypeMessage());
    // When there is no composer, both template buttons stay null, and so do the accessors that
    // return them.
    if (composer()) {
        m_templateButton = leadingButton(
            AppIcons::description, l10n.pnlSendTemplate(), [this] { kit::fireAndForget(pickTemplate()); });
        composer()->setLeading({static_cast<QWidget *>(addAttachButton()), m_templateButton});
        m_templateOnly
            = new QPushButton(AppIcons::icon(AppIcons::description, Qt::white, 18), l10n.pnlSendTemplate(), this);
        m_templateOnly->setCursor(Qt::PointingHandCursor);
        m_templateOnly->setMinimumHeight(40);
        m_templateOnly->setStyleSheet(
            QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 8px; font-weight: 600; }")
                .arg(whatsappGreen.name()));
        // The replacement is handed over once. After that, updateComposer changes only the enabled
        // state and the hint.
        auto *replacement = new QWidget(this);
        auto *row = new QHBoxLayout(replacement);
        row->setContentsMargins(10, 8, 10, 8);
        row->addWidget(m_templateOnly);
        connect(m_templateOnly, &QPushButton::clicked, this, [this] { kit::fireAndForget(pickTemplate()); });
        composer()->setReplacement(replacement);
    }
    startWatching();
}

// Reads the clock once and uses that instant for the banner and the timer, so the delay fits the
// tone on screen. The danger tone stands for "closed" here, as the banner struct has no flag of
// its own for it.
void WaCloudChatPanel::showBanners(kit::WidgetRef &)
{
    const QDateTime now = QDateTime::currentDateTime();
    const WaCloudWindowBanner banner = waCloudWindowBanner(AppLocalizations::current(), m_conversation, now);
    const bool closed = banner.shown && banner.tone == int(ChannelBannerTone::danger);
    m_banner->set(closed ? AppIcons::lock : AppIcons::timer, banner.text, ChannelBannerTone(banner.tone));
    m_banner->setVisible(banner.shown);
    armWindowTimer(now);
}

// Replaces any pending timeout with one for the next change. With 30 minutes left, toWarn is
// 1,800,000 - 7,200,000 = -5,400,000, so the delay is toClose + 1 = 1,800,001 ms. Stopping first
// matters when the conversation no longer has an end: an old timeout must not survive.
void WaCloudChatPanel::armWindowTimer(const QDateTime &now)
{
    m_windowTimer->stop();
    const std::optional<QDateTime> end = m_conversation.windowExpiresAt();
    if (!end) {
        return;
    }
    const qint64 toWarn = now.msecsTo(*end) - warnBeforeMs;
    const qint64 toClose = now.msecsTo(*end);
    // Closed means strictly after the end, so the change is due one millisecond later.
    const qint64 next = toWarn > 0 ? toWarn : toClose >= 0 ? toClose + 1 : -1;
    // -1 means the window is already over and nothing is left to wait for. The cap keeps a delay
    // beyond the int range, about 24.8 days, from wrapping; it fires early instead.
    if (next >= 0) {
        m_windowTimer->start(int(std::min<qint64>(next, std::numeric_limits<int>::max())));
    }
}

// Sets both states in full, so a window that opens again gets its composer and hint back.
void WaCloudChatPanel::updateComposer()
{
    if (!composer()) {
        return;
    }
    const bool closed = m_conversation.windowClosedAt(QDateTime::currentDateTime());
    composer()->setEnabledState(!closed);
    composer()->setHint(closed ? QString() : AppLocalizations::current().pnlTypeMessage());
}

kit::AsyncValue<QList<ChannelMsg>> WaCloudChatPanel::watchMessages(kit::WidgetRef &ref)
{
    return ref.watch(waCloudMessagesProvider(m_conversation));
}

// Has to name the same provider and key as watchMessages, or the watched thread would not reload.
void WaCloudChatPanel::invalidateMessages(kit::ProviderContainer &container)
{
    container.invalidate(waCloudMessagesProvider(m_conversation));
}

// Passes on the repository's own task without awaiting it, so a failure reaches whoever awaits the
// result.
QCoro::Task<> WaCloudChatPanel::sendText(QString text)
{
    return widgetRef().read(waCloudRepositoryProvider)->sendText(m_conversation, text);
}

QCoro::Task<> WaCloudChatPanel::sendAttachment(QString caption, QString fileName, QString filePath)
{
    return widgetRef().read(waCloudRepositoryProvider)->sendAttachment(m_conversation, caption, fileName, filePath);
}

// Opens at most one picker and brings an existing one to the front. The dialog belongs to the
// window, not to the panel, so it can outlive the panel; the callback therefore goes through a
// guarded pointer.
QCoro::Task<> WaCloudChatPanel::pickTemplate()
{
    if (m_picker) {
        m_picker->raise();
        co_return;
    }
    QPointer<WaCloudChatPanel> self(this);
    m_picker = new WaCloudTemplatePicker(
        m_conversation.waCloudAccountId(),
        [self](const WaCloudTemplate &chosen) {
            if (self) {
                kit::fireAndForget(self->sendTemplate(chosen));
            }
        },
        window());
    // Local copy for use after the wait, when the panel and its m_picker may be gone. open()
    // returns at once; the wait is in DialogResult, whose answer is not needed because picks
    // arrive through the callback.
    QPointer<WaCloudTemplatePicker> picker = m_picker;
    picker->open();
    co_await DialogResult(picker.data());
    // Null if the window was destroyed, and the dialog with it, during the wait.
    if (picker) {
        picker->deleteLater();
    }
}

// Takes the template by value: the picker passes a reference into m_shown, which a refresh may
// clear while the send is under way.
QCoro::Task<> WaCloudChatPanel::sendTemplate(WaCloudTemplate chosen)
{
    // What is needed after the await is gathered in locals first, since the panel may be destroyed
    // meanwhile. Members are touched afterwards only behind the self check.
    QPointer<WaCloudChatPanel> self(this);
    const AppLocalizations l10n = AppLocalizations::current();
    const kit::WeakContainer container(widgetRef().container());
    const AgentConversation conversation = m_conversation;
    const auto repository = widgetRef().read(waCloudRepositoryProvider);
    bool sent = false;
    // An exception ends here and becomes sent == false, which leads to the snack bar below.
    try {
        auto sending = repository->sendTemplate(
            conversation.waCloudAccountId(), chosen.language, chosen.name, conversation.waCloudPhone());
        co_await std::move(sending);
        sent = true;
    } catch (...) {
    }
    if (sent) {
        // Accepting the dialog also ends the wait in pickTemplate, which then disposes of it.
        if (self && m_picker) {
            m_picker->accept();
        }
        // Does not depend on the panel: the message list is invalidated even if the panel closed
        // during the send, provided the container still lives.
        if (auto *live = container.get()) {
            live->invalidate(waCloudMessagesProvider(conversation));
        }
    } else if (self) {
        SnackBar::show(window(), l10n.pnlTemplateFailed());
    }
}

} // namespace tervanis

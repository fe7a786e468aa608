#include "features/supervisor/calls_view.h"
#include "features/supervisor/supervisor_rights.h"

#include "core/i18n/app_localizations.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_icons.h"
#include "core/theme/app_theme.h"
#include "data/repositories/supervisor_repository.h"
#include "kit/async/fire_and_forget.h"
#include "shared/async_status.h"
#include "features/supervisor/chat_monitor.h"
#include "features/supervisor/supervisor_style.h"
#include "services/session/auth_controller.h"
#include "services/telephony/call_controller.h"
#include "shared/async_status.h"
#include "shared/dialog_result.h"
#include "shared/plain_label.h"
#include "shared/search_key.h"
#include "shared/snack_bar.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace tervanis {

namespace {

constexpr int callCardHeight = 74;
constexpr int callIconBox = 30;
constexpr int assignWidth = 360;
constexpr int assignHeight = 380;

struct SpyModeText
{
    QString value;
    QString label;
    QString description;
};

QList<SpyModeText> spyModes()
{
    const AppLocalizations &l10n = AppLocalizations::current();
    return {{QStringLiteral("monitor"), l10n.supListen(), l10n.supModeListenDescription()},
        {QStringLiteral("whisper"), l10n.supModeWhisper(), l10n.supModeWhisperDescription()},
        {QStringLiteral("barge"), l10n.supModeBarge(), l10n.supModeBargeDescription()}};
}

// The platform rings the supervisor's phone for a listen-in from its listening service, under this number and
// name. Only such a call is taken for the listen-in's own, so that ending the listen-in never hangs up a customer.
const QString listenInCallerNumber = QStringLiteral("2090");
const QString listenInCallerName = QStringLiteral("Escucha de supervisión");

bool fromListeningService(const ActiveCall &call)
{
    return call.remoteNumber.trimmed() == listenInCallerNumber
        && searchKey(call.remoteName) == searchKey(listenInCallerName);
}

QString spyModeLabel(const QString &mode)
{
    for (const SpyModeText &entry : spyModes()) {
        if (entry.value == mode) {
            return entry.label;
        }
    }
    return spyModes().constFirst().label;
}

class CallCardDelegate : public SupervisorCardDelegate
{
public:
    explicit CallCardDelegate(QObject *parent) : SupervisorCardDelegate(callCardHeight, parent) { }

protected:
    void paintContent(QPainter &p, const QRect &content, const QModelIndex &index) const override
    {
        const auto *model = static_cast<const SupCallsModel *>(index.model());
        const SupActiveCall *call = model->callAt(index.row());
        if (!call) {
            return;
        }
        const QColor colour = supCallColour(*call);
        const QRect box(content.left(), content.center().y() - callIconBox / 2, callIconBox, callIconBox);
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(colour, 0.12));
        p.drawRoundedRect(box, 8, 8);
        p.setFont(AppIcons::font(16));
        p.setPen(colour);
        p.drawText(box, Qt::AlignCenter, AppIcons::glyph(supervisorChannelIcon(call->channel)));

        const int left = box.right() + 12;
        const int width = content.right() - left;
        int y = content.top();
        const QFont nameFont = themeFont(13, QFont::DemiBold);
        const QFontMetrics nameMetrics(nameFont);
        p.setFont(nameFont);
        p.setPen(AppColors::text());
        p.drawText(QRect(left, y, width, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
            nameMetrics.elidedText(supCallLabel(*call), Qt::ElideRight, width));
        y += nameMetrics.height();
        if (!call->customerName.trimmed().isEmpty() && !call->customerIdentifier.trimmed().isEmpty()) {
            const QFont idFont = themeFont(11);
            const QFontMetrics idMetrics(idFont);
            p.setFont(idFont);
            p.setPen(AppColors::textFaint());
            p.drawText(QRect(left, y, width, idMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                idMetrics.elidedText(call->customerIdentifier, Qt::ElideRight, width));
            y += idMetrics.height();
        }
        const int chipsCentre = y + 4 + supervisorChipHeight() / 2;
        int x = left;
        if (!call->status.isEmpty()) {
            x += paintSupervisorChip(p, x, chipsCentre, call->status, colour) + 6;
        }
        if (!call->direction.isEmpty()) {
            x += paintSupervisorChip(p, x, chipsCentre, call->direction, AppColors::textMuted()) + 6;
        }
        paintSupervisorChip(p, x, chipsCentre, supCallShownTime(*call), AppColors::textMuted());
    }
};

// One agent row of the reassign picker: status dot, name, status and chats, and the online dot.
class AssignRow : public QPushButton
{
public:
    AssignRow(const SupAgent &agent, QWidget *parent) : QPushButton(parent), m_agent(agent)
    {
        setObjectName(QStringLiteral("assignRow"));
        setCursor(Qt::PointingHandCursor);
        setFlat(true);
        setFixedHeight(48);
        setToolTip(agent.displayName());
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (underMouse()) {
            p.fillRect(rect(), withAlpha(AppColors::brand(), 0.06));
        }
        p.setPen(Qt::NoPen);
        p.setBrush(supervisorStatusColor(m_agent.status));
        p.drawEllipse(QRectF(12, height() / 2.0 - 5, 10, 10));
        const int left = 34;
        const int right = m_agent.isOnline ? width() - 26 : width() - 12;
        const QFont nameFont = themeFont(13, QFont::DemiBold);
        const QFont subFont = themeFont(11);
        const QFontMetrics nameMetrics(nameFont);
        const QFontMetrics subMetrics(subFont);
        const int top = (height() - nameMetrics.height() - subMetrics.height()) / 2;
        p.setFont(nameFont);
        p.setPen(AppColors::text());
        p.drawText(QRect(left, top, right - left, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
            nameMetrics.elidedText(m_agent.displayName(), Qt::ElideRight, right - left));
        p.setFont(subFont);
        p.setPen(AppColors::textMuted());
        const QString sub = m_agent.status + QStringLiteral(" · Chats: ") + QString::number(m_agent.currentConversations)
            + u'/' + QString::number(m_agent.maxConcurrentChats);
        p.drawText(QRect(left, top + nameMetrics.height(), right - left, subMetrics.height()),
            Qt::AlignLeft | Qt::AlignVCenter, subMetrics.elidedText(sub, Qt::ElideRight, right - left));
        if (m_agent.isOnline) {
            p.setPen(Qt::NoPen);
            p.setBrush(AppColors::brevGreen());
            p.drawEllipse(QRectF(width() - 20, height() / 2.0 - 4, 8, 8));
        }
        p.setPen(QPen(AppColors::border(), 1));
        p.drawLine(0, height() - 1, width(), height() - 1);
    }

private:
    SupAgent m_agent;
};

QLabel *dialogTitle(QWidget *parent)
{
    auto *title = plainLabel({}, parent);
    title->setObjectName(QStringLiteral("dialogTitle"));
    title->setFont(themeFont(15, QFont::DemiBold));
    title->setWordWrap(true);
    return title;
}

QPushButton *dialogButton(const QString &text, const char *role, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setProperty("tvRole", QString::fromLatin1(role));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

bool supCallIsWaiting(const SupActiveCall &call)
{
    return call.status.toLower() == u"waiting";
}

bool supCallIsChat(const SupActiveCall &call)
{
    return call.channel.toLower() != u"voice";
}

QColor supCallColour(const SupActiveCall &call)
{
    return supCallIsWaiting(call) ? supervisorAmber() : AppColors::brand();
}

QString supCallLabel(const SupActiveCall &call)
{
    if (!call.customerName.trimmed().isEmpty()) {
        return call.customerName;
    }
    if (!call.customerIdentifier.trimmed().isEmpty()) {
        return call.customerIdentifier;
    }
    return QStringLiteral("—");
}

QString supCallShownTime(const SupActiveCall &call)
{
    return fmtDuration(supCallIsWaiting(call) ? call.waitSeconds : call.durationSeconds);
}

QStringList supCallMenu(const SupActiveCall &call)
{
    QStringList entries;
    if (supCallIsChat(call)) {
        entries << QStringLiteral("monitor");
    } else if (!supCallIsWaiting(call)) {
        entries << QStringLiteral("listen");
    }
    entries << QStringLiteral("reassign");
    return entries;
}

QString SupCallsModel::cardLabel(int row) const
{
    return supCallLabel(m_calls.at(row));
}

QString SupCallsModel::cardId(int row) const
{
    return m_calls.at(row).id;
}

void SupCallsModel::setCalls(const QList<SupActiveCall> &calls)
{
    replaceCards(int(calls.size()), [&] { m_calls = calls; });
}

const SupActiveCall *SupCallsModel::callAt(int row) const
{
    return row >= 0 && row < m_calls.size() ? &m_calls.at(row) : nullptr;
}

CallsView::CallsView(QWidget *parent)
    : QWidget(parent), kit::Consumer(this), m_model(new SupCallsModel(this)), m_delegate(new CallCardDelegate(this))
{
    setObjectName(QStringLiteral("supervisorCalls"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_pane = new SupervisorListPane(
        m_model, m_delegate, AppIcons::callEnd, [this] { widgetRef().invalidate(supervisorCallsProvider); },
        [] { return AppLocalizations::current().supNoActiveCalls(); }, this);
    column->addWidget(m_pane);
    connect(m_delegate, &SupervisorCardDelegate::actionsRequested, this, &CallsView::openMenu);
    startWatching();
}

void CallsView::refresh(kit::WidgetRef &ref)
{
    closeSupervisionWithoutRight(ref, this);
    const auto calls = ref.watch(supervisorCallsProvider);
    if (calls.hasValue()) {
        m_model->setCalls(calls.value());
    }
    m_pane->setStatus(asyncStatusOf(calls), calls.hasValue() && calls.value().isEmpty());
}

void CallsView::openMenu(const QModelIndex &index, const QPoint &globalPos)
{
    const SupActiveCall *call = m_model->callAt(index.row());
    if (!call) {
        return;
    }
    const AppLocalizations &l10n = AppLocalizations::current();
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const int row = index.row();
    const QString id = call->id;
    for (const QString &value : supCallMenu(*call)) {
        char16_t glyph = AppIcons::assignment;
        QString text = l10n.supReassign();
        if (value == u"monitor") {
            glyph = AppIcons::visibility;
            text = l10n.supMonitorChat();
        } else if (value == u"listen") {
            glyph = AppIcons::hearing;
            text = l10n.supListen();
        }
        QAction *action = menu->addAction(AppIcons::icon(glyph, AppColors::textMuted(), 18), text);
        action->setData(value);
        connect(action, &QAction::triggered, this, [this, row, id, value] {
            // The list may have been refreshed while the menu was open: act only on the same interaction.
            const SupActiveCall *current = m_model->callAt(row);
            if (current && current->id == id) {
                choose(row, value);
            }
        });
    }
    menu->popup(globalPos);
}

void CallsView::choose(int row, const QString &value)
{
    const SupActiveCall *found = m_model->callAt(row);
    if (!found) {
        return;
    }
    const SupActiveCall call = *found;
    if (!supervisionAllowed(widgetRef().container(), this)) {
        return;
    }
    if (value == u"monitor") {
        kit::fireAndForget(showChatMonitor(window(), call.id, supCallLabel(call)));
    } else if (value == u"listen") {
        kit::fireAndForget(showSpyDialog(this, widgetRef().container(), call));
    } else if (value == u"reassign") {
        kit::fireAndForget(reassign(call));
    }
}

QCoro::Task<> CallsView::reassign(SupActiveCall call)
{
    QPointer<CallsView> self(this);
    kit::ProviderContainer &container = widgetRef().container();
    const kit::WeakContainer weak(container);
    const auto repository = container.read(supervisorRepositoryProvider);
    QList<SupAgent> agents;
    if (container.contains(supervisorAgentsProvider)) {
        agents = container.read(supervisorAgentsProvider).valueOr({});
    } else {
        // Only the Agents segment keeps the agents list; with the Calls segment shown it is fetched once here,
        // otherwise the picker would never have anyone to offer.
        try {
            agents = co_await container.readFuture(supervisorAgentsProvider);
        } catch (...) {
            agents.clear();
        }
    }
    if (!self) {
        co_return;
    }
    QPointer<AssignDialog> dialog = new AssignDialog(agents, window());
    dialog->open();
    co_await DialogResult(dialog.data());
    std::optional<SupAgent> chosen = dialog ? dialog->chosen() : std::nullopt;
    if (dialog) {
        dialog->deleteLater();
    }
    if (!chosen) {
        co_return;
    }
    // The right may have gone while the agent was being chosen.
    if (!weak.get() || !supervisionAllowed(*weak.get(), self ? self->window() : nullptr)) {
        co_return;
    }
    const AppLocalizations &l10n = AppLocalizations::current();
    try {
        co_await repository->reassign(call.id, chosen->userId);
    } catch (...) {
        if (self) {
            SnackBar::show(self->window(), l10n.supActionFailed());
        }
        co_return;
    }
    if (auto *live = weak.get()) {
        live->invalidate(supervisorCallsProvider);
    }
    if (self) {
        SnackBar::show(self->window(), l10n.supActionApplied());
    }
}

SpyDialog::SpyDialog(SupActiveCall call, std::shared_ptr<ApiSupervisorRepository> repository, QString supervisorNumber,
    kit::ProviderContainer *container, QWidget *snackHost, QWidget *parent)
    : QDialog(parent)
    , m_call(std::move(call))
    , m_repository(std::move(repository))
    , m_number(std::move(supervisorNumber))
    , m_container(container)
    , m_weakContainer(*container)
    , m_snackHost(snackHost)
    , m_title(dialogTitle(this))
    , m_body(new QStackedWidget(this))
    , m_activeName(plainLabel({}, this))
{
    const AppLocalizations &l10n = AppLocalizations::current();
    setObjectName(QStringLiteral("spyDialog"));
    // Not modal: the call the platform rings for the listen-in is answered and hung up in the window.
    setModal(false);
    auto *column = new QVBoxLayout(this);
    column->setSizeConstraint(QLayout::SetFixedSize); // each state takes the height it needs
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(14);
    column->addWidget(m_title);

    auto *choice = new QWidget(m_body);
    auto *choiceColumn = new QVBoxLayout(choice);
    choiceColumn->setContentsMargins(0, 0, 0, 0);
    choiceColumn->setSpacing(4);
    auto *group = new QButtonGroup(this);
    for (const SpyModeText &mode : spyModes()) {
        auto *row = new QWidget(choice);
        auto *rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 2, 0, 2);
        rowLayout->setSpacing(8);
        auto *radio = new QRadioButton(row);
        radio->setObjectName(QStringLiteral("mode-") + mode.value);
        radio->setProperty("mode", mode.value);
        radio->setChecked(mode.value == m_selectedMode);
        radio->setCursor(Qt::PointingHandCursor);
        group->addButton(radio);
        rowLayout->addWidget(radio, 0, Qt::AlignTop);
        auto *texts = new QVBoxLayout();
        texts->setSpacing(1);
        auto *label = plainLabel(mode.label, row);
        label->setFont(themeFont(13, QFont::DemiBold));
        auto *description = plainLabel(mode.description, row);
        description->setFont(themeFont(11));
        description->setProperty("tvRole", QStringLiteral("muted"));
        description->setWordWrap(true);
        texts->addWidget(label);
        texts->addWidget(description);
        rowLayout->addLayout(texts, 1);
        choiceColumn->addWidget(row);
        m_modeRows.append(radio);
        connect(radio, &QRadioButton::toggled, this, [this, radio](bool on) {
            if (on) {
                m_selectedMode = radio->property("mode").toString();
            }
        });
    }
    m_body->addWidget(choice);

    auto *active = new QWidget(m_body);
    auto *activeRow = new QHBoxLayout(active);
    activeRow->setContentsMargins(0, 0, 0, 0);
    activeRow->setSpacing(10);
    auto *ear = new QLabel(AppIcons::glyph(AppIcons::hearing), active);
    ear->setFont(AppIcons::font(22));
    setSupervisorLabelColour(ear, AppColors::brand());
    activeRow->addWidget(ear);
    m_activeName->setParent(active);
    m_activeName->setObjectName(QStringLiteral("activeName"));
    m_activeName->setText(m_call.customerName);
    activeRow->addWidget(m_activeName, 1);
    m_body->addWidget(active);
    m_body->setMinimumWidth(332);
    column->addWidget(m_body);

    auto *actions = new QHBoxLayout();
    actions->addStretch(1);
    m_cancel = dialogButton(l10n.supCancel(), "textButton", this);
    m_cancel->setObjectName(QStringLiteral("spyCancel"));
    m_start = dialogButton(l10n.supListen(), "primary", this);
    m_start->setObjectName(QStringLiteral("spyStart"));
    m_stop = dialogButton(l10n.supStopListening(), "primary", this);
    m_stop->setObjectName(QStringLiteral("spyStop"));
    m_stop->setStyleSheet(QStringLiteral("QPushButton { background: %1; }").arg(AppColors::danger().name()));
    actions->addWidget(m_cancel);
    actions->addWidget(m_start);
    actions->addWidget(m_stop);
    column->addLayout(actions);

    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_start, &QPushButton::clicked, this, [this] { kit::fireAndForget(start()); });
    connect(m_stop, &QPushButton::clicked, this, [this] { kit::fireAndForget(stop()); });
    showState();
    watchCalls();
    // Once closed, whatever rings later is none of this dialog's business.
    // The monitored call gone from a fresh list (hung up, transferred away): nothing is left to listen to.
    m_listWatch = container->listen(supervisorCallsProvider,
        [this](const kit::AsyncValue<QList<SupActiveCall>> &, const kit::AsyncValue<QList<SupActiveCall>> &next) {
            if (!isActive() || next.isLoading() || next.hasError() || !next.hasValue()) {
                return;
            }
            const QList<SupActiveCall> &calls = next.value();
            if (std::none_of(calls.begin(), calls.end(), [this](const SupActiveCall &call) { return call.id == m_call.id; })) {
                endWithTheListenIn();
            }
        });
    connect(this, &QDialog::finished, this, [this] {
        m_callWatch.close();
        m_linesWatch.close();
        m_listWatch.close();
        m_steppedAside = false;
    });
}

void SpyDialog::endWithTheListenIn()
{
    if (!isActive() || m_stopping) {
        return;
    }
    m_activeMode.clear();
    m_awaitingLeg = false;
    // Told to the platform all the same, in case only this end was hung up; a failure changes nothing here.
    kit::fireAndForget([](std::shared_ptr<ApiSupervisorRepository> owner, QString conversation) -> QCoro::Task<> {
        try {
            co_await owner->stopSpy(conversation);
        } catch (...) {
        }
    }(m_repository, m_call.id));
    kit::ProviderContainer *live = m_weakContainer.get();
    if (!m_legId.isEmpty() && live && live->contains(callControllerProvider)) {
        const QList<ActiveCall> &lines = live->notifier(callControllerProvider).lines();
        if (std::any_of(lines.begin(), lines.end(), [this](const ActiveCall &line) { return line.id == m_legId; })) {
            kit::fireAndForget(live->notifier(callControllerProvider).hangupLine(m_legId));
        }
    }
    QDialog::accept();
}

void SpyDialog::watchCalls()
{
    // Calls exist only once the telephony engine runs: watched from then on, without starting it here.
    const auto listen = [this] {
        kit::ProviderContainer *live = m_weakContainer.get();
        if (!live) {
            return;
        }
        m_callWatch = live->listen(callControllerProvider,
            [this](const std::optional<ActiveCall> &, const std::optional<ActiveCall> &next) { onCurrentCall(next); });
        // Every list of lines, not only a change of the current one: the listen-in's line may end while another
        // call of the supervisor is the current one.
        m_linesWatch = live->listen(callLinesProvider,
            [this](const kit::AsyncValue<QList<ActiveCall>> &, const kit::AsyncValue<QList<ActiveCall>> &next) {
                if (next.hasValue()) {
                    followLeg(next.value());
                }
            });
        onCurrentCall(live->read(callControllerProvider));
    };
    if (m_container->contains(callControllerProvider)) {
        listen();
    } else {
        m_container->whenCreated(callControllerProvider, this, listen);
    }
}

void SpyDialog::onCurrentCall(const std::optional<ActiveCall> &call)
{
    const bool ringing = call && call->direction == CallDirection::inbound && call->state == CallState::incoming;
    if (ringing && m_awaitingLeg && m_legId.isEmpty() && !m_linesAtStart.contains(call->id)
        && fromListeningService(*call)) {
        m_legId = call->id;
    }
    if (kit::ProviderContainer *live = m_weakContainer.get(); live && followLeg(live->notifier(callControllerProvider).lines())) {
        return;
    }
    if (ringing && isVisible()) {
        // Out of the way of the incoming-call card, which sits in the middle of the window like this dialog.
        m_steppedAside = true;
        hide();
    } else if (!ringing && m_steppedAside) {
        m_steppedAside = false;
        show();
        raise();
        activateWindow();
    }
}

bool SpyDialog::followLeg(const QList<ActiveCall> &lines)
{
    if (m_legId.isEmpty() || !isActive()) {
        return false;
    }
    const bool legUp
        = std::any_of(lines.begin(), lines.end(), [this](const ActiveCall &line) { return line.id == m_legId; });
    m_legSeen = m_legSeen || legUp;
    if (m_legSeen && !legUp) {
        endWithTheListenIn();
        return true;
    }
    return false;
}

void SpyDialog::showState()
{
    const AppLocalizations &l10n = AppLocalizations::current();
    const bool active = isActive();
    m_title->setText(active ? l10n.supListeningActive() + spyModeLabel(m_activeMode) : l10n.supListeningMode());
    m_body->setCurrentIndex(active ? 1 : 0);
    // The stack sizes itself to its current page only, so the active state does not keep the choice's height.
    for (int i = 0; i < m_body->count(); ++i) {
        const bool current = i == m_body->currentIndex();
        m_body->widget(i)->setSizePolicy(current ? QSizePolicy::Preferred : QSizePolicy::Ignored,
            current ? QSizePolicy::Preferred : QSizePolicy::Ignored);
    }
    m_cancel->setVisible(!active);
    m_start->setVisible(!active);
    m_stop->setVisible(active);
    m_stop->setEnabled(!m_stopping);
}

void SpyDialog::reject()
{
    // Once listening, only "Stop listening" ends the dialog, so a live listen-in is never left behind.
    if (!isActive()) {
        QDialog::reject();
    }
}

QCoro::Task<> SpyDialog::start()
{
    QPointer<SpyDialog> self(this);
    kit::ProviderContainer *live = m_weakContainer.get();
    if (!live || !supervisionAllowed(*live, m_snackHost)) {
        co_return;
    }
    // The platform may ring before its answer to the start arrives.
    m_awaitingLeg = true;
    m_linesAtStart.clear();
    if (live->contains(callControllerProvider)) {
        for (const ActiveCall &line : live->notifier(callControllerProvider).lines()) {
            m_linesAtStart.append(line.id);
        }
    }
    const QString mode = m_selectedMode;
    const QString id = m_call.id;
    const QString number = m_number;
    const auto repository = m_repository;
    const QPointer<QWidget> host = m_snackHost;
    bool started = false;
    try {
        co_await repository->startSpy(id, mode, number);
        started = true;
    } catch (...) {
    }
    if (!started) {
        if (self && !self->isActive()) {
            self->m_awaitingLeg = false;
        }
        if (host) {
            SnackBar::show(host, AppLocalizations::current().supActionFailed());
        }
        co_return;
    }
    if (!self) {
        // Cancelled while the start was on its way: nothing is left to stop it from, so stop it now.
        kit::fireAndForget([](std::shared_ptr<ApiSupervisorRepository> owner, QString conversation) -> QCoro::Task<> {
            co_await owner->stopSpy(conversation);
        }(repository, id));
        co_return;
    }
    if (!self->isActive()) {
        self->m_activeMode = mode;
        self->showState();
    }
}

QCoro::Task<> SpyDialog::stop()
{
    if (m_stopping) {
        co_return;
    }
    QPointer<SpyDialog> self(this);
    const auto repository = m_repository;
    const QString id = m_call.id;
    const QPointer<QWidget> host = m_snackHost;
    m_stopping = true;
    showState();
    bool stopped = false;
    try {
        co_await repository->stopSpy(id);
        stopped = true;
    } catch (...) {
    }
    if (!self) {
        co_return;
    }
    self->m_stopping = false;
    if (!stopped) {
        // The supervisor may still be connected (and heard, when whispering or joined): keep the dialog so the
        // stop can be tried again.
        self->showState();
        if (host) {
            SnackBar::show(host, AppLocalizations::current().supActionFailed());
        }
        co_return;
    }
    self->m_activeMode.clear();
    self->m_awaitingLeg = false;
    // The call the platform rang for the listen-in ends with it.
    kit::ProviderContainer *live = self->m_weakContainer.get();
    if (!self->m_legId.isEmpty() && live && live->contains(callControllerProvider)) {
        kit::fireAndForget(live->notifier(callControllerProvider).hangupLine(self->m_legId));
    }
    self->QDialog::accept();
}

AssignDialog::AssignDialog(const QList<SupAgent> &agents, QWidget *parent) : QDialog(parent), m_agents(agents)
{
    const AppLocalizations &l10n = AppLocalizations::current();
    setObjectName(QStringLiteral("assignDialog"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 18, 20, 12);
    column->setSpacing(10);
    auto *title = dialogTitle(this);
    title->setText(l10n.supReassignTitle());
    column->addWidget(title);
    auto *content = new QWidget(this);
    content->setFixedSize(assignWidth, assignHeight);
    auto *contentColumn = new QVBoxLayout(content);
    contentColumn->setContentsMargins(0, 0, 0, 0);
    if (agents.isEmpty()) {
        m_empty = plainLabel(l10n.supNoAgents(), content);
        m_empty->setObjectName(QStringLiteral("assignEmpty"));
        m_empty->setAlignment(Qt::AlignCenter);
        m_empty->setProperty("tvRole", QStringLiteral("faint"));
        contentColumn->addWidget(m_empty);
    } else {
        auto *scroll = new QScrollArea(content);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        auto *list = new QWidget(scroll);
        auto *listColumn = new QVBoxLayout(list);
        listColumn->setContentsMargins(0, 0, 0, 0);
        listColumn->setSpacing(0);
        for (int i = 0; i < agents.size(); ++i) {
            auto *row = new AssignRow(agents.at(i), list);
            connect(row, &QPushButton::clicked, this, [this, i] { choose(i); });
            listColumn->addWidget(row);
            m_rows.append(row);
        }
        listColumn->addStretch(1);
        scroll->setWidget(list);
        contentColumn->addWidget(scroll);
    }
    column->addWidget(content);
    auto *actions = new QHBoxLayout();
    actions->addStretch(1);
    auto *cancel = dialogButton(l10n.supCancel(), "textButton", this);
    cancel->setObjectName(QStringLiteral("assignCancel"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    actions->addWidget(cancel);
    column->addLayout(actions);
}

void AssignDialog::choose(int row)
{
    if (row < 0 || row >= m_agents.size()) {
        return;
    }
    m_chosen = m_agents.at(row);
    accept();
}

QCoro::Task<> showSpyDialog(QWidget *host, kit::ProviderContainer &container, SupActiveCall call)
{
    const auto repository = container.read(supervisorRepositoryProvider);
    const QPointer<QWidget> snackHost = host->window();
    const std::optional<Session> session = container.read(sessionProvider);
    const QString number = session && session->extension ? session->extension->marcable().trimmed() : QString();
    if (number.isEmpty()) {
        SnackBar::show(snackHost, AppLocalizations::current().supNoExtension());
        co_return;
    }
    QPointer<SpyDialog> dialog = new SpyDialog(std::move(call), repository, number, &container, snackHost, snackHost);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
    co_await DialogResult(dialog.data());
}

} // namespace tervanis

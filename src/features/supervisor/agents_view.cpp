/*
 * Lists the agents as painted cards and carries out a supervisor's actions on one of them. Data
 * runs from supervisorAgentsProvider through AgentsView::refresh into SupAgentsModel, which
 * AgentCardDelegate paints. A request for actions on a card opens a menu; choose checks the right
 * to supervise and then asks for a screen share or starts one of the coroutines force and notice.
 * Those may wait for a dialog, call the repository and report the outcome in a snack bar. View,
 * dialog and data can go away while they wait, so they work on a copy of the agent and on guarded
 * pointers.
 */
#include "features/supervisor/agents_view.h"
#include "features/supervisor/supervisor_rights.h"

#include "core/i18n/app_localizations.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_icons.h"
#include "core/theme/app_theme.h"
#include "data/repositories/supervisor_repository.h"
#include "kit/async/fire_and_forget.h"
#include "services/screenshare/screen_share_controller.h"
#include "shared/async_status.h"
#include "features/supervisor/supervisor_style.h"
#include "shared/dialog_result.h"
#include "shared/plain_label.h"
#include "shared/snack_bar.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace tervanis {

namespace {

constexpr int agentCardHeight = 74;
constexpr int noticeLines = 3;

// One entry of the menu. value is the fixed key that choose compares with; label is translated and
// must not be used for decisions.
struct AgentActionText
{
    QString value;
    QString label;
    char16_t glyph;
    QColor colour;
};

// Built anew on each call, so labels and colours follow the current language and theme. Each value
// needs its branch in AgentsView::choose: an entry without one would appear in the menu and do
// nothing.
QList<AgentActionText> agentActions()
{
    const AppLocalizations &l10n = AppLocalizations::current();
    return {{QStringLiteral("screen"), l10n.supRemoteDesktop(), AppIcons::desktopWindows, AppColors::brand()},
        {QStringLiteral("notify"), l10n.supSendNotice(), AppIcons::campaign, AppColors::textMuted()},
        {QStringLiteral("ready"), l10n.supForceAvailable(), AppIcons::playCircleOutline, AppColors::brevGreen()},
        {QStringLiteral("logout"), l10n.supForceSignOut(), AppIcons::logout, AppColors::danger()}};
}

class AgentCardDelegate : public SupervisorCardDelegate
{
public:
    explicit AgentCardDelegate(QObject *parent) : SupervisorCardDelegate(agentCardHeight, parent) { }

protected:
    void paintContent(QPainter &p, const QRect &content, const QModelIndex &index) const override
    {
        // The cast is unchecked, so the view has to use SupAgentsModel directly; a proxy model in
        // between would break it.
        const auto *model = static_cast<const SupAgentsModel *>(index.model());
        const SupAgent *agent = model->agentAt(index.row());
        if (!agent) {
            return;
        }
        p.setPen(Qt::NoPen);
        p.setBrush(supervisorStatusColor(agent->status));
        p.drawEllipse(QRectF(content.left(), content.center().y() - 5, 10, 10));
        // The dot is 10 wide, so the texts start 12 after it.
        const int left = content.left() + 22;
        const int width = content.right() - left;
        // y moves down by the height of what was drawn, so the chips sit right under the last line
        // of text.
        int y = content.top();
        const QFont nameFont = themeFont(13, QFont::DemiBold);
        const QFontMetrics nameMetrics(nameFont);
        p.setFont(nameFont);
        p.setPen(AppColors::text());
        p.drawText(QRect(left, y, width, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
            nameMetrics.elidedText(agent->displayName(), Qt::ElideRight, width));
        y += nameMetrics.height();
        // An agent without an address gets no blank line; the chips move up instead.
        if (!agent->userEmail.trimmed().isEmpty()) {
            const QFont mailFont = themeFont(11);
            const QFontMetrics mailMetrics(mailFont);
            p.setFont(mailFont);
            p.setPen(AppColors::textFaint());
            p.drawText(QRect(left, y, width, mailMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                mailMetrics.elidedText(agent->userEmail, Qt::ElideRight, width));
            y += mailMetrics.height();
        }
        // The chips are placed by their vertical centre: 4 under the text plus half a chip. With y
        // at 40 and a chip height of 20 that is 40 + 4 + 10 = 54.
        const int centre = y + 4 + supervisorChipHeight() / 2;
        int x = left;
        p.save();
        // In a narrow pane the chips are cut off at the edge of the content instead of running
        // over it. The save and restore around it keep the clip from affecting later painting.
        p.setClipRect(QRect(left, content.top(), width, content.height()));
        for (const SupAgentChip &chip : supAgentChips(*agent)) {
            // The returned value is added as the width of the chip just drawn, with a gap of 6
            // before the next.
            x += paintSupervisorChip(p, x, centre, chip.text, chip.colour) + 6;
        }
        p.restore();
    }
};

// The title contains the agent's name, so it is a plain label and may wrap when the name is long.
QLabel *agentDialogTitle(const QString &text, QWidget *parent)
{
    auto *title = plainLabel(text, parent);
    title->setObjectName(QStringLiteral("dialogTitle"));
    title->setFont(themeFont(15, QFont::DemiBold));
    title->setWordWrap(true);
    return title;
}

QPushButton *agentDialogButton(const QString &text, const char *role, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setProperty("tvRole", QString::fromLatin1(role));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

QLabel *fieldCaption(const QString &text, QWidget *parent)
{
    auto *caption = plainLabel(text, parent);
    caption->setFont(themeFont(11.5, QFont::DemiBold));
    caption->setProperty("tvRole", QStringLiteral("muted"));
    return caption;
}

} // namespace

// The order is the order of painting from left to right. When the card is too narrow the last
// chips are cut first, so the status stays visible longest. An agent with 2 of 5 chats gets
// "Chats: 2/5".
QList<SupAgentChip> supAgentChips(const SupAgent &agent)
{
    const AppLocalizations &l10n = AppLocalizations::current();
    return {{agent.status + QStringLiteral(" · ") + fmtDuration(agent.statusSeconds), supervisorStatusColor(agent.status)},
        agent.isOnline ? SupAgentChip {l10n.supOnline(), AppColors::brevGreen()}
                       : SupAgentChip {l10n.supOffline(), AppColors::textFaint()},
        {QStringLiteral("Chats: ") + QString::number(agent.currentConversations) + u'/'
                + QString::number(agent.maxConcurrentChats),
            AppColors::textMuted()},
        {l10n.supCallsShort() + u' ' + QString::number(agent.sessionCalls), AppColors::textMuted()}};
}

// Takes the keys from the same table as the menu, so the two cannot differ in content or order.
QStringList supAgentMenu()
{
    QStringList values;
    for (const AgentActionText &action : agentActions()) {
        values << action.value;
    }
    return values;
}

QString SupAgentsModel::cardLabel(int row) const
{
    // Expects a valid row, here and in cardId; agentAt is the one to use for a row that may be out
    // of date.
    return m_agents.at(row).displayName();
}

QString SupAgentsModel::cardId(int row) const
{
    return m_agents.at(row).userId;
}

void SupAgentsModel::setAgents(const QList<SupAgent> &agents)
{
    // The new count is passed along with the swap, which is left to the callback so that
    // replaceCards decides when it happens.
    replaceCards(int(agents.size()), [&] { m_agents = agents; });
}

// Gives null for a row out of range. The pointer leads into m_agents and is good only until the
// next setAgents, so copy what must last longer.
const SupAgent *SupAgentsModel::agentAt(int row) const
{
    return row >= 0 && row < m_agents.size() ? &m_agents.at(row) : nullptr;
}

AgentsView::AgentsView(QWidget *parent)
    : QWidget(parent), kit::Consumer(this), m_model(new SupAgentsModel(this)), m_delegate(new AgentCardDelegate(this))
{
    setObjectName(QStringLiteral("supervisorAgents"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // The reload and the empty text are passed as functions. The text is therefore looked up when
    // it is needed, in the language of that moment.
    m_pane = new SupervisorListPane(
        m_model, m_delegate, AppIcons::people, [this] { widgetRef().invalidate(supervisorAgentsProvider); },
        [] { return AppLocalizations::current().supNoAgents(); }, this);
    column->addWidget(m_pane);
    connect(m_delegate, &SupervisorCardDelegate::actionsRequested, this, &AgentsView::openMenu);
    startWatching();
}

void AgentsView::refresh(kit::WidgetRef &ref)
{
    // Runs before the data is touched. Because it gets the ref and this view, it can act again on
    // later refreshes.
    closeSupervisionWithoutRight(ref, this);
    const auto agents = ref.watch(supervisorAgentsProvider);
    // Without a value the model keeps the cards it has, so a state with no data does not empty the
    // list.
    if (agents.hasValue()) {
        m_model->setAgents(agents.value());
    }
    // "Empty" is reported just for a known list with no agents; a list not yet loaded does not
    // count as one.
    m_pane->setStatus(asyncStatusOf(agents), agents.hasValue() && agents.value().isEmpty());
}

// Builds a fresh menu for one card. popup returns at once, so the list may be refilled while the
// menu is open; the actions therefore remember row and id instead of the agent's address.
void AgentsView::openMenu(const QModelIndex &index, const QPoint &globalPos)
{
    const SupAgent *agent = m_model->agentAt(index.row());
    if (!agent) {
        return;
    }
    auto *menu = new QMenu(this);
    // Each request makes a new menu with the view as parent. Without this they would pile up until
    // the view goes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const int row = index.row();
    const QString id = agent->userId;
    for (const AgentActionText &entry : agentActions()) {
        QAction *action = menu->addAction(AppIcons::icon(entry.glyph, entry.colour, 18), entry.label);
        action->setData(entry.value);
        // value is captured as a copy, because entry refers to a temporary list that is gone when
        // the action is triggered.
        connect(action, &QAction::triggered, this, [this, row, id, value = entry.value] {
            const SupAgent *current = m_model->agentAt(row);
            // If row 2 held one agent when the menu opened and holds another now, the ids differ
            // and the click is dropped, so the action does not hit the wrong person.
            if (current && current->userId == id) {
                choose(row, value);
            }
        });
    }
    menu->popup(globalPos);
}

// Sends the chosen key on to its action. The work runs on after this returns, and a key that
// matches no branch does nothing.
void AgentsView::choose(int row, const QString &value)
{
    const SupAgent *found = m_model->agentAt(row);
    if (!found) {
        return;
    }
    // Copied because found points into the model, which may be refilled before the action is
    // through.
    const SupAgent agent = *found;
    // Checked at the moment of the click, since the right may have been withdrawn while the menu
    // was open.
    if (!supervisionAllowed(widgetRef().container(), this)) {
        return;
    }
    if (value == u"screen") {
        // The agent is asked for consent; the share's own overlays follow it from here.
        kit::fireAndForget(widgetRef()
                               .container()
                               .notifier(screenShareControllerProvider)
                               .requestShare(agent.userId, agent.displayName()));
    } else if (value == u"notify") {
        kit::fireAndForget(notice(agent));
    } else if (value == u"ready") {
        kit::fireAndForget(force(agent, false));
    } else if (value == u"logout") {
        kit::fireAndForget(force(agent, true));
    }
}

// Makes the agent available, or signs the agent out after asking for a reason. agent is taken by
// value so that it lives in the coroutine's frame; a reference could dangle after the first wait.
QCoro::Task<> AgentsView::force(SupAgent agent, bool signOut)
{
    // What is needed later is gathered before the first wait, while the view certainly exists: a
    // guarded pointer to it, a weak hold on the container, and the repository itself.
    QPointer<AgentsView> self(this);
    kit::ProviderContainer &container = widgetRef().container();
    const kit::WeakContainer weak(container);
    const auto repository = container.read(supervisorRepositoryProvider);
    QString reason;
    if (signOut) {
        // The dialog is a child of the window and goes with it, even during the wait; the QPointer
        // then turns null.
        QPointer<SignOutReasonDialog> dialog = new SignOutReasonDialog(agent.displayName(), window());
        dialog->open();
        co_await DialogResult(dialog.data());
        // No answer means the dialog was cancelled or destroyed, and nothing is sent. An empty
        // reason is still an answer and goes on.
        const std::optional<QString> answer = dialog ? dialog->answer() : std::nullopt;
        if (dialog) {
            // Deleted later, not at once, as this may be running from within a signal of the
            // dialog.
            dialog->deleteLater();
        }
        if (!answer) {
            co_return;
        }
        reason = *answer;
        // The right may have gone while the reason was being typed.
        auto *live = weak.get();
        if (!live || !supervisionAllowed(*live, self ? self->window() : nullptr)) {
            co_return;
        }
    }
    const AppLocalizations &l10n = AppLocalizations::current();
    // Stays false when the call throws. The exception ends here, and the user is told through the
    // snack bar.
    bool done = false;
    try {
        if (signOut) {
            co_await repository->forceLogout(agent.userId, reason);
        } else {
            co_await repository->forceReady(agent.userId);
        }
        done = true;
    } catch (...) {
    }
    // Goes through the container, not the view, so the agents are loaded again after a success
    // even if the view was closed meanwhile.
    if (auto *live = weak.get(); done && live) {
        live->invalidate(supervisorAgentsProvider);
    }
    if (self) {
        SnackBar::show(self->window(), done ? l10n.supActionApplied() : l10n.supActionFailed());
    }
}

// Asks for a text and a level, then sends them to this one agent. Unlike force it needs the view
// to be there still when the dialog closes, and after that just the window.
QCoro::Task<> AgentsView::notice(SupAgent agent)
{
    QPointer<AgentsView> self(this);
    const auto repository = widgetRef().container().read(supervisorRepositoryProvider);
    // Held apart from the view, so the outcome can be shown in the window even if the view goes
    // while the notice is being sent.
    const QPointer<QWidget> host = window();
    QPointer<NoticeDialog> dialog = new NoticeDialog(agent.displayName(), window());
    dialog->open();
    const int result = co_await DialogResult(dialog.data());
    QString text;
    QString level = QString::fromLatin1("info");
    // Field and level are read before the dialog is given up for deletion.
    if (dialog) {
        text = dialog->field()->toPlainText().trimmed();
        level = dialog->level();
        dialog->deleteLater();
    }
    // Cancelling, a text of nothing but blanks, or a closed view ends this without sending and
    // without a message.
    if (result != QDialog::Accepted || text.isEmpty() || !self) {
        co_return;
    }
    // Asked again here, because typing the notice may have taken a while since the check in
    // choose.
    if (!supervisionAllowed(self->widgetRef().container(), host)) {
        co_return;
    }
    const AppLocalizations &l10n = AppLocalizations::current();
    bool sent = false;
    try {
        // broadcast takes a list of recipients; a list with one id limits it to this agent.
        co_await repository->broadcast(text, QStringList(agent.userId), level);
        sent = true;
    } catch (...) {
    }
    if (host) {
        SnackBar::show(host, sent ? l10n.supNoticeSent() : l10n.supActionFailed());
    }
}

// Asks for the reason of a forced sign-out. Enter in the field and the red button both end in
// confirm; Cancel rejects and sets no answer.
SignOutReasonDialog::SignOutReasonDialog(const QString &agentName, QWidget *parent)
    : QDialog(parent), m_field(new QLineEdit(this)), m_confirm(nullptr)
{
    const AppLocalizations &l10n = AppLocalizations::current();
    setObjectName(QStringLiteral("signOutDialog"));
    setMinimumWidth(400);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(12);
    column->addWidget(agentDialogTitle(l10n.supSignOutTitle(agentName), this));
    auto *explanation = plainLabel(l10n.supSignOutExplanation(), this);
    explanation->setWordWrap(true);
    explanation->setFont(themeFont(13));
    explanation->setProperty("tvRole", QStringLiteral("muted"));
    column->addWidget(explanation);
    column->addWidget(fieldCaption(l10n.supReasonLabel(), this));
    m_field->setObjectName(QStringLiteral("reasonField"));
    m_field->setPlaceholderText(l10n.supReasonHint());
    m_field->setAccessibleName(l10n.supReasonLabel());
    column->addWidget(m_field);
    connect(m_field, &QLineEdit::returnPressed, this, &SignOutReasonDialog::confirm);
    auto *actions = new QHBoxLayout();
    actions->addStretch(1);
    auto *cancel = agentDialogButton(l10n.supCancel(), "textButton", this);
    cancel->setObjectName(QStringLiteral("signOutCancel"));
    // Auto-default is off for both buttons, so Enter in the field does not press one of them on
    // top of running confirm.
    cancel->setAutoDefault(false);
    m_confirm = agentDialogButton(l10n.supForceSignOut(), "primary", this);
    m_confirm->setObjectName(QStringLiteral("signOutConfirm"));
    m_confirm->setAutoDefault(false);
    m_confirm->setStyleSheet(QStringLiteral("QPushButton { background: %1; }").arg(AppColors::danger().name()));
    actions->addWidget(cancel);
    actions->addWidget(m_confirm);
    column->addLayout(actions);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_confirm, &QPushButton::clicked, this, &SignOutReasonDialog::confirm);
    m_field->setFocus();
}

void SignOutReasonDialog::confirm()
{
    // Stored before accept, which closes the dialog and lets force go on to read it. Blank text is
    // stored as an empty reason.
    m_answer = m_field->text().trimmed();
    accept();
}

NoticeDialog::NoticeDialog(const QString &agentName, QWidget *parent)
    : QDialog(parent), m_field(new QPlainTextEdit(this)), m_send(nullptr)
{
    const AppLocalizations &l10n = AppLocalizations::current();
    setObjectName(QStringLiteral("noticeDialog"));
    setMinimumWidth(400);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(12);
    column->addWidget(agentDialogTitle(l10n.supNoticeTo() + agentName, this));

    auto *levels = new QHBoxLayout();
    levels->setSpacing(0);
    auto *group = new QButtonGroup(this);
    group->setExclusive(true);
    // The first of each pair is the level handed to broadcast, the second its translated caption.
    const QList<QPair<QString, QString>> table {{QStringLiteral("info"), l10n.supNoticeInfo()},
        {QStringLiteral("warning"), l10n.supNoticeWarning()}, {QStringLiteral("urgent"), l10n.supNoticeUrgent()}};
    for (const auto &[value, text] : table) {
        auto *segment = new QPushButton(text, this);
        // setLevel finds the segment by this name, so the prefix has to be the same in both
        // places.
        segment->setObjectName(QStringLiteral("level-") + value);
        segment->setCheckable(true);
        segment->setAutoDefault(false);
        segment->setProperty("tvRole", QStringLiteral("mini"));
        segment->setCursor(Qt::PointingHandCursor);
        group->addButton(segment);
        levels->addWidget(segment);
        m_levels.append(segment);
        connect(segment, &QPushButton::clicked, this, [this, value] { setLevel(value); });
    }
    levels->addStretch(1);
    column->addLayout(levels);

    column->addWidget(fieldCaption(l10n.supMessage(), this));
    m_field->setObjectName(QStringLiteral("noticeField"));
    m_field->setAccessibleName(l10n.supMessage());
    // Tab moves on to the buttons instead of typing a tab into the notice.
    m_field->setTabChangesFocus(true);
    const int lineHeight = QFontMetrics(m_field->font()).lineSpacing();
    // Room for three lines plus 16 for frame and margins: a line spacing of 15 gives 3 * 15 + 16 =
    // 61. Longer texts scroll.
    m_field->setFixedHeight(lineHeight * noticeLines + 16);
    column->addWidget(m_field);

    auto *actions = new QHBoxLayout();
    actions->addStretch(1);
    auto *cancel = agentDialogButton(l10n.supCancel(), "textButton", this);
    cancel->setObjectName(QStringLiteral("noticeCancel"));
    cancel->setAutoDefault(false);
    m_send = agentDialogButton(l10n.supSend(), "primary", this);
    m_send->setObjectName(QStringLiteral("noticeSend"));
    m_send->setAutoDefault(false);
    actions->addWidget(cancel);
    actions->addWidget(m_send);
    column->addLayout(actions);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Accepts a blank text as well; notice drops it after the dialog has closed.
    connect(m_send, &QPushButton::clicked, this, &QDialog::accept);
    // Must follow the loop that fills m_levels, or the initial level would have no segment to
    // mark.
    setLevel(m_level);
    m_field->setFocus();
}

// Stores the level and marks its segment, for clicks and for the initial state alike. It goes over
// the whole row, so the segment chosen before loses its mark in the same pass.
void NoticeDialog::setLevel(const QString &level)
{
    m_level = level;
    for (QPushButton *segment : m_levels) {
        const bool on = segment->objectName() == QStringLiteral("level-") + level;
        segment->setChecked(on);
        segment->setProperty("tvKind", on ? QStringLiteral("primary") : QStringLiteral("normal"));
        // A style sheet does not notice a changed property by itself, so the segment has to be
        // styled again.
        restyle(segment);
    }
}

} // namespace tervanis

/*
 * Shows the selected conversation with its header, tags, accept bar, messages and composer, and at
 * most one side panel beside them. refresh() looks the selected id up in the loaded conversations,
 * and showConversation() stores a copy in m_conversation, fills the header and lets either a
 * channel panel or the message thread take the centre. The buttons read m_conversation when
 * pressed and start a coroutine with values copied from it. A coroutine can outlast the view, so
 * after waiting it works through guarded pointers, and on success it invalidates the providers
 * that refresh() watches, which brings the new state back to the screen.
 */
#include "features/chat/conversation_view.h"

#include "core/env/app_env.h"
#include "core/i18n/app_localizations.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_icons.h"
#include "core/theme/app_theme.h"
#include "data/providers/conversation_providers.h"
#include "data/providers/repository_providers.h"
#include "data/providers/shell_selections.h"
#include "domain/contracts/repositories.h"
#include "kit/async/fire_and_forget.h"
#include "shared/async_status.h"
#include "features/chat/channel_keys.h"
#include "features/chat/chat_file_picker.h"
#include "features/chat/chat_icons.h"
#include "features/chat/composer_drafts.h"
#include "features/chat/conversation_composer.h"
#include "features/chat/conversation_dialogs.h"
#include "features/chat/conversation_text.h"
#include "features/chat/message_thread.h"
#include "features/chat/panels/ai_panel.h"
#include "features/chat/panels/channel_panel_router.h"
#include "features/chat/tag_strip.h"
#include "features/chat/text_export.h"
#include "services/observability/crash_reporter.h"
#include "services/session/auth_controller.h"
#include "shared/async_view.h"
#include "shared/media/media_download.h"
#include "shared/plain_label.h"
#include "shared/snack_bar.h"
#include "shared/state_views.h"

#include <QDateTime>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStackedLayout>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace tervanis {

namespace {

constexpr int headerHeight = 52;
constexpr int messagesLimit = 100; // what the platform gives of a conversation at most
// fromRgba reads 0xAARRGGBB, so the leading FF keeps these three colours opaque.
const QColor amberBack = QColor::fromRgba(0xFFFCEBD2);
const QColor amberInk = QColor::fromRgba(0xFF8A5A00);
const QColor rejectRed = QColor::fromRgba(0xFFB91C1C);

// There is no default case, so a compiler that warns about unhandled enum values can point at a
// panel missing here; the return after the switch covers values outside the enum.
char16_t panelIcon(SidePanel panel)
{
    switch (panel) {
    case SidePanel::customer:
        return AppIcons::person;
    case SidePanel::crm:
        return AppIcons::contacts;
    case SidePanel::documents:
        return AppIcons::description;
    case SidePanel::forms:
        return AppIcons::assignment;
    case SidePanel::knowledgeBase:
        return AppIcons::menuBook;
    case SidePanel::ai:
        return AppIcons::autoAwesome;
    }
    return AppIcons::person;
}

QString panelName(const AppLocalizations &l10n, SidePanel panel)
{
    switch (panel) {
    case SidePanel::customer:
        return l10n.convCustomerCard();
    case SidePanel::crm:
        return l10n.convCrm();
    case SidePanel::documents:
        return l10n.convDocuments();
    case SidePanel::forms:
        return l10n.convForms();
    case SidePanel::knowledgeBase:
        return l10n.convKnowledgeBase();
    case SidePanel::ai:
        return l10n.convAiAssistant();
    }
    return {};
}

// Gives the header's tool buttons one look. The caller adds the icon and, through retranslate(),
// the text, so a new button has neither until then.
QToolButton *headerButton(QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setProperty("tvRole", QStringLiteral("iconButton"));
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// A bar with a rule under it.
class RuledBar : public QWidget
{
public:
    // An invalid colour, as from QColor(), means no fill: the header passes that and shows its
    // parent's background, while the accept bar passes amber.
    explicit RuledBar(QColor back, QWidget *parent) : QWidget(parent), m_back(back) { }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        if (m_back.isValid()) {
            p.fillRect(rect(), m_back);
        }
        // Drawn after the fill, which would otherwise cover it. The rule takes the last pixel row:
        // row 51 in the header, which is 52 high. Layouts inside such a bar keep one extra pixel
        // of bottom margin for it.
        p.fillRect(QRect(0, height() - 1, width(), 1), AppColors::border());
    }

private:
    QColor m_back;
};

// Turns one message into what the thread draws. The message must already carry the status to show,
// because showThread() applies the overrides before calling this.
BubbleSpec bubbleOf(const ConvMessage &message, const std::optional<QString> &token, const AppLocalizations &l10n)
{
    BubbleSpec spec;
    spec.id = message.id;
    spec.outbound = message.mine();
    // Internal is tested before mine, so a note the agent wrote gets the note style and not the
    // agent style.
    spec.style = message.isInternal ? BubbleSpec::Style::note
        : message.mine()            ? BubbleSpec::Style::agent
                                    : BubbleSpec::Style::customer;
    if (!message.mine()) {
        spec.sender = message.senderName;
    }
    if (message.isImage()) {
        spec.content = BubbleSpec::Content::image;
        // The session token goes along for resolving the media address; it is nullopt when there
        // is no session. The fallback text is the message's own content, or a general label when
        // that is empty.
        spec.media = resolveMedia(message.mediaUrl, token);
        spec.imageFallback = message.content.isEmpty() ? l10n.convImageFallback() : message.content;
    } else {
        spec.text = message.display();
    }
    spec.timeLine = message.isInternal ? l10n.convInternalNoteMark() + QStringLiteral(" · ") + message.time
                                       : message.time;
    // Delivery ticks belong to the agent's outgoing messages; notes are left out even when they
    // are the agent's own.
    if (message.mine() && !message.isInternal) {
        spec.ticks = message.status;
    }
    return spec;
}

} // namespace

// Builds the widgets once; later refreshes only fill, show or hide them, apart from the banner,
// channel panel and side panel, which are replaced. m_composer starts as null because its actions
// have to be assembled in the body first.
ConversationView::ConversationView(QWidget *parent)
    : QWidget(parent)
    , kit::Consumer(this)
    , m_drafts(std::make_unique<ComposerDrafts>())
    , m_pages(new QStackedLayout(this))
    , m_empty(new EmptyDetail(AppIcons::forum, QString(), QString(), this))
    , m_page(new QWidget(this))
    , m_row(new QHBoxLayout(m_page))
    , m_icon(new QLabel(m_page))
    , m_title(plainLabel({}, m_page))
    , m_subtitle(plainLabel({}, m_page))
    , m_download(headerButton(m_page))
    , m_more(headerButton(m_page))
    , m_moreMenu(new QMenu(this))
    , m_tags(new TagStrip(m_page))
    , m_acceptBar(new RuledBar(amberBack, m_page))
    , m_acceptText(new QLabel(m_acceptBar))
    , m_acceptButton(new QPushButton(m_acceptBar))
    , m_rejectButton(new QPushButton(m_acceptBar))
    , m_async(new AsyncView(nullptr, m_page))
    , m_messagePages(new QStackedWidget(m_page))
    , m_noMessages(plainLabel({}, m_messagePages))
    , m_thread(new MessageThread(m_messagePages))
    , m_typing(new TypingBar(m_page))
    , m_composer(nullptr)
{
    // Header: channel, name and identifier, then download, the panel toggles and the actions menu.
    auto *header = new RuledBar(QColor(), m_page);
    header->setFixedHeight(headerHeight);
    auto *headerRow = new QHBoxLayout(header);
    // The bottom margin of 1 keeps the row clear of the rule that RuledBar paints.
    headerRow->setContentsMargins(16, 0, 8, 1);
    headerRow->setSpacing(2);
    m_icon->setFont(AppIcons::font(18));
    headerRow->addWidget(m_icon);
    headerRow->addSpacing(8);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(1);
    m_title->setFont(themeFont(14, QFont::DemiBold));
    m_subtitle->setFont(themeFont(11));
    m_subtitle->setProperty("tvRole", QStringLiteral("muted"));
    titles->addStretch(1);
    titles->addWidget(m_title);
    titles->addWidget(m_subtitle);
    titles->addStretch(1);
    headerRow->addLayout(titles, 1);
    m_download->setIcon(AppIcons::icon(AppIcons::fileDownload, AppColors::textMuted(), 20));
    headerRow->addWidget(m_download);
    // The order of this list is the order of the toggles from left to right. m_toggles keeps them
    // by panel, so that retranslate() can name them and showConversation() can colour them.
    for (SidePanel panel : {SidePanel::documents, SidePanel::forms, SidePanel::knowledgeBase, SidePanel::ai,
             SidePanel::customer, SidePanel::crm}) {
        QToolButton *toggle = headerButton(header);
        m_toggles.insert(panel, toggle);
        headerRow->addWidget(toggle);
        // The lambda copies panel, since the loop variable is gone by the time of the click. The
        // press only changes the provider's state; the pane itself is built or removed by
        // showSidePanel() during the refresh.
        connect(toggle, &QToolButton::clicked, this,
            [this, panel] {
                toggleSidePanel(widgetRef().container(), panel);
                // The pane follows the press at once, not a turn of the event loop later.
                widgetRef().refreshNow();
            });
    }
    m_more->setIcon(AppIcons::icon(AppIcons::moreVert, AppColors::textMuted(), 20));
    m_more->setPopupMode(QToolButton::InstantPopup);
    // With InstantPopup the whole button opens the menu, so the small arrow is hidden and the
    // button keeps the size of its neighbours.
    m_more->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0px; }"));
    m_more->setMenu(m_moreMenu);
    headerRow->addWidget(m_more);

    // The accept bar of a waiting conversation.
    auto *acceptRow = new QHBoxLayout(m_acceptBar);
    // The bottom margin is 7 and the top one 6: the extra pixel is for the bar's rule.
    acceptRow->setContentsMargins(16, 6, 12, 7);
    auto *bell = new QLabel(AppIcons::glyph(AppIcons::notificationsActive), m_acceptBar);
    bell->setFont(AppIcons::font(18));
    bell->setStyleSheet(QStringLiteral("color: %1;").arg(amberInk.name()));
    m_acceptText->setStyleSheet(QStringLiteral("color: %1;").arg(amberInk.name()));
    m_acceptText->setFont(themeFont(12.5, QFont::DemiBold));
    m_rejectButton->setProperty("tvRole", QStringLiteral("textButton"));
    m_rejectButton->setStyleSheet(QStringLiteral("QPushButton { color: %1; }").arg(rejectRed.name()));
    m_acceptButton->setProperty("tvRole", QStringLiteral("primary"));
    for (QPushButton *b : {m_rejectButton, m_acceptButton}) {
        b->setCursor(Qt::PointingHandCursor);
    }
    acceptRow->addWidget(bell);
    acceptRow->addWidget(m_acceptText, 1);
    acceptRow->addWidget(m_rejectButton);
    acceptRow->addWidget(m_acceptButton);
    m_noMessages->setAlignment(Qt::AlignCenter);
    m_noMessages->setFont(themeFont(12));
    m_noMessages->setProperty("tvRole", QStringLiteral("muted"));
    m_messagePages->addWidget(m_noMessages);
    m_messagePages->addWidget(m_thread);
    m_async->setContent(m_messagePages);
    m_async->setKeepData(true); // the previous messages stay while the thread reloads

    // The actions capture only the view and look at m_conversation when they run, so they need no
    // reconnecting when the selection changes. With no conversation shown they do nothing.
    ConversationComposer::Actions actions;
    actions.send = [this] {
        if (m_conversation) {
            kit::fireAndForget(send(m_conversation->id));
        }
    };
    actions.quickReplies = [this] {
        if (m_conversation) {
            kit::fireAndForget(pickCanned(m_conversation->channel));
        }
    };
    actions.note = [this] {
        if (m_conversation) {
            kit::fireAndForget(internalNote(m_conversation->id));
        }
    };
    actions.attach = [this] {
        if (m_conversation) {
            kit::fireAndForget(attach(m_conversation->id));
        }
    };
    m_composer = new ConversationComposer(std::move(actions), m_page);

    auto *column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(header);
    column->addWidget(m_tags);
    column->addWidget(m_acceptBar);
    column->addWidget(m_async, 1);
    column->addWidget(m_typing);
    column->addWidget(m_composer);
    // Kept as a member because showChannelPanel() later inserts the banner and the channel panel
    // into this column by position.
    m_column = column;
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(0);
    // The stretch lets the chat column take the width that the fixed-width side panel, added to
    // the same row later, leaves over.
    m_row->addLayout(column, 1);

    m_pages->addWidget(m_empty);
    m_pages->addWidget(m_page);

    connect(m_download, &QToolButton::clicked, this, [this] {
        if (m_conversation) {
            kit::fireAndForget(downloadChat(*m_conversation));
        }
    });
    connect(m_acceptButton, &QPushButton::clicked, this, [this] {
        if (m_conversation) {
            kit::fireAndForget(accept(m_conversation->id));
        }
    });
    connect(m_rejectButton, &QPushButton::clicked, this, [this] {
        if (m_conversation) {
            kit::fireAndForget(reject(m_conversation->id));
        }
    });
    // retranslate() covers the fixed texts. The refresh is needed for those made from data, such
    // as the channel label and the note mark in the bubbles.
    connect(AppLocalizations::notifier(), &LocaleNotifier::localeChanged, this, [this] {
        retranslate();
        widgetRef().scheduleRefresh();
    });
    retranslate();
    // Comes last because a refresh uses m_composer, m_column and the toggles, which have to exist
    // by then.
    startWatching();
}

// Defined here, where ComposerDrafts is a complete type, because destroying the unique_ptr
// m_drafts requires that.
ConversationView::~ConversationView() = default;

// Sets the texts that don't depend on the conversation. It runs once from the constructor and
// again at each language change, so it has to be repeatable: the actions menu is emptied and
// rebuilt instead of added to.
void ConversationView::retranslate()
{
    const AppLocalizations &l10n = AppLocalizations::current();
    m_empty->setTitle(l10n.convSelectConversation());
    m_empty->setSubtitle(l10n.convSelectConversationText());
    setControlText(m_download, l10n.convDownloadChatTxt());
    for (auto it = m_toggles.cbegin(); it != m_toggles.cend(); ++it) {
        setControlText(it.value(), panelName(l10n, it.key()));
    }
    setControlText(m_more, l10n.convMoreActions());
    m_moreMenu->clear();
    // Adds one menu entry. The data value is the same in every language, so an entry can be
    // recognised without its translated text.
    const auto entry = [this](const QString &text, const QString &value, auto action) {
        QAction *item = m_moreMenu->addAction(text);
        item->setData(value);
        connect(item, &QAction::triggered, this, [this, action] {
            if (m_conversation) {
                // The coroutines behind these entries take the conversation or its id by value, so
                // a refresh that replaces or resets m_conversation while they wait doesn't change
                // what they act on.
                action(*m_conversation);
            }
        });
    };
    entry(l10n.convTransfer(), QStringLiteral("transfer"),
        [this](const AgentConversation &c) { kit::fireAndForget(transfer(c)); });
    entry(l10n.convPriority(), QStringLiteral("priority"),
        [this](const AgentConversation &c) { kit::fireAndForget(priority(c)); });
    entry(l10n.convInternalNote(), QStringLiteral("note"),
        [this](const AgentConversation &c) { kit::fireAndForget(internalNote(c.id)); });
    entry(l10n.convClose(), QStringLiteral("close"),
        [this](const AgentConversation &c) { kit::fireAndForget(closeConversation(c)); });
    m_acceptText->setText(l10n.convWaitingBar());
    m_acceptButton->setText(l10n.convAccept());
    m_rejectButton->setText(l10n.convReject());
    m_noMessages->setText(l10n.convNoMessages());
}

bool ConversationView::showsConversation() const
{
    return m_pages->currentWidget() == m_page;
}

// The top-level window and not the view, so a result can still be shown when the view has been
// deleted during a request but its window is there.
QWidget *ConversationView::snackHost() const
{
    return window();
}

// Sends the read mark once per opening, though refresh() calls it every time. Only the last marked
// id is remembered: opening A, B and A again marks A twice, while A, nothing selected and A again
// marks it once. The id is stored before the request starts, so refreshes during the request don't
// repeat it.
void ConversationView::markReadOnOpen(const std::optional<QString> &id)
{
    if (!id || id->isEmpty() || id == m_lastMarked) {
        return;
    }
    m_lastMarked = id;
    // The repository ignores a failed mark; nobody waits for it.
    kit::fireAndForget(widgetRef().read(conversationRepositoryProvider)->markConversationRead(*id));
}

// Decides between the empty page and the conversation. While the list has no value it counts as
// empty, so a selected id alone isn't enough to leave the empty page.
void ConversationView::refresh(kit::WidgetRef &ref)
{
    const std::optional<QString> selected = ref.watch(selectedRoomProvider);
    markReadOnOpen(selected);
    const QList<AgentConversation> mine = ref.watch(conversationsProvider).valueOr({});
    std::optional<AgentConversation> found;
    if (selected) {
        for (const AgentConversation &conversation : mine) {
            if (conversation.id == *selected) {
                found = conversation;
                break;
            }
        }
    }
    // Watched before the early return below, so the flags are followed even with no conversation
    // on screen. showSidePanel() stops at the first open flag and can't be relied on to watch them
    // all.
    for (SidePanel panel : allSidePanels) {
        ref.watch(sidePanelFlag(panel));
    }
    // Clearing m_conversation turns the buttons and menu entries into no-ops, and the draft store
    // is told that no conversation owns the input any more. The side panel stays with the hidden
    // page, and its key is kept with it.
    if (!found) {
        delete m_native;
        m_native = nullptr;
        m_conversation.reset();
        m_drafts->switchTo(std::nullopt, m_composer->input());
        m_typing->setConversation(QString());
        m_pages->setCurrentWidget(m_empty);
        return;
    }
    showConversation(ref, *found);
}

// Fills the page from one conversation. It runs on every refresh, also for the conversation
// already shown, so each step must cope with being repeated.
void ConversationView::showConversation(kit::WidgetRef &ref, const AgentConversation &conversation)
{
    const AppLocalizations &l10n = AppLocalizations::current();
    m_conversation = conversation;
    m_drafts->switchTo(conversation.id, m_composer->input());
    m_pages->setCurrentWidget(m_page);

    m_icon->setStyleSheet(QStringLiteral("color: %1;").arg(channelColor(conversation.channel).name()));
    m_icon->setText(AppIcons::glyph(channelIcon(conversation.channel)));
    m_title->setText(conversation.displayName());
    m_subtitle->setText(channelLabel(l10n, conversation.channel) + QStringLiteral(" · ")
        + conversation.customerIdentifier);
    for (auto it = m_toggles.cbegin(); it != m_toggles.cend(); ++it) {
        const bool open = ref.watch(sidePanelFlag(it.key()));
        it.value()->setIcon(
            AppIcons::icon(panelIcon(it.key()), open ? AppColors::brand() : AppColors::textMuted(), 20));
        it.value()->setProperty("open", open);
    }
    // A closed conversation can be read but not worked on: the actions menu, tags and composer go,
    // while the download button and panel toggles stay.
    const bool closed = conversation.isClosed();
    m_more->setVisible(!closed);
    m_tags->setVisible(!closed);
    m_tags->setConversation(conversation.id);
    m_acceptBar->setVisible(conversation.isWaiting());
    m_composer->setVisible(!closed);
    const QString channel = normChannel(conversation.channel);
    // The comparison uses the normalised channel, so other spellings that normChannel() maps to
    // these two names count as well.
    m_composer->setAttachAvailable(channel == u"whatsapp" || channel == u"webchat");
    m_typing->setConversation(conversation.id);
    // Must follow the composer and typing bar lines above: when the channel has its own panel,
    // this call hides the composer and clears the typing bar again, and the earlier lines would
    // undo that.
    showChannelPanel(conversation);
    // showThread() is what watches the message provider, so a conversation with a channel panel
    // doesn't watch its messages here.
    if (!m_native) {
        showThread(ref, conversation.id);
    }
    showSidePanel(ref, conversation);
}

void ConversationView::showChannelPanel(const AgentConversation &conversation)
{
    // A new conversation gets a new banner (collapsed) and, when its channel keeps the chat, its channel's panel.
    if (!m_banner || m_banner->property("conversationId").toString() != conversation.id) {
        // The conversation id is kept as a property on the banner, so a refresh of the same
        // conversation leaves the banner, and whether it is expanded, alone. Deleting a widget
        // also takes it out of its layout, so position 1 is again the place right under the
        // header.
        delete m_banner;
        m_banner = new AiTransferBanner(conversation.id, m_page);
        m_banner->setProperty("conversationId", conversation.id);
        m_column->insertWidget(1, m_banner);
    }
    // For the same conversation the existing panel gets the new data instead of being rebuilt, so
    // it isn't reset by each refresh. When the conversation changes, or its kind becomes none, the
    // panel is deleted and the factory is asked again; it may return null.
    const bool sameConversation = m_native && m_native->conversation().id == conversation.id;
    if (sameConversation && channelPanelKindFor(conversation) != ChannelPanelKind::none) {
        m_native->setConversation(conversation);
    } else {
        delete m_native;
        m_native = channelPanelFor(conversation, m_page);
        if (m_native) {
            // Takes the place of the message area with the same stretch. With header, banner, tags
            // and accept bar at 0 to 3, the message area is at 4; the panel goes in at 4 and the
            // hidden area moves to 5.
            m_column->insertWidget(m_column->indexOf(m_async), m_native, 1);
        }
    }
    m_async->setVisible(!m_native);
    if (m_native) {
        m_typing->setConversation(QString());
        m_composer->hide();
    }
}

// Loads and draws the message thread of a conversation that has no channel panel.
void ConversationView::showThread(kit::WidgetRef &ref, const QString &id)
{
    const auto messages = ref.watch(conversationMessagesProvider(id));
    // Message statuses by message id, for this conversation only. They take precedence over the
    // status that came with the loaded message.
    const QMap<QString, QString> overrides = ref.watch(messageStatusOverridesProvider).value(id);
    const std::optional<Session> session = ref.watch(sessionProvider);
    const std::optional<QString> token = session ? std::optional<QString>(session->tokens.accessToken) : std::nullopt;
    // Set again on each refresh because it captures the id; an older callback would reload the
    // previous conversation.
    m_async->setRetry([this, id] { widgetRef().invalidate(conversationMessagesProvider(id)); });
    m_async->setStatus(asyncStatusOf(messages));
    // With no value there is nothing to turn into bubbles; the status set above tells the async
    // view what to show instead.
    if (!messages.hasValue()) {
        return;
    }
    const QList<ConvMessage> &newestFirst = messages.value();
    if (newestFirst.isEmpty()) {
        m_messagePages->setCurrentWidget(m_noMessages);
        // Hands the thread an empty list as well, so bubbles of an earlier conversation don't
        // remain behind the page with the hint.
        m_thread->setMessages(id, {});
        return;
    }
    const AppLocalizations &l10n = AppLocalizations::current();
    QList<BubbleSpec> specs;
    specs.reserve(newestFirst.size());
    // The provider lists the newest message first and the thread wants the oldest first, so the
    // list is walked backwards: m3, m2, m1 becomes m1, m2, m3.
    for (auto it = newestFirst.crbegin(); it != newestFirst.crend(); ++it) {
        ConvMessage message = *it;
        // value() gives an empty string for a message without an override, and that leaves its own
        // status in place. The change is made on a copy, not on the provider's list.
        const QString status = overrides.value(message.id);
        if (!status.isEmpty() && status != message.status) {
            message = message.copyWith(status);
        }
        specs.append(bubbleOf(message, token, l10n));
    }
    m_messagePages->setCurrentWidget(m_thread);
    m_thread->setMessages(id, specs);
}

// Keeps the pane in step with the panel flags. If several flags are set, the first in
// allSidePanels wins, so one pane at most is shown.
void ConversationView::showSidePanel(kit::WidgetRef &ref, const AgentConversation &conversation)
{
    std::optional<SidePanel> open;
    for (SidePanel panel : allSidePanels) {
        if (ref.watch(sidePanelFlag(panel))) {
            open = panel;
            break;
        }
    }
    const std::optional<std::pair<SidePanel, QString>> key
        = open ? std::optional(std::pair(*open, conversation.id)) : std::nullopt;
    // The key pairs the panel with the conversation: going from CRM on A to CRM on B rebuilds the
    // pane, while a refresh of CRM on A keeps it and what was entered there. The kept pane goes on
    // with the conversation copy it was built with.
    if (key == m_panelKey) {
        return;
    }
    // Stored before the factory is looked up, so a panel without a factory isn't tried again on
    // each refresh.
    m_panelKey = key;
    delete m_panel;
    m_panel = nullptr;
    if (!open) {
        return;
    }
    const SidePanelFactory factory = sidePanelFactory(*open);
    if (!factory) {
        return;
    }
    SidePanelContext context;
    context.conversation = conversation;
    // Closing only clears the flag; the pane is deleted here, once a refresh finds the key
    // changed.
    context.close = [this, panel = *open] { widgetRef().set(sidePanelFlag(panel), false); };
    context.insertToComposer = [this](const QString &text) { insertToComposer(text); };
    auto *holder = new QWidget(m_page);
    auto *row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto *divider = new QFrame(holder);
    divider->setFixedWidth(1);
    divider->setStyleSheet(QStringLiteral("background: %1;").arg(AppColors::border().name()));
    row->addWidget(divider);
    row->addWidget(factory(context, holder), 1);
    // One pixel more than the panel's own width, for the divider.
    holder->setFixedWidth(sidePanelWidth(*open) + 1);
    m_row->addWidget(holder);
    m_panel = holder;
}

// Replaces whatever is in the composer and puts the cursor at the end; pickCanned() appends
// instead.
void ConversationView::insertToComposer(const QString &text)
{
    m_composer->input()->setText(text);
    m_composer->input()->setCursorPosition(int(text.size()));
}

// m_busy keeps send() and attach() from overlapping, and the composer shows the same state. Each
// setBusy(true) needs its setBusy(false) on success and on failure, or both actions stay blocked.
void ConversationView::setBusy(bool busy)
{
    m_busy = busy;
    m_composer->setBusy(busy);
}

// Shared ending of the simple actions: wait, reload on success, then report. The parameters are
// taken by value because the coroutine frame has to own them while suspended. After the wait it
// uses only the guarded host and container, never the view, so it completes even when the view is
// gone.
QCoro::Task<> ConversationView::run(QCoro::Task<> action, QString success, QString failure, QString convId)
{
    const QPointer<QWidget> host = snackHost();
    const kit::WeakContainer container(widgetRef().container());
    bool done = false;
    try {
        co_await std::move(action);
        done = true;
    } catch (...) {
    }
    // A failed action changes nothing, so nothing is reloaded. An empty convId skips the messages;
    // reject, priority and transfer pass none.
    if (auto *live = container.get(); done && live) {
        live->invalidate(conversationsProvider);
        live->invalidate(waitingQueueProvider);
        if (!convId.isEmpty()) {
            live->invalidate(conversationMessagesProvider(convId));
        }
    }
    if (host) {
        SnackBar::show(host, done ? success : failure);
    }
}

QCoro::Task<> ConversationView::accept(QString id)
{
    // A copy, so the texts stay valid and in one language even if the locale changes during the
    // request.
    const AppLocalizations l10n = AppLocalizations::current();
    auto action = widgetRef().read(conversationRepositoryProvider)->accept(id);
    auto running = run(std::move(action), l10n.convAccepted(), l10n.convAcceptFailed(), id);
    co_await std::move(running);
}

QCoro::Task<> ConversationView::reject(QString id)
{
    const AppLocalizations l10n = AppLocalizations::current();
    auto action = widgetRef().read(conversationRepositoryProvider)->reject(id);
    auto running = run(std::move(action), l10n.convRejected(), l10n.convRejectFailed());
    co_await std::move(running);
}

// Sends the composer's text. Blank text, or a send or attachment in progress, makes it return
// without a message. The id and text are fixed at the start, so selecting another conversation
// during the request doesn't redirect the reply.
QCoro::Task<> ConversationView::send(QString id)
{
    const QString text = m_composer->input()->text().trimmed();
    if (text.isEmpty() || m_busy) {
        co_return;
    }
    QPointer<ConversationView> self(this);
    const AppLocalizations l10n = AppLocalizations::current();
    const kit::WeakContainer container(widgetRef().container());
    const auto repository = widgetRef().read(conversationRepositoryProvider);
    setBusy(true);
    bool sent = false;
    try {
        auto pending = repository->reply(id, text);
        co_await std::move(pending);
        sent = true;
    } catch (...) {
    }
    if (!self) {
        co_return;
    }
    if (sent) {
        // The id and text sent go along because by now the composer may belong to another
        // conversation or hold newer text. On failure this is skipped and what was typed isn't
        // discarded here.
        m_drafts->sent(id, text, m_composer->input());
        if (auto *live = container.get()) {
            live->invalidate(conversationMessagesProvider(id));
            live->invalidate(conversationsProvider);
            live->invalidate(waitingQueueProvider);
        }
    } else {
        SnackBar::show(snackHost(), l10n.convSendFailed());
    }
    setBusy(false);
}

// Picks a file, uploads it and then sends a message that refers to the uploaded address, with the
// composer's text as its caption.
QCoro::Task<> ConversationView::attach(QString id)
{
    if (m_busy) {
        co_return;
    }
    QPointer<ConversationView> self(this);
    const AppLocalizations l10n = AppLocalizations::current();
    const QPointer<QWidget> host = snackHost();
    const kit::WeakContainer container(widgetRef().container());
    const auto repository = widgetRef().read(conversationRepositoryProvider);
    std::optional<PickedFile> file;
    try {
        auto picking = pickOneFile();
        file = co_await std::move(picking);
    } catch (...) {
        file.reset();
    }
    // m_busy is checked a second time because the view isn't marked busy while the picker is open,
    // so a send may have started meanwhile.
    if (!self || !file || file->path.isEmpty() || m_busy) {
        co_return;
    }
    // Read after the picker closes, so the caption is what the composer holds at that moment. It
    // may be empty.
    const QString content = m_composer->input()->text().trimmed();
    setBusy(true);
    SnackBar::show(host, l10n.convSendingAttachment());
    bool sent = false;
    try {
        auto uploading = repository->uploadFile(file->path, file->name);
        const QString url = co_await std::move(uploading);
        // An empty address counts as a failed upload: sent stays false and no message goes out.
        if (!url.isEmpty()) {
            auto sending = repository->sendAttachment(
                id, url, attachmentMimeType(file->name), file->name, QFileInfo(file->path).size(), content);
            co_await std::move(sending);
            sent = true;
        }
    } catch (...) {
    }
    // Reloading and reporting come before the check on self, since neither needs the view. Only
    // the draft and the busy state do.
    if (auto *live = container.get(); sent && live) {
        live->invalidate(conversationMessagesProvider(id));
    }
    if (host) {
        SnackBar::show(host, sent ? l10n.convAttachmentSent() : l10n.convAttachmentFailed());
    }
    if (!self) {
        co_return;
    }
    if (sent) {
        m_drafts->sent(id, content, m_composer->input());
    }
    setBusy(false);
}

QCoro::Task<> ConversationView::internalNote(QString id)
{
    QPointer<ConversationView> self(this);
    const AppLocalizations l10n = AppLocalizations::current();
    auto asking = PromptTextDialog::ask(l10n.convInternalNote(), l10n.convNoteHint(), window());
    const std::optional<QString> answer = co_await std::move(asking);
    // The dialog may have been open for long, so the view and its container are checked again
    // before the repository is read. A cancelled or blank note ends here without a message.
    if (!self || !widgetRef().hasContainer() || !answer || answer->trimmed().isEmpty()) {
        co_return;
    }
    auto action = widgetRef().read(conversationRepositoryProvider)->addNote(id, answer->trimmed());
    auto running = run(std::move(action), l10n.convNoteAdded(), l10n.convNoteFailed(), id);
    co_await std::move(running);
}

QCoro::Task<> ConversationView::pickCanned(QString channel)
{
    QPointer<ConversationView> self(this);
    auto asking = CannedSheet::ask(&widgetRef().container(), channel, window());
    const std::optional<CannedResponse> chosen = co_await std::move(asking);
    if (!self || !chosen) {
        co_return;
    }
    QLineEdit *input = m_composer->input();
    const QString current = input->text();
    const QString next = current.isEmpty() ? chosen->content : current + QLatin1Char(' ') + chosen->content;
    input->setText(next);
    input->setCursorPosition(int(next.size()));
}

QCoro::Task<> ConversationView::priority(AgentConversation conversation)
{
    QPointer<ConversationView> self(this);
    const AppLocalizations l10n = AppLocalizations::current();
    // The dialog starts at the current level from 1 to 5, or at 3 when the conversation's priority
    // isn't a number.
    auto asking = PriorityDialog::ask(priorityLevel(conversation.priority), window());
    const std::optional<int> level = co_await std::move(asking);
    if (!self || !widgetRef().hasContainer() || !level) {
        co_return;
    }
    auto action = widgetRef().read(conversationRepositoryProvider)->setPriority(conversation.id, *level);
    auto running = run(std::move(action), l10n.convPriorityUpdated(), l10n.convPriorityFailed());
    co_await std::move(running);
}

// Loads the destinations, asks the agent for one and transfers. The two lists weigh differently:
// without agents the transfer stops with a message, while a failure to load teams only leaves that
// list empty.
QCoro::Task<> ConversationView::transfer(AgentConversation conversation)
{
    QPointer<ConversationView> self(this);
    const AppLocalizations l10n = AppLocalizations::current();
    kit::ProviderContainer *container = &widgetRef().container();
    const kit::WeakContainer weak(*container);
    QList<TransferAgent> agents;
    try {
        auto loading = container->readFuture(transferAgentsProvider);
        agents = co_await std::move(loading);
    } catch (...) {
        if (self) {
            SnackBar::show(snackHost(), l10n.convDestinationsFailed());
        }
        co_return;
    }
    QList<TransferTeam> teams;
    try {
        // The container can disappear while the agents load, so the second load goes through the
        // weak reference and not the raw pointer.
        if (!weak.get()) {
            co_return;
        }
        auto loading = weak.get()->readFuture(transferTeamsProvider);
        teams = co_await std::move(loading);
    } catch (...) {
        teams.clear();
    }
    if (!self) {
        co_return;
    }
    QList<TransferAgent> candidates;
    for (const TransferAgent &agent : agents) {
        if (agent.handlesChat()) {
            candidates.append(agent);
        }
    }
    // Prefers agents who handle chat, but when none of them does, all are offered: with three
    // agents and no chat agent, the dialog lists all three.
    if (candidates.isEmpty()) {
        candidates = agents;
    }
    if (candidates.isEmpty() && teams.isEmpty()) {
        SnackBar::show(snackHost(), l10n.convNoDestinations());
        co_return;
    }
    auto asking = TransferDialog::ask(candidates, teams, window());
    const std::optional<ConversationTransferChoice> choice = co_await std::move(asking);
    if (!choice || !self || !weak.get()) {
        co_return;
    }
    auto action = widgetRef().read(conversationRepositoryProvider)
                      ->transfer(conversation.id, choice->notes, choice->targetId, choice->type);
    auto running = run(std::move(action), l10n.convTransferred(), l10n.convTransferFailed());
    co_await std::move(running);
}

QCoro::Task<> ConversationView::closeConversation(AgentConversation conversation)
{
    QPointer<ConversationView> self(this);
    kit::ProviderContainer *container = &widgetRef().container();
    const kit::WeakContainer weak(*container);
    auto asking = CloseConversationDialog::ask(container, window());
    const std::optional<CloseChoice> choice = co_await std::move(asking);
    // The last point where the view is needed. What follows uses the repository, the weak
    // container and the host, so the survey and the close go on even if the view is deleted.
    if (!choice || !self || !weak.get()) {
        co_return;
    }
    const AppLocalizations l10n = AppLocalizations::current();
    const QPointer<QWidget> host = snackHost();
    const auto repository = widgetRef().read(conversationRepositoryProvider);
    bool surveyFailed = false;
    // The survey is sent before the close, and a failure in it doesn't prevent the close; it only
    // changes the final message.
    if (choice->sendSurvey) {
        try {
            auto creating = repository->createSurvey(conversation.id, conversation.channel, conversation.customerId);
            const QString path = co_await std::move(creating);
            // Without a link no invitation goes out, and the agent is told so.
            if (path.isEmpty()) {
                surveyFailed = true;
            } else {
                // Base address and path are joined as they are, so the slash between them has to
                // come from one of the two.
                const QString link = AppEnv::settings().webBaseUrl + path;
                auto inviting = repository->reply(conversation.id, surveyInvitation(l10n, link));
                co_await std::move(inviting);
            }
        } catch (...) {
            surveyFailed = true;
        }
    }
    bool closed = false;
    try {
        auto closing = repository->close(conversation.id, choice->disposition, choice->notes);
        co_await std::move(closing);
        closed = true;
    } catch (...) {
    }
    if (auto *live = weak.get(); closed && live) {
        live->invalidate(conversationsProvider);
        live->invalidate(waitingQueueProvider);
        live->invalidate(conversationMessagesProvider(conversation.id));
    }
    if (!host) {
        co_return;
    }
    // A failed close takes precedence in the report, even if the survey went out. The survey's
    // result is mentioned only when the conversation did close and a survey was asked for.
    if (!closed) {
        SnackBar::show(host, l10n.convCloseFailed());
    } else if (!choice->sendSurvey) {
        SnackBar::show(host, l10n.convClosed());
    } else {
        SnackBar::show(host, surveyFailed ? l10n.convClosedSurveyFailed() : l10n.convClosedSurveySent());
    }
}

// Fetches the messages anew from the repository instead of using the thread's, so it also works
// for conversations shown in a channel panel.
QCoro::Task<> ConversationView::downloadChat(AgentConversation conversation)
{
    const AppLocalizations l10n = AppLocalizations::current();
    const QPointer<QWidget> host = snackHost();
    const auto repository = widgetRef().read(conversationRepositoryProvider);
    bool failed = false;
    try {
        auto loading = repository->messages(conversation.id);
        const QList<ConvMessage> newestFirst = co_await std::move(loading);
        const QList<ConvMessage> oldestFirst(newestFirst.crbegin(), newestFirst.crend());
        // The last argument marks the transcript as cut off once the limit is reached: 99 messages
        // give false, 100 give true.
        const QString text = transcriptText(
            l10n, conversation, oldestFirst, QDateTime::currentDateTime(), newestFirst.size() >= messagesLimit);
        auto asking = askSavePath(l10n.convDownloadChat(), transcriptFileName(conversation.displayName()));
        const std::optional<QString> chosen = co_await std::move(asking);
        // Cancelling the save dialog ends without a message, as it is neither a success nor a
        // failure.
        if (!chosen || chosen->isEmpty()) {
            co_return;
        }
        // The path can differ from the one chosen, so the message below names the path that was
        // written to.
        const QString path = textExportPath(*chosen);
        writeUtf8Replacing(path, text);
        if (host) {
            SnackBar::show(host, l10n.convChatSavedTo() + path);
        }
    } catch (...) {
        // current_exception() gives the error only while it is being handled, so it is described
        // and logged inside the catch; the snack bar follows after it.
        CrashReporter::logError(QStringLiteral("chat"),
            QStringLiteral("no se pudo descargar la conversación: ") + describeException(std::current_exception()));
        failed = true;
    }
    if (failed && host) {
        SnackBar::show(host, l10n.convChatDownloadFailed());
    }
}

} // namespace tervanis

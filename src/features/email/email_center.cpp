/*
 * Builds the mail list pane: a header with actions, two folder tabs and the messages of the chosen
 * folder. State is shared through providers: a tap on a tab or row writes the folder or selected
 * message there, and EmailCenter::refresh() reads it back and hands it to the tabs, the model and
 * the page stack. The model turns messages into roles, and the delegate paints from those. Sync
 * and mark-as-read run as coroutines that nobody awaits and that may outlive the widget; on
 * success they invalidate the inbox provider so that the list loads again.
 */
#include "features/email/email_center.h"

#include "core/i18n/app_localizations.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_icons.h"
#include "core/theme/app_theme.h"
#include "data/providers/messaging_providers.h"
#include "data/providers/repository_providers.h"
#include "data/providers/shell_selections.h"
#include "domain/contracts/repositories.h"
#include "features/email/compose_dialog.h"
#include "features/email/mail_group_dialog.h"
#include "kit/async/fire_and_forget.h"
#include "shared/async_view.h"
#include "shared/progress_ring.h"
#include "shared/state_views.h"

#include <QHBoxLayout>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace tervanis {

namespace {

// The folder keys held by emailFolderProvider. The code tests only for kSent, so any other value
// counts as the inbox.
const QString kInbox = QStringLiteral("inbox");
const QString kSent = QStringLiteral("sent");
constexpr int kAvatarPx = 36;
constexpr int kHeaderIconPx = 20;
constexpr int kTabIconPx = 15;
constexpr int kClipPx = 13;
constexpr int kDotPx = 8;
constexpr int kBarWidth = 3;

// Who the mail was exchanged with: the first recipient in the sent folder, else the sender. A sent
// mail without recipients gives an empty string, for which data() substitutes "?" in the avatar
// label.
QString counterpart(const EmailMessage &message, bool sentFolder)
{
    if (sentFolder) {
        return message.toEmails.isEmpty() ? QString() : message.toEmails.constFirst();
    }
    // A sender name of nothing but spaces counts as missing, and the address takes its place.
    const QString name = message.fromName.trimmed();
    return name.isEmpty() ? message.fromEmail : name;
}

// The body font in whole pixels, since setPixelSize() takes an int: the row's time, asked for at
// 10.5, comes out at 11.
QFont pixelFont(qreal pixels, int weight)
{
    QFont font = AppTheme::bodyMedium().font();
    font.setPixelSize(qRound(pixels));
    font.setWeight(QFont::Weight(weight));
    return font;
}

} // namespace

// Splits at whitespace, "@" and dots, then takes the first character of the first two parts:
// "sales.team" gives "ST" and "newsletter" gives "N". An empty label gives "@", so the circle is
// not left blank.
QString emailInitials(const QString &label)
{
    static const QRegularExpression separators(QStringLiteral("[\\s@.]+"));
    const QStringList parts = label.trimmed().split(separators);
    QString initials;
    // An empty part uses up one of the two places. A label such as ".ab" splits into "" and "ab"
    // and gives just "A".
    for (qsizetype i = 0; i < qMin<qsizetype>(2, parts.size()); ++i) {
        if (!parts.at(i).isEmpty()) {
            initials += parts.at(i).at(0);
        }
    }
    initials = initials.toUpper();
    return initials.isEmpty() ? QStringLiteral("@") : initials;
}

// Fills the circle with a 14 percent tint of the colour the initials are drawn in. The painter is
// saved and restored, so callers keep their own pen, brush and font.
void paintEmailAvatar(QPainter &painter, const QRectF &box, const QString &label, bool highlighted)
{
    const QColor colour = highlighted ? AppColors::brand() : AppColors::textMuted();
    QColor fill = colour;
    fill.setAlphaF(0.14);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawEllipse(box);
    painter.setPen(colour);
    // The letters scale with the circle: a 36 px avatar gives 0.36 * 36 = 12.96, rounded to 13 px.
    painter.setFont(pixelFont(0.36 * box.height(), 700));
    painter.drawText(box, Qt::AlignCenter, emailInitials(label));
    painter.restore();
}

EmailListModel::EmailListModel(QObject *parent) : QAbstractListModel(parent) { }

void EmailListModel::setMessages(const QList<EmailMessage> &messages, bool sentFolder)
{
    // A refresh for another reason (the selection) must not reset the view and its scroll position.
    const auto fingerprint = [](const EmailMessage &m) {
        // These are the fields that decide whether the list counts as changed. A role in data()
        // that shows another field needs that field here too, or the row keeps its old value after
        // a reload.
        return QStringList {m.id, m.fromName, m.fromEmail, m.toEmails.join(QLatin1Char(',')), m.subject, m.date,
            m.isRead ? QStringLiteral("1") : QStringLiteral("0"),
            m.hasAttachments ? QStringLiteral("1") : QStringLiteral("0")};
    };
    // The folder is compared as well, because the same messages read differently as sent mail. The
    // sizes must match before std::equal runs, as it walks m_messages for as long as the new list
    // lasts.
    if (sentFolder == m_sent && messages.size() == m_messages.size()
        && std::equal(messages.cbegin(), messages.cend(), m_messages.cbegin(),
            [&](const EmailMessage &a, const EmailMessage &b) { return fingerprint(a) == fingerprint(b); })) {
        return;
    }
    beginResetModel();
    m_messages = messages;
    // Set inside the reset together with the messages, since title, avatar label and highlight all
    // depend on it.
    m_sent = sentFolder;
    endResetModel();
}

// Reports the whole range as changed, so the row that loses the mark and the one that gains it are
// both repainted without being looked up. This is no reset, so the scroll position stays.
void EmailListModel::setSelectedId(const std::optional<QString> &id)
{
    if (id == m_selectedId) {
        return;
    }
    m_selectedId = id;
    // An empty list has no first or last row to name in the signal.
    if (!m_messages.isEmpty()) {
        Q_EMIT dataChanged(index(0), index(rowCount() - 1), {SelectedRole});
    }
}

int EmailListModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat, so a valid parent, meaning a row, has no children.
    return parent.isValid() ? 0 : int(m_messages.size());
}

QVariant EmailListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    const EmailMessage &message = m_messages.at(index.row());
    // The "?" stands in for the avatar only. The title of a sent mail without recipients is the
    // bare prefix.
    const QString label = m_sent && message.toEmails.isEmpty() ? QStringLiteral("?") : counterpart(message, m_sent);
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
    case TitleRole:
        return m_sent ? AppLocalizations::current().emailToPrefix() + counterpart(message, true) : label;
    case SubtitleRole:
        return message.subject;
    case AvatarLabelRole:
        return label;
    case HighlightedRole:
        // Unread marks belong to the inbox; a sent mail is not highlighted, whatever its read flag
        // says.
        return !m_sent && !message.isRead;
    case WhenRole:
        return message.whenShort();
    case AttachmentRole:
        return message.hasAttachments;
    case SelectedRole:
        return m_selectedId.has_value() && *m_selectedId == message.id;
    case IdRole:
        return message.id;
    default:
        return {};
    }
}

// Lays the row out from both ends: bar and avatar from the left, time and marks from the right.
// Title and subject get the width left between them and are elided to fit.
void EmailRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    painter->save();
    const QRect row = option.rect;
    // Selection wins over hover, so the pointer does not change the look of the selected row.
    if (index.data(EmailListModel::SelectedRole).toBool()) {
        painter->fillRect(row, AppColors::brandSoft());
        painter->fillRect(QRect(row.left(), row.top(), kBarWidth, row.height()), AppColors::brand());
    } else if (option.state & QStyle::State_MouseOver) {
        painter->fillRect(row, AppColors::surfaceSunken());
    }
    // The bar's width is set aside in every row, selected or not, so the content does not shift
    // when the selection moves.
    const int left = row.left() + kBarWidth + 12;
    // QRect::center() rounds down, and the 1 makes up for it. In a row 60 px high starting at 0
    // the centre is 29, so the avatar starts at 29 - 18 + 1 = 12 and ends at 48, with 12 px free
    // on both sides.
    const QRectF avatar(left, row.center().y() - kAvatarPx / 2.0 + 1, kAvatarPx, kAvatarPx);
    const bool highlighted = index.data(EmailListModel::HighlightedRole).toBool();
    paintEmailAvatar(*painter, avatar, index.data(EmailListModel::AvatarLabelRole).toString(), highlighted);

    // Trailing column: time, then the clip and the unread dot.
    const QFont timeFont = pixelFont(10.5, 400);
    const QString when = index.data(EmailListModel::WhenRole).toString();
    // At least 13 + 8 + 4 = 25 px, so the clip and the dot fit side by side even under a very
    // short time.
    const int trailingWidth = qMax(QFontMetrics(timeFont).horizontalAdvance(when), kClipPx + kDotPx + 4);
    const int right = row.right() - 12;
    const QRect trailing(right - trailingWidth, row.top(), trailingWidth, row.height());
    const int timeHeight = QFontMetrics(timeFont).height();
    const int markHeight = qMax(kClipPx, kDotPx);
    const int top = row.center().y() - (timeHeight + 4 + markHeight) / 2;
    painter->setFont(timeFont);
    painter->setPen(AppColors::textFaint());
    painter->drawText(QRect(trailing.left(), top, trailingWidth, timeHeight), Qt::AlignRight | Qt::AlignVCenter, when);
    // Marks are placed from the right edge inwards. QRect::right() is the last pixel inside the
    // rectangle, hence the + 1 where each mark's left edge is worked out.
    int markRight = trailing.right();
    const int markTop = top + timeHeight + 4;
    if (highlighted) {
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(AppColors::brand());
        painter->drawEllipse(QRectF(markRight - kDotPx + 1, markTop + (markHeight - kDotPx) / 2.0, kDotPx, kDotPx));
        // Moves the clip left by 8 + 4 = 12 px to clear the dot. In a read mail the clip takes the
        // edge itself.
        markRight -= kDotPx + 4;
    }
    if (index.data(EmailListModel::AttachmentRole).toBool()) {
        painter->setFont(AppIcons::font(kClipPx));
        painter->setPen(AppColors::textMuted());
        painter->drawText(QRect(markRight - kClipPx + 1, markTop, kClipPx, markHeight), Qt::AlignCenter,
            AppIcons::glyph(AppIcons::attachFile));
    }

    const int textLeft = int(avatar.right()) + 10;
    const int textWidth = trailing.left() - 8 - textLeft;
    const QFont titleFont = AppTheme::labelLarge().font();
    const QFont subtitleFont = pixelFont(12, 400);
    const int titleHeight = QFontMetrics(titleFont).height();
    const int subtitleHeight = QFontMetrics(subtitleFont).height();
    const int textTop = row.center().y() - (titleHeight + 2 + subtitleHeight) / 2;
    painter->setFont(titleFont);
    painter->setPen(AppColors::text());
    painter->drawText(QRect(textLeft, textTop, textWidth, titleHeight), Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetrics(titleFont).elidedText(index.data(EmailListModel::TitleRole).toString(), Qt::ElideRight, textWidth));
    painter->setFont(subtitleFont);
    painter->setPen(AppColors::textFaint());
    painter->drawText(QRect(textLeft, textTop + titleHeight + 2, textWidth, subtitleHeight),
        Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetrics(subtitleFont)
            .elidedText(index.data(EmailListModel::SubtitleRole).toString(), Qt::ElideRight, textWidth));
    painter->restore();
}

QSize EmailRowDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    // The list stretches every row to its own width. The option's width depends on when the view asks: for a list
    // made again while its pane was still being laid out it was wider than the pane, and the rows outgrew it, with
    // a sideways scroll bar and the dates out of sight.
    return QSize(1, rowHeight);
}

MailFolderTabs::MailFolderTabs(QWidget *parent)
    : QWidget(parent), m_inbox(new QPushButton(this)), m_sent(new QPushButton(this))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_inbox->setObjectName(QStringLiteral("inboxTab"));
    m_sent->setObjectName(QStringLiteral("sentTab"));
    for (QPushButton *tab : {m_inbox, m_sent}) {
        tab->setFlat(true);
        tab->setCursor(Qt::PointingHandCursor);
        tab->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        row->addWidget(tab, 1);
    }
    // A click only reports the key. The tabs change their look when the owner answers with
    // setFolder(), so they follow the provider and not the mouse.
    connect(m_inbox, &QPushButton::clicked, this, [this] { Q_EMIT tapped(kInbox); });
    connect(m_sent, &QPushButton::clicked, this, [this] { Q_EMIT tapped(kSent); });
    setObjectName(QStringLiteral("mailFolderTabs"));
    // A plain QWidget subclass does not paint its style sheet's border without this attribute. The
    // selector by object name keeps that border off the buttons inside.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#mailFolderTabs { border-bottom: 1px solid %1; }")
                      .arg(AppColors::border().name(QColor::HexArgb)));
    // Gives the buttons their first labels, icons and colours, which are set nowhere else.
    setFolder(kInbox);
}

QPushButton *MailFolderTabs::tab(const QString &key) const
{
    return key == kSent ? m_sent : m_inbox;
}

// Sets the labels afresh along with the colours, so a refresh after a change of language also
// translates the tabs.
void MailFolderTabs::setFolder(const QString &folder)
{
    const AppLocalizations l10n = AppLocalizations::current();
    const QString current = folder == kSent ? kSent : kInbox;
    const struct
    {
        QPushButton *button;
        QString key;
        char16_t icon;
        QString label;
    } tabs[] = {
        {m_inbox, kInbox, AppIcons::inbox, l10n.emailInbox()}, {m_sent, kSent, AppIcons::send, l10n.emailSentFolder()}};
    for (const auto &tab : tabs) {
        const bool active = tab.key == current;
        const QColor colour = active ? AppColors::brand() : AppColors::textMuted();
        tab.button->setText(tab.label);
        tab.button->setIcon(AppIcons::icon(tab.icon, colour, kTabIconPx));
        tab.button->setProperty("active", active);
        // The inactive tab keeps a transparent 2 px border, so both tabs have the same height and
        // the text does not jump when the active one changes.
        tab.button->setStyleSheet(
            QStringLiteral("QPushButton { color: %1; font-size: 12.5px; font-weight: %2; border: none;"
                           " border-bottom: 2px solid %3; border-radius: 0; padding: 10px 0 8px 0; }")
                .arg(colour.name(QColor::HexArgb), active ? QStringLiteral("600") : QStringLiteral("500"),
                    active ? AppColors::brand().name(QColor::HexArgb) : QStringLiteral("transparent")));
    }
}

SyncButton::SyncButton(QWidget *parent)
    : QWidget(parent), kit::Consumer(this), m_button(new QToolButton(this)), m_ring(new ProgressRing(16, this))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    m_button->setObjectName(QStringLiteral("sync"));
    m_button->setAutoRaise(true);
    m_button->setIcon(AppIcons::icon(AppIcons::sync, AppColors::textMuted(), kHeaderIconPx));
    m_button->setToolTip(AppLocalizations::current().emailSync());
    m_button->setAccessibleName(m_button->toolTip());
    row->addWidget(m_button);
    row->addWidget(m_ring);
    m_ring->hide();
    connect(m_button, &QToolButton::clicked, this, &SyncButton::sync);
    startWatching();
}

// Ignores calls while a sync is running. The flag is already set when this returns, because the
// coroutine starts at once and sets it before its first await.
void SyncButton::sync()
{
    if (m_syncing) {
        return;
    }
    kit::fireAndForget(runSync());
}

// The button, its window and the provider container may each be gone once the await returns.
// Whatever is needed later is therefore fetched beforehand as a guarded, weak or shared handle,
// and checked before use.
QCoro::Task<> SyncButton::runSync()
{
    QPointer<SyncButton> self(this);
    // Held apart from the button, so the notice still appears when the pane has gone but its
    // window is open.
    QPointer<QWidget> host = window();
    kit::ProviderContainer &container = widgetRef().container();
    const kit::WeakContainer weak(container);
    const std::shared_ptr<EmailRepository> repository = container.read(emailRepositoryProvider);
    setSyncing(true);
    const AppLocalizations l10n = AppLocalizations::current();
    QString notice;
    try {
        co_await repository->sync();
        if (auto *live = weak.get()) {
            live->invalidate(emailInboxProvider);
        }
        notice = l10n.emailInboxSynced();
    } catch (...) {
        notice = l10n.emailSyncFailed();
    }
    if (host) {
        showEmailNotice(host, notice);
    }
    // Members may be touched again only behind this check. It is reached after success and failure
    // alike, so the button comes back in both cases.
    if (self) {
        setSyncing(false);
    }
}

void SyncButton::setSyncing(bool syncing)
{
    m_syncing = syncing;
    m_button->setEnabled(!syncing);
    m_button->setVisible(!syncing);
    m_ring->setVisible(syncing);
}

// Widgets made here without a parent get one when they are added to a layout, the stack or the
// header. The model and the delegate need theirs explicitly, as a view takes ownership of neither.
EmailCenter::EmailCenter(QWidget *parent)
    : QWidget(parent)
    , kit::Consumer(this)
    , m_group(new QToolButton)
    , m_compose(new QToolButton)
    , m_sync(new SyncButton)
    , m_tabs(new MailFolderTabs(this))
    , m_async(new AsyncView(nullptr, this))
    , m_pages(new QStackedWidget)
    , m_empty(new ListEmpty(AppIcons::mail, QString()))
    , m_list(new QListView)
    , m_model(new EmailListModel(this))
{
    const AppLocalizations l10n = AppLocalizations::current();
    auto *actions = new QWidget;
    auto *actionRow = new QHBoxLayout(actions);
    actionRow->setContentsMargins(0, 0, 0, 0);
    actionRow->setSpacing(2);
    m_group->setObjectName(QStringLiteral("createGroup"));
    m_group->setAutoRaise(true);
    m_group->setIcon(AppIcons::icon(AppIcons::groupAdd, AppColors::textMuted(), kHeaderIconPx));
    setControlText(m_group, l10n.mailGroupCreate());
    connect(m_group, &QToolButton::clicked, this, [this] { showCreateGroupDialog(this); });
    actionRow->addWidget(m_group);
    m_compose->setObjectName(QStringLiteral("compose"));
    m_compose->setAutoRaise(true);
    m_compose->setIcon(AppIcons::icon(AppIcons::editNote, AppColors::brand(), kHeaderIconPx));
    setControlText(m_compose, l10n.emailCompose());
    connect(m_compose, &QToolButton::clicked, this, [this] { showComposeDialog(this); });
    actionRow->addWidget(m_compose);
    actionRow->addWidget(m_sync);
    m_header = new PanelHeader(l10n.emailPaneTitle(), actions, this);

    m_list->setObjectName(QStringLiteral("emailList"));
    m_list->setModel(m_model);
    m_list->setItemDelegate(new EmailRowDelegate(m_list));
    // Lets the view measure one row for all, which holds because the delegate's size hint is the
    // same for each row.
    m_list->setUniformItemSizes(true);
    // The selected row comes from selectedEmailProvider by way of SelectedRole. A selection of the
    // view's own would be a second state beside it.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setMouseTracking(true);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setStyleSheet(QStringLiteral("QListView { padding-top: 4px; padding-bottom: 8px; }"));
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex &index) { openMessage(index.row()); });
    m_pages->addWidget(m_list);
    m_pages->addWidget(m_empty);
    m_async->setContent(m_pages);
    m_async->setKeepData(false);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_header);
    column->addWidget(m_tabs);
    column->addWidget(m_async, 1);

    connect(m_tabs, &MailFolderTabs::tapped, this, [this](const QString &key) {
        widgetRef().set(emailFolderProvider, key);
        // Drops the selection too, so that no message of the folder just left stays selected.
        widgetRef().set(selectedEmailProvider, std::nullopt);
    });
    // Replaces the texts set once in the constructor. The refresh sees to the tabs and the text of
    // an empty folder.
    connect(AppLocalizations::notifier(), &LocaleNotifier::localeChanged, this, [this] {
        const AppLocalizations texts = AppLocalizations::current();
        m_header->setTitle(texts.emailPaneTitle());
        m_group->setToolTip(texts.mailGroupCreate());
        m_compose->setToolTip(texts.emailCompose());
        m_sync->button()->setToolTip(texts.emailSync());
        widgetRef().scheduleRefresh();
    });
    // Comes last, when the widgets that refresh() writes to exist.
    startWatching();
}

// Brings the pane in line with the providers. Folder and selection are applied first, in any
// state; loading and error then return early and leave the model's messages alone. A reload that
// brings the same list therefore passes setMessages() without a reset.
void EmailCenter::refresh(kit::WidgetRef &ref)
{
    const AppLocalizations l10n = AppLocalizations::current();
    m_folder = ref.watch(emailFolderProvider);
    const bool sent = m_folder == kSent;
    m_tabs->setFolder(m_folder);
    const auto &listProvider = sent ? emailSentProvider : emailInboxProvider;
    const auto messages = ref.watch(listProvider);
    // Set on each refresh with the folder captured by value, so a retry reloads the list that was
    // being shown.
    m_async->setRetry([this, sent] { widgetRef().invalidate(sent ? emailSentProvider : emailInboxProvider); });
    const std::optional<EmailMessage> selected = ref.watch(selectedEmailProvider);
    m_model->setSelectedId(selected ? std::optional<QString>(selected->id) : std::nullopt);
    if (messages.isLoading()) {
        m_async->setStatus(AsyncStatus::loadingState());
        return;
    }
    if (messages.hasError()) {
        m_async->setStatus(AsyncStatus::error(failureKindOf(messages.error())));
        return;
    }
    m_model->setMessages(messages.value(), sent);
    if (messages.value().isEmpty()) {
        // The icon is fixed at construction, so the empty view is made for the folder shown.
        delete m_empty;
        // Deleting the old page also takes it out of the stack, which so keeps two pages: the list
        // and this one.
        m_empty = new ListEmpty(
            sent ? AppIcons::send : AppIcons::mail, sent ? l10n.emailSentEmpty() : l10n.emailInboxEmpty());
        m_pages->addWidget(m_empty);
        m_pages->setCurrentWidget(m_empty);
    } else {
        m_pages->setCurrentWidget(m_list);
    }
    m_async->setStatus(AsyncStatus::data());
}

// Selects the message first and then marks it read in the background if it is an unread one from
// the inbox. Rows out of range are ignored.
void EmailCenter::openMessage(int row)
{
    if (row < 0 || row >= m_model->rowCount()) {
        return;
    }
    // A copy, since it is still needed after the providers below have been set.
    const EmailMessage message = m_model->messageAt(row);
    kit::ProviderContainer &container = widgetRef().container();
    container.set(selectedEmailProvider, std::optional<EmailMessage>(message));
    container.set(drillInProvider, true);
    if (m_folder == kSent || message.isRead) {
        return;
    }
    const std::shared_ptr<EmailRepository> repository = container.read(emailRepositoryProvider);
    // Not awaited: the reader opens at once; the dot goes when the inbox reloads.
    kit::fireAndForget(
        [](std::shared_ptr<EmailRepository> repository, kit::WeakContainer container, QString id) -> QCoro::Task<> {
            // The lambda captures nothing and takes its values as parameters: these are kept in
            // the coroutine's frame, while captures would die with the temporary lambda at the
            // first suspension.
            try {
                co_await repository->markRead(id);
            } catch (...) {
                co_return; // a failed mark is silent
            }
            // Yields null once the container is gone; there is then no inbox left to reload.
            if (auto *live = container.get()) {
                live->invalidate(emailInboxProvider);
            }
        }(repository, kit::WeakContainer(container), message.id));
}

} // namespace tervanis

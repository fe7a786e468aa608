/*
 * Builds a modal sheet in which the user picks one colleague for a direct chat or the members of a
 * group, and asks the repository to create the room. ask() opens the sheet and waits; the watched
 * user list reaches refresh(), and applyUsers() filters it by the search text into the model and
 * picks the page to show. Row clicks change m_chosen, which create() turns into a room id in
 * m_result before it closes the sheet. While that request runs m_busy is set, and ticks, dismissal
 * and a second request are refused.
 */
#include "features/chat/new_chat_sheet.h"

#include "core/i18n/app_localizations.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_icons.h"
#include "core/theme/app_theme.h"
#include "data/providers/internal_chat_providers.h"
#include "data/providers/repository_providers.h"
#include "domain/contracts/repositories.h"
#include "kit/async/fire_and_forget.h"
#include "kit/async/signal_wait.h"
#include "shared/plain_label.h"
#include "shared/snack_bar.h"
#include "features/chat/chat_icons.h"
#include "features/chat/user_check_model.h"
#include "shared/progress_ring.h"
#include "shared/search_field.h"
#include "shared/search_key.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace tervanis {

namespace {

constexpr int segmentIconSize = 16;
constexpr int ringSize = 22;

// Makes a mode button without its text: retranslate() sets that, so a change of language reaches
// it too.
QToolButton *segment(char16_t icon, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setCheckable(true);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setIcon(AppIcons::icon(icon, AppColors::textMuted(), segmentIconSize));
    button->setProperty("tvRole", QStringLiteral("outlined"));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

// Members are created in the order the header declares them, so m_pages exists before the pages
// that take it as parent. retranslate() and startWatching() stay at the end, because retranslate()
// and refresh() reach into the widgets and the model set up before them.
NewChatSheet::NewChatSheet(kit::ProviderContainer *container, QWidget *parent)
    : QDialog(parent)
    , kit::Consumer(this, container)
    , m_title(plainLabel({}, this))
    , m_direct(segment(AppIcons::person, this))
    , m_groupButton(segment(AppIcons::group, this))
    , m_close(new QToolButton(this))
    , m_groupName(new QLineEdit(this))
    , m_search(new SearchField(QString(), {}, this))
    , m_pages(new QStackedWidget(this))
    , m_loadingPage(new QWidget(m_pages))
    , m_message(plainLabel({}, m_pages))
    , m_list(new QListView(m_pages))
    , m_model(new UserCheckModel(this))
    , m_create(new QPushButton(this))
{
    setModal(true);
    setProperty("tvRole", QStringLiteral("page"));

    QFont titleFont(QString::fromLatin1(AppTheme::fontFamily));
    titleFont.setPixelSize(15);
    titleFont.setWeight(QFont::DemiBold);
    m_title->setFont(titleFont);
    m_close->setProperty("tvRole", QStringLiteral("iconButton"));
    m_close->setIcon(AppIcons::icon(AppIcons::close, AppColors::textMuted(), 20));
    auto *modes = new QButtonGroup(this);
    modes->setExclusive(true);
    modes->addButton(m_direct);
    modes->addButton(m_groupButton);
    m_direct->setChecked(true);

    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(m_title, 1);
    header->addWidget(m_direct);
    header->addWidget(m_groupButton);
    header->addWidget(m_close);

    auto *loading = new QVBoxLayout(m_loadingPage);
    loading->addWidget(new ProgressRing(ringSize, m_loadingPage), 0, Qt::AlignCenter);
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    m_message->setProperty("tvRole", QStringLiteral("muted"));
    m_list->setModel(m_model);
    m_list->setItemDelegate(new UserCheckDelegate(m_list));
    m_list->setUniformItemSizes(true);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setMouseTracking(true);
    // The ticks live in m_chosen and the model, so the view's own selection is off and cannot show
    // a second, different choice.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_pages->addWidget(m_loadingPage);
    m_pages->addWidget(m_message);
    m_pages->addWidget(m_list);

    m_create->setProperty("tvRole", QStringLiteral("primary"));
    m_create->setCursor(Qt::PointingHandCursor);
    // Enter in a dialog presses an auto-default push button; without this, Enter in a text field
    // could start create().
    m_create->setAutoDefault(false);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 16, 16);
    column->setSpacing(10);
    column->addLayout(header);
    column->addWidget(m_groupName);
    column->addWidget(m_search);
    column->addWidget(m_pages, 1);
    column->addWidget(m_create);

    // setChecked() does not send clicked, so updateControls() can set the mode buttons without
    // leading back here.
    connect(m_direct, &QToolButton::clicked, this, [this] { setGroupMode(false); });
    connect(m_groupButton, &QToolButton::clicked, this, [this] { setGroupMode(true); });
    connect(m_close, &QToolButton::clicked, this, &NewChatSheet::reject);
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_query = text;
        applyUsers();
    });
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex &index) { toggleRow(index.row()); });
    connect(m_create, &QPushButton::clicked, this, [this] { kit::fireAndForget(create()); });
    connect(AppLocalizations::notifier(), &LocaleNotifier::localeChanged, this, [this] {
        retranslate();
        // The text of the message page is written by applyUsers(), so that has to run again in the
        // new language.
        applyUsers();
    });
    retranslate();
    startWatching();
}

// open() returns at once and the coroutine waits without blocking the event loop. The sheet
// belongs to parent and may be deleted meanwhile; the QPointer is null then and there is no
// answer. A dismissed sheet gives none either, because only create() sets m_result.
QCoro::Task<std::optional<QString>> NewChatSheet::ask(kit::ProviderContainer *container, QWidget *parent)
{
    QPointer<NewChatSheet> sheet = new NewChatSheet(container, parent);
    sheet->open();
    // A sheet that goes with its window never says finished: that wait ends too, with no answer.
    co_await kit::waitForSignal(sheet.data(), &QDialog::finished);
    if (!sheet) {
        co_return std::nullopt;
    }
    const std::optional<QString> answer = sheet->answer();
    // Deletion is left to the event loop, since the coroutine may have been resumed from inside
    // the sheet's own finished signal.
    sheet->deleteLater();
    co_return answer;
}

QLineEdit *NewChatSheet::groupNameField() const
{
    return m_groupName;
}

void NewChatSheet::showEvent(QShowEvent *event)
{
    placeOverParent();
    QDialog::showEvent(event);
}

void NewChatSheet::placeOverParent()
{
    // A sheet along the bottom of the window, 70 % of its height.
    const QWidget *host = parentWidget() ? parentWidget()->window() : nullptr;
    if (!host) {
        return;
    }
    const QRect area = host->geometry();
    const int height = int(area.height() * heightFactor);
    // QRect::bottom() is top + height - 1, hence the + 1. For a window at top 100 with height
    // 1000, bottom() is 1099 and the sheet is 700 high: it starts at 1099 - 700 + 1 = 400 and ends
    // level with the window.
    setGeometry(area.left(), area.bottom() - height + 1, area.width(), height);
}

void NewChatSheet::retranslate()
{
    const AppLocalizations &l10n = AppLocalizations::current();
    setWindowTitle(l10n.ichatNewChatOrGroup());
    m_direct->setText(l10n.ichatDirectMode());
    m_groupButton->setText(l10n.ichatGroupMode());
    setControlText(m_close, l10n.ichatClose());
    m_groupName->setPlaceholderText(l10n.ichatGroupName());
    m_groupName->setAccessibleName(l10n.ichatGroupName());
    m_search->setPlaceholderText(l10n.ichatSearchUser());
    updateControls();
}

// A reload counts as loading even when an older value is at hand, so the ring replaces the list
// until it ends. m_users is empty both while loading and after a failure; only m_usersFailed tells
// the two apart.
void NewChatSheet::refresh(kit::WidgetRef &ref)
{
    const auto users = ref.watch(internalUsersProvider);
    m_usersFailed = !users.isLoading() && users.hasError();
    m_users = users.isLoading() || users.hasError() ? std::nullopt : users.valueOrNull();
    applyUsers();
}

void NewChatSheet::applyUsers()
{
    const AppLocalizations &l10n = AppLocalizations::current();
    // Failure is tested before the missing list, because m_users is empty then as well and the
    // ring would otherwise show instead of the message.
    if (m_usersFailed) {
        m_message->setText(l10n.ichatUsersFailed());
        m_pages->setCurrentWidget(m_message);
        m_model->setUsers({});
        return;
    }
    if (!m_users) {
        m_pages->setCurrentWidget(m_loadingPage);
        return;
    }
    QList<ChatUser> shown;
    for (const ChatUser &user : *m_users) {
        if (matchesQuery(m_query, {user.name, user.email, user.role})) {
            shown.append(user);
        }
    }
    m_model->setUsers(shown);
    // The whole choice is passed on, not just its visible part: a user ticked before the search
    // narrowed the list stays in m_chosen and still counts in create().
    m_model->setChosen(m_chosen);
    if (shown.isEmpty()) {
        m_message->setText(m_users->isEmpty() ? l10n.ichatNoOtherUsers() : l10n.ichatNoUserMatches());
        m_pages->setCurrentWidget(m_message);
    } else {
        m_pages->setCurrentWidget(m_list);
    }
}

QString NewChatSheet::placeholderText() const
{
    return m_pages->currentWidget() == m_message ? m_message->text() : QString();
}

// Each call drops the ticks, because the modes accept different numbers of users: three members
// ticked for a group would break the rule of one in a direct chat.
void NewChatSheet::setGroupMode(bool group)
{
    m_group = group;
    m_chosen.clear();
    m_model->setChosen(m_chosen);
    updateControls();
}

// The row counts within the filtered model, not within m_users, so the id is looked up there. In a
// group a click adds or removes its user. In a direct chat it replaces the choice: with a chosen,
// a click on b leaves b, and another click on b leaves nobody.
void NewChatSheet::toggleRow(int row)
{
    if (m_busy || row < 0 || row >= m_model->users().size()) {
        return;
    }
    const QString id = m_model->users().at(row).id;
    const bool ticked = m_chosen.contains(id);
    if (m_group) {
        if (ticked) {
            m_chosen.removeAll(id);
        } else {
            m_chosen.append(id);
        }
    } else {
        m_chosen.clear();
        if (!ticked) {
            m_chosen.append(id);
        }
    }
    m_model->setChosen(m_chosen);
}

void NewChatSheet::updateControls()
{
    const AppLocalizations &l10n = AppLocalizations::current();
    m_title->setText(m_group ? l10n.ichatNewGroup() : l10n.ichatNewDirect());
    // An exclusive group ignores the unchecking of its checked button; checking the other one is
    // what moves the mark, so the pair of calls works in both directions.
    m_direct->setChecked(!m_group);
    m_groupButton->setChecked(m_group);
    m_groupName->setVisible(m_group);
    m_close->setEnabled(!m_busy);
    m_create->setEnabled(!m_busy);
    if (m_busy) {
        m_create->setText(l10n.ichatCreating());
    } else {
        m_create->setText(m_group ? l10n.ichatCreateGroup() : l10n.ichatOpenChat());
    }
}

// Escape, the close button and closing the window all come through here. accept() does not, which
// lets create() close the sheet while m_busy is still set.
void NewChatSheet::reject()
{
    if (!m_busy) {
        QDialog::reject();
    }
}

// m_busy is set before the wait, so a second click returns at once; each path that leaves the
// sheet open clears it again. A group needs a name that is not blank and at least one member, a
// direct chat exactly one user. The sheet may be deleted during the wait, so after it members are
// touched only while self is set.
QCoro::Task<> NewChatSheet::create()
{
    if (m_busy) {
        co_return;
    }
    QPointer<NewChatSheet> self(this);
    const AppLocalizations l10n = AppLocalizations::current();
    const auto repository = widgetRef().read(internalChatRepositoryProvider);
    m_busy = true;
    updateControls();
    QCoro::Task<QString> pending;
    if (m_group) {
        const QString name = m_groupName->text().trimmed();
        if (name.isEmpty() || m_chosen.isEmpty()) {
            SnackBar::show(this, l10n.ichatNameAndMembers());
            m_busy = false;
            updateControls();
            co_return;
        }
        pending = repository->createGroup(name, m_chosen);
    } else {
        if (m_chosen.size() != 1) {
            SnackBar::show(this, l10n.ichatChooseUser());
            m_busy = false;
            updateControls();
            co_return;
        }
        pending = repository->createDm(m_chosen.constFirst());
    }
    try {
        const QString roomId = co_await std::move(pending);
        if (self) {
            // The result is stored first, because accept() sends finished and ask() then reads the
            // answer.
            m_result = roomId;
            accept();
        }
    } catch (...) {
        if (self) {
            // The name and the ticks are left alone, so the user can try again from the same
            // state.
            SnackBar::show(this, l10n.ichatCreateFailed());
            m_busy = false;
            updateControls();
        }
    }
}

} // namespace tervanis

/*
 * Shows a searchable list of knowledge base articles in a side panel, where an article can be
 * unfolded, copied, inserted or voted on. The search field writes the query provider, and
 * KbPanel::refresh takes the articles that arrive into m_articles. rebuild() then creates the
 * cards from m_articles, m_expanded and m_votes. Cards report clicks through the callbacks in
 * Actions and leave the state to the panel, which replaces them all. Since a rebuild deletes the
 * card being clicked, card handlers have to queue it.
 */
#include "features/chat/panels/kb_panel.h"

#include "core/i18n/app_localizations.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_icons.h"
#include "core/theme/app_theme.h"
#include "data/repositories/api_kb_repository.h"
#include "features/chat/panels/side_panel_kit.h"
#include "kit/async/fire_and_forget.h"
#include "shared/snack_bar.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace tervanis {

namespace {

// The ink colours both text and icon, because a stylesheet colour does not reach an icon that is
// already drawn. Filled means white on the brand colour, otherwise dark brand ink on the soft one.
QToolButton *kbActionButton(char16_t icon, const QString &text, bool filled, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setText(text);
    const QColor ink = filled ? QColor(Qt::white) : AppColors::brandDeep();
    button->setIcon(AppIcons::icon(icon, ink, 15));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(themeFont(11.5, QFont::DemiBold));
    button->setStyleSheet(QStringLiteral("QToolButton { color: %1; background: %2; border: none; border-radius: 7px; "
                                         "padding: 4px 10px; }")
                              .arg(ink.name(), filled ? AppColors::brand().name() : AppColors::brandSoft().name()));
    return button;
}

// The card's head: a tap anywhere on it toggles the article.
class KbCardHead : public QWidget
{
public:
    KbCardHead(std::function<void()> onTap, QWidget *parent) : QWidget(parent), m_onTap(std::move(onTap))
    {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // The release must fall inside the head, so dragging off cancels the tap.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap) {
            m_onTap();
        }
    }

private:
    std::function<void()> m_onTap;
};

} // namespace

// Lays the card out for one fixed state: folded shows a snippet, expanded shows the content and
// its buttons. To show another state the panel builds a new card, so the widgets that belong to
// the other state are not created at all.
KbArticleCard::KbArticleCard(
    const KbArticle &article, bool expanded, std::optional<bool> vote, Actions actions, QWidget *parent)
    : QWidget(parent), m_id(article.id), m_expanded(expanded), m_toggle(actions.toggle)
{
    const AppLocalizations &l10n = AppLocalizations::current();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 10, 12, 10);
    column->setSpacing(6);
    auto *head = new KbCardHead(actions.toggle, this);
    auto *headColumn = new QVBoxLayout(head);
    headColumn->setContentsMargins(0, 0, 0, 0);
    headColumn->setSpacing(4);
    auto *titleRow = new QHBoxLayout;
    auto *title = panelText(article.title, 12.5, head, QFont::DemiBold);
    title->setWordWrap(true);
    // Limits the title to two lines: a line spacing of 16 gives 34 pixels.
    title->setMaximumHeight(title->fontMetrics().lineSpacing() * 2 + 2);
    auto *chevron = new QLabel(AppIcons::glyph(expanded ? AppIcons::expandLess : AppIcons::expandMore), head);
    chevron->setFont(AppIcons::font(18));
    chevron->setProperty("tvRole", QStringLiteral("muted"));
    titleRow->addWidget(title, 1, Qt::AlignTop);
    titleRow->addWidget(chevron, 0, Qt::AlignTop);
    headColumn->addLayout(titleRow);
    // The row is left out only for an expanded article without a category, as it would have
    // nothing to show.
    if (!article.category.isEmpty() || !expanded) {
        auto *meta = new QHBoxLayout;
        meta->setSpacing(6);
        if (!article.category.isEmpty()) {
            m_category = panelChip(article.category, AppColors::brandDeep(), 0, head, 10);
            m_category->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 6px; padding: 1px 6px;")
                                          .arg(AppColors::brandDeep().name(), AppColors::brandSoft().name()));
            meta->addWidget(m_category);
        }
        if (!expanded) {
            m_snippet = panelText(QString(), 11, head);
            m_snippet->setProperty("tvRole", QStringLiteral("faint"));
            m_snippet->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            m_snippet->setText(article.snippet());
            meta->addWidget(m_snippet, 1);
        } else {
            meta->addStretch(1);
        }
        headColumn->addLayout(meta);
    }
    column->addWidget(head);
    if (expanded) {
        auto *rule = new QFrame(this);
        rule->setFixedHeight(1);
        rule->setStyleSheet(QStringLiteral("background: %1;").arg(AppColors::border().name()));
        column->addWidget(rule);
        auto *content = panelText(article.content, 12, this);
        content->setWordWrap(true);
        content->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        content->setObjectName(QStringLiteral("kbContent"));
        column->addWidget(content);
        auto *row = new QHBoxLayout;
        row->setSpacing(6);
        m_copy = kbActionButton(AppIcons::contentCopy, l10n.pnlCopy(), false, this);
        m_insert = kbActionButton(AppIcons::arrowForward, l10n.pnlInsert(), true, this);
        // The handlers copy the callables because actions is a parameter that ends with the
        // constructor. They call them unchecked, so the creator has to fill in copy, insert and
        // vote, as KbPanel::rebuild does.
        connect(m_copy, &QToolButton::clicked, this, [copy = actions.copy] { copy(); });
        connect(m_insert, &QToolButton::clicked, this, [insert = actions.insert] { insert(); });
        row->addWidget(m_copy);
        row->addWidget(m_insert);
        row->addStretch(1);
        // Tests whether a vote exists, not what it says: a stored false is a vote too and shows
        // the thumb down. With a vote present the buttons are not created, so the card offers no
        // second one.
        if (vote) {
            m_voteMark = new QLabel(AppIcons::glyph(*vote ? AppIcons::thumbUp : AppIcons::thumbDown), this);
            m_voteMark->setFont(AppIcons::font(18));
            setTextColour(m_voteMark, AppColors::brand());
            row->addWidget(m_voteMark);
        } else {
            for (bool helpful : {true, false}) {
                auto *button = new QToolButton(this);
                button->setProperty("tvRole", QStringLiteral("iconButton"));
                button->setAutoRaise(true);
                button->setCursor(Qt::PointingHandCursor);
                button->setIcon(
                    AppIcons::icon(helpful ? AppIcons::thumbUp : AppIcons::thumbDown, AppColors::textMuted(), 17));
                button->setToolTip(l10n.pnlWasHelpful());
                connect(button, &QToolButton::clicked, this, [vote = actions.vote, helpful] { vote(helpful); });
                row->addWidget(button);
                (helpful ? m_up : m_down) = button;
            }
        }
        column->addLayout(row);
    }
}

// Does the same as a click on the head, without a mouse event.
void KbArticleCard::tapHead()
{
    if (m_toggle) {
        m_toggle();
    }
}

void KbArticleCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(m_expanded ? AppColors::brand() : AppColors::border(), 1));
    p.setBrush(AppColors::surface());
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
}

KbPanel::KbPanel(std::function<void(const QString &)> onInsert, std::function<void()> onClose, QWidget *parent)
    : QWidget(parent)
    , kit::Consumer(this)
    , m_onInsert(std::move(onInsert))
    , m_search(new QLineEdit(this))
    , m_clear(new QToolButton(m_search))
    , m_content(new QWidget(this))
    , m_column(new QVBoxLayout(m_content))
    , m_body(nullptr)
{
    const AppLocalizations &l10n = AppLocalizations::current();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *header = new SidePanelHeader(AppIcons::menuBook, l10n.convKnowledgeBase(), this);
    const auto reload = [this] { widgetRef().invalidate(kbArticlesProvider); };
    m_refresh = header->addButton(AppIcons::refresh, l10n.retry(), reload);
    header->addButton(AppIcons::close, l10n.convClose(), std::move(onClose));
    column->addWidget(header);

    auto *searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(12, 10, 12, 6);
    m_search->setProperty("tvRole", QStringLiteral("search"));
    m_search->setPlaceholderText(l10n.pnlSearchArticles());
    m_search->addAction(AppIcons::icon(AppIcons::search, AppColors::textMuted(), 16), QLineEdit::LeadingPosition);
    // Leaves room at the right end for the clear button, which lies on top of the edit and not in
    // a layout.
    m_search->setTextMargins(0, 0, 24, 0);
    m_clear->setIcon(AppIcons::icon(AppIcons::clear, AppColors::textMuted(), 16));
    m_clear->setAutoRaise(true);
    m_clear->setCursor(Qt::PointingHandCursor);
    m_clear->setFixedSize(22, 22);
    m_clear->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    m_clear->hide();
    searchRow->addWidget(m_search);
    column->addLayout(searchRow);
    // Worked out again at each text change because no layout follows the edit's size: at 300 by 34
    // the button of 22 goes to (272, 6). The button appears only after a text change, so it is
    // placed before it shows.
    const auto placeClear = [this] {
        m_clear->move(m_search->width() - m_clear->width() - 6, (m_search->height() - m_clear->height()) / 2);
    };
    connect(m_search, &QLineEdit::textChanged, this, [this, placeClear](const QString &text) {
        placeClear();
        m_clear->setVisible(!text.isEmpty());
    });
    // A search starts on Return; typing alone only shows or hides the clear button.
    connect(m_search, &QLineEdit::returnPressed, this, &KbPanel::runSearch);
    connect(m_clear, &QToolButton::clicked, this, [this] {
        m_search->clear();
        // clear() emits textChanged but not returnPressed, so the search has to be started here.
        runSearch();
    });

    m_column->setContentsMargins(12, 6, 12, 12);
    m_column->setSpacing(8);
    // Every opening starts from the browse list, whatever an earlier panel searched for.
    widgetRef().set(kbQueryProvider, QString());
    m_body = new SidePanelBody(AppIcons::menuBook, sidePanelScroll(m_content, this), reload, this);
    column->addWidget(m_body, 1);
    // Comes after the query is reset and m_body exists, since refresh() reads the one and uses the
    // other.
    startWatching();
}

// Folds the open article and publishes the trimmed query. The comparison must precede set(), after
// which both sides would be equal: a new query drops the votes, while repeating "refund" keeps
// them. The direct rebuild() makes the folding visible even if the query is unchanged and nothing
// is loaded.
void KbPanel::runSearch()
{
    const QString query = m_search->text().trimmed();
    m_expanded.reset();
    if (query != widgetRef().read(kbQueryProvider)) {
        m_votes.clear();
    }
    widgetRef().set(kbQueryProvider, query);
    rebuild();
}

// m_listQuery names the query that the view on screen belongs to. With the browse list shown, a
// search for "vpn" differs from it and brings up the ring; once that list is in, a refresh finds
// both equal and keeps the cards. Each finished load, including a failed or empty one, records its
// query.
void KbPanel::refresh(kit::WidgetRef &ref)
{
    const AppLocalizations &l10n = AppLocalizations::current();
    const QString query = ref.watch(kbQueryProvider);
    const auto articles = ref.watch(kbArticlesProvider);
    // Another query shows the ring until its own list arrives; a refresh of the same one keeps the list.
    if (articles.isLoading() && (!articles.isRefreshing() || query != m_listQuery)) {
        m_body->showLoading();
        return;
    }
    if (articles.isLoading()) {
        return;
    }
    if (articles.hasError()) {
        m_listQuery = query;
        m_body->showFailure(articles.error());
        return;
    }
    if (articles.value().isEmpty()) {
        m_listQuery = query;
        // Emptied so that a later rebuild() from runSearch() does not bring back cards of an
        // earlier list.
        m_articles.clear();
        m_body->showEmpty(l10n.pnlNoArticles(), l10n.pnlKbHint());
        return;
    }
    m_listQuery = query;
    m_articles = articles.value();
    rebuild();
    m_body->showContent();
}

// Direct children suffice because rebuild() gives the cards m_content as parent.
QList<KbArticleCard *> KbPanel::cards() const
{
    return m_content->findChildren<KbArticleCard *>(Qt::FindDirectChildrenOnly);
}

// Deletes the cards at once and creates new ones from the panel's state. It must not run directly
// inside a card's own signal. The stretch at the end has no widget, and deleting null does
// nothing.
void KbPanel::rebuild()
{
    while (QLayoutItem *item = m_column->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const KbArticle &article : std::as_const(m_articles)) {
        const QString id = article.id;
        KbArticleCard::Actions actions;
        actions.toggle = [this, id] {
            // Tapping the open article folds it; tapping another replaces the id, so one article
            // at most is open.
            m_expanded = m_expanded == id ? std::nullopt : std::optional<QString>(id);
            // The card is being clicked; it is replaced once its click has finished.
            QMetaObject::invokeMethod(this, &KbPanel::rebuild, Qt::QueuedConnection);
        };
        // The text is captured by value, so the action does not depend on m_articles, which a
        // refresh replaces.
        actions.copy = [this, content = article.content] { kit::fireAndForget(copy(content)); };
        actions.insert = [this, content = article.content] {
            if (m_onInsert) {
                m_onInsert(content);
            }
        };
        actions.vote = [this, id](bool helpful) { kit::fireAndForget(feedback(id, helpful)); };
        // contains() separates "no vote" from a stored false, which value() alone would not.
        const std::optional<bool> vote = m_votes.contains(id) ? std::optional<bool>(m_votes.value(id)) : std::nullopt;
        m_column->addWidget(new KbArticleCard(article, m_expanded == id, vote, std::move(actions), m_content));
    }
    m_column->addStretch(1);
}

// Nothing is awaited before the message, so the panel needs no guard here; co_return makes the
// function a coroutine that fireAndForget() can take.
QCoro::Task<> KbPanel::copy(QString content)
{
    QGuiApplication::clipboard()->setText(content);
    SnackBar::show(window(), AppLocalizations::current().pnlArticleCopied());
    co_return;
}

// Records the vote before sending, so a second click on the same article returns early and a
// rebuild shows the mark at once. If sending fails, the vote is taken back and the buttons return.
// The parameters are copies because the card that started this is replaced during the wait.
QCoro::Task<> KbPanel::feedback(QString articleId, bool helpful)
{
    if (m_votes.contains(articleId)) {
        co_return;
    }
    QPointer<KbPanel> self(this);
    const AppLocalizations l10n = AppLocalizations::current();
    const auto repository = widgetRef().read(kbRepositoryProvider);
    m_votes.insert(articleId, helpful);
    // Queued because the button just clicked belongs to a card that rebuild() deletes.
    QMetaObject::invokeMethod(this, &KbPanel::rebuild, Qt::QueuedConnection);
    bool sent = false;
    try {
        auto sending = repository->feedback(articleId, helpful);
        co_await std::move(sending);
        sent = true;
    } catch (...) {
    }
    // The panel may have been closed during the wait; m_votes and window() belong to it and must
    // not be touched then.
    if (!self) {
        co_return;
    }
    if (sent) {
        SnackBar::show(window(), l10n.pnlThanksFeedback());
        co_return;
    }
    m_votes.remove(articleId);
    rebuild();
}

} // namespace tervanis

/*
 * Shows the pages assigned to the user as a painted list and records the one the user picks.
 * AppsCenter::refresh watches the page list and the chosen page, hands both to the model, and
 * switches between the list and the empty view; the delegate reads the model through its custom
 * roles. A click runs choose, which writes the page to its provider, and the highlight then comes
 * back through refresh instead of the view's own selection. The refresh button and the retry of
 * the async view both invalidate the list provider, so a reload takes the same path.
 */
#include "features/apps/apps_center.h"

#include "core/i18n/app_localizations.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_icons.h"
#include "core/theme/app_theme.h"
#include "data/providers/shell_selections.h"
#include "data/repositories/api_embedded_pages_repository.h"
#include "shared/async_status.h"
#include "shared/async_view.h"
#include "shared/painted_list.h"
#include "shared/state_views.h"

#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

namespace tervanis {

namespace {

constexpr int appRowHeight = 56;
constexpr int appTileSize = 34;

// Paints one page row: a round tile with the page's icon, its name and the description (or address).
class EmbeddedPageRowDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        return {option.rect.width(), appRowHeight};
    }

    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // The view paints its rows with one shared painter, so the changed pen, brush, font and
        // hint must be put back by restore() below.
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        const QRect row = option.rect;
        // The highlight follows the id marked in the model, not the view's selection state, so it
        // also follows a choice made elsewhere. It wins over the hover colour.
        const bool selected = index.data(EmbeddedPageListModel::SelectedRole).toBool();
        const bool hovered = option.state & QStyle::State_MouseOver;
        if (selected) {
            p->fillRect(row, AppColors::brandSoft());
            p->fillRect(QRect(row.left(), row.top(), 3, row.height()), AppColors::brand());
        } else if (hovered) {
            p->fillRect(row, AppColors::surfaceSunken());
        }
        const QRect tile(row.left() + 14, row.top() + (row.height() - appTileSize) / 2, appTileSize, appTileSize);
        p->setPen(Qt::NoPen);
        p->setBrush(AppColors::brandSoft());
        p->drawEllipse(tile);
        p->setFont(AppIcons::font(18));
        p->setPen(AppColors::brand());
        p->drawText(tile, Qt::AlignCenter, AppIcons::glyph(char16_t(index.data(EmbeddedPageListModel::GlyphRole).toUInt())));

        // QRect::right() is left + width - 1, so the tile's right edge lies at 14 + 34 - 1 = 47
        // and the text starts 59 from the row's left. A row 300 wide leaves 299 - 12 - 59 = 228
        // for the text, and longer text is elided to that.
        const int left = tile.right() + 12;
        const int width = row.right() - 12 - left;
        QFont title = option.font;
        title.setPixelSize(13);
        title.setWeight(QFont::DemiBold);
        QFont subtitle = option.font;
        subtitle.setPixelSize(12);
        const QFontMetrics titleMetrics(title);
        const QFontMetrics subtitleMetrics(subtitle);
        // Centres the two lines and their gap of 2 as one block: with line heights 17 and 15, top
        // is (56 - 17 - 15 - 2) / 2 = 11 and the subtitle starts at 11 + 17 + 2 = 30.
        const int top = row.top() + (row.height() - titleMetrics.height() - subtitleMetrics.height() - 2) / 2;
        p->setFont(title);
        p->setPen(AppColors::text());
        p->drawText(QRect(left, top, width, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
            titleMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, width));
        p->setFont(subtitle);
        p->setPen(AppColors::textMuted());
        p->drawText(QRect(left, top + titleMetrics.height() + 2, width, subtitleMetrics.height()),
            Qt::AlignLeft | Qt::AlignVCenter,
            subtitleMetrics.elidedText(index.data(EmbeddedPageListModel::SubtitleRole).toString(), Qt::ElideRight, width));
        p->restore();
    }
};

} // namespace

char16_t embeddedPageGlyph(EmbeddedPageIcon icon)
{
    switch (icon) {
    case EmbeddedPageIcon::dashboard:
        return 0xe871;
    case EmbeddedPageIcon::chart:
        return 0xe24b; // insert_chart
    case EmbeddedPageIcon::link:
        return 0xe157;
    case EmbeddedPageIcon::form:
        return 0xe85d; // assignment
    case EmbeddedPageIcon::document:
        return 0xe873; // description
    case EmbeddedPageIcon::calendar:
        return 0xe916; // date_range
    case EmbeddedPageIcon::globe:
        return 0xe80b; // public
    case EmbeddedPageIcon::webPage:
        return 0xe051; // web
    }
    // The switch has no default, so a compiler that checks enum switches can report a new icon
    // without a glyph. A value outside the enum gets the globe's glyph.
    return 0xe80b;
}

// --- EmbeddedPageListModel ---

EmbeddedPageListModel::EmbeddedPageListModel(QObject *parent) : QAbstractListModel(parent) { }

int EmbeddedPageListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_pages.size());
}

QVariant EmbeddedPageListModel::data(const QModelIndex &index, int role) const
{
    // Refuses indexes of another model and rows past the end, which at() below must not receive.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    const EmbeddedPage &page = m_pages.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return page.name;
    case Qt::ToolTipRole:
        return page.url;
    case SubtitleRole:
        return page.description.isEmpty() ? page.url : page.description;
    case GlyphRole:
        return uint(embeddedPageGlyph(page.iconData()));
    case SelectedRole:
        return m_selectedId && *m_selectedId == page.id;
    case PageIdRole:
        return page.id;
    default:
        return {};
    }
}

void EmbeddedPageListModel::setPages(const QList<EmbeddedPage> &pages, const std::optional<QString> &selectedId)
{
    // An unchanged list avoids the reset, which would make the view drop its current item. A
    // changed choice announces SelectedRole for the whole range, as both the old and the new row
    // need repainting. With an empty list the new id is not stored, but the next non-empty list
    // differs and brings its own id through the reset below.
    if (pages == m_pages) {
        if (selectedId != m_selectedId && !m_pages.isEmpty()) {
            m_selectedId = selectedId;
            Q_EMIT dataChanged(index(0), index(int(m_pages.size()) - 1), {SelectedRole});
        }
        return;
    }
    beginResetModel();
    m_pages = pages;
    m_selectedId = selectedId;
    endResetModel();
}

const EmbeddedPage *EmbeddedPageListModel::pageAt(int row) const
{
    // The pointer goes into m_pages and holds until setPages replaces the list.
    return row >= 0 && row < m_pages.size() ? &m_pages.at(row) : nullptr;
}

// --- AppsCenter ---

AppsCenter::AppsCenter(kit::ProviderContainer *container, QWidget *parent)
    : QWidget(parent), kit::Consumer(this, container), m_model(new EmbeddedPageListModel(this))
{
    setObjectName(QStringLiteral("AppsCenter"));
    setProperty("navSection", toText(NavSection::apps));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_refresh = new QToolButton(this);
    m_refresh->setObjectName(QStringLiteral("appsRefresh"));
    m_refresh->setFont(AppIcons::font(18));
    m_refresh->setText(AppIcons::glyph(AppIcons::refresh));
    m_refresh->setAutoRaise(true);
    m_refresh->setCursor(Qt::PointingHandCursor);
    connect(m_refresh, &QToolButton::clicked, this, [this] { widgetRef().invalidate(myEmbeddedPagesProvider); });
    m_header = new PanelHeader(AppLocalizations::appsTitle(), m_refresh, this);
    column->addWidget(m_header);

    m_stack = new QStackedWidget(this);
    m_list = new QListView(m_stack);
    m_list->setObjectName(QStringLiteral("appsList"));
    setUpPaintedList(m_list, m_model, new EmbeddedPageRowDelegate(m_list));
    m_list->viewport()->setCursor(Qt::PointingHandCursor);
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex &index) { choose(index.row()); });
    m_empty = new ListEmpty(AppIcons::apps, QString(), m_stack);
    m_empty->setObjectName(QStringLiteral("appsEmpty"));
    m_stack->addWidget(m_list);
    m_stack->addWidget(m_empty);
    m_async = new AsyncView(m_stack, this);
    m_async->setRetry([this] { widgetRef().invalidate(myEmbeddedPagesProvider); });
    column->addWidget(m_async, 1);

    connect(AppLocalizations::notifier(), &LocaleNotifier::localeChanged, this,
        [this] { widgetRef().scheduleRefresh(); });
    // Comes last because refresh uses the widgets and the model created above.
    startWatching();
}

void AppsCenter::refresh(kit::WidgetRef &ref)
{
    const AppLocalizations &l10n = AppLocalizations::current();
    setControlText(m_refresh, l10n.retry());
    m_empty->setTitle(l10n.appsEmpty());

    const auto pages = ref.watch(myEmbeddedPagesProvider);
    const std::optional<EmbeddedPage> selected = ref.watch(selectedEmbeddedPageProvider);
    m_async->setStatus(asyncStatusOf(pages));
    // After a failed load the list is emptied even if an earlier value is still held.
    const QList<EmbeddedPage> list = pages.hasValue() && !pages.hasError() ? pages.value() : QList<EmbeddedPage>();
    m_model->setPages(list, selected ? std::optional<QString>(selected->id) : std::nullopt);
    m_stack->setCurrentWidget(list.isEmpty() ? static_cast<QWidget *>(m_empty) : m_list);
}

bool AppsCenter::showsEmpty() const
{
    return m_stack->currentWidget() == m_empty;
}

void AppsCenter::choose(int row)
{
    const EmbeddedPage *page = m_model->pageAt(row);
    if (!page) {
        return;
    }
    kit::WidgetRef &ref = widgetRef();
    // The optional copies the page before the call, so it does not matter if a refresh set off by
    // it replaces the model's list and leaves the pointer dangling. The choice is set before
    // drillInProvider, so code that reacts to the drill-in already finds the page.
    ref.set(selectedEmbeddedPageProvider, std::optional<EmbeddedPage>(*page));
    ref.set(drillInProvider, true);
}

} // namespace tervanis

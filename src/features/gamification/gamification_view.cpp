/*
 * Draws two gamification panes: the agent's own progress and the leaderboard. Each pane starts
 * watching its providers at the end of its constructor, and its refresh() picks one of three
 * stacked pages: a loading ring, an empty notice or the content. The progress pane builds its
 * content as widgets, and does so again only when a key made from the shown data, the language and
 * the colour mode changes. The leaderboard hands its rows to GamLeaderModel, and GamLeaderDelegate
 * paints them from the model's roles. Both panes watch gamStatsProvider, from which the
 * leaderboard takes the rank that marks the agent's own row.
 */
#include "features/gamification/gamification_view.h"

#include "core/i18n/app_localizations.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_icons.h"
#include "core/theme/app_theme.h"
#include "data/repositories/api_gamification_repository.h"
#include "shared/painted_list.h"
#include "shared/plain_label.h"
#include "shared/progress_ring.h"
#include "shared/state_views.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace tervanis {

namespace {

constexpr int gamHeaderHeight = 44;
// Used twice: as the pane's maximum width and as the width build() divides into badge columns. A
// change here moves both together.
constexpr int gamOverviewWidth = 360;
constexpr int gamChipWidth = 68;
constexpr int gamChipCircle = 48;
constexpr int gamChipSpacing = 14;
constexpr int gamMedalSize = 32;
// Amber stands for gold: besides the first medal it colours the rank banner and the leaderboard's
// CSAT chip.
const QColor gamAmber = QColor::fromRgba(0xFFF59E0B);
const QColor gamSilver = QColor::fromRgba(0xFFC0C0C0);
const QColor gamBronze = QColor::fromRgba(0xFFCD7F32);

// Takes the colour by value, so the shared constants above keep their full opacity. A result meant
// for a style sheet has to be written with name(QColor::HexArgb), since plain name() drops the
// alpha.
QColor gamAlpha(QColor colour, qreal alpha)
{
    colour.setAlphaF(alpha);
    return colour;
}

// Starts from the theme's body font and changes only size and weight, so the family follows the
// theme. The size is a qreal because some callers ask for half points, such as 10.5 for badge
// names.
QLabel *gamLabel(const QString &text, qreal pointSize, int weight, QWidget *parent)
{
    auto *label = plainLabel(text, parent);
    QFont font = AppTheme::bodyMedium().font();
    font.setPointSizeF(pointSize);
    font.setWeight(QFont::Weight(weight));
    label->setFont(font);
    return label;
}

// The glyph is one character of the icon font, so the label needs that font set to show the icon.
// The transparent background lets the tinted band or header behind it show through.
QLabel *gamIcon(char16_t glyph, int size, const QColor &colour, QWidget *parent)
{
    auto *icon = new QLabel(AppIcons::glyph(glyph), parent);
    icon->setFont(AppIcons::font(size));
    icon->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(colour.name(QColor::HexArgb)));
    return icon;
}

// The 44-px header of both panes: icon, title and a refresh button at the right.
QWidget *gamHeader(char16_t glyph, const QString &title, QToolButton *refresh, QWidget *parent)
{
    // The refresh button comes from the caller, made without a parent; setParent below gives it to
    // this header, which deletes it from then on. The caller keeps its pointer to connect the
    // click and to restyle it later.
    auto *header = new QFrame(parent);
    header->setProperty("tvRole", QStringLiteral("panelHeader"));
    header->setFixedHeight(gamHeaderHeight);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(14, 0, 8, 0);
    row->setSpacing(8);
    row->addWidget(gamIcon(glyph, 18, AppColors::brand(), header));
    auto *caption = gamLabel(title, 13, QFont::DemiBold, header);
    // gamRestyleHeader finds the title by this name, so the two strings must stay the same; with a
    // mismatch the title would keep its old language.
    caption->setObjectName(QStringLiteral("headerTitle"));
    row->addWidget(caption, 1);
    refresh->setParent(header);
    refresh->setProperty("tvRole", QStringLiteral("iconButton"));
    refresh->setIcon(AppIcons::icon(AppIcons::refresh, AppColors::textMuted(), 18));
    refresh->setToolTip(AppLocalizations::current().gamRetry());
    refresh->setCursor(Qt::PointingHandCursor);
    row->addWidget(refresh);
    return header;
}

// Puts the header's title, tooltip and icon colour back after a change of language or colours.
void gamRestyleHeader(QWidget *pane, QToolButton *refresh, const QString &title)
{
    // findChild searches the whole pane, not just its direct children, which is needed because the
    // title sits inside the header frame. When no title is found only the button is updated.
    if (auto *caption = pane->findChild<QLabel *>(QStringLiteral("headerTitle"))) {
        caption->setText(title);
    }
    refresh->setToolTip(AppLocalizations::current().gamRetry());
    refresh->setIcon(AppIcons::icon(AppIcons::refresh, AppColors::textMuted(), 18));
}

// Equal stretches above and below keep the ring in the middle at whatever height the page gets.
QWidget *gamCentredRing(int size, QWidget *parent)
{
    auto *page = new QWidget(parent);
    auto *box = new QVBoxLayout(page);
    box->addStretch(1);
    box->addWidget(new ProgressRing(size, page), 0, Qt::AlignHCenter);
    box->addStretch(1);
    return page;
}

// There is no default label, so a compiler can warn when BadgeIcon gains a value that is not
// handled here. The return after the switch catches a value outside the list and gives it the
// award glyph.
char16_t gamBadgeGlyph(BadgeIcon icon)
{
    switch (icon) {
    case BadgeIcon::award:
        return AppIcons::workspacePremium;
    case BadgeIcon::star:
        return AppIcons::star;
    case BadgeIcon::trophy:
        return AppIcons::emojiEvents;
    case BadgeIcon::flame:
        return AppIcons::localFireDepartment;
    case BadgeIcon::medal:
        return AppIcons::militaryTech;
    }
    return AppIcons::workspacePremium;
}

// A figure tile of the overview: the value large in its colour, the label under it.
QFrame *gamKpi(const QString &label, const QString &value, const QColor &colour, const char *name, QWidget *parent)
{
    auto *tile = new QFrame(parent);
    // The object name is also the selector in the style below. QLabel is itself a QFrame, so a
    // rule for plain QFrame would draw the border and background around both labels as well.
    tile->setObjectName(QLatin1String(name));
    tile->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 10px; }")
                            .arg(QLatin1String(name), AppColors::surfaceSunken().name(), AppColors::border().name()));
    auto *column = new QVBoxLayout(tile);
    column->setContentsMargins(12, 10, 12, 10);
    column->setSpacing(2);
    auto *number = gamLabel(value, 20, QFont::Bold, tile);
    // Every tile has a label called "value"; to reach a particular one, find the tile by its own
    // name first and search inside it.
    number->setObjectName(QStringLiteral("value"));
    number->setStyleSheet(QStringLiteral("color: %1; border: none;").arg(colour.name()));
    auto *caption = gamLabel(label, 11, QFont::Normal, tile);
    caption->setStyleSheet(QStringLiteral("color: %1; border: none;").arg(AppColors::textMuted().name()));
    column->addWidget(number);
    column->addWidget(caption);
    return tile;
}

// The band with the agent's rank.
QFrame *gamRankBanner(qint64 rank, const QString &label, QWidget *parent)
{
    auto *banner = new QFrame(parent);
    banner->setObjectName(QStringLiteral("rankBanner"));
    // Both tints are written as #AARRGGBB, which keeps their alpha, and the id selector holds the
    // frame to the banner itself rather than the labels in it.
    banner->setStyleSheet(QStringLiteral("QFrame#rankBanner { background: %1; border: 1px solid %2; border-radius: 12px; }")
                              .arg(gamAlpha(gamAmber, 0.12).name(QColor::HexArgb),
                                  gamAlpha(gamAmber, 0.35).name(QColor::HexArgb)));
    auto *row = new QHBoxLayout(banner);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(14);
    row->addWidget(gamIcon(AppIcons::emojiEvents, 34, gamAmber, banner));
    auto *texts = new QVBoxLayout();
    texts->setSpacing(0);
    auto *caption = gamLabel(label, 11, QFont::DemiBold, banner);
    caption->setStyleSheet(QStringLiteral("color: %1; border: none; background: transparent;").arg(AppColors::textMuted().name()));
    auto *value = gamLabel(QStringLiteral("#") + QString::number(rank), 28, QFont::ExtraBold, banner);
    value->setObjectName(QStringLiteral("rankValue"));
    value->setStyleSheet(QStringLiteral("color: %1; border: none; background: transparent;").arg(AppColors::text().name()));
    texts->addWidget(caption);
    texts->addWidget(value);
    row->addLayout(texts, 1);
    return banner;
}

// One badge: a tinted circle with the icon in the rarity colour and the name under it.
QWidget *gamBadgeChip(const GamBadge &badge, QWidget *parent)
{
    const QColor colour = QColor::fromRgba(badge.rarityColor());
    auto *chip = new QWidget(parent);
    chip->setObjectName(QStringLiteral("badgeChip"));
    chip->setFixedWidth(gamChipWidth);
    chip->setToolTip(badge.description.isEmpty() ? badge.name : badge.description);
    auto *column = new QVBoxLayout(chip);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto *circle = new QLabel(AppIcons::glyph(gamBadgeGlyph(badge.icon())), chip);
    circle->setObjectName(QStringLiteral("badgeIcon"));
    circle->setFixedSize(gamChipCircle, gamChipCircle);
    circle->setAlignment(Qt::AlignCenter);
    circle->setFont(AppIcons::font(24));
    // The three colours go in through one arg() call for strings; the radius is a number and needs
    // a call of its own, which fills the remaining %4. Half of the 48 px circle gives a radius of
    // 24, which rounds the square label into a full circle.
    circle->setStyleSheet(QStringLiteral("color: %1; background: %2; border: 1px solid %3; border-radius: %4px;")
                              .arg(colour.name(), gamAlpha(colour, 0.14).name(QColor::HexArgb),
                                  gamAlpha(colour, 0.5).name(QColor::HexArgb))
                              .arg(gamChipCircle / 2));
    column->addWidget(circle, 0, Qt::AlignHCenter);
    auto *name = gamLabel(badge.name, 10.5, QFont::DemiBold, chip);
    // A single word longer than the chip is cut with an ellipsis rather than clipped.
    QStringList words = badge.name.split(u' ');
    // Measured with the label's own font, which gamLabel has already set. Each word is cut by
    // itself, so the label can still break the name between words.
    for (QString &word : words) {
        word = name->fontMetrics().elidedText(word, Qt::ElideRight, gamChipWidth);
    }
    name->setText(words.join(u' '));
    name->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    name->setWordWrap(true);
    // Room for two lines and 2 px to spare; a name that wraps into more lines shows only the first
    // two, which keeps the rows of chips even.
    name->setMaximumHeight(name->fontMetrics().lineSpacing() * 2 + 2);
    column->addWidget(name);
    return chip;
}

// Sums up the badges as one string for the key in refresh(). The tests follow the same order as
// those in build(): loading counts only while there is neither a value nor an error, so a reload
// that still holds the old badges gives the same string and the page stays as it is.
QString gamStateKey(const kit::AsyncValue<QList<GamBadge>> &badges)
{
    if (badges.isLoading() && !badges.hasValue() && !badges.hasError()) {
        return QStringLiteral("loading");
    }
    if (badges.hasError()) {
        return QStringLiteral("error");
    }
    // Holds the fields a chip is drawn from, so a change in any of them alters the key. The
    // separator is a control character, unlikely in a badge's texts, which keeps neighbouring
    // fields apart: "ab", "c" and "a", "bc" give different strings.
    QStringList parts;
    for (const GamBadge &badge : badges.valueOrNull().value_or(QList<GamBadge>())) {
        parts << badge.name << badge.description << badge.iconName << badge.rarity;
    }
    return parts.join(QChar(0x1f));
}

} // namespace

// Rounds to one digit after the point, so 4.56 becomes "4.6" and 0 becomes "0.0". QString::number
// writes a point as the decimal sign whatever the language.
QString gamOneDecimal(double value)
{
    return QString::number(value, 'f', 1);
}

GamificationOverview::GamificationOverview(QWidget *parent)
    : QWidget(parent), kit::Consumer(this), m_refresh(new QToolButton())
{
    setObjectName(QStringLiteral("gamificationOverview"));
    // A QWidget subclass does not paint a style sheet background by itself; without this attribute
    // the surface colour set on the next line would not appear.
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("QWidget#gamificationOverview { background: %1; }").arg(AppColors::surface().name()));
    setMaximumWidth(gamOverviewWidth);
    const auto &l10n = AppLocalizations::current();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_refresh->setObjectName(QStringLiteral("gamRefresh"));
    column->addWidget(gamHeader(AppIcons::emojiEvents, l10n.gamMyProgress(), m_refresh, this));
    m_body = new QStackedWidget(this);
    m_loading = gamCentredRing(20, m_body);
    m_empty = new EmptyDetail(AppIcons::emojiEvents, l10n.gamNoData(), QString(), m_body);
    m_empty->setObjectName(QStringLiteral("gamEmpty"));
    m_scroll = new QScrollArea(m_body);
    // The page follows the width of the scroll area; with the horizontal bar off, the content has
    // to fit that width, which is why build() limits the number of chips in a row.
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // QStackedWidget shows the first page added until told otherwise, so the ring is up before any
    // data has been looked at.
    m_body->addWidget(m_loading);
    m_body->addWidget(m_empty);
    m_body->addWidget(m_scroll);
    column->addWidget(m_body, 1);
    // Invalidates the figures and the badges together, so that the pane does not set new figures
    // beside old badges. The leaderboard watches gamStatsProvider as well, so its own-row mark
    // depends on this button too.
    connect(m_refresh, &QToolButton::clicked, this, [this] {
        widgetRef().invalidate(gamStatsProvider);
        widgetRef().invalidate(gamBadgesProvider);
    });
    // Header and empty notice are changed in place. The content page has its texts and colours
    // fixed when it is built, so it is left to refresh(), whose key holds the language and the
    // colour mode and therefore differs now.
    const auto restyle = [this] {
        setStyleSheet(QStringLiteral("QWidget#gamificationOverview { background: %1; }").arg(AppColors::surface().name()));
        gamRestyleHeader(this, m_refresh, AppLocalizations::current().gamMyProgress());
        m_empty->setTitle(AppLocalizations::current().gamNoData());
        widgetRef().scheduleRefresh();
    };
    connect(AppColors::notifier(), &AppColorsNotifier::modeChanged, this, restyle);
    connect(AppLocalizations::notifier(), &LocaleNotifier::localeChanged, this, restyle);
    // Comes last because refresh() uses the stack and its pages, which must exist by then.
    startWatching();
}

GamificationOverview::~GamificationOverview() = default;

void GamificationOverview::refresh(kit::WidgetRef &ref)
{
    const auto stats = ref.watch(gamStatsProvider);
    // The error is tested before the value, so a failed load shows the empty notice even if an
    // earlier value is still held.
    if (stats.hasError()) {
        m_body->setCurrentWidget(m_empty);
        return;
    }
    if (!stats.hasValue()) {
        m_body->setCurrentWidget(m_loading);
        return;
    }
    // Reached only once there are figures. Badges that are loading or have failed do not hold the
    // pane back: build() shows a ring or a note in their place below the figures.
    const auto badges = ref.watch(gamBadgesProvider);
    const GamStats &value = stats.value();
    // Whatever build() draws has to be represented here, or a change to it would not reach the
    // screen. The CSAT figure goes in as it is shown: 4.52 and 4.54 both read "4.5" and need no
    // new page.
    const QString key = QStringList {QString::number(value.rank), QString::number(value.totalPoints),
        QString::number(value.monthPoints), QString::number(value.badgeCount), gamOneDecimal(value.avgCsat),
        gamStateKey(badges), AppLocalizations::current().localeName(), AppColors::isDark() ? QStringLiteral("d") : QStringLiteral("l")}
                            .join(u'|');
    // Done before the key is compared: after a failed load the same figures may come back, and
    // then the page already in the scroll area only has to be brought to the front again.
    m_body->setCurrentWidget(m_scroll);
    if (key == m_shownKey) {
        return;
    }
    // Skipping the build for an unchanged key also spares the scroll position and the widgets on
    // the page.
    m_shownKey = key;
    build(value, badges);
}

void GamificationOverview::build(const GamStats &stats, const kit::AsyncValue<QList<GamBadge>> &badges)
{
    const auto &l10n = AppLocalizations::current();
    // Made without a parent and handed to the scroll area at the end. All labels and tiles are
    // children of this page, so they go when it goes.
    auto *page = new QWidget();
    page->setObjectName(QStringLiteral("gamOverviewPage"));
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    column->addWidget(gamRankBanner(stats.rank, l10n.gamRank(), page));
    auto *tiles = new QGridLayout();
    tiles->setSpacing(10);
    tiles->addWidget(gamKpi(l10n.gamPoints(), QString::number(stats.totalPoints), AppColors::brand(), "kpiPoints", page), 0, 0);
    tiles->addWidget(gamKpi(l10n.gamThisMonth(), QString::number(stats.monthPoints), AppColors::brand(), "kpiMonth", page), 0, 1);
    // This count comes from the figures, not from the badge list, so it can be shown while the
    // list is still loading or has failed.
    tiles->addWidget(gamKpi(l10n.gamBadges(), QString::number(stats.badgeCount), AppColors::brevGreen(), "kpiBadges", page), 1, 0);
    tiles->addWidget(gamKpi(l10n.gamCsat(), gamOneDecimal(stats.avgCsat), AppColors::brevGreen(), "kpiCsat", page), 1, 1);
    column->addLayout(tiles);
    auto *caption = gamLabel(l10n.gamBadges(), 12, QFont::Bold, page);
    caption->setProperty("tvRole", QStringLiteral("muted"));
    column->addWidget(caption);

    // Three cases: a first load shows a small ring; an error, a missing value or an empty list
    // shows the same note; otherwise there is at least one badge. The order matters, as
    // badges.value() is read only after hasValue() has been tested.
    if (badges.isLoading() && !badges.hasValue() && !badges.hasError()) {
        column->addWidget(new ProgressRing(16, page), 0, Qt::AlignHCenter);
    } else if (badges.hasError() || !badges.hasValue() || badges.value().isEmpty()) {
        auto *none = gamLabel(l10n.gamNoBadges(), 12, QFont::Normal, page);
        none->setObjectName(QStringLiteral("noBadges"));
        none->setProperty("tvRole", QStringLiteral("faint"));
        none->setAlignment(Qt::AlignCenter);
        column->addWidget(none);
    } else {
        // Chips wrap into rows that fit the pane.
        auto *grid = new QGridLayout();
        grid->setHorizontalSpacing(gamChipSpacing);
        grid->setVerticalSpacing(gamChipSpacing);
        // The 32 is the page's left and right margin of 16 each. A row of n chips has only n - 1
        // gaps, so one gap is added to the width before dividing: (360 - 32 + 14) / (68 + 14) =
        // 342 / 82, which gives 4. Four chips take 4 * 68 + 3 * 14 = 314 of the 328 px; a fifth
        // would need 396. qMax keeps the divisor below from becoming zero.
        const int perRow = qMax(1, (gamOverviewWidth - 32 + gamChipSpacing) / (gamChipWidth + gamChipSpacing));
        int i = 0;
        for (const GamBadge &badge : badges.value()) {
            // With 4 to a row, the badge with i = 5 lands in row 1, column 1.
            grid->addWidget(gamBadgeChip(badge, page), i / perRow, i % perRow, Qt::AlignTop | Qt::AlignLeft);
            ++i;
        }
        // The empty column after the last chip takes up the spare width, so chips stay at the left
        // with even gaps instead of spreading out.
        grid->setColumnStretch(perRow, 1);
        column->addLayout(grid);
    }
    column->addStretch(1);
    // Set once the page has its layout, as QScrollArea requires. The scroll area takes ownership
    // and deletes the page it held before, so no pointer to a widget of the old page may be kept
    // past this call.
    m_scroll->setWidget(page);
}

// A flat list: only the invisible root has rows, and a row has no children.
int GamLeaderModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant GamLeaderModel::data(const QModelIndex &index, int role) const
{
    // Rejects an index that is invalid, out of range, from another model or below a row, so at()
    // is reached only with a row that exists.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    const GamLeaderRow &row = m_rows.at(index.row());
    switch (role) {
    // The delegate reads the roles below; this one gives text to Qt's own lookups, such as
    // keyboard search in a view.
    case Qt::DisplayRole:
        return QString::number(row.rank);
    case RankRole:
        return row.rank;
    case PointsRole:
        return row.totalPoints;
    case BadgesRole:
        return row.badgeCount;
    case CsatRole:
        return row.avgCsat;
    case MineRole:
        // The own row is recognised by its rank. Without a known own rank this is false for every
        // row.
        return m_ownRank && *m_ownRank == row.rank;
    default:
        return {};
    }
}

// Rows and own rank are replaced within one reset, so the view does not see new rows with an old
// mark. A reset also makes the view drop its selection and current row.
void GamLeaderModel::setRows(const QList<GamLeaderRow> &rows, std::optional<qint64> ownRank)
{
    beginResetModel();
    m_rows = rows;
    m_ownRank = ownRank;
    endResetModel();
}

// Only the height counts here, since paint() takes its width from the rectangle the view gives it.
// The gap is part of the height, and paint() leaves it free at the bottom.
QSize GamLeaderDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    return QSize(1, rowHeight + rowGap);
}

void GamLeaderDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto &l10n = AppLocalizations::current();
    // The view uses one painter for all rows, so pen, brush, font and render hint must be put back
    // by the restore() at the end; a return added in between would have to restore as well.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const bool mine = index.data(GamLeaderModel::MineRole).toBool();
    const qint64 rank = index.data(GamLeaderModel::RankRole).toLongLong();
    // Leaves 16 px at each side and the gap below. The further half pixel inwards puts the middle
    // of the 1 px border on pixel centres, so its straight edges stay sharp with antialiasing on.
    const QRectF card = QRectF(option.rect.adjusted(16, 0, -16, -rowGap)).adjusted(0.5, 0.5, -0.5, -0.5);
    painter->setPen(QPen(mine ? AppColors::brand() : AppColors::border(), 1));
    painter->setBrush(mine ? AppColors::brandSoft() : AppColors::surface());
    painter->drawRoundedRect(card, 12, 12);

    // Medal: gold, silver and bronze for the first three, else "#n".
    const QRectF medal(card.left() + 12, card.center().y() - gamMedalSize / 2.0, gamMedalSize, gamMedalSize);
    // From rank 4 on, the colour is the default QColor, which is invalid; that is what the test
    // below uses to choose between medal and number.
    const QColor medalColour = rank == 1 ? gamAmber : rank == 2 ? gamSilver : rank == 3 ? gamBronze : QColor();
    if (medalColour.isValid()) {
        painter->setPen(QPen(gamAlpha(medalColour, 0.5), 1));
        painter->setBrush(gamAlpha(medalColour, 0.16));
        painter->drawEllipse(medal.adjusted(0.5, 0.5, -0.5, -0.5));
        painter->setFont(AppIcons::font(18));
        painter->setPen(medalColour);
        painter->drawText(medal, Qt::AlignCenter, AppIcons::glyph(AppIcons::emojiEvents));
    } else {
        QFont font = AppTheme::bodyMedium().font();
        font.setPointSizeF(13);
        font.setBold(true);
        painter->setFont(font);
        painter->setPen(AppColors::textMuted());
        painter->drawText(medal, Qt::AlignCenter, QStringLiteral("#") + QString::number(rank));
    }

    // Chips from the right: CSAT, badges, points.
    struct Chip
    {
        char16_t glyph;
        QString text;
        QColor colour;
    };
    // The order is from right to left: the first entry ends up at the card's right edge and the
    // points stand nearest the name.
    const Chip chips[] = {
        {AppIcons::favorite, gamOneDecimal(index.data(GamLeaderModel::CsatRole).toDouble()), gamAmber},
        {AppIcons::workspacePremium, QString::number(index.data(GamLeaderModel::BadgesRole).toLongLong()),
            AppColors::brevGreen()},
        {AppIcons::star, QString::number(index.data(GamLeaderModel::PointsRole).toLongLong()), AppColors::brand()},
    };
    QFont chipFont = AppTheme::bodyMedium().font();
    chipFont.setPointSizeF(12);
    chipFont.setBold(true);
    const QFontMetrics chipMetrics(chipFont);
    // The right edge for the next chip. It moves left with each one, and what is left of it after
    // the loop limits the space for the name.
    qreal right = card.right() - 12;
    for (const Chip &chip : chips) {
        // Padding 8, icon 13, gap 4, the text, padding 8. A text 20 px wide makes a chip of 53 px,
        // and with the 6 px between chips the next one ends 59 px further left.
        const qreal width = 8 + 13 + 4 + chipMetrics.horizontalAdvance(chip.text) + 8;
        const QRectF box(right - width, card.center().y() - 12, width, 24);
        painter->setPen(Qt::NoPen);
        painter->setBrush(gamAlpha(chip.colour, 0.12));
        painter->drawRoundedRect(box, 12, 12);
        painter->setPen(chip.colour);
        painter->setFont(AppIcons::font(13));
        painter->drawText(QRectF(box.left() + 8, box.top(), 13, box.height()), Qt::AlignCenter, AppIcons::glyph(chip.glyph));
        painter->setFont(chipFont);
        // The text starts after padding, icon and gap: 8 + 13 + 4 = 25. The box is 4 px wider than
        // the measured text, so a small rounding difference does not clip it.
        painter->drawText(QRectF(box.left() + 25, box.top(), box.width() - 29, box.height()), Qt::AlignVCenter | Qt::AlignLeft, chip.text);
        right = box.left() - 6;
    }

    // "Agent #n" and, for the agent's own row, the "You" pill.
    QFont nameFont = AppTheme::bodyMedium().font();
    nameFont.setPointSizeF(13);
    nameFont.setWeight(QFont::DemiBold);
    QFont pillFont = nameFont;
    pillFont.setPointSizeF(10.5);
    pillFont.setBold(true);
    const QFontMetrics pillMetrics(pillFont);
    const QString you = l10n.gamYou();
    // The label with 7 px at each side; 0 on other rows, where no pill is drawn.
    const qreal pillWidth = mine ? pillMetrics.horizontalAdvance(you) + 14 : 0;
    const qreal nameLeft = medal.right() + 12;
    // What remains between the medal and the leftmost chip, less the pill and its 8 px gap on the
    // own row. On a narrow card this could fall below zero, so it stops at 0 and the name gives
    // way before the chips do.
    const qreal nameSpace = qMax<qreal>(0, right - 8 - nameLeft - (mine ? pillWidth + 8 : 0));
    const QString name = QFontMetrics(nameFont).elidedText(
        l10n.gamAgent() + QStringLiteral(" #") + QString::number(rank), Qt::ElideRight, int(nameSpace));
    painter->setFont(nameFont);
    painter->setPen(mine ? AppColors::brandDeep() : AppColors::text());
    painter->drawText(QRectF(nameLeft, card.top(), nameSpace, card.height()), Qt::AlignVCenter | Qt::AlignLeft, name);
    if (mine) {
        // Measured from the name as it was cut, not from the space reserved for it, so the pill
        // follows right after a short name.
        const qreal pillLeft = nameLeft + QFontMetrics(nameFont).horizontalAdvance(name) + 8;
        const QRectF pill(pillLeft, card.center().y() - 10, pillWidth, 20);
        painter->setPen(Qt::NoPen);
        painter->setBrush(gamAlpha(AppColors::brand(), 0.16));
        painter->drawRoundedRect(pill, 10, 10);
        painter->setFont(pillFont);
        painter->setPen(AppColors::brandDeep());
        painter->drawText(pill, Qt::AlignCenter, you);
    }
    painter->restore();
}

GamificationLeaderboard::GamificationLeaderboard(QWidget *parent)
    : QWidget(parent), kit::Consumer(this), m_refresh(new QToolButton()), m_model(new GamLeaderModel(this))
{
    setObjectName(QStringLiteral("gamificationLeaderboard"));
    setAttribute(Qt::WA_StyledBackground, true);
    setProperty("tvRole", QStringLiteral("page"));
    const auto &l10n = AppLocalizations::current();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_refresh->setObjectName(QStringLiteral("leaderRefresh"));
    column->addWidget(gamHeader(AppIcons::leaderboard, l10n.gamLeaderboard(), m_refresh, this));
    m_body = new QStackedWidget(this);
    m_loading = gamCentredRing(22, m_body);
    m_empty = new EmptyDetail(AppIcons::leaderboard, l10n.gamNoData(), QString(), m_body);
    m_empty->setObjectName(QStringLiteral("leaderEmpty"));
    m_list = new QListView(m_body);
    m_list->setObjectName(QStringLiteral("leaderList"));
    // The delegate is a child of the list and the model a child of this pane, so neither needs
    // deleting by hand.
    setUpPaintedList(m_list, m_model, new GamLeaderDelegate(m_list));
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setStyleSheet(QStringLiteral("QListView { background: transparent; padding-top: 12px; }"));
    m_body->addWidget(m_loading);
    m_body->addWidget(m_empty);
    m_body->addWidget(m_list);
    column->addWidget(m_body, 1);
    connect(m_refresh, &QToolButton::clicked, this, [this] { widgetRef().invalidate(gamLeaderboardProvider); });
    const auto restyle = [this] {
        gamRestyleHeader(this, m_refresh, AppLocalizations::current().gamLeaderboard());
        m_empty->setTitle(AppLocalizations::current().gamNoData());
        // A repaint is enough: the delegate reads colours and texts each time it paints, so the
        // model's rows need no change.
        m_list->viewport()->update();
    };
    connect(AppColors::notifier(), &AppColorsNotifier::modeChanged, this, restyle);
    connect(AppLocalizations::notifier(), &LocaleNotifier::localeChanged, this, restyle);
    startWatching();
}

GamificationLeaderboard::~GamificationLeaderboard() = default;

void GamificationLeaderboard::refresh(kit::WidgetRef &ref)
{
    // Both providers are watched before any return, so a change in either is followed whichever
    // page is showing.
    const auto rows = ref.watch(gamLeaderboardProvider);
    const auto stats = ref.watch(gamStatsProvider);
    // The ring is only for a first load; while a reload still holds earlier rows, the list stays
    // up.
    if (!rows.hasValue() && !rows.hasError()) {
        m_body->setCurrentWidget(m_loading);
        return;
    }
    if (rows.hasError() || rows.value().isEmpty()) {
        m_body->setCurrentWidget(m_empty);
        return;
    }
    // The list does not wait for the figures: until they are there, or when they failed, the rank
    // stays empty and no row is marked. Once they arrive, another refresh sets the rows again with
    // the mark.
    std::optional<qint64> ownRank;
    if (stats.hasValue() && !stats.hasError()) {
        ownRank = stats.value().rank;
    }
    m_model->setRows(rows.value(), ownRank);
    m_body->setCurrentWidget(m_list);
}

} // namespace tervanis

/*
 * Builds the pieces of a detail pane from labels, Qt layouts and dynamic properties such as
 * tvRole. The constructors do nearly all the work: they create the labels, set fonts and lay out
 * the views passed in, which the layouts reparent to the new frame. KpiTile and InfoRow keep a
 * pointer to their value label so that setValue() can change its text later. The button icon and
 * the hero gradient take their colours from AppColors in code, so they are worked out again on a
 * palette change or a paint.
 */
#include "shared/detail_widgets.h"

#include "core/theme/app_colors.h"
#include "core/theme/app_icons.h"
#include "core/theme/app_theme.h"
#include "shared/plain_label.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QVBoxLayout>

namespace tervanis {

namespace {

constexpr int miniIconSize = 14;
constexpr qreal heroRadius = 14;

QString kindName(BtnKind kind)
{
    switch (kind) {
    case BtnKind::normal:
        return QStringLiteral("normal");
    case BtnKind::primary:
        return QStringLiteral("primary");
    case BtnKind::go:
        return QStringLiteral("go");
    }
    // Reached only if the value is none of the enumerators; without a default case, compilers can
    // warn when a new kind is left out.
    return QStringLiteral("normal");
}

} // namespace

MiniButton::MiniButton(
    const QString &label, std::optional<char16_t> icon, BtnKind kind, std::function<void()> onTap, QWidget *parent)
    : QPushButton(label, parent), m_icon(icon), m_kind(kind)
{
    setProperty("tvRole", QStringLiteral("mini"));
    setProperty("tvKind", kindName(kind));
    setFont(themeFont(12, 500));
    setCursor(Qt::PointingHandCursor);
    setIconSize(QSize(miniIconSize, miniIconSize));
    refreshIcon();
    // Calling an empty std::function throws, so a button without an action gets no connection.
    if (onTap) {
        connect(this, &QPushButton::clicked, this, [onTap = std::move(onTap)] { onTap(); });
    }
}

QColor MiniButton::fillFor(BtnKind kind)
{
    switch (kind) {
    case BtnKind::normal:
        return AppColors::surface();
    case BtnKind::primary:
        return AppColors::brand();
    case BtnKind::go:
        return AppTheme::goGreen();
    }
    return AppColors::surface();
}

// Setting the font in the constructor can already bring an event here, so m_icon and m_kind must
// be set in the initialiser list.
void MiniButton::changeEvent(QEvent *event)
{
    QPushButton::changeEvent(event);
    // The application palette changes with the colour mode; the icon is redrawn in the new text colour.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
        refreshIcon();
    }
}

void MiniButton::refreshIcon()
{
    if (!m_icon) {
        return;
    }
    // The colour becomes part of the icon, so a change of mode needs a new one; primary and go
    // have coloured fills and take white in both modes.
    const QColor colour = m_kind == BtnKind::normal ? AppColors::text() : QColor(Qt::white);
    setIcon(AppIcons::icon(*m_icon, colour, miniIconSize));
}

DetailHero::DetailHero(const QString &title, const QString &subtitle, const QString &tag, QWidget *leading,
    MiniButton *trailing, QWidget *parent)
    : QFrame(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(18, 16, 18, 16);
    row->setSpacing(14);
    // leading and trailing may be null, and the layout then has no item for them; the text column
    // takes the spare width through its stretch of 1.
    if (leading) {
        row->addWidget(leading, 0, Qt::AlignVCenter);
    }
    auto *column = new QVBoxLayout;
    column->setSpacing(4);
    auto *titleLabel = plainLabel(title, this);
    titleLabel->setProperty("tvRole", QStringLiteral("onBrand"));
    titleLabel->setFont(themeFont(18, 600));
    auto *subtitleLabel = plainLabel(subtitle, this);
    subtitleLabel->setProperty("tvRole", QStringLiteral("onBrandSoft"));
    subtitleLabel->setFont(themeFont(13, 400));
    auto *tagLabel = plainLabel(tag, this);
    tagLabel->setProperty("tvRole", QStringLiteral("heroTag"));
    tagLabel->setFont(themeFont(11, 600));
    // A hidden label takes no room in the layout, so an empty tag leaves no blank chip.
    tagLabel->setVisible(!tag.isEmpty());
    column->addWidget(titleLabel);
    column->addWidget(subtitleLabel);
    column->addWidget(tagLabel, 0, Qt::AlignLeft);
    row->addLayout(column, 1);
    if (trailing) {
        row->addWidget(trailing, 0, Qt::AlignVCenter);
    }
}

void DetailHero::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Runs from corner to corner of the current rect, so the gradient spans the block at whatever
    // size it has.
    QLinearGradient gradient(rect().topLeft(), rect().bottomRight());
    // The title is white: in the dark mode brandDeep is a pale blue meant for text, so the block starts from the
    // darkest brand tone instead.
    gradient.setColorAt(0, AppColors::isDark() ? AppColors::brandInk() : AppColors::brandDeep());
    gradient.setColorAt(1, AppColors::brand());
    p.setPen(Qt::NoPen);
    p.setBrush(gradient);
    p.drawRoundedRect(rect(), heroRadius, heroRadius);
}

KpiTile::KpiTile(const QString &caption, const QString &value, const QString &hint, std::optional<QColor> valueColour,
    QWidget *parent)
    : QFrame(parent), m_caption(plainLabel(caption.toUpper(), this)), m_value(plainLabel(value, this))
{
    setProperty("tvRole", QStringLiteral("tile"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(4);
    m_caption->setProperty("tvRole", QStringLiteral("faint"));
    m_caption->setFont(AppTheme::labelSmall().font());
    m_value->setFont(AppTheme::displaySmall().font());
    // WindowText is the role a QLabel draws its text with; the rest of the palette stays as it
    // was. setValue() changes the text alone, so this colour stays for later values.
    if (valueColour) {
        QPalette palette = m_value->palette();
        palette.setColor(QPalette::WindowText, *valueColour);
        m_value->setPalette(palette);
    }
    auto *hintLabel = plainLabel(hint, this);
    hintLabel->setProperty("tvRole", QStringLiteral("faint"));
    hintLabel->setFont(themeFont(12, 400));
    column->addWidget(m_caption);
    column->addWidget(m_value);
    column->addWidget(hintLabel);
}

void KpiTile::setValue(const QString &value)
{
    m_value->setText(value);
}

InfoRow::InfoRow(const Parts &parts, QWidget *parent) : QFrame(parent), m_value(plainLabel(parts.value, this))
{
    setProperty("tvRole", QStringLiteral("infoRow"));
    setProperty("tvDivider", parts.divider);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(14, 10, 14, 10);
    row->setSpacing(12);
    // A leading view wins over the icon.
    if (parts.leading) {
        // hasIconTile() stays false on this branch even if an icon was given too, as m_iconTile is
        // left null.
        row->addWidget(parts.leading, 0, Qt::AlignVCenter);
    } else if (parts.icon) {
        m_iconTile = new QLabel(AppIcons::glyph(*parts.icon), this);
        m_iconTile->setProperty("tvRole", QStringLiteral("brandIconTile"));
        m_iconTile->setFont(AppIcons::font(18));
        m_iconTile->setFixedSize(32, 32);
        m_iconTile->setAlignment(Qt::AlignCenter);
        row->addWidget(m_iconTile, 0, Qt::AlignVCenter);
    }
    auto *column = new QVBoxLayout;
    column->setSpacing(2);
    auto *label = plainLabel(parts.label, this);
    label->setProperty("tvRole", QStringLiteral("faint"));
    label->setFont(themeFont(12, 400));
    QFont valueFont = themeFont(14, 500);
    m_value->setFont(valueFont);
    // Long values wrap instead of widening the row, and can be selected with the mouse for
    // copying.
    m_value->setWordWrap(true);
    m_value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(label);
    column->addWidget(m_value);
    row->addLayout(column, 1);
    if (parts.trailing) {
        row->addWidget(parts.trailing, 0, Qt::AlignVCenter);
    }
}

void InfoRow::setValue(const QString &value)
{
    m_value->setText(value);
}

InfoCard::InfoCard(const QList<QWidget *> &rows, QWidget *parent) : QFrame(parent), m_rows(new QVBoxLayout(this))
{
    setProperty("tvRole", QStringLiteral("tile"));
    // The rows touch one another and stay one pixel in from the card's edge.
    m_rows->setContentsMargins(1, 1, 1, 1);
    m_rows->setSpacing(0);
    for (QWidget *row : rows) {
        addRow(row);
    }
}

void InfoCard::addRow(QWidget *row)
{
    // The layout makes the row a child of the card, which then deletes it along with itself.
    m_rows->addWidget(row);
}

} // namespace tervanis

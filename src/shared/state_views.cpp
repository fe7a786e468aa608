/*
 * Builds the parts panes are made of: a pair of pages for empty and scrolled content, centred
 * empty messages, headers, upper-case captions and tappable rows. The widgets lay out their
 * children in their constructors; later changes go through setters. SectionRow's look rests on
 * m_selected, m_hovered and the m_selection animation: the setters and events change these and ask
 * for a repaint, and paintEvent works out the colours from them.
 */
#include "shared/state_views.h"

#include "core/theme/app_colors.h"
#include "core/theme/app_icons.h"
#include "core/theme/app_theme.h"
#include "shared/elided_label.h"
#include "shared/plain_label.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace tervanis {

// The empty view becomes page 0 and the scroll area page 1. A stack shows the first page added to
// it, so the empty view is current at the start if the stack came without pages. The host must not
// have a layout yet.
void layDetailPages(QWidget *host, QStackedWidget *pages, QWidget *empty, QScrollArea *scroll)
{
    auto *layout = new QVBoxLayout(host);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(pages);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    pages->addWidget(empty);
    pages->addWidget(scroll);
}

namespace {

constexpr int tileSize = 56;
constexpr int tileIconSize = 28;
constexpr int subtitleWidth = 260;
constexpr int titleWidth = 320;
constexpr int sideMargin = 12;
constexpr int headerHeight = 52;
constexpr int animationMs = 200;

// Centres a wrapped label narrower than its pane. Centring it by layout alignment would size its height for
// the pane's width, cutting lines off; between two stretches it keeps the height for its own width.
QHBoxLayout *centredWrapped(QLabel *label, int maxWidth)
{
    label->setMaximumWidth(maxWidth);
    label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *line = new QHBoxLayout;
    line->setContentsMargins(0, 0, 0, 0);
    line->addStretch(1);
    line->addWidget(label, 1000);
    line->addStretch(1);
    return line;
}

// Blends each channel, alpha included, in a straight line: t = 0 gives a, t = 1 gives b.
QColor mix(const QColor &a, const QColor &b, qreal t)
{
    return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
        a.blueF() + (b.blueF() - a.blueF()) * t, a.alphaF() + (b.alphaF() - a.alphaF()) * t);
}

} // namespace

EmptyDetail::EmptyDetail(char16_t icon, const QString &title, const QString &subtitle, QWidget *parent)
    : QWidget(parent), m_title(plainLabel({}, this)), m_subtitle(plainLabel({}, this))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(sideMargin, sideMargin, sideMargin, sideMargin);
    column->setSpacing(10);
    // This stretch and the one at the end share the spare height, which keeps the group in the
    // vertical middle.
    column->addStretch(1);
    auto *tile = new QLabel(AppIcons::glyph(icon), this);
    tile->setProperty("tvRole", QStringLiteral("iconTile"));
    tile->setFont(AppIcons::font(tileIconSize));
    tile->setFixedSize(tileSize, tileSize);
    tile->setAlignment(Qt::AlignCenter);
    m_title->setFont(themeFont(15, 600));
    m_title->setAlignment(Qt::AlignHCenter);
    m_title->setWordWrap(true);
    m_title->setObjectName(QStringLiteral("emptyTitle"));
    m_subtitle->setTextFormat(Qt::PlainText);
    m_subtitle->setProperty("tvRole", QStringLiteral("faint"));
    m_subtitle->setFont(themeFont(13, 400));
    m_subtitle->setAlignment(Qt::AlignHCenter);
    m_subtitle->setWordWrap(true);

    column->addWidget(tile, 0, Qt::AlignHCenter);
    column->addLayout(centredWrapped(m_title, titleWidth));
    column->addLayout(centredWrapped(m_subtitle, subtitleWidth));
    column->addStretch(1);
    setTitle(title);
    // Going through the setter hides an empty subtitle from the start, as ListEmpty relies on.
    setSubtitle(subtitle);
}

void EmptyDetail::setTitle(const QString &title)
{
    m_title->setText(title);
}

void EmptyDetail::setSubtitle(const QString &subtitle)
{
    m_subtitle->setText(subtitle);
    // A hidden label takes no room in the layout.
    m_subtitle->setVisible(!subtitle.isEmpty());
}

ListEmpty::ListEmpty(char16_t icon, const QString &title, QWidget *parent) : EmptyDetail(icon, title, QString(), parent)
{ }

PanelHeader::PanelHeader(const QString &title, QWidget *trailing, QWidget *parent)
    : QFrame(parent), m_title(new ElidedLabel(title, this))
{
    setProperty("tvRole", QStringLiteral("panelHeader"));
    setFixedHeight(headerHeight);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 0, 12, 1);
    row->setSpacing(8);
    m_title->setFont(AppTheme::titleLarge().font());
    // The stretch gives the title the spare width and so pushes a trailing widget to the right
    // edge.
    row->addWidget(m_title, 1);
    if (trailing) {
        row->addWidget(trailing);
    }
}

void PanelHeader::setTitle(const QString &title)
{
    m_title->setFullText(title);
}

Eyebrow::Eyebrow(const QString &caption, QWidget *parent) : QLabel(parent)
{
    // Set before the caption, so that markup characters in it are shown literally.
    setTextFormat(Qt::PlainText);
    setProperty("tvRole", QStringLiteral("muted"));
    setFont(AppTheme::labelSmall().font());
    setCaption(caption);
}

void Eyebrow::setCaption(const QString &caption)
{
    setText(caption.toUpper());
}

GroupLabel::GroupLabel(const QString &caption, QWidget *parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setProperty("tvRole", QStringLiteral("faint"));
    QFont f = themeFont(11, 600);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    setFont(f);
    setCaption(caption);
}

void GroupLabel::setCaption(const QString &caption)
{
    setText(caption.toUpper());
}

// The leading, badge and trailing widgets are optional; those given are reparented to the row by
// its layouts, and the row then owns them.
SectionRow::SectionRow(const Parts &parts, std::function<void()> onTap, QWidget *parent)
    : QWidget(parent)
    , m_title(new ElidedLabel(parts.title, this))
    , m_subtitle(new ElidedLabel(parts.subtitle, this))
    , m_onTap(std::move(onTap))
    , m_selection(new QVariantAnimation(this))
{
    setFixedHeight(parts.height);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    auto *row = new QHBoxLayout(this);
    // The bar's width stays reserved in both states.
    row->setContentsMargins(barWidth + 12, 0, 12, 0);
    row->setSpacing(10);
    if (parts.leading) {
        row->addWidget(parts.leading, 0, Qt::AlignVCenter);
    }
    auto *column = new QVBoxLayout;
    column->setSpacing(2);
    auto *titleLine = new QHBoxLayout;
    titleLine->setSpacing(6);
    if (parts.badge) {
        titleLine->addWidget(parts.badge, 0, Qt::AlignVCenter);
    }
    m_title->setFont(AppTheme::labelLarge().font());
    titleLine->addWidget(m_title, 1);
    // Together with the stretch below, centres the two lines, or the title alone when the subtitle
    // is hidden.
    column->addStretch(1);
    column->addLayout(titleLine);
    m_subtitle->setProperty("tvRole", QStringLiteral("faint"));
    m_subtitle->setFont(themeFont(12, 400));
    m_subtitle->setVisible(!parts.subtitle.isEmpty());
    column->addWidget(m_subtitle);
    column->addStretch(1);
    row->addLayout(column, 1);
    if (parts.trailing) {
        row->addWidget(parts.trailing, 0, Qt::AlignVCenter);
    }

    m_selection->setDuration(animationMs);
    m_selection->setStartValue(0.0);
    m_selection->setEndValue(1.0);
    m_selection->setEasingCurve(QEasingCurve::OutCubic);
    // The animation only asks for repaints; paintEvent reads its current value itself.
    connect(m_selection, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

void SectionRow::setTitle(const QString &title)
{
    m_title->setFullText(title);
}

void SectionRow::setSubtitle(const QString &subtitle)
{
    m_subtitle->setFullText(subtitle);
    m_subtitle->setVisible(!subtitle.isEmpty());
}

// Moves the highlight between 0 (off) and 1 (on). Setting the state it already has does nothing,
// so a running animation is not restarted.
void SectionRow::setSelected(bool selected)
{
    if (selected == m_selected) {
        return;
    }
    m_selected = selected;
    // A row that is not visible takes its new state at once: with the animation stopped,
    // paintEvent goes by m_selected.
    if (!isVisible()) {
        m_selection->stop();
        update();
        return;
    }
    // A change part-way continues from the value on screen: deselected at 0.4, the highlight runs
    // from 0.4 to 0 rather than jumping to 1 first. This must be read before stop(), which ends
    // the Running state.
    const qreal from = m_selection->state() == QAbstractAnimation::Running ? m_selection->currentValue().toReal()
                                                                           : (selected ? 0.0 : 1.0);
    m_selection->stop();
    m_selection->setStartValue(from);
    m_selection->setEndValue(selected ? 1.0 : 0.0);
    m_selection->start();
}

void SectionRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const qreal amount = m_selection->state() == QAbstractAnimation::Running ? m_selection->currentValue().toReal()
                                                                             : (m_selected ? 1.0 : 0.0);
    // The resting colour is the selected colour at zero alpha, so mixing towards it fades only the
    // opacity and does not pass through another hue.
    QColor resting = AppColors::brandSoft();
    resting.setAlpha(0);
    const QColor base = m_hovered ? AppColors::surfaceSunken() : resting;
    // While the highlight is on or fading, the fill is mixed from the hover or resting colour; at
    // exactly 0 only a hovered row is filled.
    if (amount > 0) {
        p.fillRect(rect(), mix(base, AppColors::brandSoft(), amount));
        QColor bar = AppColors::brand();
        bar.setAlphaF(amount);
        p.fillRect(QRect(0, 0, barWidth, height()), bar);
    } else if (m_hovered) {
        p.fillRect(rect(), base);
    }
}

void SectionRow::mouseReleaseEvent(QMouseEvent *event)
{
    // A press dragged off the row and released outside it does not count as a tap.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        if (m_onTap) {
            // The row is still used after this call, so a callback that wants to remove it must
            // use deleteLater() rather than delete it directly.
            m_onTap();
        }
        Q_EMIT tapped();
    }
    QWidget::mouseReleaseEvent(event);
}

void SectionRow::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QWidget::enterEvent(event);
}

void SectionRow::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QWidget::leaveEvent(event);
}

} // namespace tervanis

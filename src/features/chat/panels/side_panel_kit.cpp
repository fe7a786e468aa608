/*
 * Builds the shared pieces of the side panels: a header row, a body that swaps between four pages,
 * a painted card, and helpers for labels, chips and small buttons. The body keeps a stacked layout
 * and a page value that its show methods change together, so a caller drives it by calling one of
 * them for each state of its data. Colours reach style sheets through cssColour(), which the text
 * colour, chip and mini button helpers share. Buttons hold their callback by value and ignore
 * clicks when it is empty.
 */
#include "features/chat/panels/side_panel_kit.h"

#include "core/theme/app_colors.h"
#include "core/theme/app_icons.h"
#include "core/theme/app_theme.h"
#include "core/i18n/app_localizations.h"
#include "shared/async_view.h"
#include "shared/plain_label.h"
#include "shared/progress_ring.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStackedLayout>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace tervanis {

namespace {
constexpr int panelHeaderHeight = 44;
constexpr int cardRadius = 10;
} // namespace

// Writes the colour with alpha on the 0 to 255 scale, multiplied by the given factor: an opaque
// colour at 0.12 gives 255 * 0.12 = 30.6, written as 31. The factor is not clamped, so keep it
// between 0 and 1.
QString cssColour(const QColor &colour, qreal alpha)
{
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(colour.red())
        .arg(colour.green())
        .arg(colour.blue())
        .arg(int(std::lround(colour.alpha() * alpha)));
}

int panelPercent(double share)
{
    // NaN and infinity have no defined integer result from lround, so they count as 0.
    if (!std::isfinite(share)) {
        return 0;
    }
    // Nothing is clamped: 0.125 gives 13, -0.125 gives -13 and 1.5 gives 150.
    return int(std::lround(share * 100));
}

SidePanelHeader::SidePanelHeader(char16_t icon, const QString &title, QWidget *parent)
    : QFrame(parent), m_title(plainLabel(title, this))
{
    setProperty("tvRole", QStringLiteral("panelHeader"));
    setFixedHeight(panelHeaderHeight);
    auto *row = new QHBoxLayout(this);
    // The bottom margin of 1 keeps the children off the lowest pixel row of the bar.
    row->setContentsMargins(12, 0, 6, 1);
    row->setSpacing(4);
    auto *glyph = new QLabel(AppIcons::glyph(icon), this);
    glyph->setFont(AppIcons::font(18));
    setTextColour(glyph, AppColors::brand());
    m_title->setFont(themeFont(13, QFont::DemiBold));
    row->addWidget(glyph);
    row->addSpacing(4);
    // The stretch gives the title the spare width, which pushes buttons added later to the right
    // edge.
    row->addWidget(m_title, 1);
}

// Appends to the row, so buttons stand in the order of the calls. The header owns the button as
// its parent; the returned pointer is for access only.
QToolButton *SidePanelHeader::addButton(char16_t icon, const QString &tooltip, std::function<void()> action)
{
    auto *button = new QToolButton(this);
    button->setProperty("tvRole", QStringLiteral("iconButton"));
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setIcon(AppIcons::icon(icon, AppColors::textMuted(), 18));
    button->setFixedSize(30, 30);
    setControlText(button, tooltip);
    connect(button, &QToolButton::clicked, this, [action = std::move(action)] {
        if (action) {
            action();
        }
    });
    layout()->addWidget(button);
    return button;
}

SidePanelEmpty::SidePanelEmpty(char16_t icon, QWidget *parent)
    : QWidget(parent), m_title(plainLabel({}, this)), m_subtitle(plainLabel({}, this))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(6);
    column->addStretch(1);
    auto *glyph = new QLabel(AppIcons::glyph(icon), this);
    glyph->setFont(AppIcons::font(30));
    glyph->setProperty("tvRole", QStringLiteral("muted"));
    column->addWidget(glyph, 0, Qt::AlignHCenter);
    m_title->setFont(themeFont(13, QFont::DemiBold));
    m_title->setAlignment(Qt::AlignHCenter);
    m_title->setWordWrap(true);
    m_subtitle->setFont(themeFont(11.5));
    m_subtitle->setProperty("tvRole", QStringLiteral("muted"));
    m_subtitle->setAlignment(Qt::AlignHCenter);
    m_subtitle->setWordWrap(true);
    column->addWidget(m_title);
    column->addWidget(m_subtitle);
    column->addStretch(1);
}

void SidePanelEmpty::setTexts(const QString &title, const QString &subtitle)
{
    m_title->setText(title);
    m_subtitle->setText(subtitle);
    // A hidden label takes no room in the column, so the title alone stays centred between the
    // stretches.
    m_subtitle->setVisible(!subtitle.isEmpty());
}

QString SidePanelEmpty::title() const
{
    return m_title->text();
}

QString SidePanelEmpty::subtitle() const
{
    // Visibility is asked relative to this widget, because isVisible() would also be false while
    // the stack shows another page or the panel itself is hidden.
    return m_subtitle->isVisibleTo(this) ? m_subtitle->text() : QString();
}

// Initialisers run in the order the members are declared, so each page widget must stay declared
// before the labels that take it as parent.
SidePanelBody::SidePanelBody(char16_t emptyIcon, QWidget *content, std::function<void()> retry, QWidget *parent)
    : QWidget(parent)
    , m_stack(new QStackedLayout(this))
    , m_loading(new QWidget(this))
    , m_loadingText(plainLabel({}, m_loading))
    , m_failure(new QWidget(this))
    , m_failureTitle(new QLabel(m_failure))
    , m_failureText(plainLabel({}, m_failure))
    , m_retry(new QPushButton(m_failure))
    , m_empty(new SidePanelEmpty(emptyIcon, this))
    , m_content(content)
{
    auto *loading = new QVBoxLayout(m_loading);
    loading->addStretch(1);
    loading->addWidget(new ProgressRing(20, m_loading), 0, Qt::AlignHCenter);
    m_loadingText->setFont(themeFont(12));
    m_loadingText->setProperty("tvRole", QStringLiteral("muted"));
    m_loadingText->setAlignment(Qt::AlignHCenter);
    m_loadingText->setWordWrap(true);
    m_loadingText->hide();
    loading->addWidget(m_loadingText);
    loading->addStretch(1);
    auto *failure = new QVBoxLayout(m_failure);
    failure->setContentsMargins(20, 20, 20, 20);
    failure->setSpacing(6);
    failure->addStretch(1);
    auto *cloud = new QLabel(AppIcons::glyph(AppIcons::cloudOff), m_failure);
    cloud->setFont(AppIcons::font(30));
    cloud->setProperty("tvRole", QStringLiteral("muted"));
    failure->addWidget(cloud, 0, Qt::AlignHCenter);
    m_failureTitle->setFont(themeFont(13, QFont::DemiBold));
    m_failureTitle->setAlignment(Qt::AlignHCenter);
    m_failureText->setFont(themeFont(11.5));
    m_failureText->setProperty("tvRole", QStringLiteral("muted"));
    m_failureText->setAlignment(Qt::AlignHCenter);
    m_failureText->setWordWrap(true);
    m_retry->setProperty("tvRole", QStringLiteral("outlined"));
    m_retry->setCursor(Qt::PointingHandCursor);
    failure->addWidget(m_failureTitle);
    failure->addWidget(m_failureText);
    failure->addSpacing(6);
    failure->addWidget(m_retry, 0, Qt::AlignHCenter);
    failure->addStretch(1);
    // The first widget added becomes the current one, which matches m_page starting as loading.
    // Adding m_content also makes it a child of this body.
    m_stack->addWidget(m_loading);
    m_stack->addWidget(m_failure);
    m_stack->addWidget(m_empty);
    m_stack->addWidget(m_content);
    connect(m_retry, &QPushButton::clicked, this, [retry = std::move(retry)] {
        if (retry) {
            retry();
        }
    });
}

void SidePanelBody::setLoadingText(const QString &text)
{
    m_loadingText->setText(text);
    m_loadingText->setVisible(!text.isEmpty());
}

void SidePanelBody::showLoading()
{
    m_page = Page::loading;
    m_stack->setCurrentWidget(m_loading);
}

// The texts, retry label included, are fetched on each call, so they follow the language current
// at that moment. The exception is reduced to its kind; its own message is not shown.
void SidePanelBody::showFailure(const std::exception_ptr &error)
{
    const AppLocalizations &l10n = AppLocalizations::current();
    m_page = Page::failure;
    m_failureTitle->setText(l10n.pnlLoadFailed());
    m_failureText->setText(AppLocalizations::failureMessage(failureKindOf(error)));
    m_retry->setText(l10n.retry());
    m_stack->setCurrentWidget(m_failure);
}

void SidePanelBody::showEmpty(const QString &title, const QString &subtitle)
{
    m_page = Page::empty;
    m_empty->setTexts(title, subtitle);
    m_stack->setCurrentWidget(m_empty);
}

void SidePanelBody::showContent()
{
    m_page = Page::content;
    m_stack->setCurrentWidget(m_content);
}

// Returns what the last showFailure() set, even after another page has been shown, so check page()
// first.
QString SidePanelBody::failureText() const
{
    return m_failureTitle->text() + QLatin1Char('\n') + m_failureText->text();
}

SidePanelCard::SidePanelCard(QWidget *parent, QColor fill)
    : QFrame(parent), m_fill(fill.isValid() ? fill : AppColors::surface()), m_column(new QVBoxLayout(this))
{
    m_column->setContentsMargins(12, 10, 12, 10);
    m_column->setSpacing(6);
    setBorderColour(AppColors::border());
}

void SidePanelCard::setBorderColour(const QColor &colour)
{
    m_border = colour;
    update();
}

void SidePanelCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(m_border, 1));
    p.setBrush(m_fill);
    // A 1 px pen is centred on its path, so the half-pixel inset keeps the border inside the
    // widget: at width 100 the path runs from 0.5 to 99.5 and the line covers 0 to 100.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), cardRadius, cardRadius);
}

QScrollArea *sidePanelScroll(QWidget *content, QWidget *parent)
{
    auto *scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // Without a horizontal bar, content that cannot shrink to the viewport's width is cut off, so
    // long labels in it need to wrap.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(content);
    // Must follow setWidget(), which turns auto-fill on for the content; with both fills off the
    // panel's own background shows through.
    content->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    return scroll;
}

QLabel *panelText(const QString &text, qreal size, QWidget *parent, int weight)
{
    auto *label = plainLabel(text, parent);
    label->setFont(themeFont(size, weight));
    return label;
}

// Replaces the label's whole style sheet, so calling it on a chip would lose the tint, radius and
// padding.
void setTextColour(QLabel *label, const QColor &colour)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(cssColour(colour)));
}

QLabel *panelChip(const QString &text, const QColor &colour, qreal tint, QWidget *parent, qreal size)
{
    auto *chip = panelText(text, size, parent, QFont::Bold);
    chip->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 8px; padding: 1px 7px;")
                            .arg(cssColour(colour), cssColour(colour, tint)));
    // Maximum stops a layout from stretching the pill beyond the width its text needs.
    chip->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    return chip;
}

QToolButton *panelMiniAction(const QString &text, const QColor &colour, std::function<void()> action, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setText(text);
    button->setFont(themeFont(11, QFont::DemiBold));
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(
        QStringLiteral("QToolButton { color: %1; background: %2; border: none; border-radius: 6px; padding: 3px 9px; }"
                       "QToolButton:hover { background: %3; }")
            .arg(cssColour(colour), cssColour(colour, 0.12), cssColour(colour, 0.22)));
    QObject::connect(button, &QToolButton::clicked, button, [action = std::move(action)] {
        if (action) {
            action();
        }
    });
    return button;
}

} // namespace tervanis

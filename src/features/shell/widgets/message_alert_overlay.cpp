/*
 * Shows one incoming message alert as a small painted card with a limited life. A new value in
 * messageAlertProvider leads to showAlert, which stores the alert in m_current, starts the
 * single-shot timer and brings the widget to the front; paintEvent then draws from m_current. The
 * timer, the close button and a left click all end in dismiss, which empties m_current and hides
 * the card. A click sets navSectionProvider before that, because the channel it depends on is gone
 * once dismiss has run.
 */
#include "features/shell/widgets/message_alert_overlay.h"

#include "core/i18n/app_localizations.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_icons.h"
#include "data/providers/shell_selections.h"
#include "features/chat/channel_keys.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QTimer>
#include <QToolButton>

namespace tervanis {

namespace {

constexpr int alertPadding = 12;
constexpr int alertTile = 36;
constexpr int alertClose = 24;
constexpr int alertHeight = 76;
constexpr int alertRadius = 12;
constexpr int alertBodyLines = 2;

// The text laid out in lines of the width, the last kept line cut with an ellipsis when more follows.
QStringList alertLines(const QString &text, const QFont &font, int width, int maxLines)
{
    QStringList lines;
    QString flat = text;
    // The layout and the mid() calls below must work on the same string, since line positions are
    // offsets into it. That is why the carriage returns go before the layout is made.
    flat.replace(QLatin1Char('\r'), QString());
    QTextLayout layout(flat, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    const QFontMetrics metrics(font);
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) {
            break;
        }
        // The width decides how much text the line takes, so it is set before textLength() is read
        // and before the next createLine(), which continues where this line ends.
        line.setLineWidth(width);
        // The last allowed line takes all the remaining text, not just what fits, so elidedText
        // adds the ellipsis exactly when something is left over. With maxLines 2 this happens when
        // one line is already stored.
        if (lines.size() == maxLines - 1) {
            const QString rest = flat.mid(line.textStart()).simplified();
            lines << metrics.elidedText(rest, Qt::ElideRight, width);
            break;
        }
        lines << flat.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

} // namespace

MessageAlertOverlay::MessageAlertOverlay(kit::ProviderContainer *container, QWidget *parent)
    : QWidget(parent), kit::Consumer(this, container), m_timer(new QTimer(this))
{
    setObjectName(QStringLiteral("MessageAlertOverlay"));
    setCursor(Qt::PointingHandCursor);
    m_timer->setSingleShot(true);
    // Qt's default coarse timer may be off by 5%, which is up to 300 ms on a lifetime of 6000 ms.
    m_timer->setTimerType(Qt::PreciseTimer);
    m_timer->setInterval(lifetimeMs);
    connect(m_timer, &QTimer::timeout, this, &MessageAlertOverlay::dismiss);

    m_close = new QToolButton(this);
    m_close->setObjectName(QStringLiteral("alertClose"));
    m_close->setProperty("tvRole", QStringLiteral("windowButton"));
    m_close->setFont(AppIcons::font(16));
    m_close->setText(AppIcons::glyph(AppIcons::close));
    m_close->setFixedSize(alertClose, alertClose);
    m_close->setFocusPolicy(Qt::NoFocus);
    // The left edge is 340 - 6 - 24 = 310 and the top is 6, so the button sits 6 px from both card
    // edges.
    m_close->move(cardWidth - alertPadding / 2 - alertClose, alertPadding / 2);
    connect(m_close, &QToolButton::clicked, this, &MessageAlertOverlay::dismiss);

    setFixedSize(sizeHint());
    // An explicit hide keeps the card hidden when the parent is shown; otherwise it would appear
    // along with it.
    hide();
    // The alert already in the cell when the shell appears is old news: only later ones are shown.
    widgetRef().listen(messageAlertProvider,
        [this](const std::optional<InAppAlert> &, const std::optional<InAppAlert> &next) {
            if (next) {
                showAlert(*next);
            }
        });
    startWatching();
}

void MessageAlertOverlay::refresh(kit::WidgetRef &)
{
    const QString closeText = AppLocalizations::current().alertClose();
    m_close->setToolTip(closeText);
    m_close->setAccessibleName(closeText);
}

QSize MessageAlertOverlay::sizeHint() const
{
    return {cardWidth, alertHeight};
}

// A newer alert replaces the one on display, and starting a running timer restarts it, so the new
// text gets the full lifetime. The final update() is needed because show() does not repaint a card
// that is already visible.
void MessageAlertOverlay::showAlert(const InAppAlert &alert)
{
    m_current = alert;
    setAccessibleName(alert.title);
    setAccessibleDescription(alert.body);
    m_timer->start();
    show();
    raise();
    update();
}

void MessageAlertOverlay::dismiss()
{
    m_timer->stop();
    m_current.reset();
    hide();
}

// Left is 12 + 36 + 10 = 58, width 340 - 58 - 24 - 12 = 246 and height 76 - 24 = 52. The text
// therefore ends at x = 304, short of the close button at 310.
QRect MessageAlertOverlay::textRect() const
{
    const int left = alertPadding + alertTile + 10;
    return QRect(left, alertPadding, cardWidth - left - alertClose - alertPadding, alertHeight - 2 * alertPadding);
}

QFont MessageAlertOverlay::titleFont() const
{
    QFont font = this->font();
    font.setPixelSize(13);
    font.setWeight(QFont::Bold);
    return font;
}

QFont MessageAlertOverlay::bodyFont() const
{
    QFont font = this->font();
    font.setPixelSize(12);
    return font;
}

QString MessageAlertOverlay::shownTitle() const
{
    if (!m_current) {
        return {};
    }
    return QFontMetrics(titleFont()).elidedText(m_current->title.simplified(), Qt::ElideRight, textRect().width());
}

QStringList MessageAlertOverlay::shownBody() const
{
    if (!m_current) {
        return {};
    }
    return alertLines(m_current->body, bodyFont(), textRect().width(), alertBodyLines);
}

void MessageAlertOverlay::paintEvent(QPaintEvent *)
{
    if (!m_current) {
        return;
    }
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    // The half-pixel inset puts the 1 px border on pixel centres, which keeps it sharp and inside
    // the widget.
    card.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), alertRadius, alertRadius);
    p.fillPath(card, AppColors::surface());
    p.setPen(QPen(AppColors::borderStrong(), 1));
    p.drawPath(card);

    const QColor colour = channelColor(m_current->channel);
    QColor tint = colour;
    tint.setAlphaF(0.15);
    const QRect tile(alertPadding, (alertHeight - alertTile) / 2, alertTile, alertTile);
    QPainterPath tilePath;
    tilePath.addRoundedRect(tile, 9, 9);
    p.fillPath(tilePath, tint);
    p.setFont(AppIcons::font(20));
    p.setPen(colour);
    p.drawText(tile, Qt::AlignCenter, AppIcons::glyph(channelIcon(m_current->channel)));

    const QRect text = textRect();
    const QFontMetrics titleMetrics(titleFont());
    const QFontMetrics bodyMetrics(bodyFont());
    const QStringList body = shownBody();
    const int block = titleMetrics.height() + 2 + int(body.size()) * bodyMetrics.height();
    // Title and body are centred as one block. With line heights of 16 and 15 and two body lines,
    // the block is 16 + 2 + 30 = 48, so it starts 2 px down in the 52 px area. The max() keeps a
    // taller block from starting above the area.
    int y = text.top() + std::max(0, (text.height() - block) / 2);
    p.setFont(titleFont());
    p.setPen(AppColors::text());
    p.drawText(QRect(text.left(), y, text.width(), titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
        shownTitle());
    y += titleMetrics.height() + 2;
    p.setFont(bodyFont());
    p.setPen(AppColors::textMuted());
    for (const QString &line : body) {
        p.drawText(QRect(text.left(), y, text.width(), bodyMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += bodyMetrics.height();
    }
}

void MessageAlertOverlay::mouseReleaseEvent(QMouseEvent *event)
{
    // Letting go outside the card cancels the click. The m_current check also protects the channel
    // read below.
    if (event->button() != Qt::LeftButton || !m_current || !rect().contains(event->position().toPoint())) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    // Internal chat has its own section; every customer channel is worked from the contact centre.
    widgetRef().set(navSectionProvider,
        m_current->channel == u"chat" ? NavSection::chat : NavSection::contactCenter);
    dismiss();
}

} // namespace tervanis

/*
 * Building blocks for the video screens: font, notice and icon helpers, a painted avatar, a status
 * label, a button with a busy state and a full page with a title bar. The small widgets are driven
 * by setters that store the new state and then repaint or restyle. The page lays out its bar above
 * an empty body, which setScrollingBody fills, and announces its closing before the base class
 * handles the event.
 */
#include "features/video/video_widgets.h"

#include "core/i18n/app_localizations.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_icons.h"
#include "core/theme/app_theme.h"
#include "domain/entities/video.h"
#include "shared/async_view.h"
#include "shared/plain_label.h"
#include "shared/progress_ring.h"
#include "shared/snack_bar.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace tervanis {

namespace {
const QColor kLiveRed = QColor::fromRgba(0xFFEF4444);
}

// Starts from the theme's body font so the family carries over. Pixel sizes are whole numbers in
// QFont, so 10.5 becomes 11.
QFont videoFont(qreal pixels, int weight)
{
    QFont font = AppTheme::bodyMedium().font();
    font.setPixelSize(qRound(pixels));
    font.setWeight(QFont::Weight(weight));
    return font;
}

// A null anchor is accepted and shows nothing. The notice goes to the anchor's top-level window,
// not to the anchor itself.
void showVideoNotice(QWidget *anchor, const QString &text)
{
    if (anchor) {
        SnackBar::show(anchor->window(), text);
    }
}

QToolButton *videoIconButton(char16_t icon, const QColor &colour, int pixels, const QString &tip, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setIcon(AppIcons::icon(icon, colour, pixels));
    button->setIconSize(QSize(pixels, pixels));
    button->setToolTip(tip);
    // The button has an icon and no text, so the tip also serves as its name for screen readers.
    button->setAccessibleName(tip);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

QLabel *videoGlyph(char16_t icon, const QColor &colour, int pixels, QWidget *parent)
{
    auto *label = plainLabel(AppIcons::glyph(icon), parent);
    label->setFont(AppIcons::font(pixels));
    // HexArgb keeps the colour's alpha, which the plain name() would drop.
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(colour.name(QColor::HexArgb)));
    return label;
}

RoomAvatar::RoomAvatar(bool live, bool audioOnly, int size, QWidget *parent)
    : QWidget(parent), m_live(live), m_audioOnly(audioOnly), m_size(size)
{
    // The fixed size lets paintEvent work from m_size alone.
    setFixedSize(size, size);
    setAttribute(Qt::WA_TranslucentBackground);
}

void RoomAvatar::setState(bool live, bool audioOnly)
{
    m_live = live;
    m_audioOnly = audioOnly;
    // Schedules a repaint; without it the old colour and icon would stay until something else
    // caused one.
    update();
}

void RoomAvatar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor colour = m_live ? AppColors::brand() : AppColors::textMuted();
    QColor fill = colour;
    fill.setAlphaF(0.14);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    // Corner and icon scale with the widget: size 40 gives a radius of 11.2 and a 20 pixel icon.
    // The pen is off for the background, to avoid an outline, and must be set again before the
    // text is drawn.
    const qreal radius = 0.28 * m_size;
    painter.drawRoundedRect(QRectF(0, 0, m_size, m_size), radius, radius);
    painter.setPen(colour);
    painter.setFont(AppIcons::font(m_size / 2));
    painter.drawText(rect(), Qt::AlignCenter, AppIcons::glyph(m_audioOnly ? VideoIcon::mic : VideoIcon::videocam));
}

LiveBadge::LiveBadge(QWidget *parent) : QLabel(parent)
{
    setTextFormat(Qt::RichText);
}

void LiveBadge::setRoom(const VideoRoom &room)
{
    // Texts and colours are read on each call, so a change of language or theme shows once setRoom
    // runs again.
    const AppLocalizations l10n = AppLocalizations::current();
    m_live = room.isLive();
    if (m_live) {
        QColor soft = kLiveRed;
        soft.setAlphaF(0.12);
        // The label interprets its text as HTML, so the translation is escaped to keep characters
        // such as & or < from being read as markup.
        setText(QStringLiteral("<span style='font-size:7px'>●</span> ") + l10n.videoLive().toHtmlEscaped());
        setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border-radius: 6px; padding: 2px 7px;"
                                     " font-size: 10.5px; font-weight: 600; }")
                          .arg(kLiveRed.name(QColor::HexArgb), soft.name(QColor::HexArgb)));
    } else {
        setText(l10n.videoEnded().toHtmlEscaped());
        setStyleSheet(QStringLiteral("QLabel { color: %1; background: transparent; font-size: 10.5px; }")
                          .arg(AppColors::textFaint().name(QColor::HexArgb)));
    }
    setAccessibleName(m_live ? l10n.videoLive() : l10n.videoEnded());
}

// The ring is a child outside any layout; setBusy places it by hand.
VideoBusyButton::VideoBusyButton(const QString &text, QWidget *parent)
    : QPushButton(text, parent), m_ring(new ProgressRing(16, this)), m_idleText(text)
{
    m_ring->setColour(Qt::white);
    m_ring->hide();
}

void VideoBusyButton::setIdleText(const QString &text)
{
    m_idleText = text;
    // While busy, the new text is just stored; setBusy(false) puts it on the button.
    if (!m_busy) {
        setText(text);
    }
}

// Disabling the button blocks further clicks until the matching call with false, which restores
// the stored idle text.
void VideoBusyButton::setBusy(bool busy, const QString &busyText)
{
    m_busy = busy;
    setEnabled(!busy);
    setText(busy ? busyText : m_idleText);
    m_ring->setVisible(busy);
    if (busy) {
        // Without text the ring is centred: a 16 pixel ring in a 100 pixel button sits at x 42.
        // With text it stays 12 pixels from the left. The position comes from the button's size at
        // the time of the call.
        const int x = busyText.isEmpty() ? (width() - m_ring->width()) / 2 : 12;
        m_ring->move(x, (height() - m_ring->height()) / 2);
    }
}

VideoPage::VideoPage(const QString &title, bool dark, QWidget *parent)
    : WindowCoverFrame(parent), m_title(plainLabel(title)), m_actions(new QHBoxLayout), m_body(new QWidget)
{
    setObjectName(QStringLiteral("videoPage"));
    setAutoFillBackground(true);
    const QColor background = dark ? QColor(Qt::black) : AppColors::bg();
    const QColor ink = dark ? QColor(Qt::white) : AppColors::text();
    // The selectors are tied to object names so that these rules do not spread to child frames;
    // renaming either object means changing the sheet too.
    setStyleSheet(QStringLiteral("QFrame#videoPage { background: %1; } QFrame#videoPageBar { background: %2;"
                                 " border-bottom: 1px solid %3; }")
                      .arg(background.name(), dark ? QStringLiteral("black") : AppColors::surface().name(),
                          dark ? QStringLiteral("black") : AppColors::border().name()));
    auto *bar = new QFrame;
    bar->setObjectName(QStringLiteral("videoPageBar"));
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 6, 12, 6);
    m_back = videoIconButton(VideoIcon::back, ink, 20, AppLocalizations::current().videoBack());
    m_back->setObjectName(QStringLiteral("pageBack"));
    // The back button takes the normal close path, so closing is emitted for it as well.
    connect(m_back, &QToolButton::clicked, this, &QWidget::close);
    m_title->setFont(videoFont(16, 600));
    m_title->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(ink.name()));
    row->addWidget(m_back);
    row->addWidget(m_title, 1);
    row->addLayout(m_actions);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(bar);
    column->addWidget(m_body, 1);
    // Closing deletes the page, so it must be created with new, and pointers to it must not be
    // used afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
}


void VideoPage::setTitle(const QString &title)
{
    m_title->setText(title);
}

QString VideoPage::title() const
{
    return m_title->text();
}

void VideoPage::closeEvent(QCloseEvent *event)
{
    // Emitted before the base class handles the event, while the page and its contents still
    // exist.
    Q_EMIT closing();
    WindowCoverFrame::closeEvent(event);
}

void VideoPage::setScrollingBody(AsyncView *async, QWidget *content)
{
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(content);
    async->setContent(scroll);
    // The body has no layout until this point and a widget accepts just one, so call this once per
    // page. The scroll area takes ownership of the content, and the layout makes the async view a
    // child of the body.
    auto *bodyColumn = new QVBoxLayout(m_body);
    bodyColumn->setContentsMargins(0, 0, 0, 0);
    bodyColumn->addWidget(async);
}

} // namespace tervanis

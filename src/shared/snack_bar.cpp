/*
 * Shows a timed text notice over a host widget. show() removes earlier notices, builds the new
 * one, places it and starts its timer. The notice filters events of its host and of the widgets
 * marked by keepClearOf(), and place() computes its geometry afresh when one of them moves,
 * resizes, shows or hides.
 */
#include "shared/snack_bar.h"

#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"

#include <QEvent>
#include <QPainter>
#include <QTimer>

namespace tervanis {

namespace {

constexpr int kMargin = 24;
constexpr int kPaddingX = 16;
constexpr int kPaddingY = 12;
constexpr int kMaxWidth = 560;
constexpr qreal kRadius = 8;
constexpr int kClearance = 12; // between a notice and a bar it stands above
constexpr auto kKeepClearProperty = "tvNoticesKeepClear";

} // namespace

SnackBar *SnackBar::show(QWidget *host, const QString &text)
{
    for (SnackBar *old : host->findChildren<SnackBar *>(Qt::FindDirectChildrenOnly)) {
        // deleteLater() acts only once control is back in the event loop, so hiding first keeps
        // two notices from overlapping.
        old->hide();
        old->deleteLater();
    }
    auto *bar = new SnackBar(host, text);
    bar->place();
    // Qualified because the static show(host, text) hides the inherited one.
    bar->QWidget::show();
    bar->raise();
    // With the bar as context, the timer's call is dropped if the bar is deleted earlier.
    QTimer::singleShot(durationMs, bar, [bar] {
        bar->hide();
        bar->deleteLater();
    });
    return bar;
}

void SnackBar::keepClearOf(QWidget *widget)
{
    widget->setProperty(kKeepClearProperty, true);
}

QList<QWidget *> SnackBar::keptClear() const
{
    QList<QWidget *> found;
    for (QWidget *widget : parentWidget()->findChildren<QWidget *>()) {
        if (widget->property(kKeepClearProperty).toBool()) {
            found.append(widget);
        }
    }
    return found;
}

SnackBar::SnackBar(QWidget *host, const QString &text) : QWidget(host), m_text(text)
{
    setObjectName(QStringLiteral("SnackBar"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFont(AppTheme::bodyMedium().font());
    setAccessibleName(text);
    host->installEventFilter(this);
    // A bar that shows, hides or changes height while the notice is up moves it.
    for (QWidget *bar : keptClear()) {
        // Only widgets marked by now are watched, so keepClearOf() has to come before the notice
        // is made.
        bar->installEventFilter(this);
    }
}

void SnackBar::place()
{
    const QWidget *host = parentWidget();
    const int width = qMin(kMaxWidth, host->width() - 2 * kMargin);
    // Measures the wrapped text at the width paintEvent gives it; qMax keeps that width positive
    // in a very narrow host.
    const QRect textRect
        = fontMetrics().boundingRect(QRect(0, 0, qMax(1, width - 2 * kPaddingX), 10000), Qt::TextWordWrap, m_text);
    const int height = textRect.height() + 2 * kPaddingY;
    const int left = (host->width() - width) / 2;
    int bottom = host->height() - kMargin;
    for (const QWidget *bar : keptClear()) {
        if (!bar->isVisible() || bar->height() <= 0) {
            continue;
        }
        // Only a bar the notice would cover (or touch) moves it up, to stand above that bar.
        const QRect area(bar->mapTo(host, QPoint(0, 0)), bar->size());
        // With a host 600 high and a notice 40 high, bottom starts at 576 and the test covers 536
        // to 588. A bar whose top is 540 is hit, so bottom becomes 540 - 12 = 528.
        if (area.intersects(QRect(left, bottom - height, width, height + kClearance))) {
            bottom = area.top() - kClearance;
        }
    }
    setGeometry(left, bottom - height, width, height);
}

bool SnackBar::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::Resize || type == QEvent::Show || type == QEvent::Hide || type == QEvent::Move) {
        place();
    }
    // Passes the event on, so the watched widget still handles it.
    return QWidget::eventFilter(watched, event);
}

void SnackBar::paintEvent(QPaintEvent *)
{
    // Inverse colours, so the notice stands out from the page in both modes.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(AppColors::text());
    p.drawRoundedRect(rect(), kRadius, kRadius);
    p.setPen(AppColors::bg());
    p.drawText(
        rect().adjusted(kPaddingX, kPaddingY, -kPaddingX, -kPaddingY), Qt::TextWordWrap | Qt::AlignVCenter, m_text);
}

} // namespace tervanis

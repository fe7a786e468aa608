/*
 * Builds the three window buttons and runs their tooltips by hand. Each button carries its tooltip
 * timer as a dynamic property; the event filter installed on it reads the timer back, starts it on
 * enter, stops it on leave or press, and swallows Qt's own tooltip event. The click handlers ask
 * for window() at click time, so they act on the top-level window that holds the widget then.
 */
#include "shared/window_controls.h"

#include "core/i18n/app_localizations.h"
#include "core/theme/app_icons.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>

namespace tervanis {

namespace {
constexpr int buttonWidth = 40;
constexpr int buttonHeight = 32;
constexpr int iconSize = 16;
constexpr int tooltipDelayMs = 400;
} // namespace

WindowControls::WindowControls(QWidget *parent) : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_minimize = button(AppIcons::minimize, AppLocalizations::minimize());
    m_maximize = button(AppIcons::cropSquare, AppLocalizations::maximizeRestore());
    m_close = button(AppIcons::close, AppLocalizations::close(), true);
    row->addWidget(m_minimize);
    row->addWidget(m_maximize);
    row->addWidget(m_close);

    connect(m_minimize, &QToolButton::clicked, this, [this] { window()->showMinimized(); });
    connect(m_maximize, &QToolButton::clicked, this, [this] { toggleMaximized(window()); });
    connect(m_close, &QToolButton::clicked, this, [this] { window()->close(); });
}

void WindowControls::toggleMaximized(QWidget *window)
{
    if (window->isMaximized()) {
        window->showNormal();
    } else {
        window->showMaximized();
    }
}

QToolButton *WindowControls::button(char16_t icon, const QString &tooltip, bool danger)
{
    auto *b = new QToolButton(this);
    b->setProperty("tvRole", QStringLiteral("windowButton"));
    b->setProperty("tvDanger", danger);
    b->setFont(AppIcons::font(iconSize));
    b->setText(AppIcons::glyph(icon));
    b->setFixedSize(buttonWidth, buttonHeight);
    // Neither Tab nor a click moves the keyboard focus here, so a field being edited keeps it.
    b->setFocusPolicy(Qt::NoFocus);
    b->setAccessibleName(tooltip);
    // Shown by our own timer: the desktop's tooltip delay is longer than these buttons want.
    b->setProperty("tvTooltip", tooltip);
    b->installEventFilter(this);
    auto *timer = new QTimer(b);
    timer->setSingleShot(true);
    timer->setInterval(tooltipDelayMs);
    // Leaving the button stops the timer, so it only fires while the pointer is still over it.
    connect(timer, &QTimer::timeout, b,
        [b, tooltip] { QToolTip::showText(b->mapToGlobal(QPoint(0, b->height())), tooltip, b); });
    // Stored as QObject * because eventFilter() reads the property back as exactly that type
    // before casting it down to QTimer.
    b->setProperty("tvTooltipTimer", QVariant::fromValue(static_cast<QObject *>(timer)));
    return b;
}

bool WindowControls::eventFilter(QObject *watched, QEvent *event)
{
    auto *timer = qobject_cast<QTimer *>(watched->property("tvTooltipTimer").value<QObject *>());
    switch (event->type()) {
    case QEvent::Enter:
        if (timer) {
            timer->start();
        }
        break;
    case QEvent::Leave:
    // A press 100 ms after entering stops the 400 ms timer, and nothing restarts it until the
    // pointer enters again.
    case QEvent::MouseButtonPress:
        if (timer) {
            timer->stop();
        }
        QToolTip::hideText();
        break;
    case QEvent::ToolTip:
        return true;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace tervanis

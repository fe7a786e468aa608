/*
 * Switches between three stacked pages: a progress ring, a failure panel and the widget supplied
 * by the owner. State changes go through setStatus(), which stores the status, lets pageFor() pick
 * the page and fills in the failure panel. Changing the content or the keep-data flag runs it
 * again with the stored status, so the visible page follows at once. The query methods read the
 * chosen page and the panel's widgets.
 */
#include "shared/async_view.h"

#include "core/i18n/app_localizations.h"
#include "core/network/app_failure.h"
#include "core/theme/app_icons.h"
#include "shared/plain_label.h"
#include "shared/progress_ring.h"

#include <QLabel>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace tervanis {

namespace {
constexpr int ringSize = 28;
constexpr int tileSize = 56;
constexpr int iconSize = 28;
constexpr int messageWidth = 280;
} // namespace

FailureKind failureKindOf(const std::exception_ptr &error)
{
    // An exception_ptr can only be inspected by throwing it again. A null pointer skips the throw
    // and falls through to unknown.
    try {
        if (error) {
            std::rethrow_exception(error);
        }
    } catch (const AppFailure &failure) {
        return failure.kind();
    } catch (...) { }
    return FailureKind::unknown;
}

AsyncView::AsyncView(QWidget *content, QWidget *parent)
    : QWidget(parent)
    , m_stack(new QStackedLayout(this))
    , m_loadingPage(new QWidget(this))
    , m_failurePage(new QWidget(this))
    , m_icon(new QLabel(m_failurePage))
    , m_message(plainLabel({}, m_failurePage))
    , m_retry(new QPushButton(m_failurePage))
{
    auto *loading = new QVBoxLayout(m_loadingPage);
    loading->addWidget(new ProgressRing(ringSize, m_loadingPage), 0, Qt::AlignCenter);

    auto *failure = new QVBoxLayout(m_failurePage);
    failure->setSpacing(12);
    failure->addStretch(1);
    m_icon->setProperty("tvRole", QStringLiteral("iconTile"));
    m_icon->setFont(AppIcons::font(iconSize));
    m_icon->setFixedSize(tileSize, tileSize);
    m_icon->setAlignment(Qt::AlignCenter);
    m_message->setProperty("tvRole", QStringLiteral("muted"));
    m_message->setAlignment(Qt::AlignHCenter);
    m_message->setWordWrap(true);
    m_retry->setProperty("tvRole", QStringLiteral("outlined"));
    m_retry->setCursor(Qt::PointingHandCursor);
    failure->addWidget(m_icon, 0, Qt::AlignHCenter);
    // Between two stretches, so its height follows its own wrapped width (see EmptyDetail).
    m_message->setMaximumWidth(messageWidth);
    m_message->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *messageLine = new QHBoxLayout;
    messageLine->addStretch(1);
    // The large stretch gives the label nearly all the width up to its maximum of 280; beyond that
    // the two outer stretches share the rest and keep it centred.
    messageLine->addWidget(m_message, 1000);
    messageLine->addStretch(1);
    failure->addLayout(messageLine);
    failure->addWidget(m_retry, 0, Qt::AlignHCenter);
    failure->addStretch(1);

    m_stack->addWidget(m_loadingPage);
    m_stack->addWidget(m_failurePage);
    // The action is looked up at click time, so setRetry() may supply or replace it after
    // construction.
    connect(m_retry, &QPushButton::clicked, this, [this] {
        if (m_retryAction) {
            m_retryAction();
        }
    });
    connect(AppLocalizations::notifier(), &LocaleNotifier::localeChanged, this, &AsyncView::retranslate);
    retranslate();
    setContent(content);
    // Must come last: setContent() applies the default status, which is not loading and would
    // select the data page.
    setStatus(AsyncStatus::loadingState());
}

// While reloading after a failure, keepData leaves the failure panel up; without it the ring
// returns. A first load shows the ring either way. A failure wins over data held at the same time,
// and a status with nothing set counts as data.
AsyncView::Page AsyncView::pageFor(const AsyncStatus &status, bool keepData)
{
    const bool hasPrevious = status.hasData || status.failure.has_value();
    if (status.loading && (!hasPrevious || !keepData)) {
        return Page::loading;
    }
    if (status.failure) {
        return Page::failure;
    }
    return Page::data;
}

void AsyncView::setContent(QWidget *content)
{
    if (m_content) {
        m_stack->removeWidget(m_content);
        // Deletion waits for the event loop, so the content can be replaced from within one of its
        // own signal handlers.
        m_content->deleteLater();
    }
    m_content = content;
    if (content) {
        m_stack->addWidget(content);
    }
    // Applies the stored status again, so new content appears at once if the data page is the
    // current one.
    setStatus(m_status);
}

void AsyncView::setKeepData(bool keepData)
{
    m_keepData = keepData;
    setStatus(m_status);
}

void AsyncView::setRetry(std::function<void()> retry)
{
    m_retryAction = std::move(retry);
}

void AsyncView::setStatus(const AsyncStatus &status)
{
    m_status = status;
    m_page = pageFor(status, m_keepData);
    switch (m_page) {
    case Page::loading:
        m_stack->setCurrentWidget(m_loadingPage);
        break;
    case Page::failure: {
        // Reading the optional is valid here because pageFor() returns failure only when one is
        // set.
        const FailureKind kind = *status.failure;
        // An unauthorized failure gets the padlock and no retry button; other kinds get the cloud
        // icon and the button.
        const bool unauthorized = kind == FailureKind::unauthorized;
        m_icon->setText(AppIcons::glyph(unauthorized ? AppIcons::lock : AppIcons::cloudOff));
        m_message->setText(AppLocalizations::failureMessage(kind));
        m_retry->setVisible(!unauthorized);
        m_stack->setCurrentWidget(m_failurePage);
        break;
    }
    case Page::data:
        // Without content the stack stays on the widget it had, although page() already reports
        // data.
        if (m_content) {
            m_stack->setCurrentWidget(m_content);
        }
        break;
    }
}

QString AsyncView::failureMessage() const
{
    return m_page == Page::failure ? m_message->text() : QString();
}

bool AsyncView::showsPadlock() const
{
    return m_page == Page::failure && m_icon->text() == AppIcons::glyph(AppIcons::lock);
}

bool AsyncView::showsRetry() const
{
    // Visibility is asked relative to this view, so the answer holds even while the window itself
    // is not shown.
    return m_page == Page::failure && m_retry->isVisibleTo(this);
}

void AsyncView::retranslate()
{
    m_retry->setText(AppLocalizations::current().retry());
}

} // namespace tervanis

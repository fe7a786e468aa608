/*
 * Offers a newer release in a coloured strip and takes the user through downloading and starting
 * its installer, or to the release's page. refresh() keeps the last known update status and
 * decides whether the strip is visible; showFlags() turns that status and the progress, installing
 * and failed fields into texts and button states. act() starts the installation, a coroutine that
 * changes those fields as it advances and calls showFlags() after each change. notNow() records
 * the dismissed version in a provider that refresh() watches, and so hides the strip.
 */
#include "features/shell/widgets/update_banner.h"

#include "core/i18n/app_localizations.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_icons.h"
#include "core/theme/app_theme.h"
#include "kit/async/fire_and_forget.h"
#include "shared/browser_opener.h"
#include "services/telemetry/telemetry_service.h"
#include "shared/elided_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>

#include <cmath>

namespace tervanis {

namespace {

// Takes its arguments by value because it runs on after notNow() has returned.
QCoro::Task<> reportDismissal(std::shared_ptr<TelemetryService> telemetry, QString from, QString to)
{
    try {
        co_await telemetry->reportUpdateDismissed(from, to);
    } catch (...) {
        // Only a count for the platform: nothing to tell the user.
    }
}

} // namespace

// Holds the version the user put aside, not a plain yes or no, so a later release is offered
// again.
const kit::StateProvider<std::optional<QString>> dismissedUpdateProvider {"dismissedUpdateProvider", std::nullopt};

UpdateBanner::UpdateBanner(kit::ProviderContainer *container, QWidget *parent)
    : QWidget(parent), kit::Consumer(this, container)
{
    setObjectName(QStringLiteral("UpdateBanner"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(14, 6, 8, 6);
    row->setSpacing(10);
    m_icon = new QLabel(AppIcons::glyph(AppIcons::systemUpdate), this);
    m_icon->setFont(AppIcons::font(18));
    row->addWidget(m_icon);
    m_message = new ElidedLabel(QString(), this);
    m_message->setObjectName(QStringLiteral("updateMessage"));
    row->addWidget(m_message, 1);
    m_action = new QPushButton(this);
    m_action->setObjectName(QStringLiteral("updateAction"));
    m_action->setCursor(Qt::PointingHandCursor);
    connect(m_action, &QPushButton::clicked, this, &UpdateBanner::act);
    row->addWidget(m_action);
    m_notNow = new QToolButton(this);
    m_notNow->setObjectName(QStringLiteral("updateNotNow"));
    m_notNow->setFont(AppIcons::font(16));
    m_notNow->setText(AppIcons::glyph(AppIcons::close));
    m_notNow->setAutoRaise(true);
    m_notNow->setCursor(Qt::PointingHandCursor);
    connect(m_notNow, &QToolButton::clicked, this, &UpdateBanner::notNow);
    row->addWidget(m_notNow);

    // Called once directly for the present mode, since the signal below reports only later
    // changes.
    restyleColours();
    // The sheet spells out the colours of one mode: it is written again for the other.
    connect(AppColors::notifier(), &AppColorsNotifier::modeChanged, this, &UpdateBanner::restyleColours);
    connect(AppLocalizations::notifier(), &LocaleNotifier::localeChanged, this, [this] { showFlags(); });
    // Hidden explicitly before watching starts: a child widget would otherwise appear with its
    // parent, with no message in it. refresh() shows it once there is a release to offer.
    hide();
    startWatching();
}

void UpdateBanner::restyleColours()
{
    const QString onBrand = AppColors::onPrimary().name();
    // The action button reverses the strip's colours: %1 is the text colour on the strip and the
    // button's background, %2 the strip's colour and the button's text, %3 the background of the
    // disabled button.
    setStyleSheet(QStringLiteral("QLabel { color: %1; } QToolButton { color: %1; border: none; background: transparent; }"
                                 "QPushButton#updateAction { color: %2; background: %1; border: none; border-radius: 6px;"
                                 " padding: 4px 12px; font-weight: 600; }"
                                 "QPushButton#updateAction:disabled { color: %2; background: %3; }")
            .arg(onBrand, AppColors::brand().name(), AppColors::brandSoft().name()));
    // The background comes from paintEvent() and not from the sheet, so it has to be repainted as
    // well.
    update();
}

// The order of the checks is the order of precedence: installing, then downloading, then failed.
// state() follows the same order, so the two agree.
QString UpdateBanner::actionText(bool installing, std::optional<double> progress, bool failed)
{
    const AppLocalizations &l10n = AppLocalizations::current();
    if (installing) {
        return l10n.updateInstalling();
    }
    if (progress) {
        // Rounded half away from zero; an unknown total shows 0.
        return l10n.updateDownloading(*progress < 0 ? 0 : int(std::round(*progress * 100)));
    }
    if (failed) {
        return l10n.updateDownload();
    }
    return l10n.updateNow();
}

void UpdateBanner::refresh(kit::WidgetRef &ref)
{
    const auto status = ref.watch(updateStatusProvider);
    const std::optional<QString> dismissed = ref.watch(dismissedUpdateProvider);
    // While a check is running or has failed there may be no value; the last status is then kept,
    // so an offer already on screen does not vanish.
    if (status.hasValue()) {
        m_status = status.value();
    }
    const std::optional<AppRelease> release = m_status ? m_status->release : std::nullopt;
    // With "1.4" dismissed, release "1.4" stays hidden and "1.5" is shown. With nothing dismissed
    // the empty optional differs from every version, and a mandatory release is shown regardless.
    const bool shown = release && (release->mandatory || dismissed != release->version);
    setVisible(shown);
    showFlags();
}

UpdateBanner::State UpdateBanner::state() const
{
    // isHidden() tells whether the banner itself was hidden; isVisible() would also be false while
    // only the parent window is not shown.
    if (isHidden()) {
        return State::hidden;
    }
    if (m_installing) {
        return State::installing;
    }
    if (m_progress) {
        return State::downloading;
    }
    return m_failed ? State::failed : State::offered;
}

QString UpdateBanner::message() const
{
    return m_message->fullText();
}

void UpdateBanner::showFlags()
{
    // Without a release there is nothing to describe, and the texts are left as they were.
    if (!m_status || !m_status->release) {
        return;
    }
    const AppRelease &release = *m_status->release;
    const AppLocalizations &l10n = AppLocalizations::current();
    QString text = l10n.updateAvailable(release.version);
    if (!release.notes.isEmpty()) {
        text += QStringLiteral(" — ") + release.notes;
    }
    // A failure replaces the whole message, release notes included, until the failed flag is
    // cleared.
    m_message->setFullText(m_failed ? l10n.updateFailed() : text);
    m_action->setText(actionText(m_installing, m_progress, m_failed));
    // The button is disabled from the first moment of a download to the end of the attempt, so a
    // second press cannot start another one.
    m_action->setEnabled(!m_progress && !m_installing);
    // A mandatory release never offers the dismiss button; an optional one loses it while work is
    // in progress.
    m_notNow->setVisible(!release.mandatory && !m_progress && !m_installing);
    setControlText(m_notNow, l10n.updateNotNow());
}

void UpdateBanner::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), AppColors::brand());
}

void UpdateBanner::act()
{
    if (!m_status || !m_status->release) {
        return;
    }
    const AppRelease release = *m_status->release;
    kit::WidgetRef &ref = widgetRef();
    // Where the installer cannot be verified and started, the release's page is the way to update.
    if (m_failed || !ref.read(updateInstallsInPlaceProvider)) {
        openReleasePage(release);
        return;
    }
    m_failed = false;
    // Any value, even this negative one, marks a download as running, so the button is locked
    // before the first progress report arrives.
    m_progress = -1.0;
    showFlags();
    kit::fireAndForget(installInPlace(QPointer<UpdateBanner>(this), ref.read(updateServiceProvider), release));
}

// The banner may be destroyed while the download runs, so it is held by a guarded pointer; the
// service and the release are the coroutine's own copies.
QCoro::Task<> UpdateBanner::installInPlace(
    QPointer<UpdateBanner> banner, std::shared_ptr<UpdateService> service, AppRelease release)
{
    try {
        // A named callback: a temporary in the awaited expression is not destroyed reliably by every compiler.
        std::function<void(double)> onProgress = [banner](double progress) {
            if (banner) {
                banner->m_progress = progress;
                banner->showFlags();
            }
        };
        const QString path = co_await service->downloadWindowsInstaller(release, onProgress);
        // If the banner went away during the download, the installer is not started.
        if (!banner) {
            co_return;
        }
        // Progress gives way to the installing flag before the installer starts, so the strip
        // already shows the new state if the application is closed by it.
        banner->m_progress.reset();
        banner->m_installing = true;
        banner->showFlags();
        // The installer closes and restarts the application; until then the banner says so.
        service->runWindowsInstaller(path);
        // The argument tells whether the attempt failed. On this path the installing flag stays
        // set, so the button remains disabled.
        Q_EMIT banner->installAttemptEnded(false);
    } catch (...) {
        // Failures of the download and of starting the installer both arrive here. Clearing
        // progress and installing enables the button again, now as the way to the release's page.
        if (banner) {
            banner->m_failed = true;
            banner->m_progress.reset();
            banner->m_installing = false;
            banner->showFlags();
            Q_EMIT banner->installAttemptEnded(true);
        }
    }
}

void UpdateBanner::openReleasePage(const AppRelease &release)
{
    // Without a web address of its own the release is found on the download page, as in the About tab.
    widgetRef().read(browserOpenerProvider)(QUrl(release.pageAddress()));
}

void UpdateBanner::notNow()
{
    if (!m_status || !m_status->release) {
        return;
    }
    kit::WidgetRef &ref = widgetRef();
    const QString version = m_status->release->version;
    // Setting the provider is what hides the banner, through refresh(); the telemetry report
    // follows separately, and its outcome does not affect the dismissal.
    ref.set(dismissedUpdateProvider, std::optional<QString>(version));
    kit::fireAndForget(reportDismissal(ref.read(telemetryServiceProvider), m_status->currentVersion, version));
}

} // namespace tervanis

/*
 * Builds the about page of the settings: product, version, platform, identifier, contact links, an
 * update check and a footer. The page is laid out once with placeholders, and refresh fills in the
 * values when the two providers deliver them. Both providers take the version from runningVersion,
 * so the version row and the footer agree. The update check is independent of them: UpdateCheckRow
 * runs one request at a time as a coroutine, keeps the outcome in its members and has showState
 * draw button and result from those. Links and the maker's mark hand their target to openExternal.
 */
#include "features/settings/about_settings.h"

#include "core/i18n/app_localizations.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_icons.h"
#include "core/theme/app_theme.h"
#include "features/settings/settings_widgets.h"
#include "kit/async/fire_and_forget.h"
#include "shared/plain_label.h"
#include "shared/progress_ring.h"
#include "shared/state_views.h"

#include <QCoreApplication>
#include <QDate>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace tervanis {

namespace {

// The maker's contact points.
const QString kMakerWebsite = QStringLiteral("https://www.brevalt.com");
const QString kMakerWebsiteShown = QStringLiteral("www.brevalt.com");
const QString kSupportEmail = QStringLiteral("soporte@brevalt.com");
const QString kSupportPhoneShown = QStringLiteral("+52 55 4000 1234");
// The same number as the shown one, to be changed together with it. It starts with a plus and has
// no spaces; the tel: link uses it whole and the chat link cuts off the first character.
const QString kSupportPhoneDial = QStringLiteral("+525540001234");
// Stands in as the identifier when the application has no desktop file name set.
const QString kFallbackPackage = QStringLiteral("tervanis_softphone");
// Shown as the identifier as long as aboutInfoProvider has no value.
const QString kIdentifierWhileLoading = QStringLiteral("com.brevalt.tervanis");

// A row whose value is a link: tapping the text opens the target.
class AboutLinkRow : public QWidget
{
public:
    AboutLinkRow(char16_t icon, const QString &label, const QString &shown, const QString &target, QWidget *parent)
        : QWidget(parent), m_target(target)
    {
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(0, 6, 0, 6);
        row->setSpacing(10);
        auto *glyph = new QLabel(AppIcons::glyph(icon), this);
        glyph->setFont(AppIcons::font(18));
        glyph->setProperty("tvRole", QStringLiteral("muted"));
        glyph->setFixedWidth(24);
        auto *name = plainLabel(label, this);
        name->setProperty("tvRole", QStringLiteral("muted"));
        name->setFixedWidth(150);
        m_link = plainLabel(shown, this);
        m_link->setCursor(Qt::PointingHandCursor);
        m_link->setObjectName(QStringLiteral("aboutLink"));
        QFont font = AppTheme::bodyMedium().font();
        font.setUnderline(true);
        m_link->setFont(font);
        m_link->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::brand().name()));
        // The label has no click signal, so the row watches its events. Only the link text reacts,
        // not the icon or the name beside it.
        m_link->installEventFilter(this);
        row->addWidget(glyph);
        row->addWidget(name);
        row->addWidget(m_link, 1);
        // Puts the target on the widget as a dynamic property, readable from outside although
        // m_target is private.
        setProperty("linkTarget", target);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_link && event->type() == QEvent::MouseButtonRelease) {
            openExternal(m_target);
            // The release is used up here and does not reach the label or its parents.
            return true;
        }
        return QWidget::eventFilter(watched, event);
    }

private:
    QString m_target;
    QLabel *m_link;
};

// The maker's mark: a lime square, the product line in green and an open-in-new icon.
class MakerMark : public QWidget
{
public:
    explicit MakerMark(QWidget *parent) : QWidget(parent)
    {
        setCursor(Qt::PointingHandCursor);
        setObjectName(QStringLiteral("aboutMakerMark"));
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(0, 4, 0, 4);
        row->setSpacing(8);
        auto *lime = new QLabel(this);
        lime->setProperty("tvRole", QStringLiteral("lime"));
        lime->setFixedSize(12, 12);
        auto *text = plainLabel(AppLocalizations::current().aboutMadeBy(), this);
        text->setProperty("tvRole", QStringLiteral("brandGreen"));
        text->setFont(AppTheme::labelLarge().font());
        auto *open = new QLabel(AppIcons::glyph(0xe89e), this);
        open->setFont(AppIcons::font(16));
        open->setProperty("tvRole", QStringLiteral("brandGreen"));
        row->addWidget(lime);
        row->addWidget(text);
        row->addWidget(open);
        row->addStretch(1);
    }

protected:
    // A QLabel without links or selectable text leaves mouse events to its parent, so a click on
    // the square, text or icon arrives here too and the whole row acts as one link.
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton) {
            openExternal(kMakerWebsite);
        }
    }
};

} // namespace

// Joins version and build number, then falls back if the result is blank. Version "A" with build
// "7" gives "A (7)", version "A" without a build gives "A", and two empty strings give
// UpdateService::fallbackVersion. Trimming serves only the blank test; the result itself is
// returned as joined.
QString resolveVersion(const QString &version, const QString &buildNumber)
{
    const QString resolved
        = buildNumber.isEmpty() ? version : version + QStringLiteral(" (") + buildNumber + QLatin1Char(')');
    return resolved.trimmed().isEmpty() ? QString::fromLatin1(UpdateService::fallbackVersion) : resolved;
}

namespace {

// With no application version set, Qt returns an empty string on Linux and resolveVersion supplies
// the fallback, so callers do not get a blank version.
QString runningVersion()
{
    // This build has no separate build number: the version alone.
    return resolveVersion(QCoreApplication::applicationVersion(), QString());
}

} // namespace

// The lambda waits for nothing, but as a future its result still reaches refresh as a value that
// may not be there yet. The braces fill AboutInfo by position: identifier, platform, version.
// Their order has to match the struct.
const kit::FutureProvider<AboutInfo> aboutInfoProvider {
    "aboutInfoProvider", [](kit::Ref &) -> QCoro::Task<AboutInfo> {
        const QString desktopName = QGuiApplication::desktopFileName();
        co_return AboutInfo {desktopName.isEmpty() ? kFallbackPackage : desktopName, QStringLiteral("Linux"),
            runningVersion()};
    }};

const kit::FutureProvider<QString> appVersionProvider {
    "appVersionProvider", [](kit::Ref &) -> QCoro::Task<QString> { co_return runningVersion(); }};

UpdateCheckRow::UpdateCheckRow(QWidget *parent) : QWidget(parent), kit::Consumer(this)
{
    setObjectName(QStringLiteral("UpdateCheckRow"));
    const AppLocalizations &t = AppLocalizations::current();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(8);
    m_button = new QPushButton(this);
    m_button->setObjectName(QStringLiteral("updateCheckButton"));
    m_button->setProperty("tvRole", QStringLiteral("outlined"));
    connect(m_button, &QPushButton::clicked, this, [this] { check(); });
    column->addWidget(m_button, 0, Qt::AlignLeft);
    m_resultLine = new QWidget(this);
    auto *line = new QHBoxLayout(m_resultLine);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    m_resultIcon = new QLabel(m_resultLine);
    m_resultIcon->setFont(AppIcons::font(18));
    m_result = plainLabel({}, m_resultLine);
    m_result->setWordWrap(true);
    m_result->setObjectName(QStringLiteral("updateResult"));
    m_download = new QPushButton(t.aboutDownload(), m_resultLine);
    m_download->setObjectName(QStringLiteral("updateDownload"));
    m_download->setProperty("tvRole", QStringLiteral("textButton"));
    // Opens the page of the release instead of fetching anything itself. The test matters because
    // m_status is empty before the first check and after a failed one, and holds no release when
    // the application is up to date.
    connect(m_download, &QPushButton::clicked, this, [this] {
        if (m_status && m_status->release) {
            openExternal(m_status->release->pageAddress());
        }
    });
    line->addWidget(m_resultIcon);
    line->addWidget(m_result, 1);
    line->addWidget(m_download);
    column->addWidget(m_resultLine);
    // Called once the widgets exist, since it writes to the button and the result line; it also
    // gives the button its first icon and text.
    showState();
    startWatching();
}

// Ignores a second call while a check runs, so two outcomes cannot overwrite each other. A QCoro
// task starts at once, so m_checking is already set when this returns.
void UpdateCheckRow::check()
{
    if (m_checking) {
        return;
    }
    kit::fireAndForget(runCheck());
}

QCoro::Task<> UpdateCheckRow::runCheck()
{
    // The row can be destroyed while the check is awaited, for instance when the settings are
    // closed. The guard lives in the coroutine and turns null in that case.
    QPointer<UpdateCheckRow> self(this);
    m_checking = true;
    // Hides the previous result while the new check runs; m_status keeps its old value until then,
    // but is not on view.
    m_checked = false;
    showState();
    std::optional<UpdateStatus> outcome;
    try {
        // The local shared pointer keeps the service alive across the co_await, even if its
        // provider lets go of it meanwhile.
        const std::shared_ptr<UpdateService> service = widgetRef().read(updateServiceProvider);
        outcome = co_await service->check();
    } catch (...) {
        // A failure of any kind ends as an empty outcome, which showState presents as a failed
        // check. No exception leaves the task from here, where nobody would be waiting for it.
        outcome.reset();
    }
    // Has to come before the first member access after the co_await, because the members are gone
    // together with the row.
    if (!self) {
        co_return;
    }
    m_checking = false;
    m_checked = true;
    m_status = outcome;
    showState();
}

// Draws the row from m_checking, m_checked and m_status alone, so it can be called after any
// change to them. The result line has three forms: no status means the check failed, a status with
// a release offers the download, and a status without one means up to date.
void UpdateCheckRow::showState()
{
    const AppLocalizations &t = AppLocalizations::current();
    if (m_checking) {
        m_button->setIcon(AppIcons::icon(0xe863, AppColors::textFaint(), 18));
        m_button->setText(t.aboutChecking());
    } else {
        m_button->setIcon(AppIcons::icon(0xe62a, AppColors::textMuted(), 18));
        m_button->setText(t.aboutCheckUpdates());
    }
    m_button->setEnabled(!m_checking);
    m_resultLine->setVisible(m_checked);
    if (!m_checked) {
        return;
    }
    // Hidden first and shown again only in the release branch, so the button of an earlier result
    // does not linger beside a failure or an up-to-date message.
    m_download->setVisible(false);
    if (!m_status) {
        m_resultIcon->setText(AppIcons::glyph(AppIcons::errorOutline));
        m_resultIcon->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::danger().name()));
        m_result->setText(t.aboutCheckFailed());
    } else if (m_status->release) {
        m_resultIcon->setText(AppIcons::glyph(0xe031));
        m_resultIcon->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::brand().name()));
        m_result->setText(t.aboutNewVersion(m_status->release->version));
        m_download->setVisible(true);
    } else {
        m_resultIcon->setText(AppIcons::glyph(0xe86c));
        m_resultIcon->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::goGreen().name()));
        const QString current = m_status->currentVersion;
        // The version is added in brackets only if it is not blank, so an unknown one leaves no
        // empty "()". A current version "A" adds " (A)" to the text.
        m_result->setText(t.aboutUpToDate()
            + (current.trimmed().isEmpty() ? QString() : QStringLiteral(" (") + current + QLatin1Char(')')));
    }
}

AboutSettings::AboutSettings(QWidget *parent) : QWidget(parent), kit::Consumer(this)
{
    setObjectName(QStringLiteral("AboutSettings"));
    const AppLocalizations &t = AppLocalizations::current();
    const SettingsPage page = makeSettingsPage(this);
    // The widget that carries the page's column. The rows are created as its children, not as
    // children of this page, to match the layout they are placed in.
    QWidget *holder = page.column->parentWidget();
    page.column->addWidget(new Eyebrow(t.aboutTitle(), holder));

    auto *product = new QHBoxLayout;
    product->setSpacing(12);
    auto *tile = new QLabel(AppIcons::glyph(AppIcons::call), holder);
    tile->setFont(AppIcons::font(24));
    tile->setAlignment(Qt::AlignCenter);
    tile->setFixedSize(44, 44);
    tile->setStyleSheet(QStringLiteral("background: %1; color: %2; border-radius: 10px;")
                            .arg(AppColors::brand().name(), AppColors::onPrimary().name()));
    auto *names = new QVBoxLayout;
    names->setSpacing(0);
    auto *name = new QLabel(QStringLiteral("Tervanis Softphone Desktop"), holder);
    name->setFont(themeFont(17, 600));
    auto *tagline = new QLabel(t.aboutTagline(), holder);
    tagline->setProperty("tvRole", QStringLiteral("muted"));
    names->addWidget(name);
    names->addWidget(tagline);
    product->addWidget(tile);
    product->addLayout(names, 1);
    page.column->addLayout(product);

    // The dashes hold the place until refresh has values, and the rows are kept as members so that
    // it can replace them.
    m_version = new AboutRow(0xe8e8, t.aboutVersion(), QStringLiteral("—"), holder);
    m_version->setObjectName(QStringLiteral("aboutVersion"));
    m_platform = new AboutRow(0xe1b1, t.aboutPlatform(), QStringLiteral("—"), holder);
    m_platform->setObjectName(QStringLiteral("aboutPlatform"));
    m_identifier = new AboutRow(0xe1a1, t.aboutIdentifier(), kIdentifierWhileLoading, holder);
    m_identifier->setObjectName(QStringLiteral("aboutIdentifier"));
    page.column->addWidget(m_version);
    page.column->addWidget(m_platform);
    page.column->addWidget(m_identifier);
    page.column->addWidget(new AboutLinkRow(0xe894, t.aboutWebsite(), kMakerWebsiteShown, kMakerWebsite, holder));
    page.column->addWidget(
        new AboutLinkRow(0xf0e2, t.aboutSupport(), kSupportEmail, QStringLiteral("mailto:") + kSupportEmail, holder));
    page.column->addWidget(new AboutLinkRow(
        AppIcons::phone, t.aboutPhone(), kSupportPhoneShown, QStringLiteral("tel:") + kSupportPhoneDial, holder));
    page.column->addWidget(new AboutLinkRow(0xe0ca, QStringLiteral("WhatsApp"), kSupportPhoneShown,
        QStringLiteral("https://wa.me/") + kSupportPhoneDial.mid(1), holder));

    m_update = new UpdateCheckRow(holder);
    page.column->addWidget(m_update);
    auto *divider = new QFrame(holder);
    divider->setFrameShape(QFrame::HLine);
    divider->setProperty("tvRole", QStringLiteral("infoRow"));
    divider->setProperty("tvDivider", true);
    divider->setFixedHeight(1);
    page.column->addWidget(divider);
    page.column->addWidget(new MakerMark(holder));
    m_footer = plainLabel({}, holder);
    m_footer->setObjectName(QStringLiteral("aboutFooter"));
    m_footer->setProperty("tvRole", QStringLiteral("faint"));
    m_footer->setFont(themeFont(12, 400));
    page.column->addWidget(m_footer);
    page.column->addStretch(1);
    // Last, because refresh writes to the three rows and the footer, which have to exist by then.
    startWatching();
}

AboutSettings::~AboutSettings() = default;

// Year and version come in as arguments, so the text depends only on them and the current
// language, not on the clock or the providers.
QString AboutSettings::footerText(int year, const QString &version)
{
    return AppLocalizations::current().aboutFooter(year, version);
}

void AboutSettings::refresh(kit::WidgetRef &ref)
{
    // Watching both providers makes this run again when either changes. While there is no info the
    // rows go back to the same placeholders that the constructor gave them.
    const std::optional<AboutInfo> info = ref.watch(aboutInfoProvider).valueOrNull();
    m_version->setValue(info ? info->version : QStringLiteral("—"));
    m_platform->setValue(info ? info->platform : QStringLiteral("—"));
    m_identifier->setValue(info ? info->pkg : kIdentifierWhileLoading);
    // Empty until the version is there, so the footer can appear without one at first. The year is
    // read on each refresh; a page left open over New Year keeps the old one until the next.
    const QString version = ref.watch(appVersionProvider).valueOr(QString());
    m_footer->setText(footerText(QDate::currentDate().year(), version));
}

} // namespace tervanis

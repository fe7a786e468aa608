/*
 * Shows the page chosen in the apps list, or a placeholder while nothing is chosen, and opens its
 * address in the browser on request. The constructor builds both views without their texts;
 * refresh fills them from the localizations and selectedEmbeddedPageProvider, and is scheduled
 * again on a language change. It also keeps the address in m_pageUrl, which openPage uses instead
 * of reading the provider again.
 */
#include "features/apps/apps_detail.h"

#include "core/i18n/app_localizations.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_icons.h"
#include "data/repositories/api_embedded_pages_repository.h"
#include "domain/entities/nav_section.h"
#include "features/apps/apps_center.h"
#include "shared/browser_opener.h"
#include "shared/plain_label.h"
#include "shared/snack_bar.h"
#include "shared/state_views.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace tervanis {

namespace {

constexpr int appsDetailTile = 44;

} // namespace

AppsDetail::AppsDetail(kit::ProviderContainer *container, QWidget *parent)
    : QWidget(parent), kit::Consumer(this, container)
{
    setObjectName(QStringLiteral("AppsDetail"));
    setProperty("navSection", toText(NavSection::apps));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget(this);
    outer->addWidget(m_stack);

    m_empty = new EmptyDetail(AppIcons::apps, QString(), QString(), m_stack);
    m_empty->setObjectName(QStringLiteral("appsNoSelection"));
    // QStackedWidget makes the first widget added the current one, so the empty view shows until
    // refresh finds a page.
    m_stack->addWidget(m_empty);

    m_page = new QWidget(m_stack);
    auto *column = new QVBoxLayout(m_page);
    column->setContentsMargins(28, 28, 28, 28);
    column->setSpacing(14);
    auto *head = new QHBoxLayout;
    head->setSpacing(12);
    m_tile = new QLabel(m_page);
    m_tile->setFixedSize(appsDetailTile, appsDetailTile);
    m_tile->setAlignment(Qt::AlignCenter);
    m_tile->setFont(AppIcons::font(24));
    head->addWidget(m_tile);
    m_name = plainLabel({}, m_page);
    m_name->setObjectName(QStringLiteral("appName"));
    m_name->setWordWrap(true);
    QFont nameFont = m_name->font();
    nameFont.setPixelSize(18);
    nameFont.setWeight(QFont::Bold);
    m_name->setFont(nameFont);
    head->addWidget(m_name, 1);
    column->addLayout(head);
    m_description = plainLabel({}, m_page);
    m_description->setObjectName(QStringLiteral("appDescription"));
    m_description->setWordWrap(true);
    m_description->setProperty("tvRole", QStringLiteral("muted"));
    column->addWidget(m_description);
    m_url = plainLabel({}, m_page);
    m_url->setObjectName(QStringLiteral("appUrl"));
    m_url->setWordWrap(true);
    // Selectable, so the address can still be copied by hand when the browser does not open.
    m_url->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    column->addWidget(m_url);
    m_open = new QPushButton(m_page);
    m_open->setObjectName(QStringLiteral("appOpen"));
    m_open->setProperty("tvRole", QStringLiteral("primary"));
    m_open->setCursor(Qt::PointingHandCursor);
    connect(m_open, &QPushButton::clicked, this, &AppsDetail::openPage);
    column->addWidget(m_open, 0, Qt::AlignLeft);
    // The icon and the text sit in one widget, so refresh can show or hide them together.
    m_embedNote = new QWidget(m_page);
    auto *note = new QHBoxLayout(m_embedNote);
    note->setContentsMargins(0, 0, 0, 0);
    note->setSpacing(6);
    auto *info = new QLabel(AppIcons::glyph(AppIcons::infoOutline), m_embedNote);
    info->setFont(AppIcons::font(16));
    info->setProperty("tvRole", QStringLiteral("muted"));
    note->addWidget(info, 0, Qt::AlignTop);
    m_embedText = new QLabel(m_embedNote);
    m_embedText->setWordWrap(true);
    m_embedText->setProperty("tvRole", QStringLiteral("muted"));
    note->addWidget(m_embedText, 1);
    column->addWidget(m_embedNote);
    column->addStretch(1);
    m_stack->addWidget(m_page);

    connect(AppLocalizations::notifier(), &LocaleNotifier::localeChanged, this,
        [this] { widgetRef().scheduleRefresh(); });
    // refresh needs the widgets above, so watching starts after they exist.
    startWatching();
}

void AppsDetail::refresh(kit::WidgetRef &ref)
{
    const AppLocalizations &l10n = AppLocalizations::current();
    m_empty->setTitle(l10n.appsSelectTitle());
    m_empty->setSubtitle(l10n.appsSelectText());
    m_open->setText(l10n.appsOpenInBrowser());
    m_open->setIcon(AppIcons::icon(AppIcons::openInNew, AppColors::onPrimary(), 16));
    m_embedText->setText(l10n.appsEmbedNote());

    // The page as it was chosen: a reload of the list neither updates nor clears it.
    const std::optional<EmbeddedPage> page = ref.watch(selectedEmbeddedPageProvider);
    // Clearing m_pageUrl keeps openPage from using the address of an earlier choice: an empty
    // address is not a valid QUrl and ends in the failure message.
    if (!page) {
        m_pageUrl.clear();
        m_stack->setCurrentWidget(m_empty);
        return;
    }
    m_pageUrl = page->url;
    m_tile->setText(AppIcons::glyph(embeddedPageGlyph(page->iconData())));
    // QColor::name() gives the #rrggbb form that style sheets read, without the alpha value.
    m_tile->setStyleSheet(QStringLiteral("background: %1; color: %2; border-radius: 10px;")
                              .arg(AppColors::brandSoft().name(), AppColors::brand().name()));
    m_name->setText(page->name);
    m_description->setText(page->description);
    // A hidden label takes no room in the layout, so a page without a description leaves no gap
    // above its address.
    m_description->setVisible(!page->description.isEmpty());
    m_url->setText(page->url);
    // The comparison is exact and case-sensitive, so a page with another open mode does not get
    // the note.
    m_embedNote->setVisible(page->openMode == u"embed");
    m_stack->setCurrentWidget(m_page);
}

bool AppsDetail::showsPage() const
{
    return m_stack->currentWidget() == m_page;
}

void AppsDetail::openPage()
{
    // Only http and https addresses reach the browser: a page's address comes from the platform.
    const QUrl url(m_pageUrl.trimmed(), QUrl::StrictMode);
    // The opener is not called for an address that fails strict parsing. A false result and an
    // exception end the same way, in the message below; the exception must be caught here because
    // this method runs as a slot, and Qt does not support exceptions that leave slots.
    bool opened = false;
    try {
        opened = url.isValid() && widgetRef().read(browserOpenerProvider)(url);
    } catch (...) {
        opened = false;
    }
    if (!opened) {
        SnackBar::show(window(), AppLocalizations::current().appsOpenFailed());
    }
}

} // namespace tervanis

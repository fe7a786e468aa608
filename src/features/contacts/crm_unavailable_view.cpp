/*
 * Fills its whole area with a single notice that the CRM is unavailable and keeps the wording in
 * the current language.
 */
#include "features/contacts/crm_unavailable_view.h"

#include "core/i18n/app_localizations.h"
#include "shared/state_views.h"

#include <QVBoxLayout>

namespace tervanis {

namespace {
constexpr char16_t contactPageGlyph = 0xf22e;
}

CrmUnavailableView::CrmUnavailableView(QWidget *parent)
    : QWidget(parent), m_notice(new EmptyDetail(contactPageGlyph, QString(), QString(), this))
{
    setObjectName(QStringLiteral("crmUnavailable"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_notice);
    connect(AppLocalizations::notifier(), &LocaleNotifier::localeChanged, this, &CrmUnavailableView::retranslate);
    // The notice is created with empty texts, so this first call fills them; later calls come from
    // the locale signal.
    retranslate();
}

void CrmUnavailableView::retranslate()
{
    const auto &l10n = AppLocalizations::current();
    m_notice->setTitle(l10n.contactsCrmUnavailableTitle());
    m_notice->setSubtitle(l10n.contactsCrmUnavailableText());
}

} // namespace tervanis

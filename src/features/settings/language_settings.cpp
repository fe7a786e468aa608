/*
 * Builds two settings pages that each offer one choice out of a fixed set: the interface language
 * and the theme mode. The constructors lay out one option box per value and then start watching. A
 * click on a box starts a static coroutine that sets the provider and only then awaits the save to
 * the prefs store. The selection is driven by the provider, not by the click: refresh reads the
 * current value and marks the box that matches it.
 */
#include "features/settings/language_settings.h"

#include "core/i18n/app_localizations.h"
#include "core/i18n/locale_provider.h"
#include "core/theme/theme_mode_provider.h"
#include "features/settings/settings_widgets.h"
#include "kit/async/fire_and_forget.h"
#include "services/observability/crash_reporter.h"
#include "shared/state_views.h"

#include <QVBoxLayout>

namespace tervanis {

namespace {

const QString kLangSpanish = QStringLiteral("es");
const QString kLangEnglish = QStringLiteral("en");

// Position i here, entry i of the constructor's option table and m_options[i] must all mean the
// same mode. Reordering just one of them would make a box apply or mark a mode other than its
// label.
constexpr AppThemeMode kThemeModes[] = {AppThemeMode::system, AppThemeMode::light, AppThemeMode::dark};

} // namespace

LanguageSettings::LanguageSettings(QWidget *parent) : QWidget(parent), kit::Consumer(this)
{
    setObjectName(QStringLiteral("LanguageSettings"));
    const AppLocalizations &t = AppLocalizations::current();
    const SettingsPage page = makeSettingsPage(this);
    QWidget *holder = page.column->parentWidget();
    page.column->addWidget(new Eyebrow(t.langTitle(), holder));
    page.column->addWidget(settingsText(t.langHint(), true, holder));
    const struct
    {
        QString flag;
        QString label;
        QString code;
    } options[] = {{QStringLiteral("🇲🇽"), t.langSpanish(), kLangSpanish},
        {QStringLiteral("🇺🇸"), t.langEnglish(), kLangEnglish}};
    for (const auto &option : options) {
        // The lambda takes its own copy, because the option table is a local that ends with the
        // constructor while clicks come later.
        const QString code = option.code;
        auto *box = new OptionBox(
            option.flag, false, option.label,
            [this, code] { kit::fireAndForget(choose(widgetRef().container(), code)); }, holder);
        box->setObjectName(QStringLiteral("langOption-") + code);
        page.column->addWidget(box);
        m_options.append(box);
    }
    page.column->addStretch(1);
    // Comes last because refresh indexes m_options[0] and [1] unchecked, so both boxes have to
    // exist by then.
    startWatching();
}

QCoro::Task<> LanguageSettings::choose(kit::ProviderContainer &container, QString code)
{
    // The container is used only up to the save call; nothing after the co_await touches it.
    kit::ProviderContainer *target = &container;
    const QLocale locale(code);
    // The choice holds for this run whatever the store answers; a refusal is told by the shell's notice.
    target->set(localeProvider, locale);
    try {
        co_await target->read(localePrefsStoreProvider)->save(locale);
    } catch (...) {
        // A failed save is rethrown by the co_await and stops here, so the coroutine still ends
        // normally and the provider keeps the new locale.
        CrashReporter::logException(QStringLiteral("LocalePrefsStore.save"), std::current_exception());
    }
}

void LanguageSettings::refresh(kit::WidgetRef &ref)
{
    // Only the two language letters count: "en_US" is cut to "en" and marks English, while "es_MX"
    // or any other language marks Spanish. So exactly one box is selected.
    const QString code = ref.watch(localeProvider).name().left(2) == kLangEnglish ? kLangEnglish : kLangSpanish;
    m_options[0]->setSelected(code == kLangSpanish);
    m_options[1]->setSelected(code == kLangEnglish);
}

AppearanceSettings::AppearanceSettings(QWidget *parent) : QWidget(parent), kit::Consumer(this)
{
    setObjectName(QStringLiteral("AppearanceSettings"));
    const AppLocalizations &t = AppLocalizations::current();
    const SettingsPage page = makeSettingsPage(this);
    QWidget *holder = page.column->parentWidget();
    page.column->addWidget(new Eyebrow(t.themeTitle(), holder));
    page.column->addWidget(settingsText(t.themeHint(), true, holder));
    const struct
    {
        char16_t icon;
        QString label;
        const char *name;
    } options[] = {{0xe1ab, t.themeSystem(), "system"}, {0xe518, t.themeLight(), "light"},
        {0xe51c, t.themeDark(), "dark"}};
    for (int i = 0; i < 3; ++i) {
        const AppThemeMode mode = kThemeModes[i];
        auto *box = new OptionBox(
            QString(QChar(options[i].icon)), true, options[i].label,
            [this, mode] { kit::fireAndForget(select(widgetRef().container(), mode)); }, holder);
        box->setObjectName(QStringLiteral("themeOption-") + QLatin1String(options[i].name));
        page.column->addWidget(box);
        m_options.append(box);
    }
    page.column->addWidget(settingsText(t.themeSystemNote(), true, holder));
    page.column->addStretch(1);
    startWatching();
}

QCoro::Task<> AppearanceSettings::select(kit::ProviderContainer &container, AppThemeMode mode)
{
    kit::ProviderContainer *target = &container;
    // Set before the save, so the interface doesn't wait for the store; if the save throws, the
    // mode stays set and the error is logged.
    target->set(themeModeProvider, mode);
    try {
        co_await target->read(themePrefsStoreProvider)->save(mode);
    } catch (...) {
        CrashReporter::logException(QStringLiteral("ThemePrefsStore.save"), std::current_exception());
    }
}

void AppearanceSettings::refresh(kit::WidgetRef &ref)
{
    const AppThemeMode mode = ref.watch(themeModeProvider);
    // Compares by position in kThemeModes: with the dark mode set, i = 2 matches and boxes 0 and 1
    // are cleared.
    for (int i = 0; i < 3; ++i) {
        m_options[i]->setSelected(kThemeModes[i] == mode);
    }
}

} // namespace tervanis

#pragma once

#include "core/theme/theme_prefs_store.h"
#include "kit/reactive/reactive.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QWidget>

namespace tervanis {

class OptionBox;

// The interface language, Spanish or English; applied at once after it is stored.
class LanguageSettings : public QWidget, public kit::Consumer
{
    Q_OBJECT
public:
    explicit LanguageSettings(QWidget *parent = nullptr);

    // Makes the language the interface's, then stores it; a failed save keeps it for this run only.
    static QCoro::Task<> choose(kit::ProviderContainer &container, QString code);

    OptionBox *option(int index) const { return m_options.value(index); }

protected:
    void refresh(kit::WidgetRef &ref) override;

private:
    QList<OptionBox *> m_options;
};

// The theme mode: system, light or dark; applied at once, then stored.
class AppearanceSettings : public QWidget, public kit::Consumer
{
    Q_OBJECT
public:
    explicit AppearanceSettings(QWidget *parent = nullptr);

    static QCoro::Task<> select(kit::ProviderContainer &container, AppThemeMode mode);

    OptionBox *option(int index) const { return m_options.value(index); }

protected:
    void refresh(kit::WidgetRef &ref) override;

private:
    QList<OptionBox *> m_options;
};

} // namespace tervanis

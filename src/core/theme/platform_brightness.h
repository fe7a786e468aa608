#pragma once

#include "core/theme/app_colors.h"

#include <QDBusVariant>
#include <QObject>
#include <QPalette>

#include <optional>

namespace tervanis {

// The desktop's light or dark preference. Qt 6.4 has no colour-scheme API, so it reads the freedesktop
// appearance setting over D-Bus where a settings portal answers, and otherwise judges the style's palette.
class PlatformBrightness : public QObject
{
    Q_OBJECT
public:
    explicit PlatformBrightness(QObject *parent = nullptr);

    AppBrightness brightness() const { return m_brightness; }

    // The portal's "color-scheme" value: 1 prefers dark, 2 prefers light, 0 (no preference) has no answer.
    static std::optional<AppBrightness> fromColorScheme(uint value);
    // Dark when the window colour of the palette is darker than its text colour.
    static AppBrightness fromPalette(const QPalette &palette);

Q_SIGNALS:
    void changed(tervanis::AppBrightness brightness);

private Q_SLOTS:
    void onSettingChanged(const QString &group, const QString &key, const QDBusVariant &value);

private:
    void set(AppBrightness brightness);

    AppBrightness m_brightness;
};

} // namespace tervanis

/*
 * Keeps one light or dark answer and signals when it changes. It starts from the style's palette,
 * so brightness() has a value at once; then, with a session bus connected, it listens for portal
 * changes and asks for the current value without waiting. Both paths go through unwrap and
 * fromColorScheme and end in set. A QApplication must exist first, as its style is read during
 * construction.
 */
#include "core/theme/platform_brightness.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QStyle>

namespace tervanis {

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString appearanceGroup = QStringLiteral("org.freedesktop.appearance");
const QString colorSchemeKey = QStringLiteral("color-scheme");

// The portal wraps the value in one or two variants depending on its version.
uint unwrap(QVariant value)
{
    while (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>()) {
        value = value.value<QDBusVariant>().variant();
    }
    // A value that is not a number gives 0, which fromColorScheme treats as no preference.
    return value.toUInt();
}

} // namespace

PlatformBrightness::PlatformBrightness(QObject *parent)
    : QObject(parent), m_brightness(fromPalette(QApplication::style()->standardPalette()))
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return;
    }
    // The slot's QDBusVariant must be known by name before the connection can match it to the signal.
    qRegisterMetaType<QDBusVariant>();
    // Subscribes before the read below, so a change made while that read is under way is not
    // missed.
    bus.connect(portalService, portalPath, settingsInterface, QStringLiteral("SettingChanged"), this,
        SLOT(onSettingChanged(QString, QString, QDBusVariant)));

    QDBusMessage read
        = QDBusMessage::createMethodCall(portalService, portalPath, settingsInterface, QStringLiteral("Read"));
    read << appearanceGroup << colorSchemeKey;
    // The watcher is a child of this object, so it goes with it if no reply has come by then.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(read), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *call) {
        call->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *call;
        // On a failed read the answer already held stays in force.
        if (reply.isError()) {
            return;
        }
        if (const auto brightness = fromColorScheme(unwrap(QVariant::fromValue(reply.value())))) {
            set(*brightness);
        }
    });
}

std::optional<AppBrightness> PlatformBrightness::fromColorScheme(uint value)
{
    switch (value) {
    case 1:
        return AppBrightness::dark;
    case 2:
        return AppBrightness::light;
    default:
        return std::nullopt;
    }
}

AppBrightness PlatformBrightness::fromPalette(const QPalette &palette)
{
    // Equal lightness counts as light.
    return palette.color(QPalette::Window).lightness() < palette.color(QPalette::WindowText).lightness()
        ? AppBrightness::dark
        : AppBrightness::light;
}

// A value without a preference, such as a change from 1 to 0, has the palette judged afresh
// instead of keeping the last portal answer.
void PlatformBrightness::onSettingChanged(const QString &group, const QString &key, const QDBusVariant &value)
{
    if (group != appearanceGroup || key != colorSchemeKey) {
        return;
    }
    set(fromColorScheme(unwrap(value.variant())).value_or(fromPalette(QApplication::style()->standardPalette())));
}

void PlatformBrightness::set(AppBrightness brightness)
{
    if (brightness == m_brightness) {
        return;
    }
    m_brightness = brightness;
    Q_EMIT changed(brightness);
}

} // namespace tervanis

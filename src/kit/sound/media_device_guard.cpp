// GLib headers name struct members "signals": they must come before Qt defines that keyword.
#include <gst/gst.h>

#include "kit/sound/media_device_guard.h"

#include <QCoreApplication>
#include <QSet>
#include <QTimer>

namespace kit::sound {

namespace {

constexpr int kPickUpIntervalMs = 500;

// Main thread only.
void holdProviderDevices(QSet<GstDevice *> &held)
{
    // Qt initialises GStreamer when its GStreamer backend runs; with another backend there is nothing to guard.
    if (!gst_is_initialized()) {
        return;
    }
    static GstDeviceProvider *const provider = gst_device_provider_factory_get_by_name("pulsedeviceprovider");
    // A provider nobody started would probe the sound server and hand out new devices at every call.
    if (!provider || !gst_device_provider_is_started(provider)) {
        return;
    }
    GList *devices = gst_device_provider_get_devices(provider);
    for (GList *item = devices; item; item = item->next) {
        auto *device = static_cast<GstDevice *>(item->data);
        if (held.contains(device)) {
            gst_object_unref(device);
        } else {
            held.insert(device); // the reference the list gave us, and one more
            gst_object_ref(device);
        }
    }
    g_list_free(devices);
}

} // namespace

void guardMediaDevices()
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app) {
        return;
    }
    QMetaObject::invokeMethod(app, [app] {
        static QTimer *timer = nullptr;
        static QSet<GstDevice *> held;
        if (timer) {
            return;
        }
        timer = new QTimer(app);
        timer->setInterval(kPickUpIntervalMs);
        QObject::connect(timer, &QTimer::timeout, [] { holdProviderDevices(held); });
        timer->start();
        holdProviderDevices(held);
    });
}

} // namespace kit::sound

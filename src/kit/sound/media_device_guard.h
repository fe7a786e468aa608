#pragma once

namespace kit::sound {

// Qt Multimedia's GStreamer backend (Qt 6.4) releases a device one time too many when the sound server removes one
// it never listed (a sink's monitor, or any device it missed): the device is gone while the removal notice still
// holds it, and the heap is corrupted (seen as GLib criticals, then a crash). This happens on every headset
// unplugged. Once started, every device the sound server's device provider shows keeps references of ours: one
// that extra release takes, one that keeps the device (and so its address) for the rest of the process. Devices
// are picked up twice a second, in the main thread, from the moment Qt has started the provider. Once, any thread.
void guardMediaDevices();

} // namespace kit::sound

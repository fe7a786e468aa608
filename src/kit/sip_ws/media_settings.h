#pragma once

#include <QString>
#include <QStringList>

namespace kit::sip {

struct MediaSettings
{
    QString stunServer;             // "stun://host:port"; empty means host candidates only
    QStringList iceAddresses;       // when set, ICE gathers on exactly these local addresses (e.g. "127.0.0.1")
    QStringList codecs{"opus", "PCMU", "PCMA"}; // in order of preference
    QString inputDevice;            // PulseAudio source name; empty is the default microphone
    QString outputDevice;           // PulseAudio sink name; empty is the default output
    // GStreamer bin descriptions used instead of the devices (tests and tools; never user input).
    QString sourceDescription;
    QString sinkDescription;
    int gatheringTimeoutMs = 5000;
};

} // namespace kit::sip

#pragma once

#include <QList>
#include <QString>

namespace tervanis {

enum class MediaKind { input, output, camera };

// "input", "output" or "camera": the kind's name as device keys and logs spell it.
QString mediaKindName(MediaKind kind);

// One microphone, speaker or camera. With the native engine the id is the engine's device index ("0", "1"…),
// so one id can appear twice in a list: as an input and as an output.
struct AudioDevice
{
    QString id;
    QString label;
    MediaKind kind = MediaKind::input;

    bool operator==(const AudioDevice &) const = default;
};

// The native engine's device text: one "index|input channels|output channels|name" line per device (the name may
// itself hold "|"); a device with input channels gives an input, one with output channels an output, in that order.
QList<AudioDevice> parsePjsuaAudioDevices(const QString &text);

// The devices under labels a person can tell apart (two identical headsets carry one description): within each kind,
// in list order, the first device of a label keeps it and each later one takes the label followed by " (2)", " (3)"
// and so on, skipping a text that a device of the list already carries. Ids and order stay as they were.
QList<AudioDevice> withDistinctLabels(QList<AudioDevice> devices);

} // namespace tervanis

#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <optional>

namespace tervanis {

// A sound shipped with the application: its path under the packaged "assets/" folder and its label (the same in
// both languages).
struct BundledSound
{
    QString path;
    QString label;
};

inline constexpr auto defaultRingtoneAsset = "sounds/ringtone.wav";

// The ringtones the settings offer, in order; the first is the default everywhere.
const QList<BundledSound> &bundledRingtones();
const QList<BundledSound> &bundledNotificationSounds();

// The label of the shipped sound with exactly this path (ringtones first); nothing for any other path.
std::optional<QString> bundledSoundLabel(const QString &path);

// The path when a file exists there now; otherwise nothing.
std::optional<QString> usableRingtoneFile(const std::optional<QString> &path);

// A file of the shipped sound that other players can open: the installed copy next to the executable, else a copy
// written once into the user's private temporary folder. Nothing when neither can be had. Cached per asset.
QCoro::Task<std::optional<QString>> ringtoneAssetPath(QString asset = QString::fromLatin1(defaultRingtoneAsset));

// Test support: forget the files found so far.
void resetRingtoneAssetCache();

} // namespace tervanis

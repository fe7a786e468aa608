#pragma once

#include "kit/reactive/reactive.h"

#include <QMap>
#include <QString>

#include <memory>
#include <optional>

namespace tervanis {

// The four notification switches of the settings; all on by default.
struct NotificationPrefs
{
    bool incomingCall = true;
    bool newMessage = true;
    bool sound = true;
    bool preview = true;

    NotificationPrefs copyWith(std::optional<bool> incomingCall, std::optional<bool> newMessage = std::nullopt,
        std::optional<bool> sound = std::nullopt, std::optional<bool> preview = std::nullopt) const;

    // Switch names to values; fromMap keeps the default for a missing name and ignores unknown ones.
    QMap<QString, bool> toMap() const;
    static NotificationPrefs fromMap(const QMap<QString, bool> &map);

    // The stored text "incomingCall:1,newMessage:0,sound:1,preview:1".
    QString toText() const;
    // Piece by piece: unreadable pieces and missing names keep their default.
    static NotificationPrefs fromText(const QString &text);

    bool operator==(const NotificationPrefs &) const = default;
};

class NotificationPrefsStore
{
public:
    static constexpr auto key = "tervanis.notifications";
    // Never fails: a missing or unreadable value gives the defaults.
    QCoro::Task<NotificationPrefs> load() const;
    // Storage errors are swallowed.
    QCoro::Task<> save(NotificationPrefs prefs) const;
};

// The switches in effect; each setter shows the change at once and stores it in the background.
class NotificationPrefsController : public kit::Notifier<NotificationPrefs>
{
public:
    explicit NotificationPrefsController(NotificationPrefs initial = {});
    NotificationPrefs build(kit::Ref &ref) override;

    void setIncomingCall(bool on);
    void setNewMessage(bool on);
    void setSound(bool on);
    void setPreview(bool on);

private:
    void set(const NotificationPrefs &prefs);

    NotificationPrefs m_initial;
};

extern const kit::Provider<std::shared_ptr<NotificationPrefsStore>> notificationPrefsStoreProvider;
// Start-up overrides it with a controller seeded by the stored value.
extern const kit::NotifierProvider<NotificationPrefsController> notificationPrefsProvider;

} // namespace tervanis

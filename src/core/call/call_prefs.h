#pragma once

#include "kit/reactive/reactive.h"

#include <QCoro/QCoroTask>

#include <memory>

namespace tervanis {

// The per-device auto-answer preference; kept on this machine, never on the PBX.
struct CallPrefs
{
    bool autoAnswer = false;
    int delaySeconds = 0; // 0..10

    bool operator==(const CallPrefs &) const = default;
};

// Reads and writes the auto-answer keys of the secure store. Stateless: one instance serves every caller.
class CallPrefsStore
{
public:
    static constexpr auto autoAnswerKey = "tervanis.call.autoAnswer";
    // Only ever read: the delay is provisioned on the machine, not set from the application.
    static constexpr auto autoAnswerDelayKey = "tervanis.call.autoAnswerDelay";
    static constexpr int maxDelaySeconds = 10;

    // Never fails: an unreadable key gives its default without touching the other.
    QCoro::Task<CallPrefs> load() const;
    // True only for the exact text "true".
    QCoro::Task<bool> loadAutoAnswer() const;
    // A signed decimal integer clamped to 0..10; anything else gives 0.
    QCoro::Task<int> loadDelaySeconds() const;
    // A failed write reaches the caller.
    QCoro::Task<> saveAutoAnswer(bool on) const;

    static bool parseAutoAnswer(const std::optional<QString> &stored);
    static int parseDelaySeconds(const std::optional<QString> &stored);
};

extern const kit::Provider<std::shared_ptr<const CallPrefsStore>> callPrefsStoreProvider;
// Loaded once and kept; the settings switch invalidates it after each save.
extern const kit::FutureProvider<CallPrefs> callPrefsProvider;

} // namespace tervanis

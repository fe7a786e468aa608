#pragma once

#include <QList>
#include <QObject>
#include <QStringList>

#include <memory>

namespace kit {
class SecureStore;
}

namespace tervanis {

// The operating system's credential store that holds the preferences and the stored session (keys
// "tervanis.<area>[.<name>]"). Tests install an in-memory store before anything reads it.
kit::SecureStore &appSecureStore();
void setAppSecureStore(std::shared_ptr<kit::SecureStore> store);

// Fetches these keys from the system's store in one batch now; the first read of each is then answered from
// it (start-up's reads, which would otherwise go to the service one after another). Nothing for a store
// installed by a test.
void readAheadAppSecureStore(const QStringList &keys);
// Forgets whatever was fetched ahead and not read.
void dropAppSecureStoreReadAhead();

// A choice the user made that took effect for this run but could not be written to the credential store.
enum class UnkeptChoice {
    preference, // a setting: language, theme, shortcuts, devices, ...
    session, // "Recordar sesión": the next start asks for the password again
    // "Recordar sesión" not answered yet: the store holds the write, typically behind a window of its own that asks
    // the user to create the keyring first. Told instead of session, never beside it.
    sessionUnanswered,
};

// How long a write of the session may stay unanswered before the user is told that it is not kept yet.
inline constexpr int unansweredSessionWriteMs = 10000;

// Collects the choices the credential store refused to keep, so the user is told once per run and kind, in
// words, whichever view the refusal happened under. Every write through appSecureStore() reports here.
class UnkeptChoices : public QObject
{
    Q_OBJECT
public:
    static UnkeptChoices &instance();

    // A session refused after it was told as unanswered (or the other way round) is not told again.
    void report(UnkeptChoice kind);
    // The kinds reported and not yet told, in the order they came; each is handed out once per run.
    QList<UnkeptChoice> takeUntold();
    void resetForTests();

signals:
    void reported();

private:
    QList<UnkeptChoice> m_reported;
    QList<UnkeptChoice> m_told;
};

} // namespace tervanis

#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

namespace kit {

// Takes and drops the operating system's keep-awake lock.
class SleepInhibitBackend
{
public:
    virtual ~SleepInhibitBackend() = default;
    // True when the lock is now held. Never throws.
    virtual QCoro::Task<bool> inhibit() = 0;
    virtual QCoro::Task<> release() = 0;
};

// logind's Inhibit("sleep:idle") on the system bus, keeping the returned descriptor; failing that, the session's
// org.freedesktop.ScreenSaver.Inhibit cookie.
class DBusSleepInhibitBackend : public SleepInhibitBackend
{
public:
    DBusSleepInhibitBackend(QString applicationName, QString reason);
    ~DBusSleepInhibitBackend() override;

    QCoro::Task<bool> inhibit() override;
    QCoro::Task<> release() override;

    enum class Mechanism { none, logind, screenSaver };
    Mechanism mechanism() const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};

// The one owner of the keep-awake lock. Each user holds a Lock; the system lock is held while any Lock lives, so
// one user releasing cannot end another's.
class SleepInhibitor : public QObject
{
    Q_OBJECT
public:
    class Lock
    {
    public:
        Lock() = default;
        Lock(Lock &&other) noexcept;
        Lock &operator=(Lock &&other) noexcept;
        Lock(const Lock &) = delete;
        Lock &operator=(const Lock &) = delete;
        ~Lock();

        bool isHeld() const;
        void release();

    private:
        friend class SleepInhibitor;
        explicit Lock(SleepInhibitor *owner);
        QPointer<SleepInhibitor> m_owner;
    };

    explicit SleepInhibitor(std::unique_ptr<SleepInhibitBackend> backend, QObject *parent = nullptr);
    ~SleepInhibitor() override;

    [[nodiscard]] Lock acquire();

    int holders() const { return m_holders; }
    // Whether the system lock is currently held.
    bool isInhibiting() const { return m_inhibiting; }

signals:
    void inhibitingChanged(bool inhibiting);

private:
    void releaseOne();
    QCoro::Task<> reconcile();

    std::unique_ptr<SleepInhibitBackend> m_backend;
    int m_holders = 0;
    bool m_inhibiting = false;
    bool m_reconciling = false;
    bool m_lastAttemptFailed = false;
};

} // namespace kit

#pragma once

#include "kit/sip_ws/sip_call.h"
#include "kit/sip_ws/sip_user_agent.h"
#include "services/telephony/sip_ws/sip_ua_telephony_engine.h"
#include "support/sip_ws/kamailio_wss.h"
#include "support/sip_ws/tone_probe.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <stdexcept>

namespace tervanis::test {

namespace detail {
inline QCoro::Task<> settle(QCoro::Task<> task, std::shared_ptr<std::pair<bool, std::exception_ptr>> outcome)
{
    try {
        co_await std::move(task);
    } catch (...) {
        outcome->second = std::current_exception();
    }
    outcome->first = true;
}
} // namespace detail

// Runs the loop until an engine operation ends; its exception, if any (a task still running counts as a failure).
inline std::exception_ptr finish(QCoro::Task<> task, int timeoutMs = 20000)
{
    auto outcome = std::make_shared<std::pair<bool, std::exception_ptr>>();
    auto runner = detail::settle(std::move(task), outcome);
    if (!QTest::qWaitFor([&outcome] { return outcome->first; }, timeoutMs)) {
        return std::make_exception_ptr(std::runtime_error("operation did not finish"));
    }
    return outcome->second;
}

// An engine operation left running while the test goes on with the peers.
class Running
{
public:
    explicit Running(QCoro::Task<> task)
        : m_outcome(std::make_shared<std::pair<bool, std::exception_ptr>>())
        , m_runner(detail::settle(std::move(task), m_outcome))
    { }
    bool done() const { return m_outcome->first; }
    std::exception_ptr failure() const { return m_outcome->second; }

private:
    std::shared_ptr<std::pair<bool, std::exception_ptr>> m_outcome;
    QCoro::Task<> m_runner;
};

// One WebSocket engine registered as `user` through the test server: its microphone is a sine at `hz`, its
// loudspeaker a recording, and ICE stays on loopback.
struct EngineParty
{
    std::unique_ptr<SipUaTelephonyEngine> engine;
    QString user;
    QString recording;
    QString dtmfReceived;
    QList<QList<ActiveCall>> published;
    QList<RegistrationState> states;
    // A transferEnded report, and how many call lists had been published before it.
    struct TransferReport
    {
        QString lineId;
        TransferOutcome outcome;
        qsizetype publishedBefore;
    };
    QList<TransferReport> transfers;

    EngineParty(
        const KamailioWss &server, const QString &folder, const QString &name, int hz, const QString &caFile = {})
        : EngineParty(folder, name, hz, caFile.isEmpty() ? server.caFile() : caFile)
    { }

    // A party of a server the test plays itself, trusting caFile; its microphone is the sound server's device
    // microphone, when named, else a sine at hz.
    EngineParty(const QString &folder, const QString &name, int hz, const QString &caFile,
        const QString &microphone = {})
        : user(name), recording(folder + '/' + name + ".raw")
    {
        SipUaEngineOptions options;
        options.extraCaFile = caFile;
        options.media.iceAddresses = {QStringLiteral("127.0.0.1")};
        if (microphone.isEmpty()) {
            options.media.sourceDescription
                = QStringLiteral("audiotestsrc is-live=true wave=sine volume=0.3 freq=%1").arg(hz);
        }
        options.media.inputDevice = microphone;
        options.media.sinkDescription = recordingSink(recording);
        engine = std::make_unique<SipUaTelephonyEngine>(options);
        QObject::connect(engine.get(), &TelephonyEngine::callsChanged, engine.get(),
            [this](const QList<ActiveCall> &calls) { published << calls; });
        QObject::connect(engine.get(), &TelephonyEngine::registrationStateChanged, engine.get(),
            [this](RegistrationState state) { states << state; });
        QObject::connect(engine.get(), &TelephonyEngine::transferEnded, engine.get(),
            [this](const QString &lineId, TransferOutcome outcome) {
                transfers.append({lineId, outcome, published.size()});
            });
        QObject::connect(
            engine->userAgent(), &kit::sip::SipUserAgent::callAdded, engine.get(), [this](kit::sip::SipCall *call) {
                QObject::connect(call, &kit::sip::SipCall::dtmfReceived, engine.get(),
                    [this](QChar digit) { dtmfReceived += digit; });
            });
    }

    ~EngineParty()
    {
        if (engine && engine->userAgent()->isConnected()) {
            finish(engine->unregister(), 3000);
        }
    }

    static SipCredentials credentials(const QString &url, const QString &user, const QString &password)
    {
        SipCredentials c;
        c.user = user;
        c.password = password;
        c.domain = QStringLiteral("localhost");
        c.displayName = user.left(1).toUpper() + user.mid(1);
        c.wssUrl = url;
        return c;
    }

    void registerWith(
        const KamailioWss &server, const QString &path = QStringLiteral("/ws"), const QString &password = {})
    {
        finish(
            engine->registerAccount(credentials(server.url(path), user, password.isEmpty() ? user + "pw" : password)));
    }

    std::optional<RegistrationState> state() const { return engine->currentRegistrationState(); }
    QList<ActiveCall> lines() const { return engine->currentCalls(); }
    std::optional<ActiveCall> line(int index = 0) const
    {
        const auto all = lines();
        return index < all.size() ? std::optional<ActiveCall>(all.at(index)) : std::nullopt;
    }
    bool lineIs(CallState state, int index = 0) const
    {
        const auto l = line(index);
        return l && l->state == state;
    }

    // The states line `id` went through, one per published list that held it, repeats left out.
    QList<CallState> statesOf(const QString &id) const
    {
        QList<CallState> seen;
        for (const QList<ActiveCall> &calls : published) {
            for (const ActiveCall &call : calls) {
                if (call.id == id && (seen.isEmpty() || seen.last() != call.state)) {
                    seen << call.state;
                }
            }
        }
        return seen;
    }

    // The line as the first list published after the transfer report showed it: nothing when it had ended.
    std::optional<ActiveCall> lineAfter(const TransferReport &report) const
    {
        if (report.publishedBefore >= published.size()) {
            return std::nullopt;
        }
        for (const ActiveCall &call : published.at(report.publishedBefore)) {
            if (call.id == report.lineId) {
                return call;
            }
        }
        return std::nullopt;
    }

    bool hears(int hz, qint64 offset) const
    {
        const QByteArray pcm = recordedSince(recording, offset);
        return pcm.size() >= probeSampleRate && toneShare(pcm.right(probeSampleRate), hz) > 0.5;
    }
    qint64 mark() const { return recordedSize(recording); }
};

} // namespace tervanis::test

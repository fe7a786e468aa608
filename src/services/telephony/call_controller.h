#pragma once

#include "domain/entities/active_call.h"
#include "kit/reactive/reactive.h"
#include "services/telephony/telephony_engine.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QMetaObject>
#include <QString>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <utility>

namespace tervanis {

class AppLocalizations;
struct Contact;

// The one place where user actions on calls become engine operations. Its state is the current line: the line
// the call screens show, or nothing when there is no call.
class CallController : public kit::Notifier<std::optional<ActiveCall>>
{
public:
    CallController();
    ~CallController() override;

    std::optional<ActiveCall> build(kit::Ref &ref) override;

    QCoro::Task<> accept();
    QCoro::Task<> reject();
    QCoro::Task<> hangup();
    QCoro::Task<> hangupAll();
    // Ends one line, whichever is current; nothing when it is gone already.
    QCoro::Task<> hangupLine(QString lineId);
    QCoro::Task<> toggleHold();
    QCoro::Task<> toggleMute();
    QCoro::Task<> sendDtmf(QString digits);
    // Blind transfer of the current line; completes once the far end took it (the line is then transferring and
    // transferProgressProvider follows it, named by label, the target when empty) and fails when it was refused.
    QCoro::Task<> transfer(QString target, QString label = {});
    QCoro::Task<> startConsult(QString target);
    // Hands the other line's party to the current (consultation) line's party; followed like transfer().
    QCoro::Task<> completeAttendedTransfer();
    QCoro::Task<> swapLines();
    // Joins the lines now, or as soon as both are answered; conferenceActiveProvider turns true once they are.
    QCoro::Task<> merge();
    QCoro::Task<> toggleRecording();

    // Dial failures reach the caller unchanged (an AppFailure with a dial code, or another error).
    QCoro::Task<> dialNumber(QString target);
    QCoro::Task<> dialContact(Contact contact);
    QCoro::Task<> redial();

    // True only with the native engine and at least two lines.
    bool canConference() const;
    const std::optional<QString> &lastDialledTarget() const { return m_lastDialledTarget; }
    const QList<ActiveCall> &lines() const { return m_lines; }

private:
    void onCalls(const QList<ActiveCall> &lines);
    void onLineEnded(const ActiveCall &line, int sipStatus);
    void onTransferEnded(const QString &lineId, TransferOutcome outcome);
    // Shows a line the engine reports as transferring as the transfer under way; drops one that ended silently.
    void followTransfers();
    // The recent calls are read again once the platform has had time to write the record of a call that ended.
    void reloadRecentsSoon();
    // Puts every other answered line on hold before a line is answered; fails when one of them stays live.
    QCoro::Task<> holdOtherLines(QString answering);
    std::optional<CallState> lineState(const QString &id) const;
    void watchConsultation();
    void runConferenceStep();
    QCoro::Task<> tryApplyConference();
    bool nativeEngine() const;
    // The current line (by id, else the last) and the first other line; none with fewer than two lines.
    std::optional<std::pair<ActiveCall, ActiveCall>> currentAndOther() const;

    kit::ProviderContainer *m_container = nullptr;
    std::shared_ptr<TelephonyEngine> m_engine;
    QMetaObject::Connection m_callsConnection;
    QMetaObject::Connection m_endedConnection;
    QMetaObject::Connection m_transferConnection;
    // What each transfer asked here is called on screen, by the line being transferred, until its outcome.
    struct TransferAsked
    {
        QString label;
        bool attended = false;
    };
    QHash<QString, TransferAsked> m_transfers;
    QList<ActiveCall> m_lines;
    std::optional<QString> m_currentLineId;
    bool m_recording = false;
    std::optional<QString> m_lastRemoteNumber;
    std::optional<QString> m_lastDialledTarget;
    bool m_conferencePending = false;
    bool m_conferenceApplying = false;
    // A consultation placed while its first line was put on hold here: the first line is resumed when the
    // consultation ends before it was answered.
    struct Consultation
    {
        QString heldLine;
        QString line;
    };
    std::optional<Consultation> m_consultation;
    // Only the latest of several calls ending close together reloads the recent calls.
    quint64 m_recentsReloads = 0;
    std::shared_ptr<bool> m_alive;
};

// How long after a call ends the recent calls are read again: the platform writes its record of the call then.
inline constexpr std::chrono::milliseconds recentsReloadDelay {2000};

extern const kit::NotifierProvider<CallController> callControllerProvider;
// Every list of lines the engine publishes; loading until the first one.
extern const kit::StreamProvider<QList<ActiveCall>> callLinesProvider;
extern const kit::StreamProvider<RegistrationState> registrationStatusProvider;
// The remote number of the call that just ended; the shell clears it and opens the wrap-up dialog.
extern const kit::StateProvider<std::optional<QString>> pendingWrapUpProvider;

// An outgoing call the far end refused before it came up: who was called and the SIP status of the refusal.
struct CallRefusal
{
    QString number;
    int sipStatus = 0;
    bool operator==(const CallRefusal &) const = default;
};
// A transfer the far end accepted, as the call screens show it: under way while outcome is absent, then how it
// ended until a screen has told the user (it then clears it).
struct TransferProgress
{
    QString lineId;
    QString label; // who the call goes to
    bool attended = false;
    std::optional<TransferOutcome> outcome;
    bool operator==(const TransferProgress &) const = default;
};
extern const kit::StateProvider<std::optional<TransferProgress>> transferProgressProvider;
// What the call screens say about a transfer: under way, or how it ended.
QString transferProgressText(const AppLocalizations &localizations, const TransferProgress &progress);

// Whether the lines are joined in a local conference (true from the merge until fewer than two lines remain).
extern const kit::StateProvider<bool> conferenceActiveProvider;
// The last refused call, until a screen has told the user (it then clears it).
extern const kit::StateProvider<std::optional<CallRefusal>> callRefusalProvider;

// The text the dialling screens show after "No se pudo iniciar la llamada: " for a failed dial.
QString dialErrorText(const AppLocalizations &localizations, const std::exception_ptr &error);
// Why the far end refused a call, in the words of the dial errors where one fits.
QString callRefusalText(const AppLocalizations &localizations, int sipStatus);
// What a call screen says when an in-call action failed: why, when the engine said so; the dial error for a
// consultation that could not be placed.
QString callActionErrorText(const AppLocalizations &localizations, const std::exception_ptr &error);

} // namespace tervanis

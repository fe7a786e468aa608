#pragma once

#include "kit/reactive/reactive.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace tervanis {

class AboutRow;
struct AboutInfo;
struct Session;
enum class RegistrationState;

// The registration state's plain name: unregistered, registering, registered or failed.
QString registrationStateName(RegistrationState state);

// What both tabs derive from the session.
struct SipEndpoint
{
    std::optional<QString> server; // the extension's SIP domain, else the tenant's; none without a session
    QString user; // "—" without one
    QString extension; // the dialable number, "—" without an extension
};
SipEndpoint sipEndpointOf(const std::optional<Session> &session);

// The plain-text report support asks for; Spanish whatever the interface language. Secrets in the log tail are
// hidden.
QString diagnosticsReport(const std::optional<AboutInfo> &info, RegistrationState state,
    const std::optional<Session> &session, const QString &logTail);

// The log tail as shown or copied: every token and password hidden, the session's own included.
QString redactedLogTail(const std::optional<Session> &session, qint64 maxChars);

// The SIP registration: its state, where and how the phone registers, and Reconnect.
class ConnectionSettings : public QWidget, public kit::Consumer
{
    Q_OBJECT
public:
    explicit ConnectionSettings(QWidget *parent = nullptr);

    QLabel *statusTitle() const { return m_title; }
    QLabel *warning() const { return m_warning; }
    QPushButton *reconnectButton() const { return m_reconnect; }
    AboutRow *row(int index) const;

protected:
    void refresh(kit::WidgetRef &ref) override;

private:
    QCoro::Task<> reconnect();

    QLabel *m_dot;
    QLabel *m_title;
    QLabel *m_description;
    QList<AboutRow *> m_rows;
    QLabel *m_warning;
    QPushButton *m_reconnect;
};

// What support needs: nine rows, the report to the clipboard, the log file and its recent lines.
class DiagnosticsSettings : public QWidget, public kit::Consumer
{
    Q_OBJECT
public:
    explicit DiagnosticsSettings(QWidget *parent = nullptr);
    ~DiagnosticsSettings() override;

    AboutRow *row(int index) const;
    QPlainTextEdit *logBox() const { return m_log; }
    QLabel *noLogs() const { return m_noLogs; }
    QPushButton *copyButton() const { return m_copy; }
    QPushButton *openLogButton() const { return m_openLog; }

    QCoro::Task<> copyReport();

protected:
    void refresh(kit::WidgetRef &ref) override;

private:
    QList<AboutRow *> m_rows;
    QPlainTextEdit *m_log;
    QLabel *m_noLogs;
    QPushButton *m_copy;
    QPushButton *m_openLog;
    std::unique_ptr<std::optional<AboutInfo>> m_info;
};

} // namespace tervanis

#pragma once

#include "features/auth/auth_page.h"
#include "kit/reactive/reactive.h"

#include <QCoro/QCoroTask>
#include <QDateTime>

#include <chrono>
#include <functional>

class QLabel;
class QPushButton;
class QTimer;

namespace tervanis {

class AuthBrandHeader;
class AuthError;
class AuthField;
class AuthPrimaryButton;

// The page of "/2fa": the authenticator or backup code of a pending sign-in, with a countdown to the pending
// sign-in's expiry. It never navigates: success or "Back" changes the auth state and the router moves on.
class TwoFactorScreen : public AuthPage, public kit::Consumer
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds tickInterval {1000};

    // The container is the current scope's unless one is given; its auth hooks' clock drives the countdown.
    TwoFactorScreen(const QString &email, const QDateTime &expiresAt, kit::ProviderContainer *container = nullptr,
        QWidget *parent = nullptr);
    ~TwoFactorScreen() override;

    // A new pending sign-in shown by the same screen.
    void setPending(const QString &email, const QDateTime &expiresAt);

    // Whole minutes and the remaining whole seconds, each with at least two digits ("01:30", "100:00").
    static QString formatRemaining(std::chrono::seconds remaining);

    std::chrono::seconds remaining() const { return m_remaining; }
    bool isExpired() const { return m_remaining.count() == 0; }
    bool isBackup() const { return m_backup; }
    bool isBusy() const { return m_busy; }
    QString errorText() const;

    AuthField *codeField() const { return m_code; }
    AuthError *errorBox() const { return m_error; }
    AuthPrimaryButton *verifyButton() const { return m_verify; }
    QPushButton *modeButton() const { return m_mode; }
    QPushButton *backButton() const { return m_back; }
    QLabel *emailLabel() const { return m_email; }
    QLabel *countdownLabel() const { return m_countdownText; }

public Q_SLOTS:
    void verify();
    void toggleBackup();
    void goBack();

protected:
    void refresh(kit::WidgetRef &ref) override;

private:
    QCoro::Task<> runVerify();
    void tick();
    void retranslate();
    void updateCountdown();
    void updateButtons();
    void setError(const QString &error);
    void setBusy(bool busy);
    QDateTime now() const;

    QString m_emailText;
    QDateTime m_expiresAt;
    std::function<QDateTime()> m_clock;
    std::chrono::seconds m_remaining {0};
    bool m_busy = false;
    bool m_backup = false;

    AuthBrandHeader *m_header = nullptr;
    QLabel *m_email = nullptr;
    AuthField *m_code = nullptr;
    QLabel *m_countdownIcon = nullptr;
    QLabel *m_countdownText = nullptr;
    AuthError *m_error = nullptr;
    AuthPrimaryButton *m_verify = nullptr;
    QPushButton *m_mode = nullptr;
    QPushButton *m_back = nullptr;
    QTimer *m_ticker = nullptr;
};

} // namespace tervanis

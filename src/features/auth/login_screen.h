#pragma once

#include "features/auth/auth_page.h"
#include "kit/reactive/reactive.h"

#include <QCoro/QCoroTask>

class QCheckBox;
class QLabel;
class QPushButton;
class QToolButton;

namespace tervanis {

class AuthBrandHeader;
class AuthError;
class AuthField;
class AuthPrimaryButton;
class BrandImage;
class ProgressRing;

// The page of "/login": e-mail and password sign-in, single sign-on in the system browser and the password
// reset request. It never navigates: a successful sign-in changes the auth state and the router moves on.
class LoginScreen : public AuthPage, public kit::Consumer
{
    Q_OBJECT
public:
    // From this width on the brand panel shows beside the form.
    static constexpr int wideMinWidth = 820;

    // The container is the current scope's unless one is given.
    explicit LoginScreen(kit::ProviderContainer *container = nullptr, QWidget *parent = nullptr);
    ~LoginScreen() override;

    AuthField *emailField() const { return m_email; }
    AuthField *passwordField() const { return m_password; }
    QToolButton *passwordToggle() const { return m_eye; }
    QWidget *rememberRow() const { return m_rememberRow; }
    AuthError *errorBox() const { return m_error; }
    AuthPrimaryButton *submitButton() const { return m_submit; }
    QPushButton *ssoButton() const { return m_sso; }
    QPushButton *forgotButton() const { return m_forgot; }
    QWidget *brandPanel() const { return m_brandPanel; }
    QWidget *narrowLogo() const { return m_narrowLogo; }

    bool remember() const { return m_remember; }
    bool isBusy() const { return m_busy; }
    bool isSsoBusy() const { return m_ssoBusy; }
    // The error box's text; empty while it is hidden.
    QString errorText() const;

public Q_SLOTS:
    void submit();
    void startSso();
    void requestPasswordReset();

protected:
    void refresh(kit::WidgetRef &ref) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QCoro::Task<> prefillEmail();
    QCoro::Task<> runSubmit();
    QCoro::Task<> runSso();
    QCoro::Task<> runForgot();

    void retranslate();
    void updateLayoutForWidth();
    void setError(const QString &error);
    void setBusy(bool busy);
    void setSsoBusy(bool busy);
    void setRemember(bool remember);
    void setObscured(bool obscured);
    void updateButtons();
    void updateSsoIcon();

    QWidget *m_brandPanel = nullptr;
    QWidget *m_narrowLogo = nullptr;
    AuthBrandHeader *m_header = nullptr;
    AuthField *m_email = nullptr;
    AuthField *m_password = nullptr;
    QToolButton *m_eye = nullptr;
    QWidget *m_rememberRow = nullptr;
    QCheckBox *m_rememberBox = nullptr;
    QLabel *m_rememberLabel = nullptr;
    QLabel *m_rememberNote = nullptr;
    AuthError *m_error = nullptr;
    AuthPrimaryButton *m_submit = nullptr;
    QPushButton *m_sso = nullptr;
    ProgressRing *m_ssoRing = nullptr;
    QPushButton *m_forgot = nullptr;

    bool m_busy = false;
    bool m_ssoBusy = false;
    bool m_obscure = true;
    bool m_remember = true;
};

} // namespace tervanis

#pragma once

#include <QFrame>
#include <QPushButton>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace tervanis {

class ProgressRing;

// The panel that holds a sign-in form: fixed width, surface fill, hairline outline.
class AuthCard : public QFrame
{
    Q_OBJECT
public:
    static constexpr int cardWidth = 380;

    explicit AuthCard(QWidget *parent = nullptr);

    QVBoxLayout *contentLayout() const { return m_layout; }

private:
    QVBoxLayout *m_layout;
};

// The application icon over a title and a subtitle.
class AuthBrandHeader : public QWidget
{
    Q_OBJECT
public:
    AuthBrandHeader(const QString &title, const QString &subtitle, QWidget *parent = nullptr);

    void setTitle(const QString &title);
    void setSubtitle(const QString &subtitle);

private:
    QLabel *m_title;
    QLabel *m_subtitle;
};

// A labelled text input of the sign-in forms, with an optional validator whose message shows under the
// input once the form is validated.
class AuthField : public QWidget
{
    Q_OBJECT
public:
    enum class Keyboard { text, email, number };
    using Validator = std::function<std::optional<QString>(const QString &)>;

    explicit AuthField(const QString &label, QWidget *parent = nullptr);

    QLineEdit *input() const { return m_input; }
    QString text() const;

    void setLabel(const QString &label);
    void setHint(const QString &hint);
    void setObscured(bool obscured);
    void setKeyboard(Keyboard keyboard);
    void setValidator(Validator validator);
    // A control shown at the end of the input (the password's eye button); the field takes ownership.
    void setTrailing(QWidget *control);
    void setAutofillHints(const QStringList &hints);
    void setSubmit(std::function<void(const QString &)> submit);

    // Runs the validator: shows its message (or clears it) and returns whether the text is valid.
    bool validate();
    QString validationMessage() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void placeTrailing();

    QLabel *m_label;
    QLineEdit *m_input;
    QLabel *m_message;
    QWidget *m_trailing = nullptr;
    Validator m_validator;
    std::function<void(const QString &)> m_submit;
};

// A wrapped error message in a faint red box.
class AuthError : public QFrame
{
    Q_OBJECT
public:
    explicit AuthError(const QString &message = {}, QWidget *parent = nullptr);

    void setMessage(const QString &message);
    QString message() const;

private:
    QLabel *m_message;
};

// The filled button of the sign-in forms. Without an action it is disabled; busy shows a ring instead of the
// label.
class AuthPrimaryButton : public QPushButton
{
    Q_OBJECT
public:
    explicit AuthPrimaryButton(const QString &label, QWidget *parent = nullptr);

    void setLabel(const QString &label);
    void setAction(std::function<void()> action);
    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QString m_label;
    std::function<void()> m_action;
    ProgressRing *m_ring;
    bool m_busy = false;
};

// "Un producto de Brevalt" with the maker's mark; the same in both languages.
class BrevaltFooter : public QWidget
{
    Q_OBJECT
public:
    explicit BrevaltFooter(QWidget *parent = nullptr);
};

} // namespace tervanis

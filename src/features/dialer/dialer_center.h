#pragma once

#include "kit/reactive/reactive.h"

#include <QCoro/QCoroTask>
#include <QWidget>

class QAbstractButton;
class QKeyEvent;
class QLineEdit;
class QToolButton;

namespace tervanis {

class ElidedLabel;
class PanelHeader;

// The list pane of the dialer: the number being typed (kept in dialedProvider, so the detail pane sees it), the
// directory extension it reaches, a twelve-key pad and the call button. Typing works from the physical keyboard
// and numeric keypad without clicking.
class DialerCenter : public QWidget, public kit::Consumer
{
    Q_OBJECT
public:
    explicit DialerCenter(QWidget *parent = nullptr);
    ~DialerCenter() override;

    // The characters a dialled number may hold.
    static bool isDialChar(QChar c);

    QLineEdit *numberField() const { return m_number; }
    ElidedLabel *matchLine() const { return m_match; }
    // The key of a pad digit ("0".."9", "*", "#"), or nullptr.
    QAbstractButton *padKey(const QString &digit) const;
    QAbstractButton *callButton() const { return m_callButton; }
    QToolButton *backspaceButton() const { return m_backspace; }

public Q_SLOTS:
    // Dials the typed number (or the directory contact it names; an empty number redials the last target).
    void startCall();

protected:
    void refresh(kit::WidgetRef &ref) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    bool onKey(QKeyEvent *event);
    void append(const QString &text);
    void removeLast();
    void onEdited(const QString &text);
    void syncField(const QString &dialled);
    void retranslate();
    QCoro::Task<> call();

    PanelHeader *m_header = nullptr;
    QLineEdit *m_number = nullptr;
    ElidedLabel *m_match = nullptr;
    QList<QAbstractButton *> m_keys;
    QAbstractButton *m_callButton = nullptr;
    QToolButton *m_backspace = nullptr;
    bool m_focusedOnce = false;
};

} // namespace tervanis

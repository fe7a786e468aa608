#pragma once

#include "kit/reactive/reactive.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QDialog>
#include <QFrame>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace tervanis {

struct PhoneCallback;

// The agent's pending call-backs with a cancel button each, and "Nuevo" to schedule one. Absent without the
// permission to see call-backs.
class MyCallbacksCard : public QFrame, public kit::Consumer
{
    Q_OBJECT
public:
    explicit MyCallbacksCard(QWidget *parent = nullptr);
    ~MyCallbacksCard() override;

    QPushButton *newButton() const { return m_new; }

protected:
    void refresh(kit::WidgetRef &ref) override;

private:
    void rebuildRows(const QList<PhoneCallback> &callbacks);

    QLabel *m_caption;
    QPushButton *m_new;
    QStackedWidget *m_pages;
    QLabel *m_failure;
    QPushButton *m_retry;
    QWidget *m_failurePage;
    QLabel *m_empty;
    QWidget *m_list;
    QVBoxLayout *m_rows;
    QString m_rowsKey;
};

// What the schedule dialog answers: the number to call back, an optional name, and when (none: at once).
struct CallbackForm
{
    QString number;
    QString name;
    std::optional<QDateTime> when; // local time
};

// Asks for the number, a name and a time, then creates the call-back towards the agent's own extension. Reports
// its outcome itself and never throws.
QCoro::Task<> scheduleCallback(QWidget *context, kit::ProviderContainer *container, std::optional<QString> number);

// The time sent to the platform: UTC, ISO-8601 with milliseconds and a trailing "Z".
QString callbackScheduleText(const QDateTime &localTime);

// "Programar callback": number (digits, "+" and spaces only), optional name, and when.
class ScheduleCallbackDialog : public QDialog
{
    Q_OBJECT
public:
    explicit ScheduleCallbackDialog(const QString &number, QWidget *parent = nullptr);

    CallbackForm form() const;
    std::optional<QDateTime> when() const { return m_when; }
    void setWhen(std::optional<QDateTime> when);
    // Date, then time; a cancelled step keeps the earlier choice.
    QCoro::Task<> pickWhen();

    // The dialog currently open over a window, if any.
    static ScheduleCallbackDialog *openIn(QWidget *window);

    QLineEdit *numberField() const { return m_number; }
    QLineEdit *nameField() const { return m_name; }
    QPushButton *whenRow() const { return m_whenRow; }
    QToolButton *clearWhenButton() const { return m_clearWhen; }
    QPushButton *scheduleButton() const { return m_schedule; }
    QPushButton *cancelButton() const { return m_cancel; }

private:
    void submit();

    QLineEdit *m_number;
    QLineEdit *m_name;
    QPushButton *m_whenRow;
    QToolButton *m_clearWhen;
    QPushButton *m_schedule;
    QPushButton *m_cancel;
    std::optional<QDateTime> m_when;
};

} // namespace tervanis

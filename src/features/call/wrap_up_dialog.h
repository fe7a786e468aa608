#pragma once

#include "kit/reactive/reactive.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <optional>

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace tervanis {

class CallModal;

// After the last line ends: the agent classifies the call with a disposition and writes a short note. Saving
// files the disposition on the extension's newest call record and the note on the caller's CRM contact.
class WrapUpDialog : public QWidget, public kit::Consumer
{
    Q_OBJECT
public:
    WrapUpDialog(kit::ProviderContainer *container, QString number, CallModal *modal);

    // Opens the dialog over host's window and completes when it closes.
    static QCoro::Task<> show(kit::ProviderContainer *container, QWidget *host, QString number);
    // The dialog open over the window, if any.
    static WrapUpDialog *openIn(QWidget *window);

    QCoro::Task<> save();

    bool isSaving() const { return m_saving; }
    std::optional<QString> selectedCode() const { return m_code; }
    void selectCode(const QString &code);

    QLabel *titleLabel() const { return m_title; }
    QLabel *subjectLabel() const { return m_subject; }
    QLabel *noteCaption() const { return m_noteCaption; }
    QStackedWidget *dispositionField() const { return m_dispositionPages; }
    QComboBox *dispositionBox() const { return m_dispositions; }
    QLabel *catalogFailedLabel() const { return m_catalogFailed; }
    QPlainTextEdit *noteField() const { return m_note; }
    QToolButton *closeButton() const { return m_close; }
    QPushButton *skipButton() const { return m_skip; }
    QPushButton *saveButton() const { return m_save; }

Q_SIGNALS:
    // A save attempt ended; saved tells whether every chosen step was stored.
    void saveFinished(bool saved);

protected:
    void refresh(kit::WidgetRef &ref) override;

private:
    void setSaving(bool saving);

    QPointer<CallModal> m_modal;
    QString m_number;
    bool m_saving = false;
    std::optional<QString> m_code;
    // The disposition already filed by an attempt whose later step failed, so a retry does not file it twice.
    std::optional<std::pair<QString, QString>> m_filed;

    QLabel *m_title;
    QToolButton *m_close;
    QLabel *m_subject;
    QLabel *m_dispositionCaption;
    QStackedWidget *m_dispositionPages;
    QProgressBar *m_loading;
    QLabel *m_catalogFailed;
    QComboBox *m_dispositions;
    QLabel *m_noteCaption;
    QPlainTextEdit *m_note;
    QPushButton *m_skip;
    QPushButton *m_save;
    QWidget *m_spinner;
};

} // namespace tervanis

namespace tervanis {
// Opens the wrap-up dialog for the number over host's window; completes when it closes.
QCoro::Task<> showWrapUpDialog(kit::ProviderContainer *container, QWidget *host, QString number);
} // namespace tervanis

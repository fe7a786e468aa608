#pragma once

#include "kit/reactive/reactive.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

class QLabel;
class QPushButton;
class QToolButton;

namespace tervanis {

class CallLineGuard;
class CallModal;

// The keypad that sends tones on the current call, one request per key, nothing buffered. Spanish in both
// languages.
class DtmfPad : public QWidget
{
    Q_OBJECT
public:
    DtmfPad(kit::ProviderContainer *container, CallModal *modal);

    // Opens the pad over host's window and completes when it closes.
    static QCoro::Task<> show(kit::ProviderContainer *container, QWidget *host);
    static DtmfPad *openIn(QWidget *window);

    void press(QChar key);

    QString typed() const { return m_typed; }
    QLabel *typedLabel() const { return m_line; }
    QPushButton *key(QChar key) const;
    QToolButton *closeButton() const { return m_close; }

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    kit::ProviderContainer *m_container;
    // The line the pad was opened for: its tones go to that line only.
    QPointer<CallLineGuard> m_guard;
    QString m_typed;
    QLabel *m_line;
    QToolButton *m_close;
    QList<QPushButton *> m_keys;
};

} // namespace tervanis

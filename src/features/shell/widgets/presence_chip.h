#pragma once

#include "kit/reactive/reactive.h"

#include <QAbstractButton>
#include <QCoro/QCoroTask>
#include <QPointer>

class QMenu;

namespace tervanis {

// The display text of a presence status code; unknown codes ("dnd" among them) show as they are.
QString statusLabel(const QString &status);

// Shows the new status at once, then tells the contact centre. Leaving a pause first ends it in every queue.
// When the platform refuses, the status it still holds comes back and the failure is shown over host.
QCoro::Task<> applyPresence(kit::ProviderContainer *container, QString status, QPointer<QWidget> host);

// The agent's presence in the title bar: a dot, the status text and, when the user may change it, the menu of
// "available", "paused" and "offline".
class PresenceChip : public QAbstractButton, public kit::Consumer
{
    Q_OBJECT
public:
    explicit PresenceChip(kit::ProviderContainer *container = nullptr, QWidget *parent = nullptr);

    void setStatus(const QString &status);
    QString status() const { return m_status; }
    QString displayText() const { return m_text; }
    // Opens the menu under the chip; nothing when the chip is disabled.
    QMenu *openMenu();
    // What choosing a menu entry does.
    void choose(const QString &value);

    QSize sizeHint() const override;

protected:
    void refresh(kit::WidgetRef &ref) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_status;
    QString m_text;
};

} // namespace tervanis

/*
 * Declares the page that shows and changes an extension's call settings, its follow-me and the
 * local auto-answer. The state it draws comes from providers through refresh, while the private
 * coroutines carry changes back. The accessors return widgets the page owns through Qt parenting,
 * so the pointers must not be deleted or kept beyond its life.
 */
#pragma once

#include "domain/entities/extension_call_settings.h"
#include "domain/entities/follow_me.h"
#include "kit/reactive/reactive.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <optional>

class QLineEdit;
class QToolButton;
class QVBoxLayout;

namespace tervanis {

class AsyncView;
class ToggleRow;
// A forward declaration is enough to declare update with a by-value parameter; calling or defining
// it needs the full type.
struct ExtensionCallSettingsChange;

// The follow-me strategy as the agent reads it (Spanish in both languages); unknown strategies as received.
QString followMeStrategyLabel(const QString &strategy);

// The call behaviour of the agent's PBX extension (written at once on the server) and this machine's auto-answer.
class CallSettings : public QWidget, public kit::Consumer
{
    Q_OBJECT
public:
    explicit CallSettings(QWidget *parent = nullptr);

    ToggleRow *autoAnswerRow() const { return m_autoAnswer; }
    ToggleRow *dndRow() const { return m_dnd; }
    ToggleRow *waitingRow() const { return m_waiting; }
    ToggleRow *forwardingRow() const { return m_forwarding; }
    QWidget *forwardField() const { return m_forwardField; }
    QLineEdit *forwardEdit() const { return m_forwardEdit; }
    QToolButton *forwardSave() const { return m_forwardSave; }
    QWidget *followMeSection() const { return m_followMe; }
    ToggleRow *followMeRow() const { return m_followMeRow; }
    AsyncView *serverSettings() const { return m_server; }

protected:
    void refresh(kit::WidgetRef &ref) override;

private:
    QCoro::Task<> update(ExtensionCallSettingsChange change);
    QCoro::Task<> setFollowMe(QString id, bool on);
    static QCoro::Task<> saveAutoAnswer(kit::ProviderContainer *container, bool on);
    // nullopt hides the whole section.
    void showFollowMe(const std::optional<FollowMeConfig> &config);

    ToggleRow *m_autoAnswer;
    AsyncView *m_server;
    ToggleRow *m_dnd;
    ToggleRow *m_waiting;
    ToggleRow *m_forwarding;
    QWidget *m_forwardField;
    QLineEdit *m_forwardEdit;
    QToolButton *m_forwardSave;
    QWidget *m_followMe;
    ToggleRow *m_followMeRow;
    QWidget *m_destinations;
    QVBoxLayout *m_destinationRows;
    std::optional<FollowMeConfig> m_shownFollowMe;
    // Whether the last showFollowMe call had a configuration; refresh uses it to keep the section
    // visible during a reload.
    bool m_followMeShown = false;
};

} // namespace tervanis

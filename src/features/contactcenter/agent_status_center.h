#pragma once

#include "kit/reactive/reactive.h"

#include <QColor>
#include <QStringList>
#include <QWidget>

class QLabel;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace tervanis {

class Avatar;
class ColourDot;
class StatusOptionButton;

// "Mi estado": who the agent is signed in as, the contact-centre status with break reasons, and the call queues
// the agent is connected to. Statuses are sent to the platform first and shown once it accepted them.
class AgentStatusCenter : public QWidget, public kit::Consumer
{
    Q_OBJECT
public:
    explicit AgentStatusCenter(QWidget *parent = nullptr);
    ~AgentStatusCenter() override;

    // "#RRGGBB", "RRGGBB" (opaque) or eight digits with their own alpha; anything else is the neutral grey.
    static QColor colorFromHex(const QString &text);
    // The word of the identity header for a status code; an unknown code is shown as it is.
    static QString statusWord(const QString &code);
    // The lines of a status card's description as the card draws them; none for an unknown code.
    QStringList shownDescription(const QString &code) const;

protected:
    void refresh(kit::WidgetRef &ref) override;

private:
    void refreshReasons(kit::WidgetRef &ref);
    void refreshQueues(kit::WidgetRef &ref);
    void runSetStatus(const QString &code);
    void runPause(const QString &reason);

    Avatar *m_initials;
    QLabel *m_name;
    ColourDot *m_statusDot;
    QLabel *m_statusWord;
    QList<StatusOptionButton *> m_options;
    QLabel *m_noRight;
    QStackedWidget *m_reasonPages;
    QLabel *m_reasonsMessage;
    QPushButton *m_reasonsRetry;
    QWidget *m_reasonsFailed;
    QWidget *m_reasonChips;
    QLabel *m_connectedCount;
    QStackedWidget *m_queuePages;
    QLabel *m_queuesMessage;
    QWidget *m_queueList;
    QVBoxLayout *m_queueRows;
    QPushButton *m_joinAll;
    QPushButton *m_leaveAll;
    QString m_reasonsKey;
    QString m_queuesKey;
    QString m_firstReason;
    bool m_mayChange = false;
};

} // namespace tervanis

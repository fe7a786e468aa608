#pragma once

#include "domain/entities/outbound.h"
#include "kit/reactive/reactive.h"

#include <QCoroTask>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace tervanis {

class ApiOutboundAgentRepository;
class AsyncView;
class ListEmpty;
class PanelHeader;

// The colour of an agent status in the dialler's session: green when ready, amber when paused, muted when
// logged out, the brand colour otherwise; compared in lower case.
QColor campaignStatusColor(const QString &status);

// The list pane of the campaign section: the campaigns to join, or the joined campaign's card with the agent's
// status in its session and the Ready, Pause and Leave buttons.
class OutboundCampaignCenter : public QWidget, public kit::Consumer
{
    Q_OBJECT
public:
    explicit OutboundCampaignCenter(QWidget *parent = nullptr);
    ~OutboundCampaignCenter() override;

    QPushButton *readyButton() const { return m_ready; }
    QPushButton *pauseButton() const { return m_pause; }
    QPushButton *leaveButton() const { return m_leave; }
    QString shownCampaignName() const;
    QString shownStatus() const;

    // Joins the campaign (what a tap on its row does).
    void join(const OutboundCampaign &campaign);

protected:
    void refresh(kit::WidgetRef &ref) override;

private:
    using SessionAction = std::function<QCoro::Task<>(ApiOutboundAgentRepository &, QString)>;

    void retranslate();
    void showCampaigns(const QList<OutboundCampaign> &campaigns);
    QCoro::Task<> joinCampaign(OutboundCampaign campaign);
    QCoro::Task<> run(SessionAction action, bool leave = false);

    PanelHeader *m_header;
    QToolButton *m_refresh;
    QStackedWidget *m_pages;
    AsyncView *m_pickerAsync;
    QStackedWidget *m_pickerStack;
    QScrollArea *m_pickerScroll;
    ListEmpty *m_pickerEmpty;
    QWidget *m_activePage;
    QLabel *m_activeName;
    QLabel *m_statusCaption;
    QLabel *m_statusChip;
    QPushButton *m_ready;
    QPushButton *m_pause;
    QPushButton *m_leave;
    std::optional<QString> m_activeId;
    QString m_shownCampaignsKey;
};

} // namespace tervanis

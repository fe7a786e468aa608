#pragma once

#include "domain/entities/outbound.h"
#include "kit/reactive/reactive.h"

#include <QCoroTask>
#include <QWidget>

#include <optional>

class QPushButton;
class QScrollArea;
class QStackedWidget;

namespace tervanis {

class AsyncView;
class EmptyDetail;

// A custom field's value as shown on the card: text as is, numbers in decimal, null as empty.
QString customFieldText(const QJsonValue &value);

// The detail pane of the campaign section: the contact the dialler connected, with its details, the campaign's
// script and the Disposition, Transfer and Do-Not-Call actions.
class OutboundCampaignBanner : public QWidget, public kit::Consumer
{
    Q_OBJECT
public:
    explicit OutboundCampaignBanner(QWidget *parent = nullptr);
    ~OutboundCampaignBanner() override;

    QPushButton *dispositionButton() const;
    QPushButton *transferButton() const;
    QPushButton *dncButton() const;
    bool showsCard() const;

protected:
    void refresh(kit::WidgetRef &ref) override;

private:
    // What the card was built from; the ids are those the card's actions use.
    struct Card
    {
        CampaignContact contact;
        QString campaignId;
        QString attemptId;
        std::optional<CampaignScript> script;
        bool canDispose = false;
        bool canTransfer = false;
        bool canDnc = false;
        QString key;
    };

    void build(const Card &card);
    QCoro::Task<> disposition(Card card);
    QCoro::Task<> transfer(Card card);
    QCoro::Task<> dnc(Card card);
    void done(const QString &message, const Card &card, bool refreshAfter);

    QStackedWidget *m_pages;
    EmptyDetail *m_empty;
    AsyncView *m_async;
    QScrollArea *m_scroll;
    QString m_shownKey;
};

} // namespace tervanis

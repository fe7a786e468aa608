#pragma once

#include "domain/entities/contact.h"
#include "domain/entities/crm_card.h"
#include "domain/entities/session.h"
#include "kit/reactive/reactive.h"

#include <QString>
#include <QWidget>

#include <optional>

class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace tervanis {

class CrmContactDetailView;
class EmptyDetail;

// The detail pane of the contacts section: the selected colleague's card with call buttons, the CRM card of
// their number, and for a supervisor, while the colleague is on a call, the buttons to listen in.
class ContactsDetail : public QWidget, public kit::Consumer
{
    Q_OBJECT
public:
    explicit ContactsDetail(QWidget *parent = nullptr);
    ~ContactsDetail() override;

    // Whether the user may listen in on colleagues' calls: the monitoring permission, or an admin role.
    static bool canSupervise(const std::optional<Session> &session);
    static QString presenceLabel(const QString &presence);

protected:
    void refresh(kit::WidgetRef &ref) override;

private:
    // What the card shows; the card is built again only when this changes, not on every poll of the directory.
    struct Shown
    {
        Contact contact;
        bool cardLoading = false;
        std::optional<CrmCard> card;
        bool supervise = false;
        QString locale;

        bool operator==(const Shown &other) const;
    };

    void build(const Shown &shown);
    void call(const Contact &contact);

    QStackedWidget *m_pages;
    CrmContactDetailView *m_crmPage = nullptr;
    EmptyDetail *m_empty;
    QScrollArea *m_scroll;
    QWidget *m_card = nullptr;
    std::optional<Shown> m_shown;
};

} // namespace tervanis

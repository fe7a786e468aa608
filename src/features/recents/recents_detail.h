#pragma once

#include "kit/reactive/reactive.h"

#include <QWidget>

#include <memory>
#include <optional>

class QScrollArea;
class QStackedWidget;

namespace tervanis {

class EmptyDetail;
class OmniHistoryDetail;
struct RecentCall;

// The detail pane of the recents section: the selected call with call-back, the actions the agent may take,
// its recordings and the other calls with the same name; or the past conversation in the conversations mode.
class RecentsDetail : public QWidget, public kit::Consumer
{
    Q_OBJECT
public:
    explicit RecentsDetail(QWidget *parent = nullptr);
    ~RecentsDetail() override;

protected:
    void refresh(kit::WidgetRef &ref) override;

private:
    // What the card shows; it is built again only when this changes.
    struct Shown
    {
        std::shared_ptr<const RecentCall> call;
        QList<std::shared_ptr<const RecentCall>> history;
        bool sms = false;
        bool crm = false;
        bool callbacks = false;
        QString locale;
        bool dark = false;

        bool operator==(const Shown &other) const = default;
    };

    void build(const Shown &shown);

    QStackedWidget *m_pages;
    EmptyDetail *m_empty;
    QScrollArea *m_scroll;
    OmniHistoryDetail *m_history = nullptr;
    std::optional<Shown> m_shown;
};

} // namespace tervanis

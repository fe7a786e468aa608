#pragma once

#include "kit/reactive/reactive.h"

#include <QPointer>
#include <QWidget>

class QVBoxLayout;

namespace kit {
class Router;
}

namespace tervanis {

// The root view: hosts the router-driven application and keeps per-user caches from leaking across users.
class TervanisApp : public QWidget, public kit::Consumer
{
    Q_OBJECT

public:
    explicit TervanisApp(QWidget *parent = nullptr);

    kit::Router *router() const;

protected:
    void refresh(kit::WidgetRef &ref) override;

private:
    QVBoxLayout *m_layout = nullptr;
    QPointer<kit::Router> m_router;
};

} // namespace tervanis

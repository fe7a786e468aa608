#pragma once

#include "kit/reactive/reactive.h"
#include "services/notifications/in_app_alert.h"

#include <QWidget>

#include <optional>

class QTimer;
class QToolButton;

namespace tervanis {

// The in-app card of a new message at the top right of the shell: channel, sender and the start of the text.
// It goes away after 6 s, with its close button, or when clicked, which opens the matching section.
class MessageAlertOverlay : public QWidget, public kit::Consumer
{
    Q_OBJECT
public:
    static constexpr int lifetimeMs = 6000;
    static constexpr int cardWidth = 340;

    explicit MessageAlertOverlay(kit::ProviderContainer *container = nullptr, QWidget *parent = nullptr);

    const std::optional<InAppAlert> &current() const { return m_current; }
    QTimer *timer() const { return m_timer; }
    QToolButton *closeButton() const { return m_close; }
    // The texts as drawn: the title on one line, the body on at most two, each cut with an ellipsis.
    QString shownTitle() const;
    QStringList shownBody() const;

    void showAlert(const InAppAlert &alert);
    void dismiss();

    QSize sizeHint() const override;

protected:
    void refresh(kit::WidgetRef &ref) override;
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QRect textRect() const;
    QFont titleFont() const;
    QFont bodyFont() const;

    std::optional<InAppAlert> m_current;
    QTimer *m_timer;
    QToolButton *m_close;
};

} // namespace tervanis

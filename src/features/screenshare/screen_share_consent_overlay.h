#pragma once

#include "kit/reactive/reactive.h"

#include <QWidget>

class QLabel;
class QPushButton;

namespace tervanis {

// The agent's consent card: covers the window while a screen-share request waits for Share or Decline.
class ScreenShareConsentOverlay : public QWidget, public kit::Consumer
{
    Q_OBJECT
public:
    explicit ScreenShareConsentOverlay(kit::ProviderContainer *container = nullptr, QWidget *parent = nullptr);

    QWidget *card() const { return m_card; }
    QLabel *messageLabel() const { return m_message; }
    QPushButton *declineButton() const { return m_decline; }
    QPushButton *shareButton() const { return m_share; }

protected:
    void refresh(kit::WidgetRef &ref) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void applyTexts();
    void applyColours();

    QWidget *m_card;
    QLabel *m_icon;
    QLabel *m_title;
    QLabel *m_message;
    QPushButton *m_decline;
    QPushButton *m_share;
    QString m_sessionId;
    QString m_supervisorName;
    bool m_answering = false; // Share pressed: the buttons wait for the outcome
};

} // namespace tervanis

#pragma once

#include "kit/reactive/reactive.h"

#include <QWidget>

class QLabel;
class QPushButton;

namespace tervanis {

// The agent's pill at the bottom of the window while its screen is shared, with Stop. The rest of the window
// stays usable: the shell places this widget at the bottom centre, not over the whole window.
class ScreenShareAgentIndicator : public QWidget, public kit::Consumer
{
    Q_OBJECT
public:
    explicit ScreenShareAgentIndicator(kit::ProviderContainer *container = nullptr, QWidget *parent = nullptr);

    QWidget *pill() const { return m_pill; }
    QPushButton *stopButton() const { return m_stop; }

protected:
    void refresh(kit::WidgetRef &ref) override;

private:
    void applyTexts();
    void applyColours();

    QWidget *m_pill;
    QLabel *m_dot;
    QLabel *m_icon;
    QLabel *m_text;
    QPushButton *m_stop;
};

} // namespace tervanis

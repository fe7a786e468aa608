#pragma once

#include <QDateTime>
#include <QLabel>

#include <optional>

namespace tervanis {

// The running time of a call in tabular figures. Every such label on screen follows one beat, which takes one
// instant for all of them once a second, just after the call's time turns: two views of one call never read
// different seconds. A label follows the beat while it is shown; a new start time shows at once.
class CallTimerLabel : public QLabel
{
    Q_OBJECT
public:
    explicit CallTimerLabel(QWidget *parent = nullptr);
    ~CallTimerLabel() override;

    void setStartedAt(const std::optional<QDateTime> &startedAt);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    friend class CallBeat;
    void render(const QDateTime &now);

    std::optional<QDateTime> m_startedAt;
    bool m_onBeat = false;
};

} // namespace tervanis

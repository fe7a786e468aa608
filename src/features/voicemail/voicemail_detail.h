#pragma once

#include "domain/entities/voicemail_message.h"
#include "kit/reactive/reactive.h"

#include <QWidget>

#include <optional>

class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace tervanis {

class EmptyDetail;
class VoicemailPlayer;

// The detail pane of the voicemail section: the selected message, a button to call back, its player and, with
// the permission, deleting it.
class VoicemailDetail : public QWidget, public kit::Consumer
{
    Q_OBJECT
public:
    explicit VoicemailDetail(QWidget *parent = nullptr);
    ~VoicemailDetail() override;

    VoicemailPlayer *player() const { return m_player; }

protected:
    void refresh(kit::WidgetRef &ref) override;

private:
    void build(const VoicemailMessage &message, bool mayDelete);

    QStackedWidget *m_pages;
    EmptyDetail *m_empty;
    QScrollArea *m_scroll;
    QWidget *m_content = nullptr;
    QVBoxLayout *m_column = nullptr;
    QWidget *m_top = nullptr;
    QWidget *m_actions = nullptr;
    VoicemailPlayer *m_player = nullptr;
    QString m_shownKey;
};

} // namespace tervanis

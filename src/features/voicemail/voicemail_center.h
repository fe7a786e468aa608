#pragma once

#include "kit/reactive/reactive.h"

#include <QWidget>

class QLabel;
class QListView;
class QStackedWidget;

namespace tervanis {

class AsyncView;
class ListEmpty;
class PanelHeader;
class VoicemailListModel;

// The list pane of the voicemail section: the mailbox's messages and how many are not yet heard.
class VoicemailCenter : public QWidget, public kit::Consumer
{
    Q_OBJECT
public:
    explicit VoicemailCenter(QWidget *parent = nullptr);
    ~VoicemailCenter() override;

    QListView *listView() const { return m_list; }
    VoicemailListModel *model() const { return m_model; }
    QLabel *unheardLabel() const { return m_unheard; }
    AsyncView *asyncView() const { return m_async; }

protected:
    void refresh(kit::WidgetRef &ref) override;

private:
    PanelHeader *m_header;
    QLabel *m_unheard;
    AsyncView *m_async;
    QStackedWidget *m_pages;
    QListView *m_list;
    ListEmpty *m_empty;
    VoicemailListModel *m_model;
};

} // namespace tervanis

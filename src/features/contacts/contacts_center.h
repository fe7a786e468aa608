#pragma once

#include "kit/reactive/reactive.h"

#include <QWidget>

#include <optional>

class QButtonGroup;
class QListView;
class QPushButton;
class QStackedWidget;

namespace tervanis {

class AsyncView;
class ContactListModel;
class ContactRowDelegate;
class CrmDirectoryBody;
class ListEmpty;
class PanelHeader;
class SearchField;
struct Contact;

// The list pane of the contacts section: the extension directory with live presence, grouped into the user's
// speed dials and letter groups, or the CRM directory when the switch says so.
class ContactsCenter : public QWidget, public kit::Consumer
{
    Q_OBJECT
public:
    explicit ContactsCenter(QWidget *parent = nullptr);
    ~ContactsCenter() override;

    QListView *listView() const { return m_list; }
    // The CRM directory while the CRM mode is shown, else null.
    CrmDirectoryBody *crmDirectory() const { return m_crmPage; }
    ContactListModel *model() const { return m_model; }

protected:
    void refresh(kit::WidgetRef &ref) override;

private:
    void retranslate();
    void showCounts(bool shown, int available, int busy, int offline);
    void select(const QModelIndex &index);
    void toggleStar(const QModelIndex &index);
    void call(const QModelIndex &index);
    const Contact *contactAt(const QModelIndex &index) const;

    PanelHeader *m_header;
    QWidget *m_counts;
    QPushButton *m_extensionsMode;
    QPushButton *m_crmMode;
    QButtonGroup *m_modes;
    QStackedWidget *m_body;
    QWidget *m_directoryPage;
    CrmDirectoryBody *m_crmPage = nullptr;
    SearchField *m_search;
    AsyncView *m_async;
    QStackedWidget *m_listStack;
    QListView *m_list;
    ListEmpty *m_empty;
    ContactListModel *m_model;
    ContactRowDelegate *m_delegate;
    std::optional<bool> m_shownMode;
};

} // namespace tervanis

#pragma once

#include "domain/entities/crm_directory_contact.h"
#include "domain/entities/session.h"
#include "kit/reactive/reactive.h"

#include <QCoroTask>
#include <QWidget>

class QListView;
class QStackedWidget;
class QToolButton;

namespace tervanis {

class AsyncView;
class CrmDirectoryModel;
class CrmRowDelegate;
class ListEmpty;
class SearchField;

// The CRM mode of the contacts list pane: the CRM's contacts as the server finds them, favourites first, with
// a star to mark favourites, a call button and the new-contact dialog.
class CrmDirectoryBody : public QWidget, public kit::Consumer
{
    Q_OBJECT
public:
    explicit CrmDirectoryBody(QWidget *parent = nullptr);
    ~CrmDirectoryBody() override;

    QListView *listView() const { return m_list; }
    CrmDirectoryModel *model() const { return m_model; }
    SearchField *searchField() const { return m_search; }
    QToolButton *newContactButton() const { return m_add; }

protected:
    void refresh(kit::WidgetRef &ref) override;

private:
    static bool mayCreate(const std::optional<Session> &session);
    void retranslate();
    QCoro::Task<> newContact();
    QCoro::Task<> toggleFavorite(CrmDirectoryContact contact);

    SearchField *m_search;
    QToolButton *m_add;
    AsyncView *m_async;
    QStackedWidget *m_listStack;
    QListView *m_list;
    ListEmpty *m_empty;
    CrmDirectoryModel *m_model;
    CrmRowDelegate *m_delegate;
};

} // namespace tervanis

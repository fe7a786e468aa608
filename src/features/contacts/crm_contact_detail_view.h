#pragma once

#include "domain/entities/crm_directory_contact.h"
#include "kit/reactive/reactive.h"

#include <QCoroTask>
#include <QWidget>

#include <optional>

class QPushButton;
class QScrollArea;
class QStackedWidget;

namespace tervanis {

class EmptyDetail;

// The detail pane of the contacts section in CRM mode: the selected CRM contact with call, copy and, with the
// permission, edit.
class CrmContactDetailView : public QWidget, public kit::Consumer
{
    Q_OBJECT
public:
    explicit CrmContactDetailView(QWidget *parent = nullptr);
    ~CrmContactDetailView() override;

    // Opens the edit dialog for the shown contact (what the edit button does).
    void editShown();

protected:
    void refresh(kit::WidgetRef &ref) override;

private:
    struct Shown
    {
        CrmDirectoryContact contact;
        bool canEdit = false;
        QString locale;
        bool dark = false;
        bool operator==(const Shown &other) const;
    };

    void build(const Shown &shown);
    QCoro::Task<> edit(CrmDirectoryContact contact);
    void copy(const QString &text);

    QStackedWidget *m_pages;
    EmptyDetail *m_empty;
    QScrollArea *m_scroll;
    std::optional<Shown> m_shown;
};

} // namespace tervanis

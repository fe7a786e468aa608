#pragma once

#include "domain/entities/conversation.h"
#include "domain/entities/customer_document.h"
#include "kit/reactive/reactive.h"

#include <QAbstractListModel>
#include <QCoroTask>
#include <QWidget>

#include <functional>

class QListView;
class QToolButton;

namespace tervanis {

class ProgressRing;
class SidePanelBody;

// The customer's stored files, one row each: kind icon, name and size.
class DocumentListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role { SizeRole = Qt::UserRole + 1, IconRole };
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    void setDocuments(const QList<CustomerDocument> &documents);
    const QList<CustomerDocument> &documents() const { return m_rows; }

private:
    QList<CustomerDocument> m_rows;
};

// The documents stored for the conversation's customer: upload one more from disk, open one through a signed
// link in the application registered for it.
class DocumentsPanel : public QWidget, public kit::Consumer
{
    Q_OBJECT
public:
    DocumentsPanel(AgentConversation conversation, std::function<void()> onClose, QWidget *parent = nullptr);

    QCoro::Task<> upload();
    QCoro::Task<> open(CustomerDocument document);

    bool isUploading() const { return m_uploading; }
    QToolButton *uploadButton() const { return m_upload; }
    QToolButton *refreshButton() const { return m_refresh; }
    SidePanelBody *body() const { return m_body; }
    QListView *list() const { return m_list; }
    DocumentListModel *model() const { return m_model; }

protected:
    void refresh(kit::WidgetRef &ref) override;

private:
    void setUploading(bool uploading);

    QString m_contactKey;
    bool m_uploading = false;
    QToolButton *m_upload = nullptr;
    ProgressRing *m_uploadRing = nullptr;
    QToolButton *m_refresh = nullptr;
    DocumentListModel *m_model;
    QListView *m_list;
    SidePanelBody *m_body;
};

} // namespace tervanis

#pragma once

#include "domain/entities/email.h"
#include "kit/reactive/reactive.h"

#include <QAbstractListModel>
#include <QCoro/QCoroTask>
#include <QStyledItemDelegate>
#include <QWidget>

class QListView;
class QPainter;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace tervanis {

class AsyncView;
class ListEmpty;
class PanelHeader;
class ProgressRing;

// The initials of an avatar: the first letters of the first two parts of the label split at blanks, "@" and
// dots, in upper case; "@" when there are none.
QString emailInitials(const QString &label);

// Draws the initials circle of a mail counterpart: brand colour when highlighted, muted otherwise.
void paintEmailAvatar(QPainter &painter, const QRectF &box, const QString &label, bool highlighted);

// The rows of one mail folder.
class EmailListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role {
        TitleRole = Qt::UserRole + 1,
        SubtitleRole,
        AvatarLabelRole,
        HighlightedRole, // unread, in the inbox
        WhenRole,
        AttachmentRole,
        SelectedRole,
        IdRole,
    };

    explicit EmailListModel(QObject *parent = nullptr);

    void setMessages(const QList<EmailMessage> &messages, bool sentFolder);
    void setSelectedId(const std::optional<QString> &id);
    const EmailMessage &messageAt(int row) const { return m_messages.at(row); }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    QList<EmailMessage> m_messages;
    bool m_sent = false;
    std::optional<QString> m_selectedId;
};

// Paints a mail row: avatar, counterpart and subject, time, paper clip and unread dot.
class EmailRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    static constexpr int rowHeight = 62;

    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

// The two folder tabs, inbox and sent.
class MailFolderTabs : public QWidget
{
    Q_OBJECT
public:
    explicit MailFolderTabs(QWidget *parent = nullptr);

    void setFolder(const QString &folder);
    QPushButton *tab(const QString &key) const;

Q_SIGNALS:
    void tapped(const QString &key);

private:
    QPushButton *m_inbox;
    QPushButton *m_sent;
};

// Asks the server to fetch new mail, then reloads the inbox; one sync at a time.
class SyncButton : public QWidget, public kit::Consumer
{
    Q_OBJECT
public:
    explicit SyncButton(QWidget *parent = nullptr);

    QToolButton *button() const { return m_button; }
    bool isSyncing() const { return m_syncing; }
    void sync();

protected:
    void refresh(kit::WidgetRef &) override { }

private:
    QCoro::Task<> runSync();
    void setSyncing(bool syncing);

    QToolButton *m_button;
    ProgressRing *m_ring;
    bool m_syncing = false;
};

// The list pane of the e-mail section: mail groups, compose and sync, the inbox and sent tabs, and the folder's messages.
// A click selects a message for the reader, opens the detail pane and marks an unread inbox message read.
class EmailCenter : public QWidget, public kit::Consumer
{
    Q_OBJECT
public:
    explicit EmailCenter(QWidget *parent = nullptr);

    QListView *listView() const { return m_list; }
    EmailListModel *model() const { return m_model; }
    AsyncView *asyncView() const { return m_async; }
    ListEmpty *emptyView() const { return m_empty; }
    MailFolderTabs *tabs() const { return m_tabs; }
    SyncButton *syncButton() const { return m_sync; }
    QToolButton *composeButton() const { return m_compose; }
    QToolButton *groupButton() const { return m_group; }

    void openMessage(int row);

protected:
    void refresh(kit::WidgetRef &ref) override;

private:
    PanelHeader *m_header;
    QToolButton *m_group;
    QToolButton *m_compose;
    SyncButton *m_sync;
    MailFolderTabs *m_tabs;
    AsyncView *m_async;
    QStackedWidget *m_pages;
    ListEmpty *m_empty;
    QListView *m_list;
    EmailListModel *m_model;
    QString m_folder;
};

} // namespace tervanis

#pragma once

#include "domain/entities/sms.h"
#include "kit/reactive/reactive.h"

#include <QAbstractListModel>
#include <QFrame>
#include <QLabel>
#include <QStyledItemDelegate>
#include <QWidget>

#include <optional>

class QListView;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace tervanis {

class AsyncView;
class EmptyDetail;
class ListEmpty;
class PanelHeader;
class ProgressRing;

// The send shown by the detail pane, as it was when its row was clicked. It starts empty again whenever the
// signed-in user changes, so nobody sees the previous user's message.
extern const kit::StateProvider<std::optional<SmsMessage>> selectedSmsProvider;

// The label and colour of a send's status; only the exact lower-case statuses are known, anything else is
// pending.
struct SmsStatusLook
{
    QString label;
    QColor colour;
};
SmsStatusLook smsStatusLook(const QString &status);

// The status as a small tinted pill.
class SmsStatusChip : public QLabel
{
    Q_OBJECT
public:
    explicit SmsStatusChip(const QString &status = {}, QWidget *parent = nullptr);
    void setStatus(const QString &status);
};

// One count of the dashboard: the number large in its colour, the label small under it.
class SmsMetricCard : public QFrame
{
    Q_OBJECT
public:
    SmsMetricCard(const QString &label, QColor colour, QWidget *parent = nullptr);
    void setValue(qint64 value);
    void setLabel(const QString &label);
    QLabel *valueLabel() const { return m_value; }

private:
    QLabel *m_value;
    QLabel *m_label;
};

// The five counts of the user's sends in two rows; a note instead when they could not be loaded.
class SmsDashboard : public QWidget, public kit::Consumer
{
    Q_OBJECT
public:
    explicit SmsDashboard(QWidget *parent = nullptr);

    SmsMetricCard *card(int index) const { return m_cards.at(index); }
    QLabel *failureNote() const { return m_failure; }
    bool isLoading() const;

protected:
    void refresh(kit::WidgetRef &ref) override;

private:
    QStackedWidget *m_pages;
    QWidget *m_loading;
    QWidget *m_cardsPage;
    QLabel *m_failure;
    QList<SmsMetricCard *> m_cards;
};

// The rows of the recent sends.
class SmsListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role { PhoneRole = Qt::UserRole + 1, MessageRole, StatusRole, TimeRole, SelectedRole, IdRole };

    explicit SmsListModel(QObject *parent = nullptr);
    void setMessages(const QList<SmsMessage> &messages);
    void setSelectedId(const std::optional<QString> &id);
    const SmsMessage &messageAt(int row) const { return m_messages.at(row); }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    QList<SmsMessage> m_messages;
    std::optional<QString> m_selectedId;
};

// Paints a send as a bordered card: number and text at the left, status and time at the right.
class SmsRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    static constexpr int rowHeight = 72;

    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

// The list pane of the SMS section: the send actions, the dashboard and the user's recent sends.
class SmsCenter : public QWidget, public kit::Consumer
{
    Q_OBJECT
public:
    explicit SmsCenter(QWidget *parent = nullptr);

    QPushButton *newButton() const { return m_new; }
    QToolButton *bulkButton() const { return m_bulk; }
    QToolButton *refreshButton() const { return m_refresh; }
    SmsDashboard *dashboard() const { return m_dashboard; }
    AsyncView *asyncView() const { return m_async; }
    ListEmpty *emptyView() const { return m_empty; }
    QListView *listView() const { return m_list; }
    SmsListModel *model() const { return m_model; }

    void selectRow(int row);

protected:
    void refresh(kit::WidgetRef &ref) override;

private:
    void reload();

    PanelHeader *m_header;
    QPushButton *m_new;
    QToolButton *m_bulk;
    QToolButton *m_refresh;
    SmsDashboard *m_dashboard;
    QLabel *m_caption;
    AsyncView *m_async;
    QStackedWidget *m_pages;
    ListEmpty *m_empty;
    QListView *m_list;
    SmsListModel *m_model;
};

// The detail pane of the SMS section: the selected send with its full time, text, segments and cost.
class SmsDetail : public QWidget, public kit::Consumer
{
    Q_OBJECT
public:
    explicit SmsDetail(QWidget *parent = nullptr);

    EmptyDetail *emptyView() const { return m_empty; }
    QLabel *phoneLabel() const { return m_phone; }
    QLabel *timeLabel() const { return m_time; }
    QLabel *messageLabel() const { return m_message; }
    QLabel *segmentsPill() const { return m_segments; }
    QLabel *costPill() const { return m_cost; }
    SmsStatusChip *statusChip() const { return m_status; }

protected:
    void refresh(kit::WidgetRef &ref) override;

private:
    QStackedWidget *m_pages;
    EmptyDetail *m_empty;
    QLabel *m_phone;
    SmsStatusChip *m_status;
    QLabel *m_time;
    QLabel *m_message;
    QLabel *m_segments;
    QLabel *m_cost;
};

} // namespace tervanis

#pragma once

#include "domain/entities/crm_pipeline.h"
#include "kit/reactive/reactive.h"

#include <QAbstractListModel>
#include <QCoroTask>
#include <QFrame>
#include <QHash>
#include <QListView>

#include <functional>
#include <optional>

class QLabel;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QHBoxLayout;

namespace tervanis {

class EmptyDetail;

// The mime type a dragged deal card carries: the deal's id as UTF-8.
inline constexpr char dealMimeType[] = "application/x-tervanis-deal-id";

// The deals of one stage column.
class DealListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role { DealIdRole = Qt::UserRole + 1, ValueLabelRole, DraggingRole };
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QModelIndexList &indexes) const override;
    Qt::DropActions supportedDragActions() const override;

    void setDeals(const QList<KanbanDeal> &deals, bool draggable);
    void setDragging(const QString &dealId);
    const QList<KanbanDeal> &deals() const { return m_deals; }

private:
    QList<KanbanDeal> m_deals;
    bool m_draggable = false;
    QString m_dragging;
};

// A column's card list: cards are tapped to open and, when allowed, dragged by their id.
class DealListView : public QListView
{
    Q_OBJECT
public:
    explicit DealListView(QWidget *parent = nullptr);
    void setStageColor(const QColor &colour);

Q_SIGNALS:
    void dealTapped(const QString &dealId);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void dragCard(const QModelIndex &index);

    QPoint m_pressAt;
    QPersistentModelIndex m_pressed;
    QColor m_colour;
};

// One stage of the board: header with count, total and "+", and the deal cards; a drop target for deal ids.
class StageColumn : public QFrame
{
    Q_OBJECT
public:
    static constexpr int columnWidth = 280;

    struct Actions
    {
        std::function<void(const QString &dealId)> drop;
        std::function<void()> add;
        std::function<void(const QString &dealId)> open;
    };

    StageColumn(const PipelineStage &stage, Actions actions, QWidget *parent = nullptr);

    QString stageId() const { return m_stage.id; }
    DealListModel *model() const { return m_model; }
    DealListView *listView() const { return m_list; }
    QToolButton *addButton() const { return m_add; }
    bool highlighted() const { return m_highlighted; }
    QString totalText() const;
    void setDeals(const QList<KanbanDeal> &deals);

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void setHighlighted(bool on);

    PipelineStage m_stage;
    Actions m_actions;
    QLabel *m_count;
    QLabel *m_total;
    QToolButton *m_add = nullptr;
    QStackedWidget *m_body;
    QLabel *m_noDeals;
    DealListView *m_list;
    DealListModel *m_model;
    bool m_highlighted = false;
};

// The detail pane of the leads section: the shown pipeline's stages as columns of open deals, moved by drag and
// drop. A move shows at once and is undone when the platform refuses it.
class LeadsBoard : public QWidget, public kit::Consumer
{
    Q_OBJECT
public:
    explicit LeadsBoard(QWidget *parent = nullptr);
    ~LeadsBoard() override;

    QList<StageColumn *> columns() const { return m_columns; }
    StageColumn *column(const QString &stageId) const;
    bool showsBoard() const;
    const QHash<QString, QString> &pendingMoves() const { return m_pending; }

protected:
    void refresh(kit::WidgetRef &ref) override;

private:
    void showBoard(const QString &pipelineId, const QList<PipelineStage> &stages, const QList<KanbanDeal> &deals,
        bool canCreate, bool canUpdate);
    void dropOn(const QString &pipelineId, const QString &stageId, const QString &dealId);
    QCoro::Task<> move(QString pipelineId, KanbanDeal deal, QString stageId);
    QCoro::Task<> createDeal(QString pipelineId, QString stageId);
    QCoro::Task<> editDeal(QString pipelineId, KanbanDeal deal);

    QStackedWidget *m_pages;
    QWidget *m_loading;
    EmptyDetail *m_empty;
    QScrollArea *m_scroll;
    QWidget *m_row = nullptr;
    QList<StageColumn *> m_columns;
    QString m_structureKey;
    QHash<QString, QString> m_pending;
    QList<KanbanDeal> m_deals;
};

} // namespace tervanis

#pragma once

#include "domain/entities/gamification.h"
#include "kit/reactive/reactive.h"

#include <QAbstractListModel>
#include <QStyledItemDelegate>
#include <QWidget>

#include <optional>

class QListView;
class QStackedWidget;
class QScrollArea;
class QToolButton;

namespace tervanis {

class EmptyDetail;

// A score written with exactly one decimal ("4.0").
QString gamOneDecimal(double value);

// The agent's own totals, rank and badges: the list pane of the gamification section.
class GamificationOverview : public QWidget, public kit::Consumer
{
    Q_OBJECT
public:
    explicit GamificationOverview(QWidget *parent = nullptr);
    ~GamificationOverview() override;

    QToolButton *refreshButton() const { return m_refresh; }

protected:
    void refresh(kit::WidgetRef &ref) override;

private:
    void build(const GamStats &stats, const kit::AsyncValue<QList<GamBadge>> &badges);

    QToolButton *m_refresh;
    QStackedWidget *m_body;
    QWidget *m_loading;
    EmptyDetail *m_empty;
    QScrollArea *m_scroll;
    QString m_shownKey;
};

// The rows of the leaderboard, with the agent's own rows marked.
class GamLeaderModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role { RankRole = Qt::UserRole + 1, PointsRole, BadgesRole, CsatRole, MineRole };
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    // ownRank: the agent's rank when the agent's totals are known; rows of that rank are the agent's own.
    void setRows(const QList<GamLeaderRow> &rows, std::optional<qint64> ownRank);

private:
    QList<GamLeaderRow> m_rows;
    std::optional<qint64> m_ownRank;
};

// Paints one leaderboard row: medal, "Agent #n" (and "You"), and three chips.
class GamLeaderDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    static constexpr int rowHeight = 56;
    static constexpr int rowGap = 8;
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

// The leaderboard of all agents: the detail pane of the gamification section.
class GamificationLeaderboard : public QWidget, public kit::Consumer
{
    Q_OBJECT
public:
    explicit GamificationLeaderboard(QWidget *parent = nullptr);
    ~GamificationLeaderboard() override;

    GamLeaderModel *model() const { return m_model; }
    QToolButton *refreshButton() const { return m_refresh; }

protected:
    void refresh(kit::WidgetRef &ref) override;

private:
    QToolButton *m_refresh;
    QStackedWidget *m_body;
    QWidget *m_loading;
    EmptyDetail *m_empty;
    QListView *m_list;
    GamLeaderModel *m_model;
};

} // namespace tervanis

#pragma once

#include "domain/entities/embedded_page.h"
#include "kit/reactive/reactive.h"

#include <QAbstractListModel>
#include <QWidget>

#include <optional>

class QListView;
class QStackedWidget;
class QToolButton;

namespace tervanis {

class AsyncView;
class ListEmpty;
class PanelHeader;

// The Material Icons glyph of a page's icon keyword.
char16_t embeddedPageGlyph(EmbeddedPageIcon icon);

// The user's pages in the list's order, with the chosen one marked by id.
class EmbeddedPageListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role { SubtitleRole = Qt::UserRole + 1, GlyphRole, SelectedRole, PageIdRole };

    explicit EmbeddedPageListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    void setPages(const QList<EmbeddedPage> &pages, const std::optional<QString> &selectedId);
    const EmbeddedPage *pageAt(int row) const;

private:
    QList<EmbeddedPage> m_pages;
    std::optional<QString> m_selectedId;
};

// The list pane of the apps section: the pages assigned to the user, a refresh button, and the choice of one.
class AppsCenter : public QWidget, public kit::Consumer
{
    Q_OBJECT
public:
    explicit AppsCenter(kit::ProviderContainer *container = nullptr, QWidget *parent = nullptr);

    QListView *list() const { return m_list; }
    EmbeddedPageListModel *model() const { return m_model; }
    AsyncView *asyncView() const { return m_async; }
    QToolButton *refreshButton() const { return m_refresh; }
    ListEmpty *emptyView() const { return m_empty; }
    bool showsEmpty() const;

    // What tapping a row does.
    void choose(int row);

protected:
    void refresh(kit::WidgetRef &ref) override;

private:
    PanelHeader *m_header;
    QToolButton *m_refresh;
    AsyncView *m_async;
    QStackedWidget *m_stack;
    QListView *m_list;
    ListEmpty *m_empty;
    EmbeddedPageListModel *m_model;
};

} // namespace tervanis

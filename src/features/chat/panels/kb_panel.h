#pragma once

#include "domain/entities/kb_article.h"
#include "kit/reactive/reactive.h"

#include <QCoroTask>
#include <QHash>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QToolButton;
class QVBoxLayout;

namespace tervanis {

class SidePanelBody;

// One article of the knowledge-base panel: the head toggles it; expanded it shows the whole content with copy,
// insert and the helpful vote.
class KbArticleCard : public QWidget
{
    Q_OBJECT
public:
    struct Actions
    {
        std::function<void()> toggle;
        std::function<void()> copy;
        std::function<void()> insert;
        std::function<void(bool helpful)> vote;
    };

    KbArticleCard(const KbArticle &article, bool expanded, std::optional<bool> vote, Actions actions, QWidget *parent);

    QString articleId() const { return m_id; }
    bool isExpanded() const { return m_expanded; }
    QLabel *snippetLabel() const { return m_snippet; }
    QLabel *categoryLabel() const { return m_category; }
    QToolButton *copyButton() const { return m_copy; }
    QToolButton *insertButton() const { return m_insert; }
    QToolButton *upButton() const { return m_up; }
    QToolButton *downButton() const { return m_down; }
    QLabel *voteMark() const { return m_voteMark; }
    void tapHead();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_id;
    bool m_expanded;
    std::function<void()> m_toggle;
    QLabel *m_category = nullptr;
    QLabel *m_snippet = nullptr;
    QToolButton *m_copy = nullptr;
    QToolButton *m_insert = nullptr;
    QToolButton *m_up = nullptr;
    QToolButton *m_down = nullptr;
    QLabel *m_voteMark = nullptr;
};

// The knowledge base beside the conversation: search on Enter, browse when the search is empty, read an article,
// copy it or put it into the composer, and say whether it helped.
class KbPanel : public QWidget, public kit::Consumer
{
    Q_OBJECT
public:
    KbPanel(std::function<void(const QString &)> onInsert, std::function<void()> onClose, QWidget *parent = nullptr);

    void runSearch();
    QCoro::Task<> feedback(QString articleId, bool helpful);

    QLineEdit *searchField() const { return m_search; }
    QToolButton *clearButton() const { return m_clear; }
    QToolButton *refreshButton() const { return m_refresh; }
    SidePanelBody *body() const { return m_body; }
    QList<KbArticleCard *> cards() const;
    std::optional<QString> expandedId() const { return m_expanded; }

protected:
    void refresh(kit::WidgetRef &ref) override;

private:
    void rebuild();
    QCoro::Task<> copy(QString content);

    std::function<void(const QString &)> m_onInsert;
    std::optional<QString> m_expanded;
    QString m_listQuery;
    QList<KbArticle> m_articles;
    QHash<QString, bool> m_votes;
    QLineEdit *m_search;
    QToolButton *m_clear;
    QToolButton *m_refresh = nullptr;
    QWidget *m_content;
    QVBoxLayout *m_column;
    SidePanelBody *m_body;
};

} // namespace tervanis

#pragma once

#include "domain/entities/conversation_tag.h"
#include "kit/reactive/reactive.h"

#include <QCoroTask>
#include <QFrame>
#include <QList>

class QHBoxLayout;
class QMenu;
class QToolButton;

namespace tervanis {

// A tag as a chip in its colour; with a remove action, a small cross runs it.
class TagChip : public QFrame
{
    Q_OBJECT
public:
    TagChip(const ConvTag &tag, std::function<void()> onRemove, QWidget *parent);
    const ConvTag &tag() const { return m_tag; }
    QToolButton *removeButton() const { return m_remove; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ConvTag m_tag;
    QToolButton *m_remove = nullptr;
};

// The tags of a conversation under its header; agents who manage conversations add tags from the catalogue and
// remove them.
class TagStrip : public QFrame, public kit::Consumer
{
    Q_OBJECT
public:
    explicit TagStrip(QWidget *parent = nullptr);

    void setConversation(const QString &id);
    QCoro::Task<> add(QString tagId);
    QCoro::Task<> remove(QString tagId);
    // The add menu as it would open now.
    QMenu *buildAddMenu();

    QList<TagChip *> chips() const { return m_chips; }
    QToolButton *addButton() const { return m_add; }
    QList<ConvTag> addable() const { return m_addable; }

protected:
    void refresh(kit::WidgetRef &ref) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_id;
    QList<ConvTag> m_attached;
    QList<ConvTag> m_addable;
    bool m_mayManage = false;
    QHBoxLayout *m_row;
    QList<TagChip *> m_chips;
    QToolButton *m_add;
};

} // namespace tervanis

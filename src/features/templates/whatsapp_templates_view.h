#pragma once

#include "domain/entities/whatsapp_template.h"
#include "kit/reactive/reactive.h"

#include <QAbstractListModel>
#include <QCoro/QCoroTask>
#include <QStyledItemDelegate>
#include <QWidget>

class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace tervanis {

class AppLocalizations;
class AsyncView;
class EmptyDetail;
class ListEmpty;
class PanelHeader;
class ProgressRing;

// The subtitle of a template row: its language and "<n> variables", joined by a middle dot; empty without both.
QString whatsappTemplateSubtitle(const WhatsappTemplate &item);

// The rows of the approved templates.
class WhatsappTemplateListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role { NameRole = Qt::UserRole + 1, SubtitleRole, CategoryRole, SelectedRole, IdRole };

    explicit WhatsappTemplateListModel(QObject *parent = nullptr);
    void setTemplates(const QList<WhatsappTemplate> &templates);
    void setSelectedId(const std::optional<QString> &id);
    const WhatsappTemplate &templateAt(int row) const { return m_templates.at(row); }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    QList<WhatsappTemplate> m_templates;
    std::optional<QString> m_selectedId;
};

// Paints a template row: a document badge, name and subtitle, the category pill (or a chevron).
class WhatsappTemplateRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    static constexpr int rowHeight = 48;

    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

// The list pane of the templates section.
class WhatsappTemplatesCenter : public QWidget, public kit::Consumer
{
    Q_OBJECT
public:
    explicit WhatsappTemplatesCenter(QWidget *parent = nullptr);

    QToolButton *refreshButton() const { return m_refresh; }
    AsyncView *asyncView() const { return m_async; }
    ListEmpty *emptyView() const { return m_empty; }
    QListView *listView() const { return m_list; }
    WhatsappTemplateListModel *model() const { return m_model; }
    void selectRow(int row);

protected:
    void refresh(kit::WidgetRef &ref) override;

private:
    PanelHeader *m_header;
    QToolButton *m_refresh;
    AsyncView *m_async;
    QStackedWidget *m_pages;
    ListEmpty *m_empty;
    QListView *m_list;
    WhatsappTemplateListModel *m_model;
};

// What the recipient will read: header, body with the values typed so far, footer and buttons.
class TemplatePreviewBubble : public QWidget
{
    Q_OBJECT
public:
    explicit TemplatePreviewBubble(const WhatsappTemplate &item, QWidget *parent = nullptr);
    void setValues(const TemplateValues &header, const TemplateValues &body);

    QLabel *headerLabel() const { return m_header; }
    QLabel *bodyLabel() const { return m_body; }

private:
    WhatsappTemplate m_template;
    QLabel *m_header;
    QLabel *m_body;
};

// Fills one template's placeholders and sends it to one number.
class TemplateComposer : public QWidget, public kit::Consumer
{
    Q_OBJECT
public:
    explicit TemplateComposer(const WhatsappTemplate &item, QWidget *parent = nullptr);

    const QString &templateId() const { return m_template.id; }
    QLineEdit *recipientField() const { return m_phone; }
    QList<QLineEdit *> headerFields() const { return m_headerFields; }
    QList<QLineEdit *> bodyFields() const { return m_bodyFields; }
    QWidget *variablesBlock() const { return m_variables; }
    TemplatePreviewBubble *preview() const { return m_preview; }
    QPushButton *sendButton() const { return m_send; }
    bool isSending() const { return m_sending; }

protected:
    void refresh(kit::WidgetRef &) override { }

private:
    QCoro::Task<> send();
    void setSending(bool sending);
    void updatePreview();

    WhatsappTemplate m_template;
    QList<qint64> m_headerVars;
    QList<qint64> m_bodyVars;
    QList<QLineEdit *> m_headerFields;
    QList<QLineEdit *> m_bodyFields;
    QWidget *m_variables = nullptr;
    TemplatePreviewBubble *m_preview;
    QLineEdit *m_phone;
    QPushButton *m_send;
    ProgressRing *m_ring;
    bool m_sending = false;
};

// The detail pane of the templates section: the composer of the selected template, or a hint to pick one.
class WhatsappTemplatesDetail : public QWidget, public kit::Consumer
{
    Q_OBJECT
public:
    explicit WhatsappTemplatesDetail(QWidget *parent = nullptr);

    AsyncView *asyncView() const { return m_async; }
    EmptyDetail *emptyView() const { return m_empty; }
    TemplateComposer *composer() const { return m_composer; }

protected:
    void refresh(kit::WidgetRef &ref) override;

private:
    AsyncView *m_async;
    QStackedWidget *m_pages;
    EmptyDetail *m_empty;
    QWidget *m_composerHost;
    TemplateComposer *m_composer = nullptr;
};

} // namespace tervanis

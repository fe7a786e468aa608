#pragma once

#include "domain/entities/crm_pipeline.h"
#include "kit/reactive/reactive.h"

#include <QWidget>

#include <optional>

class QLabel;
class QScrollArea;
class QStackedWidget;
class QToolButton;

namespace tervanis {

class EmptyDetail;

// "$" and the whole part of the amount (truncated toward zero) with "," every three digits: $1,234,567.
QString leadsMoney(double amount);

// The pipeline to show: the selected one while it is in the list, else the first, else none.
std::optional<QString> activePipelineId(const std::optional<QString> &selected, const QList<Pipeline> &pipelines);

// The list pane of the leads section: the tenant's pipelines to pick from and the open deals of the one shown.
class LeadsCenter : public QWidget, public kit::Consumer
{
    Q_OBJECT
public:
    explicit LeadsCenter(QWidget *parent = nullptr);
    ~LeadsCenter() override;

    QToolButton *refreshButton() const { return m_refresh; }
    QString summaryOpen() const;
    QString summaryTotal() const;

protected:
    void refresh(kit::WidgetRef &ref) override;

private:
    void retranslate();

    QToolButton *m_refresh;
    QLabel *m_title;
    QStackedWidget *m_pages;
    QWidget *m_loading;
    EmptyDetail *m_empty;
    QScrollArea *m_scroll;
    QWidget *m_tiles = nullptr;
    QStackedWidget *m_summary = nullptr;
    QLabel *m_open = nullptr;
    QLabel *m_total = nullptr;
    QString m_shownKey;
};

} // namespace tervanis

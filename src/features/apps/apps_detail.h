#pragma once

#include "kit/reactive/reactive.h"

#include <QWidget>

class QLabel;
class QPushButton;
class QStackedWidget;

namespace tervanis {

class EmptyDetail;

// The detail pane of the apps section: the chosen page with its address and the button that opens it in the
// browser. Pages are never shown inside the application.
class AppsDetail : public QWidget, public kit::Consumer
{
    Q_OBJECT
public:
    explicit AppsDetail(kit::ProviderContainer *container = nullptr, QWidget *parent = nullptr);

    bool showsPage() const;
    QLabel *nameLabel() const { return m_name; }
    QLabel *descriptionLabel() const { return m_description; }
    QLabel *urlLabel() const { return m_url; }
    QPushButton *openButton() const { return m_open; }
    QWidget *embedNote() const { return m_embedNote; }

    // Opens the chosen page in the browser; a refusal shows "No se pudo abrir la app".
    void openPage();

protected:
    void refresh(kit::WidgetRef &ref) override;

private:
    QStackedWidget *m_stack;
    EmptyDetail *m_empty;
    QWidget *m_page;
    QLabel *m_tile;
    QLabel *m_name;
    QLabel *m_description;
    QLabel *m_url;
    QPushButton *m_open;
    QWidget *m_embedNote;
    QLabel *m_embedText;
    QString m_pageUrl;
};

} // namespace tervanis

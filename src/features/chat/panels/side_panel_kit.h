#pragma once

#include <QColor>
#include <QFrame>
#include <QString>

#include <exception>
#include <functional>

class QLabel;
class QPushButton;
class QStackedLayout;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace tervanis {

// The 44 px bar on top of a side panel: an icon in the brand colour, the title, trailing icon buttons, a rule.
class SidePanelHeader : public QFrame
{
    Q_OBJECT
public:
    SidePanelHeader(char16_t icon, const QString &title, QWidget *parent);

    QToolButton *addButton(char16_t icon, const QString &tooltip, std::function<void()> action);
    QLabel *titleLabel() const { return m_title; }

private:
    QLabel *m_title;
};

// A centred empty state of a side panel: a muted icon, a title and an optional subtitle.
class SidePanelEmpty : public QWidget
{
    Q_OBJECT
public:
    SidePanelEmpty(char16_t icon, QWidget *parent);
    void setTexts(const QString &title, const QString &subtitle);
    QString title() const;
    QString subtitle() const;

private:
    QLabel *m_title;
    QLabel *m_subtitle;
};

// The body of a side panel: a ring while nothing has loaded, a failure that says the load failed (with the fixed
// text of its kind and a retry), an empty state, or the panel's content.
class SidePanelBody : public QWidget
{
    Q_OBJECT
public:
    enum class Page { loading, failure, empty, content };

    SidePanelBody(char16_t emptyIcon, QWidget *content, std::function<void()> retry, QWidget *parent);

    void setLoadingText(const QString &text);
    void showLoading();
    void showFailure(const std::exception_ptr &error);
    void showEmpty(const QString &title, const QString &subtitle);
    void showContent();

    Page page() const { return m_page; }
    SidePanelEmpty *emptyView() const { return m_empty; }
    QString failureText() const;
    QPushButton *retryButton() const { return m_retry; }

private:
    Page m_page = Page::loading;
    QStackedLayout *m_stack;
    QWidget *m_loading;
    QLabel *m_loadingText;
    QWidget *m_failure;
    QLabel *m_failureTitle;
    QLabel *m_failureText;
    QPushButton *m_retry;
    SidePanelEmpty *m_empty;
    QWidget *m_content;
};

// A bordered rounded box on the surface colour; the border may take a colour of meaning.
class SidePanelCard : public QFrame
{
    Q_OBJECT
public:
    explicit SidePanelCard(QWidget *parent, QColor fill = QColor());
    void setBorderColour(const QColor &colour);
    QVBoxLayout *column() const { return m_column; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_fill;
    QColor m_border;
    QVBoxLayout *m_column;
};

// A vertical scroll area without frame whose content follows the panel's width.
QScrollArea *sidePanelScroll(QWidget *content, QWidget *parent);

// A plain label in one colour and size.
QLabel *panelText(const QString &text, qreal size, QWidget *parent, int weight = 400);
void setTextColour(QLabel *label, const QColor &colour);
// A pill: text in a colour on the same colour at the given opacity.
QLabel *panelChip(const QString &text, const QColor &colour, qreal tint, QWidget *parent, qreal size = 10.5);
// A small tappable label in a colour on a tint of it.
QToolButton *panelMiniAction(const QString &text, const QColor &colour, std::function<void()> action, QWidget *parent);
QString cssColour(const QColor &colour, qreal alpha = 1.0);

// The whole number nearest to a share times 100, halves away from zero.
int panelPercent(double share);

} // namespace tervanis

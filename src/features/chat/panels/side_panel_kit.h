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

// Material Icons code points of the conversation's side and channel panels.
namespace PanelIcons {
inline constexpr char16_t person = 0xe7fd;
inline constexpr char16_t close = 0xe5cd;
inline constexpr char16_t refresh = 0xe5d5;
inline constexpr char16_t add = 0xe145;
inline constexpr char16_t business = 0xe0af;
inline constexpr char16_t badge = 0xea67;
inline constexpr char16_t phone = 0xe0cd;
inline constexpr char16_t mail = 0xe158;
inline constexpr char16_t sparkle = 0xe65f;
inline constexpr char16_t chatBubble = 0xe0cb;
inline constexpr char16_t book = 0xea19;
inline constexpr char16_t verified = 0xe8e8;
inline constexpr char16_t northEast = 0xe0b2;
inline constexpr char16_t trendingUp = 0xe8e5;
inline constexpr char16_t trendingDown = 0xe8e3;
inline constexpr char16_t trendingFlat = 0xe8e4;
inline constexpr char16_t expandMore = 0xe5cf;
inline constexpr char16_t expandLess = 0xe5ce;
inline constexpr char16_t businessCase = 0xe943;
inline constexpr char16_t call = 0xe0b0;
inline constexpr char16_t email = 0xe0be;
inline constexpr char16_t task = 0xe876;
inline constexpr char16_t meeting = 0xe7ef;
inline constexpr char16_t note = 0xe06f;
inline constexpr char16_t checkCircle = 0xe86c;
inline constexpr char16_t folder = 0xe2c7;
inline constexpr char16_t folderOpen = 0xe2c8;
inline constexpr char16_t upload = 0xe2c6;
inline constexpr char16_t openInNew = 0xe89e;
inline constexpr char16_t pdf = 0xe415;
inline constexpr char16_t image = 0xe3f4;
inline constexpr char16_t table = 0xe265;
inline constexpr char16_t document = 0xe873;
inline constexpr char16_t archive = 0xe149;
inline constexpr char16_t file = 0xe24d;
inline constexpr char16_t search = 0xe8b6;
inline constexpr char16_t clear = 0xe14c;
inline constexpr char16_t copy = 0xe14d;
inline constexpr char16_t arrowForward = 0xe5c8;
inline constexpr char16_t thumbUp = 0xe8dc;
inline constexpr char16_t thumbDown = 0xe8db;
inline constexpr char16_t assignment = 0xe85d;
inline constexpr char16_t calendar = 0xe935;
inline constexpr char16_t headset = 0xf0e2;
inline constexpr char16_t lockClock = 0xe897;
inline constexpr char16_t timer = 0xe425;
inline constexpr char16_t location = 0xe0c8;
inline constexpr char16_t attach = 0xe226;
inline constexpr char16_t send = 0xe163;
inline constexpr char16_t cloudOff = 0xe2c1;
} // namespace PanelIcons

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

#pragma once

#include <QFrame>
#include <QLabel>
#include <QWidget>

#include <functional>

class QHBoxLayout;
class QScrollArea;
class QStackedWidget;
class QVariantAnimation;

namespace tervanis {

class ElidedLabel;

// Lays out a detail pane filling `host`: `pages` shows `empty` until an item is chosen, then `scroll`.
void layDetailPages(QWidget *host, QStackedWidget *pages, QWidget *empty, QScrollArea *scroll);

// A centred empty state: an icon in a tile, a title and a narrow wrapped subtitle.
class EmptyDetail : public QWidget
{
    Q_OBJECT
public:
    EmptyDetail(char16_t icon, const QString &title, const QString &subtitle, QWidget *parent = nullptr);

    void setTitle(const QString &title);
    void setSubtitle(const QString &subtitle);
    QLabel *titleLabel() const { return m_title; }

private:
    QLabel *m_title;
    QLabel *m_subtitle;
};

// The empty state of a list pane: an EmptyDetail without subtitle.
class ListEmpty : public EmptyDetail
{
    Q_OBJECT
public:
    ListEmpty(char16_t icon, const QString &title, QWidget *parent = nullptr);
};

// The header bar of a pane: an elided title and an optional trailing view, a hairline below.
class PanelHeader : public QFrame
{
    Q_OBJECT
public:
    explicit PanelHeader(const QString &title, QWidget *trailing = nullptr, QWidget *parent = nullptr);

    void setTitle(const QString &title);
    ElidedLabel *titleLabel() const { return m_title; }

private:
    ElidedLabel *m_title;
};

// A section caption in capitals, in the theme's small label style.
class Eyebrow : public QLabel
{
    Q_OBJECT
public:
    explicit Eyebrow(const QString &caption, QWidget *parent = nullptr);
    void setCaption(const QString &caption);
};

// A group caption in capitals, small and faint.
class GroupLabel : public QLabel
{
    Q_OBJECT
public:
    explicit GroupLabel(const QString &caption, QWidget *parent = nullptr);
    void setCaption(const QString &caption);
};

// The selectable row of side lists. The selection bar keeps its width when unselected, so content never shifts.
class SectionRow : public QWidget
{
    Q_OBJECT
public:
    static constexpr int barWidth = 3;

    struct Parts
    {
        QWidget *leading = nullptr;
        QString title;
        QString subtitle;
        QWidget *trailing = nullptr;
        QWidget *badge = nullptr;
        int height = 56;
    };

    explicit SectionRow(const Parts &parts, std::function<void()> onTap = {}, QWidget *parent = nullptr);

    void setTitle(const QString &title);
    void setSubtitle(const QString &subtitle);
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }

    ElidedLabel *titleLabel() const { return m_title; }

Q_SIGNALS:
    void tapped();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    ElidedLabel *m_title;
    ElidedLabel *m_subtitle;
    std::function<void()> m_onTap;
    QVariantAnimation *m_selection;
    bool m_selected = false;
    bool m_hovered = false;
};

} // namespace tervanis

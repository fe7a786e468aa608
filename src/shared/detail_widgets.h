#pragma once

#include <QFrame>
#include <QPushButton>

#include <functional>
#include <optional>

class QLabel;
class QVBoxLayout;

namespace tervanis {

enum class BtnKind { normal, primary, go };

// A small outlined action button: optional icon, then the label.
class MiniButton : public QPushButton
{
    Q_OBJECT
public:
    MiniButton(const QString &label, std::optional<char16_t> icon, BtnKind kind, std::function<void()> onTap = {},
        QWidget *parent = nullptr);

    BtnKind kind() const { return m_kind; }
    // The fill of this kind in the current mode.
    static QColor fillFor(BtnKind kind);

protected:
    void changeEvent(QEvent *event) override;

private:
    void refreshIcon();

    std::optional<char16_t> m_icon;
    BtnKind m_kind;
};

// The coloured head of a detail pane: leading view, title, subtitle, tag chip, trailing button.
class DetailHero : public QFrame
{
    Q_OBJECT
public:
    DetailHero(const QString &title, const QString &subtitle, const QString &tag, QWidget *leading,
        MiniButton *trailing, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// A figure tile: caption in capitals, a large value, a hint.
class KpiTile : public QFrame
{
    Q_OBJECT
public:
    KpiTile(const QString &caption, const QString &value, const QString &hint,
        std::optional<QColor> valueColour = std::nullopt, QWidget *parent = nullptr);

    void setValue(const QString &value);
    QLabel *valueLabel() const { return m_value; }
    QLabel *captionLabel() const { return m_caption; }

private:
    QLabel *m_caption;
    QLabel *m_value;
};

// A label over a value, with an optional leading view (or icon tile) and trailing button.
class InfoRow : public QFrame
{
    Q_OBJECT
public:
    struct Parts
    {
        QString label;
        QString value;
        std::optional<char16_t> icon;
        QWidget *leading = nullptr;
        MiniButton *trailing = nullptr;
        bool tabularFigures = false;
        bool divider = true;
    };

    explicit InfoRow(const Parts &parts, QWidget *parent = nullptr);

    void setValue(const QString &value);
    bool hasIconTile() const { return m_iconTile != nullptr; }

private:
    QLabel *m_value;
    QLabel *m_iconTile = nullptr;
};

// A card that stacks rows.
class InfoCard : public QFrame
{
    Q_OBJECT
public:
    explicit InfoCard(const QList<QWidget *> &rows = {}, QWidget *parent = nullptr);

    void addRow(QWidget *row);

private:
    QVBoxLayout *m_rows;
};

} // namespace tervanis

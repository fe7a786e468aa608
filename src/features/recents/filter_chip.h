#pragma once

#include <QAbstractButton>

#include <optional>

namespace tervanis {

// A selectable chip of the recents and history filters: an optional icon, the label and an optional count.
// Selected, it takes the accent colour when it has one (channel chips), else the soft brand look.
class FilterChip : public QAbstractButton
{
    Q_OBJECT
public:
    explicit FilterChip(QWidget *parent = nullptr);

    void setLabel(const QString &label);
    void setCount(std::optional<int> count);
    void setGlyph(std::optional<char16_t> glyph);
    void setAccent(std::optional<QColor> accent);
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    QString label() const { return m_label; }
    std::optional<int> count() const { return m_count; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_label;
    std::optional<int> m_count;
    std::optional<char16_t> m_glyph;
    std::optional<QColor> m_accent;
    bool m_selected = false;
};

} // namespace tervanis

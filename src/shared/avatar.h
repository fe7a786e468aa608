#pragma once

#include "core/theme/avatar_palette.h"

#include <QString>
#include <QWidget>

namespace tervanis {

// A circle with initials and, when a presence status is given, a status dot over its bottom-right corner.
class Avatar : public QWidget
{
    Q_OBJECT
public:
    Avatar(const QString &initials, quint32 argb, qreal size, const QString &status = {}, QWidget *parent = nullptr);

    void setInitials(const QString &initials);
    void setColor(quint32 argb);
    // An empty status hides the dot.
    void setStatus(const QString &status);

    qreal diameter() const { return m_size; }
    qreal textPixelSize() const { return 0.34 * m_size; }
    qreal dotDiameter() const { return 0.34 * m_size; }
    bool hasDot() const { return !m_status.isEmpty(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_initials;
    quint32 m_argb;
    qreal m_size;
    QString m_status;
};

} // namespace tervanis

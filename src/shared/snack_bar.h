#pragma once

#include <QWidget>

class QTimer;

namespace tervanis {

// A short notice at the bottom of a page that goes away by itself. A new one replaces the one showing.
class SnackBar : public QWidget
{
    Q_OBJECT
public:
    static constexpr int durationMs = 4000;

    // Shows the text over the host's bottom edge; the host owns the notice.
    static SnackBar *show(QWidget *host, const QString &text);

    QString text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    SnackBar(QWidget *host, const QString &text);
    void place();

    QString m_text;
};

} // namespace tervanis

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
    // Notices stand above this widget wherever it lies along their host's bottom edge, so that they cover none
    // of its controls (the call bar's).
    static void keepClearOf(QWidget *widget);

    QString text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    SnackBar(QWidget *host, const QString &text);
    void place();
    QList<QWidget *> keptClear() const;

    QString m_text;
};

} // namespace tervanis

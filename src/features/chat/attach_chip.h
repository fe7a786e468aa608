#pragma once

#include <QFrame>

class QLabel;

namespace tervanis {

class ElidedLabel;

// A file in a message: paperclip, the name cut with an ellipsis and, when it can be fetched, a download mark.
// Own messages are filled in the accent colour, the others drawn on the surface with a border.
class AttachChip : public QFrame
{
    Q_OBJECT
public:
    static constexpr int maxWidth = 260;

    AttachChip(bool mine, const QString &name, bool downloadable, QWidget *parent = nullptr);

    QString name() const;
    bool isDownloadable() const { return m_download != nullptr; }

Q_SIGNALS:
    void tapped();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    bool m_mine;
    ElidedLabel *m_name;
    QLabel *m_download = nullptr;
};

} // namespace tervanis

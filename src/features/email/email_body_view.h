#pragma once

#include <QHash>
#include <QPointer>
#include <QTextBrowser>

class QNetworkAccessManager;

namespace tervanis {

// The HTML of a received mail made safe to lay out here: sizes fitted, the style blocks' rules written into
// the elements they name, scripts, frames, forms and style blocks gone, event attributes and script links
// dropped. Image sources are replaced by "tvimg:<n>" references; sources lists the originals by n, and
// images that could never be shown (attached parts, relative paths) are removed.
struct PreparedEmailHtml
{
    QString html;
    QStringList sources;
};
PreparedEmailHtml prepareEmailHtml(const QString &raw);

// The same, as a page for the system browser: a document of its own that forbids scripts and every load but
// images.
QString emailBrowserPage(const QString &subject, const QString &htmlBody, const QString &textBody);

// Shows a prepared mail body at its full height, read-only. Remote images load without credentials through a
// client of their own, with a size cap; inline ones are decoded here. Links are not followed.
class EmailBodyView : public QTextBrowser
{
    Q_OBJECT
public:
    static constexpr int maxImageWidth = 520;

    explicit EmailBodyView(QWidget *parent = nullptr);

    void setEmailHtml(const QString &raw);
    QSize sizeHint() const override;

protected:
    QVariant loadResource(int type, const QUrl &name) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void fetchRemote(int index, const QString &address);
    void fitHeight();

    QStringList m_sources;
    QHash<int, QImage> m_images;
    QNetworkAccessManager *m_network = nullptr;
};

} // namespace tervanis

#pragma once

#include <QFuture>
#include <QHash>
#include <QImage>
#include <QPointer>
#include <QTextBrowser>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QTimer;

namespace tervanis {

// The HTML of a received mail made safe to lay out here: sizes fitted, the style blocks' rules written into
// the elements they name, scripts, frames, forms and style blocks gone, event attributes and script links
// dropped. Image sources are replaced by "tvimg:<n>" references; sources lists the originals by n, and
// images that could never be shown (attached parts, relative paths) are removed. Bounded for the text view:
// deep nesting is flattened and a very long mail cut (shortened is then set).
struct PreparedEmailHtml
{
    QString html;
    QStringList sources;
    // The inline images, decoded and fitted, by their n.
    QHash<int, QImage> images;
    bool shortened = false;
};
// Nothing when the mail cannot be parsed here (the parser's library is missing) or cancelled is set.
std::optional<PreparedEmailHtml> prepareEmailHtml(const QString &raw, const std::atomic_bool *cancelled = nullptr);

// The same, as a page for the system browser: a document of its own that forbids scripts and every load but
// images. Bounded as the reader is: a very long mail is cut, with shortenedNote below it.
QString emailBrowserPage(const QString &subject, const QString &htmlBody, const QString &textBody,
    const QString &shortenedNote = {});
// emailBrowserPage made on a worker thread; the future holds the failure when it fails.
QFuture<QString> emailBrowserPageInBackground(const QString &subject, const QString &htmlBody,
    const QString &textBody, const QString &shortenedNote = {});

// Shows a mail body at its full height, read-only. The HTML is prepared on a worker thread; when it cannot be
// shown (no parser, or not prepared in time) the plain text is shown instead. Remote images load without
// credentials through a client of their own, with a size cap; inline ones are decoded with the preparation.
// Nothing else is ever loaded, and links are not followed.
class EmailBodyView : public QTextBrowser
{
    Q_OBJECT
public:
    static constexpr int maxImageWidth = 520;
    using Preparer
        = std::function<std::optional<PreparedEmailHtml>(const QString &raw, const std::atomic_bool &cancelled)>;

    explicit EmailBodyView(QWidget *parent = nullptr);
    ~EmailBodyView() override;

    // plainText is the fall-back; when empty, the text of the HTML.
    void setEmailHtml(const QString &raw, const QString &plainText = {});
    bool showsPlainText() const { return m_showsPlainText; }
    QSize sizeHint() const override;

    // For tests: what prepares a mail, and how long the view waits for it.
    void setPreparer(Preparer preparer) { m_preparer = std::move(preparer); }
    void setPreparationLimit(std::chrono::milliseconds limit);

signals:
    // The body is on screen: the prepared HTML or the plain text.
    void bodyShown();

protected:
    QVariant loadResource(int type, const QUrl &name) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void showPrepared(const PreparedEmailHtml &prepared);
    void showPlainText();
    void fetchRemote(int index, const QString &address);
    void fitHeight();

    Preparer m_preparer;
    QTimer *m_limit = nullptr;
    std::shared_ptr<std::atomic_bool> m_cancel;
    quint64 m_generation = 0;
    QString m_raw;
    QString m_plainText;
    bool m_showsPlainText = false;
    QStringList m_sources;
    QHash<int, QImage> m_images;
    QNetworkAccessManager *m_network = nullptr;
};

} // namespace tervanis

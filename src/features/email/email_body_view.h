#pragma once

#include "features/email/email_prepared_html.h"
#include "features/email/mail_prep_process.h"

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

// Shows a mail body at its full height, read-only. The HTML is prepared by the mail preparation helper, one run
// per mail, ended when another mail is shown, the view goes or the deadline passes; when it cannot be shown (no
// helper or parser, a crash, a limit, too late) the plain text is shown instead, bounded as the HTML is. Remote
// images load without credentials through a client of their own, with a size cap; inline ones come decoded with
// the preparation. Nothing else is ever loaded, and links are not followed.
class EmailBodyView : public QTextBrowser
{
    Q_OBJECT
public:
    static constexpr int maxImageWidth = kEmailImageMaxWidth;
    // A preparation run in this process instead, on a thread of its own per mail: for tests only.
    using Preparer
        = std::function<std::optional<PreparedEmailHtml>(const QString &raw, const std::atomic_bool &cancelled)>;

    explicit EmailBodyView(QWidget *parent = nullptr);
    ~EmailBodyView() override;

    // plainText is the fall-back; when empty, the text of the HTML.
    void setEmailHtml(const QString &raw, const QString &plainText = {});
    bool showsPlainText() const { return m_showsPlainText; }
    QSize sizeHint() const override;

    // The helper that prepares a mail (arguments come before the kind of work), and the limits it runs under.
    void setPreparationProgram(const QString &program, const QStringList &arguments = {});
    void setPreparationLimits(const MailPrepProcess::Limits &limits) { m_limits = limits; }
    // How long the view waits for a preparation.
    void setPreparationLimit(std::chrono::milliseconds limit) { m_limits.deadline = limit; }
    void setPreparer(Preparer preparer) { m_preparer = std::move(preparer); }
    // The helper preparing the mail shown, while it runs; else 0.
    qint64 preparationProcessId() const { return m_run ? m_run->processId() : 0; }

signals:
    // The body is on screen: the prepared HTML or the plain text.
    void bodyShown();

protected:
    QVariant loadResource(int type, const QUrl &name) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void stopPreparation();
    void prepareInThisProcess(quint64 generation);
    void showPrepared(const PreparedEmailHtml &prepared);
    void showPlainText();
    void fetchRemote(int index, const QString &address);
    void fitHeight();

    QString m_program;
    QStringList m_arguments;
    MailPrepProcess::Limits m_limits;
    MailPrepProcess *m_run = nullptr;
    Preparer m_preparer;
    QTimer *m_limit = nullptr;
    std::shared_ptr<std::atomic_bool> m_cancel;
    quint64 m_generation = 0;
    QString m_raw;
    QString m_plainText;
    bool m_showsPlainText = false;
    QStringList m_sources;
    QHash<int, QImage> m_images;
    // Pixels of the images shown, inline and fetched.
    qint64 m_imagePixels = 0;
    QNetworkAccessManager *m_network = nullptr;
};

} // namespace tervanis

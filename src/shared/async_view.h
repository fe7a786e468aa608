#pragma once

#include <QWidget>

#include <exception>
#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QStackedLayout;

namespace tervanis {

enum class FailureKind;

// What AsyncView needs of an asynchronous value: whether it is loading, whether it holds data, and the kind
// of its failure. A reloading value still carries its previous data or failure.
struct AsyncStatus
{
    bool loading = false;
    bool hasData = false;
    std::optional<FailureKind> failure;

    static AsyncStatus loadingState() { return {true, false, std::nullopt}; }
    static AsyncStatus data() { return {false, true, std::nullopt}; }
    static AsyncStatus error(FailureKind kind) { return {false, false, kind}; }
};

// The failure kind of any error: an AppFailure keeps its kind, anything else is unknown.
FailureKind failureKindOf(const std::exception_ptr &error);

// Shows a loading ring, a failure panel (fixed message, retry) or the data view of an asynchronous value.
// The data view is given once and updated by its owner; this view only chooses what is shown.
class AsyncView : public QWidget
{
    Q_OBJECT
public:
    enum class Page { loading, failure, data };

    explicit AsyncView(QWidget *content = nullptr, QWidget *parent = nullptr);

    // Loading wins only without a previous result, or when previous results are not kept; then a failure; then
    // the data.
    static Page pageFor(const AsyncStatus &status, bool keepData);

    void setContent(QWidget *content);
    void setKeepData(bool keepData);
    void setRetry(std::function<void()> retry);
    void setStatus(const AsyncStatus &status);

    Page page() const { return m_page; }
    QString failureMessage() const;
    bool showsPadlock() const;
    bool showsRetry() const;
    QPushButton *retryButton() const { return m_retry; }

private:
    void retranslate();

    QStackedLayout *m_stack;
    QWidget *m_loadingPage;
    QWidget *m_failurePage;
    QWidget *m_content = nullptr;
    QLabel *m_icon;
    QLabel *m_message;
    QPushButton *m_retry;
    std::function<void()> m_retryAction;
    bool m_keepData = false;
    AsyncStatus m_status;
    Page m_page = Page::loading;
};

} // namespace tervanis

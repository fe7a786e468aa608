#pragma once

#include <QDialog>
#include <QPointer>
#include <QTimer>

#include <coroutine>
#include <memory>

namespace tervanis {

// co_await DialogResult(dialog): the dialog's result once it finishes, Rejected when it is destroyed first.
// Resumes once, from the event loop, so the dialog has finished closing when the caller continues.
class DialogResult
{
public:
    explicit DialogResult(QDialog *dialog) : m_dialog(dialog) { }

    bool await_ready() const noexcept { return m_dialog.isNull(); }

    void await_suspend(std::coroutine_handle<> handle)
    {
        auto state = m_state;
        state->handle = handle;
        const auto finish = [state](int result) {
            if (state->done) {
                return;
            }
            state->done = true;
            state->result = result;
            QObject::disconnect(state->finished);
            QObject::disconnect(state->destroyed);
            QTimer::singleShot(0, [state] { state->handle.resume(); });
        };
        state->finished = QObject::connect(m_dialog.data(), &QDialog::finished, [finish](int result) { finish(result); });
        state->destroyed
            = QObject::connect(m_dialog.data(), &QObject::destroyed, [finish] { finish(QDialog::Rejected); });
    }

    int await_resume() const { return m_state->result; }

private:
    struct State
    {
        std::coroutine_handle<> handle;
        QMetaObject::Connection finished;
        QMetaObject::Connection destroyed;
        bool done = false;
        int result = QDialog::Rejected;
    };

    QPointer<QDialog> m_dialog;
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

} // namespace tervanis

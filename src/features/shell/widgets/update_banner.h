#pragma once

#include "kit/reactive/reactive.h"
#include "services/update/update_service.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;
class QToolButton;

namespace tervanis {

class ElidedLabel;

// The version put aside with "Ahora no" for the rest of the run.
extern const kit::StateProvider<std::optional<QString>> dismissedUpdateProvider;

// The strip above the content that offers a newer release: install it in place with a progress figure, or,
// where that is not possible or failed, open the release's page in the browser. "Ahora no" hides a release that
// is not mandatory for the rest of the run.
class UpdateBanner : public QWidget, public kit::Consumer
{
    Q_OBJECT
public:
    enum class State { hidden, offered, downloading, installing, failed };

    explicit UpdateBanner(kit::ProviderContainer *container = nullptr, QWidget *parent = nullptr);

    State state() const;
    QString message() const;
    QPushButton *actionButton() const { return m_action; }
    QToolButton *notNowButton() const { return m_notNow; }

    // The action button's label for the banner's flags.
    static QString actionText(bool installing, std::optional<double> progress, bool failed);

Q_SIGNALS:
    // An attempt to download and start the installer ended (failed tells how).
    void installAttemptEnded(bool failed);

protected:
    void refresh(kit::WidgetRef &ref) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void act();
    void notNow();
    void openReleasePage(const AppRelease &release);
    void showFlags();
    void restyleColours();
    static QCoro::Task<> installInPlace(QPointer<UpdateBanner> banner, std::shared_ptr<UpdateService> service,
        AppRelease release);

    std::optional<UpdateStatus> m_status; // the latest status, shown while it holds a release
    std::optional<double> m_progress;
    bool m_installing = false;
    bool m_failed = false;
    QLabel *m_icon;
    ElidedLabel *m_message;
    QPushButton *m_action;
    QToolButton *m_notNow;
};

} // namespace tervanis

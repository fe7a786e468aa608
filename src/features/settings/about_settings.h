#pragma once

#include "kit/reactive/reactive.h"
#include "services/update/update_service.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;

namespace tervanis {

class AboutRow;

// What the running application says of itself.
struct AboutInfo
{
    QString pkg;
    QString platform;
    QString version;
    bool operator==(const AboutInfo &) const = default;
};

// The version text: "<version> (<build>)", the version alone without a build number, the fallback when blank.
QString resolveVersion(const QString &version, const QString &buildNumber);

// Read once per run; the diagnostics tab shows them too, the shell's footer shows the version.
extern const kit::FutureProvider<AboutInfo> aboutInfoProvider;
extern const kit::FutureProvider<QString> appVersionProvider;

// A manual update check: the button, then one result line.
class UpdateCheckRow : public QWidget, public kit::Consumer
{
    Q_OBJECT
public:
    explicit UpdateCheckRow(QWidget *parent = nullptr);

    QPushButton *checkButton() const { return m_button; }
    QLabel *resultLabel() const { return m_result; }
    QPushButton *downloadButton() const { return m_download; }
    bool isChecking() const { return m_checking; }

    void check();

protected:
    void refresh(kit::WidgetRef &) override { }

private:
    QCoro::Task<> runCheck();
    void showState();

    QPushButton *m_button;
    QWidget *m_resultLine;
    QLabel *m_resultIcon;
    QLabel *m_result;
    QPushButton *m_download;
    bool m_checking = false;
    bool m_checked = false;
    std::optional<UpdateStatus> m_status;
};

// The product, its version, platform and identifier, the maker's contacts, the update check and the footer.
class AboutSettings : public QWidget, public kit::Consumer
{
    Q_OBJECT
public:
    explicit AboutSettings(QWidget *parent = nullptr);
    ~AboutSettings() override;

    AboutRow *versionRow() const { return m_version; }
    AboutRow *platformRow() const { return m_platform; }
    AboutRow *identifierRow() const { return m_identifier; }
    UpdateCheckRow *updateRow() const { return m_update; }
    QLabel *footer() const { return m_footer; }

    static QString footerText(int year, const QString &version);

protected:
    void refresh(kit::WidgetRef &ref) override;

private:
    AboutRow *m_version;
    AboutRow *m_platform;
    AboutRow *m_identifier;
    UpdateCheckRow *m_update;
    QLabel *m_footer;
};

} // namespace tervanis

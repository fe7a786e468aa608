#pragma once

#include <QLocale>
#include <QObject>
#include <QString>
#include <QStringView>

namespace tervanis {

enum class FailureKind;

// Tells views that the language changed, so they set their texts again.
class LocaleNotifier : public QObject
{
    Q_OBJECT
Q_SIGNALS:
    void localeChanged(const QString &localeName);
};

// The string set of one language ("es" or "en"): one accessor per text of the interface. The texts live in
// l10n/app_localizations_texts.cpp, each as one line with its Spanish and English form.
class AppLocalizations
{
public:
    // The active set; Spanish until setLocale says otherwise.
    static const AppLocalizations &current();
    // Makes the set of the locale active (see lookup) and emits localeChanged when the language differs.
    static void setLocale(const QLocale &locale);
    static LocaleNotifier *notifier();

    // True for the languages the interface speaks: "en" and "es", whatever the country or script.
    static bool isSupported(const QLocale &locale);

    QString localeName() const { return m_localeName; }
    bool isSpanish() const { return m_localeName == u"es"; }

    // Failure texts of remote operations: Spanish in both languages.
    static QString failureMessage(FailureKind kind);

    // Shared views.
    QString retry() const;
    static QString minimize();
    static QString maximizeRestore();
    static QString close();
    static QString emoji();

    // Login.
    QString signIn() const;
    QString signInSubtitle() const;
    QString emailLabel() const;
    static QString emailHint();
    QString passwordLabel() const;
    QString invalidEmail() const;
    QString enterPassword() const;
    QString rememberSession() const;
    QString rememberSessionNote() const;
    QString signInWithSso() const;
    QString forgotPassword() const;
    QString ssoNeedsEmail() const;
    QString ssoNotConfigured(const QString &domain) const;
    QString ssoContinueInBrowser() const;
    QString ssoBrowserFailed() const;
    QString ssoStartFailed() const;
    QString forgotNeedsEmail() const;
    QString resetEmailSent() const;
    QString resetEmailFailed() const;
    static QString loginFailed();
    static QString brandHeadlineFirst();
    static QString brandHeadlineSecond();
    static QString brandTagline();
    static QString footerMadeBy();
    static QString footerMaker();

    // Two-factor.
    QString twoFactorTitle() const;
    QString twoFactorSubtitleApp() const;
    QString twoFactorSubtitleBackup() const;
    QString codeLabelApp() const;
    QString codeLabelBackup() const;
    static QString codeHintApp();
    static QString codeHintBackup();
    QString expiresIn() const;
    QString codeExpired() const;
    QString verify() const;
    QString useBackupCode() const;
    QString useAppCode() const;
    QString back() const;
    QString enterSixDigitCode() const;
    QString enterBackupCode() const;
    QString invalidCode() const;

    // Internal chat and the conversations section.
    QString ichatTitle() const;
    QString ichatNewChatOrGroup() const;
    QString ichatRefresh() const;
    QString ichatNoRooms() const;
    QString ichatMembersSuffix() const;
    QString ichatNewGroup() const;
    QString ichatNewDirect() const;
    QString ichatDirectMode() const;
    QString ichatGroupMode() const;
    QString ichatClose() const;
    QString ichatGroupName() const;
    QString ichatSearchUser() const;
    QString ichatUsersFailed() const;
    QString ichatNoOtherUsers() const;
    QString ichatNoUserMatches() const;
    QString ichatCreating() const;
    QString ichatCreateGroup() const;
    QString ichatOpenChat() const;
    QString ichatNameAndMembers() const;
    QString ichatChooseUser() const;
    QString ichatCreateFailed() const;
    QString ichatSelectRoom() const;
    QString ichatSelectRoomText() const;
    QString ichatDirectMessage() const;
    QString ichatDownloadChatTxt() const;
    QString ichatNoMessages() const;
    QString ichatImage() const;
    QString ichatFile() const;
    QString ichatDownload() const;
    QString ichatImageFailed() const;
    QString ichatAttachFile() const;
    QString ichatTypeMessage() const;
    QString ichatSendFailed() const;
    QString ichatPickerFailed() const;
    QString ichatNoFilePath() const;
    QString ichatNoFileUrl() const;
    QString ichatAttachFailed() const;
    QString ichatDownloading() const;
    QString ichatSaveFile() const;
    QString ichatSavedTo() const;
    QString ichatDownloadFailed() const;
    QString ichatLinkExpired() const;
    QString ichatNothingToExport() const;
    QString ichatExportHeading() const;
    QString ichatExported() const;
    QString ichatMe() const;
    QString ichatUser() const;
    QString ichatDownloadChat() const;
    QString ichatChatSavedTo() const;
    QString ichatChatDownloadFailed() const;
    QString ichatSend() const;
    QString chatInboxTitle() const;
    QString chatInboxUnavailable() const;

private:
    friend AppLocalizations lookupAppLocalizations(const QLocale &locale);
    explicit AppLocalizations(QString localeName) : m_localeName(std::move(localeName)) { }
    QString pick(QStringView spanish, QStringView english) const
    {
        return (isSpanish() ? spanish : english).toString();
    }

    QString m_localeName;
};

// The set of a supported locale; throws std::invalid_argument naming any other locale.
AppLocalizations lookupAppLocalizations(const QLocale &locale);

} // namespace tervanis

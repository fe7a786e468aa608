/*
 * Holds the interface's language as a small value, a language code, and offers a method for each
 * text. lookupAppLocalizations() builds such a value, setLocale() puts it into the single active
 * slot, and current() gives views a reference to that slot. Accessors return finished strings, so
 * a text already set on a widget does not follow a switch: the view has to listen to notifier()
 * and ask again. The slot is plain static data with no lock, so switching and reading belong on
 * one thread, the one that runs the views.
 */
#pragma once

#include <QLocale>
#include <QObject>
#include <QString>
#include <QStringView>

namespace tervanis {

// Declared without its enumerators, which is enough to pass it by value here without including its
// header. A scoped enum with no type given has int underneath, and the full definition has to
// agree with that.
enum class FailureKind;

// Tells views that the language changed, so they set their texts again.
class LocaleNotifier : public QObject
{
    Q_OBJECT
Q_SIGNALS:
    // Carries the bare code, "es" or "en", as localeName() returns it. A change within one
    // language sends nothing: going from Mexican to Argentine Spanish gives "es" both times, so
    // there is no text to set again.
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
    // The same object for the whole run. Views connect to it rather than to a set, because a set
    // is a value that setLocale() overwrites. It has static storage, so callers must not delete
    // it.
    static LocaleNotifier *notifier();

    // True for the languages the interface speaks: "en" and "es", whatever the country or script.
    static bool isSupported(const QLocale &locale);

    // The code is all that setLocale() compares, so two sets with equal codes count as the same
    // set.
    QString localeName() const { return m_localeName; }
    // The test behind pick(). Any code other than "es" counts as English here, so a third language
    // would need changes in isSupported() and in pick() with all its callers, not just a new code.
    bool isSpanish() const { return m_localeName == u"es"; }

    // Failure texts of remote operations: Spanish in both languages.
    static QString failureMessage(FailureKind kind);

    // Shared views.
    QString retry() const;
    // Static, so it can be called without a set, but it also has no m_localeName to choose by and
    // cannot call pick() by itself. A text that has to follow the language belongs in a const
    // member such as retry().
    static QString minimize();
    static QString maximizeRestore();
    static QString close();
    static QString emoji();

    // Login.
    QString signIn() const;
    QString signInSubtitle() const;
    QString emailLabel() const;
    // Turning a static accessor into a member affects its callers too:
    // AppLocalizations::emailHint() would no longer compile and would need current() in front.
    static QString emailHint();
    QString passwordLabel() const;
    QString invalidEmail() const;
    QString enterPassword() const;
    QString rememberSession() const;
    QString rememberSessionNote() const;
    QString signInWithSso() const;
    QString forgotPassword() const;
    QString ssoNeedsEmail() const;
    // The domain goes in as an argument so that each language can place it where its own sentence
    // needs it. Joining the pieces at the caller would force one word order on both.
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
    // The App and Backup forms are separate accessors because a set knows its language and nothing
    // else. The view has to remember which kind of code it is asking for and take the matching
    // subtitle, label and hint together.
    QString twoFactorSubtitleApp() const;
    QString twoFactorSubtitleBackup() const;
    QString codeLabelApp() const;
    QString codeLabelBackup() const;
    static QString codeHintApp();
    static QString codeHintBackup();
    // Takes no time value, so a remaining time shown with it has to be formatted and joined by the
    // caller.
    QString expiresIn() const;
    QString codeExpired() const;
    QString verify() const;
    QString useBackupCode() const;
    QString useAppCode() const;
    QString back() const;
    QString enterSixDigitCode() const;
    QString enterBackupCode() const;
    QString invalidCode() const;

    // Application shell: rail labels, account menu, sign-out confirmation, sections not in this build.
    QString navDialPad() const;
    QString navRecents() const;
    QString navContacts() const;
    QString navVoicemail() const;
    QString navMail() const;
    QString navContactCenter() const;
    QString navProgress() const;
    QString navCampaign() const;
    QString navTemplates() const;
    QString navSettings() const;
    QString accountTooltip() const;
    QString signOutTitle() const;
    QString signOutConfirm() const;
    QString signOutCancel() const;
    QString shellSectionUnavailable() const;
    static QString incomingUnknownCaller();
    static QString footerVersionPrefix();
    // Contacts: extension directory, contact detail and listen-in.
    QString contactsTitle() const;
    QString contactsExtensionsMode() const;
    static QString contactsCrmMode();
    QString contactsSearchHint() const;
    QString contactsEmpty() const;
    QString contactsFavourites() const;
    QString contactsAddSpeedDial() const;
    QString contactsRemoveSpeedDial() const;
    QString contactsCallName(const QString &name) const;
    // There is one accessor for each presence text instead of one that takes a state. The mapping
    // from state to text therefore lies with the caller, and a new state needs both an accessor
    // here and a branch there.
    QString contactsPresenceAvailable() const;
    QString contactsPresenceBusy() const;
    QString contactsPresencePaused() const;
    QString contactsPresenceOffline() const;
    QString contactsCrmUnavailableTitle() const;
    QString contactsCrmUnavailableText() const;
    QString contactsSelectTitle() const;
    QString contactsSelectText() const;
    QString contactsTagFallback() const;
    QString contactsCall() const;
    QString contactsKpiValue() const;
    static QString contactsKpiTickets();
    static QString contactsKpiNps();
    QString contactsKpiCalls() const;
    QString contactsEyebrow() const;
    QString contactsPhone() const;
    QString contactsExtension() const;
    QString contactsPresence() const;
    QString contactsEmail() const;
    QString contactsNoCrmCard() const;
    QString contactsCrmSynced() const;
    QString contactsSupervision() const;
    QString contactsOnCallConnect(const QString &name) const;
    QString contactsSpyListen() const;
    QString contactsSpyWhisper() const;
    QString contactsSpyBarge() const;
    QString contactsSpyNoExtension() const;
    // modeLabel is text to show, not a mode value. Take it from the same set as this sentence, or
    // the result can mix two languages. Both parameters are strings, so swapping them still
    // compiles.
    QString contactsSpyStarted(const QString &modeLabel, const QString &name) const;
    QString contactsSpyFailed() const;
    // Dialer and speed dials.
    QString dialerTitle() const;
    QString dialerNumberHint() const;
    QString dialerNoMatch() const;
    QString dialerCallFailed() const;
    QString dialerLiveMatch() const;
    QString dialerCall() const;
    QString dialerFooterHint() const;
    QString speedDialCaption() const;
    QString speedDialAdd() const;
    QString speedDialEdit() const;
    QString speedDialStorageError() const;
    QString speedDialEmpty() const;
    QString speedDialName() const;
    QString speedDialNumber() const;
    QString speedDialCancel() const;
    QString speedDialSave() const;
    QString speedDialOptions() const;
    QString speedDialEditAction() const;
    QString speedDialDeleteAction() const;
    static QString speedDialExtensionPrefix();
    // Dial failures.
    QString dialEngineNotReady() const;
    // The dial failure texts are members and so can follow the language, unlike failureMessage(),
    // which is static and stays Spanish.
    QString dialNotRegistered() const;
    QString dialInvalidNumber() const;
    QString dialCallRejected() const;
    // E-mail: list pane, compose dialog and reader.
    QString emailPaneTitle() const;
    QString emailCompose() const;
    QString emailSync() const;
    QString emailInbox() const;
    QString emailSentFolder() const;
    QString emailInboxEmpty() const;
    QString emailSentEmpty() const;
    // Only the leading piece of a line; the caller adds what follows, in the same order for both
    // languages. Whether a space is needed in between depends on how the text ends, so check its
    // line in the texts file before changing the join.
    QString emailToPrefix() const;
    QString emailInboxSynced() const;
    QString emailSyncFailed() const;
    QString emailNewTitle() const;
    QString emailAccountsFailed() const;
    QString emailNoAccount() const;
    QString emailFromLabel() const;
    QString emailToLabel() const;
    QString emailRecipientsHint() const;
    QString emailCcLabel() const;
    QString emailBccLabel() const;
    QString emailBccHint() const;
    QString emailSubjectLabel() const;
    QString emailMessageCaption() const;
    QString emailBodyHint() const;
    QString emailAttach() const;
    QString emailSignatureButton() const;
    // The count goes in as a number, which lets the text suit one file or several in either
    // language. It is an int, while Qt 6 containers report their size as qsizetype, so a caller
    // holding a list has to narrow it.
    QString emailFileCount(int count) const;
    QString emailCancel() const;
    QString emailSend() const;
    QString emailSending() const;
    QString emailSignatureTitle() const;
    QString emailSignatureNote() const;
    QString emailSignatureExample() const;
    QString emailSave() const;
    QString emailSignatureSaved() const;
    QString emailAttachmentsTooLarge() const;
    QString emailChooseSender() const;
    QString emailAddRecipient() const;
    QString emailWriteSubject() const;
    QString emailSentTo(int count) const;
    QString emailSendFailed() const;
    // when arrives as finished text. No date or QLocale reaches this method, so the caller has to
    // format the moment to suit the active language.
    QString emailQuoteHeader(const QString &when, const QString &sender) const;
    // sender comes first here but second in emailQuoteHeader(). All these parameters are strings,
    // so the compiler does not notice when a call copied from one to the other keeps the old
    // order.
    QString emailForwardHeader(const QString &sender, const QString &from) const;
    QString emailUndo() const;
    QString emailRedo() const;
    QString emailBold() const;
    QString emailItalic() const;
    QString emailUnderline() const;
    QString emailStrikethrough() const;
    QString emailTextColour() const;
    QString emailBackgroundColour() const;
    QString emailClearFormatting() const;
    QString emailHeadingStyle() const;
    QString emailNormalText() const;
    // One accessor covers the headings by number, and the type sets no bounds on level, so the
    // caller has to keep to the levels it offers. Plain paragraphs have emailNormalText(), which
    // saves reserving a level for them.
    QString emailHeading(int level) const;
    QString emailNumberedList() const;
    QString emailBulletedList() const;
    QString emailCheckList() const;
    QString emailBlockQuote() const;
    QString emailIndentMore() const;
    QString emailIndentLess() const;
    QString emailLink() const;
    QString emailLinkAddress() const;
    QString emailRemoveAttachment() const;
    QString emailSelectTitle() const;
    QString emailSelectMessage() const;
    QString emailReply() const;
    QString emailReplyAll() const;
    QString emailOpenInBrowser() const;
    QString emailForward() const;
    QString emailMarkUnread() const;
    QString emailDelete() const;
    QString emailAttachmentCount(int count) const;
    QString emailHasAttachments() const;
    QString emailMarkedUnread() const;
    QString emailMarkFailed() const;
    QString emailDeleteTitle() const;
    QString emailDeleteQuestion() const;
    QString emailDeleted() const;
    QString emailDeleteFailed() const;
    QString emailBrowserFailed() const;
    QString emailOpenFailed() const;
    QString emailDownload() const;
    QString emailSaveAttachment() const;
    // The path is part of the sentence here, whereas ichatSavedTo() and convChatSavedTo() take no
    // argument and leave it to the caller to join one on. Code moved between the sections has to
    // be adapted to the other shape.
    QString emailSavedTo(const QString &path) const;
    QString emailDownloadFailed() const;
    QString emailLinkExpired() const;
    // Internal chat and the conversations section.
    QString ichatTitle() const;
    QString ichatNewChatOrGroup() const;
    QString ichatRefresh() const;
    QString ichatNoRooms() const;
    // The closing piece of a phrase, to be put after something by the caller. It never sees what
    // stands before it, so it cannot choose between a singular and a plural form.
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
    // A heading written to a file keeps the language that was active at that moment; localeChanged
    // lets views refresh themselves but does not touch what is already written.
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
    // Call screens: overlay, registration pill, call bar, transfer sheet, wrap-up, live AI, connection bars.
    QString callRegOnline() const;
    QString callRegConnecting() const;
    QString callRegFailed() const;
    QString callRegUnregistered() const;
    QString callRegTooltipPrefix() const;
    QString callBadgeOnHold() const;
    QString callBadgeMuted() const;
    QString callBadgeHdVoice() const;
    QString callBadgeRecording() const;
    QString callBadgeLines(int count) const;
    QString callCtrlMute() const;
    QString callCtrlHold() const;
    QString callCtrlKeypad() const;
    QString callCtrlTransfer() const;
    QString callCtrlSwap() const;
    QString callCtrlConference() const;
    QString callCtrlPass() const;
    QString callCtrlAdd() const;
    QString callCtrlLiveAi() const;
    QString callCtrlRecord() const;
    QString callCtrlStop() const;
    // label is whatever the caller wants shown. The method gets no call object, so choosing
    // between a name and a number has to happen before it is called.
    QString callMsgCalling(const QString &label) const;
    QString callMsgTransferred(const QString &label) const;
    QString callMsgConferenceActive() const;
    QString callMsgAttendedDone() const;
    QString callMsgRecordFailed() const;
    QString callAddCallTitle() const;
    QString callTransferSearchHint() const;
    QString callTransferBlind() const;
    QString callTransferAttended() const;
    QString callTransferDial(const QString &label) const;
    QString callTransferPeople() const;
    QString callTransferQueues() const;
    // Both figures are qint64, so swapping them compiles and yields a wrong line: waiting comes
    // first, then serviceLevel. They are whole numbers, so a fraction has to be rounded or scaled
    // before the call.
    QString callTransferQueueSubtitle(qint64 waiting, qint64 serviceLevel) const;
    QString callWrapUpTitle() const;
    QString callWrapUpDisposition() const;
    QString callWrapUpCatalogFailed() const;
    QString callWrapUpSelectHint() const;
    QString callWrapUpNote() const;
    QString callWrapUpNoteNoCrm() const;
    QString callWrapUpNoteHint() const;
    QString callWrapUpSkip() const;
    QString callWrapUpSave() const;
    QString callWrapUpSaved() const;
    QString callWrapUpSaveFailed() const;
    QString callLiveAssistant() const;
    QString callLiveListening() const;
    QString callLiveSuggestions() const;
    QString callLiveTranscript() const;
    QString callLiveYou() const;
    QString callLiveCustomer() const;
    QString callSentimentPositive() const;
    QString callSentimentNeutral() const;
    QString callSentimentNegative() const;
    QString callConnectionQuality() const;
    QString callConnectionNone() const;
    // Conversations: inbox, open conversation, thread, composer and their dialogs.
    QString convChannelWhatsapp() const;
    QString convChannelVoice() const;
    QString convChannelWebchat() const;
    QString convChannelSms() const;
    QString convChannelEmail() const;
    QString convChannelChat() const;
    QString convChannelFacebook() const;
    QString convChannelTelegram() const;
    QString convChannelInstagram() const;
    QString convTitle() const;
    QString convNewWhatsappMessage() const;
    QString convCreateWhatsappGroup() const;
    QString convRefresh() const;
    QString convSearchHint() const;
    QString convNoConversations() const;
    QString convUnassigned() const;
    QString convTabAll() const;
    QString convTabMine() const;
    QString convTabWaiting() const;
    // Separate from convTabWaiting() so that the two can be worded differently. A tab names a
    // group and a status describes one conversation, which in Spanish can call for a plural and a
    // singular.
    QString convStatusWaiting() const;
    QString convStatusOpen() const;
    QString convStatusClosed() const;
    QString convSelectConversation() const;
    QString convSelectConversationText() const;
    QString convDownloadChatTxt() const;
    QString convDocuments() const;
    QString convForms() const;
    QString convKnowledgeBase() const;
    QString convAiAssistant() const;
    QString convCustomerCard() const;
    QString convCrm() const;
    QString convMoreActions() const;
    QString convTransfer() const;
    QString convPriority() const;
    QString convInternalNote() const;
    QString convClose() const;
    QString convAccepted() const;
    QString convAcceptFailed() const;
    QString convRejected() const;
    QString convRejectFailed() const;
    QString convWaitingBar() const;
    QString convReject() const;
    QString convAccept() const;
    QString convSendFailed() const;
    QString convSendingAttachment() const;
    QString convAttachmentSent() const;
    QString convAttachmentFailed() const;
    QString convNoteHint() const;
    QString convNoteAdded() const;
    QString convNoteFailed() const;
    QString convCancel() const;
    QString convSave() const;
    QString convNoMessages() const;
    QString convInternalNoteMark() const;
    QString convImageFallback() const;
    QString convTickSent() const;
    QString convTickDelivered() const;
    QString convTickRead() const;
    QString convTyping() const;
    QString convAttachImageOrFile() const;
    QString convQuickReplies() const;
    QString convWriteReply() const;
    QString convChooseSession() const;
    QString convInvalidPhone() const;
    QString convEnterMessage() const;
    QString convMessageSentTo() const;
    QString convWaSendFailed() const;
    QString convSessionsFailed() const;
    QString convNoSessionMessage() const;
    QString convNoSessionGroup() const;
    QString convSendFrom() const;
    QString convWhatsappNumber() const;
    QString convDestinationPhone() const;
    QString convPhoneHelp() const;
    QString convMessage() const;
    QString convSend() const;
    QString convSending() const;
    QString convNewWhatsappGroup() const;
    QString convGroupName() const;
    QString convGroupNameHint() const;
    QString convParticipants() const;
    QString convParticipantsHelp() const;
    QString convCreateGroup() const;
    QString convCreating() const;
    QString convEnterGroupName() const;
    QString convAddParticipant() const;
    QString convGroupFailed() const;
    QString convTags() const;
    QString convAddTag() const;
    QString convNoTags() const;
    QString convAddTagFailed() const;
    QString convRemoveTagFailed() const;
    QString convNew() const;
    QString convNoQuickReplies() const;
    QString convEdit() const;
    QString convDelete() const;
    QString convNewQuickReply() const;
    QString convEditReply() const;
    QString convFieldTitle() const;
    QString convFieldContent() const;
    QString convFieldCategory() const;
    QString convSaving() const;
    QString convEnterTitleContent() const;
    QString convSaveFailed() const;
    // The priority labels are for display only. They can change with the language, so do not
    // store, compare or send them; keep the priority's own value and ask for its label when
    // showing it.
    QString convPriorityUrgent() const;
    QString convPriorityHigh() const;
    QString convPriorityNormal() const;
    QString convPriorityLow() const;
    QString convPriorityVeryLow() const;
    QString convPriorityUpdated() const;
    QString convPriorityFailed() const;
    QString convTransferTitle() const;
    QString convAgent() const;
    QString convTeam() const;
    QString convDestinationAgent() const;
    QString convDestinationTeam() const;
    QString convReasonOptional() const;
    QString convTransferred() const;
    QString convTransferFailed() const;
    QString convDestinationsFailed() const;
    QString convNoDestinations() const;
    QString convDispoResolved() const;
    QString convDispoEscalated() const;
    QString convDispoNoResponse() const;
    QString convDispoCallback() const;
    QString convDispoSpam() const;
    QString convDispoDuplicate() const;
    QString convCloseTitle() const;
    QString convCloseReason() const;
    QString convCloseNotes() const;
    QString convCloseNotesHint() const;
    QString convSendSurvey() const;
    QString convSendSurveyHelp() const;
    QString convSurveyIntro() const;
    QString convSurveyThanks() const;
    QString convClosed() const;
    QString convClosedSurveySent() const;
    QString convClosedSurveyFailed() const;
    QString convCloseFailed() const;
    QString convTranscriptWith() const;
    QString convTranscriptCustomer() const;
    QString convTranscriptExported() const;
    QString convTranscriptPartial() const;
    QString convSenderAgent() const;
    QString convSenderCustomer() const;
    QString convDownloadChat() const;
    QString convChatSavedTo() const;
    QString convChatDownloadFailed() const;
    QString convLocation() const;
    QString convFile() const;
    QString convImage() const;
    // qsizetype is what Qt 6 containers return from size(), so the length of a participant list
    // passes without narrowing. emailSentTo() takes an int instead.
    QString convGroupCreated(const QString &name, qsizetype participants) const;

    // Screen share
    QString ssRequestTitle() const;
    // A new text takes two edits: a declaration here and its definition in the texts file. A
    // forgotten definition shows up only when linking, once something calls it, and a changed
    // declaration here recompiles every unit that includes this header.
    QString ssWantsToView() const;
    QString ssDecline() const;
    QString ssShare() const;
    QString ssSharingYourScreen() const;
    QString ssStop() const;
    QString ssWaitingForAgent() const;
    QString ssCancel() const;
    QString ssRemoteDesktopTitle() const;
    QString ssConnecting() const;

private:
    // The constructor accepts any string, so it is private and this function is the way in from
    // outside the class. It checks isSupported() before constructing, which is what keeps
    // m_localeName at "en" or "es".
    friend AppLocalizations lookupAppLocalizations(const QLocale &locale);
    // explicit keeps a plain QString from turning into a set unasked, even inside the class and
    // its friend.
    explicit AppLocalizations(QString localeName) : m_localeName(std::move(localeName)) { }
    // Spanish comes first. Both parameters have the same type, so swapped literals compile and
    // show each language the other's text.
    QString pick(QStringView spanish, QStringView english) const
    {
        // toString() copies the characters, so the views need to last only for the call. For a set
        // with code "es", pick(u"Cerrar", u"Close") gives "Cerrar"; with "en" it gives "Close".
        return (isSpanish() ? spanish : english).toString();
    }

    // The whole state of a set. No texts are stored in it, so building, copying or replacing one
    // costs about as much as doing so with a short string.
    QString m_localeName;
};

// The set of a supported locale; throws std::invalid_argument naming any other locale.
AppLocalizations lookupAppLocalizations(const QLocale &locale);

} // namespace tervanis

// clang-format off
// Every text of the interface: one line per text, the Spanish form first. A text with one form reads the
// same in both languages.
#include "core/i18n/app_localizations.h"

#include "core/network/app_failure.h"

namespace tervanis {

// The kind alone decides the sentence. Neither pick nor isSpanish is asked, so each kind gives
// Spanish text even when the interface is in English, and no detail of the failure (a status code,
// the server's own words) reaches the reader through here.
QString AppLocalizations::failureMessage(FailureKind kind)
{
    // The kinds are listed without a default label, so a compiler with switch warnings on can
    // point at a kind that was added to the enum and left out here.
    switch (kind) {
    case FailureKind::network:
        return QStringLiteral("Sin conexión con el servidor.");
    case FailureKind::unauthorized:
        // An expired session and a missing permission need different advice: signing in again
        // helps with the first and changes nothing for the second, so the two kinds must not share
        // a text.
        return QStringLiteral("Tu sesión expiró. Inicia sesión de nuevo.");
    case FailureKind::forbidden:
        return QStringLiteral("No tienes permiso para ver esto.");
    case FailureKind::notFound:
        return QStringLiteral("No se encontró la información.");
    case FailureKind::extensionInactive:
        return QStringLiteral("Tu extensión está inactiva.");
    case FailureKind::rateLimited:
        // Asks for a short wait, while the server text below says to try later: too many requests
        // pass by themselves once the user slows down.
        return QStringLiteral("Demasiadas solicitudes. Intenta en un momento.");
    case FailureKind::server:
        return QStringLiteral("Error del servidor. Intenta más tarde.");
    // Has its own case although the sentence equals the one after the switch. A new wording has to
    // go into both places, or the same situation reads in two ways.
    case FailureKind::unknown:
        return QStringLiteral("Ocurrió un error inesperado.");
    }
    // Reached only by a value that matches no case, such as an integer cast to the enum. Without
    // this line such a value would run off the end of a function that has to return a string.
    return QStringLiteral("Ocurrió un error inesperado.");
}

// Shared views.
QString AppLocalizations::retry() const { return pick(u"Reintentar", u"Retry"); }
// No language is read here, so with English chosen the text is still this Spanish word. A second
// form would have to go through pick, which depends on the chosen language.
QString AppLocalizations::minimize() { return QStringLiteral("Minimizar"); }
// One text serves both states of the window, with the slash between the two actions, so it need
// not change when the window is maximized or restored.
QString AppLocalizations::maximizeRestore() { return QStringLiteral("Maximizar / restaurar"); }
QString AppLocalizations::close() { return QStringLiteral("Cerrar"); }
// The word is the same in Spanish and English, so one literal is enough and pick would have
// nothing to choose between.
QString AppLocalizations::emoji() { return QStringLiteral("Emoji"); }

// Login.
QString AppLocalizations::signIn() const { return pick(u"Iniciar sesión", u"Sign in"); }
// The middle dot with a space on each side is the separator used across these texts between two
// facts on one line; the program's name behind it stays as it is in both languages.
QString AppLocalizations::signInSubtitle() const { return pick(u"Softphone empresarial · Tervanis", u"Enterprise softphone · Tervanis"); }
// Spanish has one word, \"Correo\", for an address and for the mail section, while English says
// \"Email\" here and \"Mail\" in navMail(). Sharing one method between the two would change an
// English label.
QString AppLocalizations::emailLabel() const { return pick(u"Correo", u"Email"); }
// A sample address that shows the expected shape. It has one form, so the Spanish words in it stay
// with English chosen; videoEmailExample() is the sample that does have an English form.
QString AppLocalizations::emailHint() { return QStringLiteral("nombre@empresa.com"); }
QString AppLocalizations::passwordLabel() const { return pick(u"Contraseña", u"Password"); }
// Two words fit for a field; videoInvalidEmail() has the same English text but another Spanish
// one, \"Correo no válido\", so the two cannot be swapped for each other.
QString AppLocalizations::invalidEmail() const { return pick(u"Correo inválido", u"Invalid email"); }
QString AppLocalizations::enterPassword() const { return pick(u"Escribe tu contraseña", u"Enter your password"); }
QString AppLocalizations::rememberSession() const { return pick(u"Recordar sesión", u"Remember session"); }
// Makes a promise about stored data: the session is encrypted in the system keyring and the
// password is not kept. Code that changes what is stored has to change this note as well, in both
// languages.
QString AppLocalizations::rememberSessionNote() const { return pick(u"Cifrada en el llavero del sistema · nunca la contraseña", u"Encrypted in the system keyring · never the password"); }
QString AppLocalizations::signInWithSso() const { return pick(u"Entrar con SSO", u"Sign in with SSO"); }
QString AppLocalizations::forgotPassword() const { return pick(u"¿Olvidaste tu contraseña?", u"Forgot your password?"); }
// Asks for the address before SSO can go on; ssoNotConfigured() below then names the domain.
// forgotNeedsEmail() is the same request for the other link, so each action explains its own need.
QString AppLocalizations::ssoNeedsEmail() const { return pick(u"Escribe tu correo para continuar con SSO.", u"Enter your email to continue with SSO."); }
// arg puts the domain in place of %1 in the form pick has chosen, so both forms must keep the
// marker. With \"example.com\" the English reads \"SSO sign-in isn't configured for
// example.com.\"; the full stop belongs to the text, not to the domain.
QString AppLocalizations::ssoNotConfigured(const QString &domain) const { return pick(u"El inicio de sesión SSO no está configurado para %1.", u"SSO sign-in isn't configured for %1.").arg(domain); }
// Tells the user that the sign-in goes on outside this window. ssoBrowserFailed() covers the
// browser that could not be opened and ssoStartFailed() the sign-in that could not begin, so three
// outcomes have three texts.
QString AppLocalizations::ssoContinueInBrowser() const { return pick(u"Continúa en tu navegador para completar el inicio de sesión SSO.", u"Continue in your browser to complete SSO sign-in."); }
QString AppLocalizations::ssoBrowserFailed() const { return pick(u"No se pudo abrir el navegador para el inicio de sesión SSO.", u"Couldn't open the browser for SSO sign-in."); }
QString AppLocalizations::ssoStartFailed() const { return pick(u"No se pudo iniciar el inicio de sesión SSO. Inténtalo de nuevo.", u"Couldn't start SSO sign-in. Please try again."); }
QString AppLocalizations::forgotNeedsEmail() const { return pick(u"Escribe tu correo para recuperar la contraseña.", u"Enter your email to recover the password."); }
// States that the message was sent, so it suits a request that succeeded; resetEmailFailed() is
// its counterpart and suggests checking the address, which the user can do at once.
QString AppLocalizations::resetEmailSent() const { return pick(u"Te enviamos un correo para restablecer la contraseña.", u"We sent you a password reset email."); }
QString AppLocalizations::resetEmailFailed() const { return pick(u"No se pudo enviar el correo de recuperación. Revisa el correo o inténtalo más tarde.", u"Couldn't send the recovery email. Check the address or try again later."); }
// Has one form, so the failure of a sign-in is told in Spanish in both languages, as
// failureMessage() does for its kinds.
QString AppLocalizations::loginFailed() { return QStringLiteral("No se pudo iniciar sesión."); }
// First half of a sentence that brandHeadlineSecond() ends: the comma closes this line and the
// next begins in lower case. Changing one half alone breaks the sentence.
QString AppLocalizations::brandHeadlineFirst() { return QStringLiteral("Tu central telefónica,"); }
// Starts in lower case and carries the full stop because it continues the line before it; shown
// alone it would read as a fragment.
QString AppLocalizations::brandHeadlineSecond() { return QStringLiteral("en cualquier lugar."); }
QString AppLocalizations::brandTagline() { return QStringLiteral("Llamadas, contact center y mensajería omnicanal en una sola app de escritorio."); }
// The space at the end is part of the text: footerMaker() set right behind it then reads as one
// phrase. Trimming it would glue the two words together.
QString AppLocalizations::footerMadeBy() { return QStringLiteral("Un producto de "); }
// Kept apart from footerMadeBy() so the name can be drawn or linked by itself while the two still
// read as one line.
QString AppLocalizations::footerMaker() { return QStringLiteral("Brevalt"); }

// Two-factor.
QString AppLocalizations::twoFactorTitle() const { return pick(u"Verificación en dos pasos", u"Two-step verification"); }
// One subtitle for each way of proving the second step: this one for the authenticator app, the
// next for backup codes. They have to change together with the label and the hint when the user
// switches.
QString AppLocalizations::twoFactorSubtitleApp() const { return pick(u"Ingresa el código de tu app de autenticación", u"Enter the code from your authenticator app"); }
// Mentions that a code works once, which is why a code typed earlier can be refused although it
// was copied correctly.
QString AppLocalizations::twoFactorSubtitleBackup() const { return pick(u"Ingresa uno de tus códigos de respaldo de un solo uso", u"Enter one of your one-time backup codes"); }
// The number of digits is written in the text, and codeHintApp() shows it as six zeros and
// enterSixDigitCode() repeats it. Another length has to be changed in all three.
QString AppLocalizations::codeLabelApp() const { return pick(u"Código de 6 dígitos", u"6-digit code"); }
QString AppLocalizations::codeLabelBackup() const { return pick(u"Código de respaldo", u"Backup code"); }
// Six zeros match the six digits named in codeLabelApp(). It is a picture of the shape and no
// word, so it has one form.
QString AppLocalizations::codeHintApp() { return QStringLiteral("000000"); }
// Two groups of four with a hyphen show how a backup code is written. The letters stand for
// places, so nothing here is to be translated.
QString AppLocalizations::codeHintBackup() { return QStringLiteral("XXXX-XXXX"); }
// Ends with a space because the time left follows it: with \"0:45\" the line reads \"Expira en
// 0:45\". The order works in both languages, which lets a plain prefix do without a %1.
QString AppLocalizations::expiresIn() const { return pick(u"Expira en ", u"Expires in "); }
// An expired code cannot be typed again, so the text sends the user back to the sign-in and not to
// another attempt; invalidCode() is the one for a mistyped code.
QString AppLocalizations::codeExpired() const { return pick(u"El código expiró. Vuelve a iniciar sesión.", u"The code expired. Sign in again."); }
QString AppLocalizations::verify() const { return pick(u"Verificar", u"Verify"); }
// The link that leads from the app's code to a backup code; useAppCode() leads back. Each names
// the place it goes to, not the one the user is in.
QString AppLocalizations::useBackupCode() const { return pick(u"Usar código de respaldo", u"Use a backup code"); }
QString AppLocalizations::useAppCode() const { return pick(u"Usar código de la app", u"Use authenticator code"); }
QString AppLocalizations::back() const { return pick(u"Volver", u"Back"); }
// Shown for a code that is missing or short, while invalidCode() speaks of a code that was
// refused. Backup codes have their own request because their length differs.
QString AppLocalizations::enterSixDigitCode() const { return pick(u"Ingresa el código de 6 dígitos.", u"Enter the 6-digit code."); }
QString AppLocalizations::enterBackupCode() const { return pick(u"Ingresa un código de respaldo.", u"Enter a backup code."); }
QString AppLocalizations::invalidCode() const { return pick(u"Código inválido.", u"Invalid code."); }

// Application shell.
QString AppLocalizations::navDialPad() const { return pick(u"Teclado", u"Dial pad"); }
QString AppLocalizations::navRecents() const { return pick(u"Recientes", u"Recents"); }
QString AppLocalizations::navContacts() const { return pick(u"Contactos", u"Contacts"); }
// The Spanish label is the plain word for a mailbox; navMail() uses \"Correo\", so the two entries
// stay distinct in the menu although both concern messages.
QString AppLocalizations::navVoicemail() const { return pick(u"Buzón", u"Voicemail"); }
// English says \"Mail\" for the section and \"Email\" for an address, while the Spanish word is
// the same for both. emailPaneTitle() gives the same pair, and a renamed section needs the change
// in both.
QString AppLocalizations::navMail() const { return pick(u"Correo", u"Mail"); }
// The two forms differ only in the capital of the second word, so the pair is not a leftover that
// could be folded into one literal without changing what is shown.
QString AppLocalizations::navContactCenter() const { return pick(u"Contact Center", u"Contact center"); }
// The menu uses the bare word; the page behind it has its own heading in gamMyProgress(), which
// reads \"Mi progreso\".
QString AppLocalizations::navProgress() const { return pick(u"Progreso", u"Progress"); }
QString AppLocalizations::navCampaign() const { return pick(u"Campaña", u"Campaign"); }
QString AppLocalizations::navTemplates() const { return pick(u"Plantillas", u"Templates"); }
// speedDialStorageError() sends the user to this entry by name, together with the Diagnostics tab.
// A new name here leaves that direction pointing to something the user cannot find.
QString AppLocalizations::navSettings() const { return pick(u"Ajustes", u"Settings"); }
QString AppLocalizations::accountTooltip() const { return pick(u"Cuenta", u"Account"); }
QString AppLocalizations::signOutTitle() const { return pick(u"Cerrar sesión", u"Sign out"); }
// Names both effects of signing out, since losing the phone's registration means calls no longer
// arrive. The question at the end is what signOutTitle() and signOutCancel() answer.
QString AppLocalizations::signOutConfirm() const { return pick(u"Se cerrará tu sesión y se desconectará el teléfono. ¿Continuar?", u"This will sign you out and disconnect the phone. Continue?"); }
QString AppLocalizations::signOutCancel() const { return pick(u"Cancelar", u"Cancel"); }
// One form only; recentsUnknownNumber() and vmUnknownNumber() hold the same Spanish text with an
// English form beside it, so the three are separate lines to change.
QString AppLocalizations::incomingUnknownCaller() { return QStringLiteral("Número desconocido"); }
// Ends in a bare \"v\" with no space so that the version number joins it: \"2.1.0\" behind it
// gives \"v2.1.0\". A version string that brings its own \"v\" would show two.
QString AppLocalizations::footerVersionPrefix() { return QStringLiteral("Tervanis · v"); }
// Dial failures.
QString AppLocalizations::dialEngineNotReady() const { return pick(u"El teléfono no arrancó. Cierra y vuelve a abrir la aplicación.", u"The phone engine did not start. Close and reopen the app."); }
// Explains the wait by the connection indicator and its colour, so it depends on how that
// indicator is drawn: another colour for a registered phone makes the advice wrong.
QString AppLocalizations::dialNotRegistered() const { return pick(u"Tu extensión no está registrada en el PBX. Espera a que el indicador de conexión esté en verde e inténtalo de nuevo.", u"Your extension is not registered with the PBX. Wait for the connection indicator to turn green and try again."); }
// The destination was refused before a call existed, unlike dialCallRejected(), where a dialable
// number was accepted and the call still could not be made.
QString AppLocalizations::dialInvalidNumber() const { return pick(u"Ese destino no es un número marcable.", u"That destination is not a dialable number."); }
// The bracket points at the same indicator that dialNotRegistered() describes, because a missing
// registration is the first thing the user can check.
QString AppLocalizations::dialCallRejected() const { return pick(u"No se pudo crear la llamada. Revisa que tu extensión esté registrada (indicador de conexión).", u"The call could not be created. Check that your extension is registered (connection indicator)."); }

} // namespace tervanis

// E-mail: list pane, compose dialog and reader.
namespace tervanis {
// Same pair as navMail(), so the pane is headed by the name of the menu entry that opens it.
QString AppLocalizations::emailPaneTitle() const { return pick(u"Correo", u"Mail"); }
QString AppLocalizations::emailCompose() const { return pick(u"Redactar", u"Compose"); }
// emailInboxEmpty() quotes this label and tells the user to press it. Both forms have to keep
// matching the word used there.
QString AppLocalizations::emailSync() const { return pick(u"Sincronizar", u"Sync"); }
QString AppLocalizations::emailInbox() const { return pick(u"Recibidos", u"Inbox"); }
// A plural, since it names a folder of many messages; convTickSent() uses the singular for one
// message while the English word is the same.
QString AppLocalizations::emailSentFolder() const { return pick(u"Enviados", u"Sent"); }
// Names the button of emailSync() in both languages with its capital letter, so the user can
// recognise it. The button's text and this hint change together.
QString AppLocalizations::emailInboxEmpty() const { return pick(u"No hay correos. Usa Sincronizar para traer tu bandeja.", u"No emails. Use Sync to fetch your inbox."); }
QString AppLocalizations::emailSentEmpty() const { return pick(u"No has enviado correos todavía.", u"You haven't sent any emails yet."); }
QString AppLocalizations::emailToPrefix() const { return pick(u"Para: ", u"To: "); }
QString AppLocalizations::emailInboxSynced() const { return pick(u"Bandeja sincronizada", u"Inbox synced"); }
// No full stop, unlike the longer messages around it: it is a short notice, and a reason can be
// set behind it without first cutting the end off.
QString AppLocalizations::emailSyncFailed() const { return pick(u"No se pudo sincronizar el correo", u"Couldn't sync mail"); }
QString AppLocalizations::emailNewTitle() const { return pick(u"Nuevo correo", u"New email"); }
QString AppLocalizations::emailAccountsFailed() const { return pick(u"No se pudieron cargar las cuentas de correo.", u"Couldn't load email accounts."); }
// Says what is missing and what has to be set up, because no sender can be chosen until an account
// exists; emailAccountsFailed() is for the case where the list could not be read at all.
QString AppLocalizations::emailNoAccount() const { return pick(u"No hay ninguna cuenta de correo configurada. Configura un servidor SMTP para poder enviar.", u"No email account is configured. Set up an SMTP server to be able to send."); }
QString AppLocalizations::emailFromLabel() const { return pick(u"De", u"From"); }
QString AppLocalizations::emailToLabel() const { return pick(u"Para", u"To"); }
// Tells the user the separator, so the code that splits the field has to accept commas.
// emailBccHint() repeats the same rule for hidden copies and adds that the others do not see them.
QString AppLocalizations::emailRecipientsHint() const { return pick(u"correos separados por coma", u"emails separated by commas"); }
QString AppLocalizations::emailCcLabel() const { return pick(u"CC (opcional)", u"CC (optional)"); }
// The Spanish form gives the local abbreviation and the English one side by side, because both are
// in use; the English form needs just one.
QString AppLocalizations::emailBccLabel() const { return pick(u"CCO / BCC (opcional)", u"BCC (optional)"); }
QString AppLocalizations::emailBccHint() const { return pick(u"copia oculta; correos separados por coma", u"blind copy; emails separated by commas"); }
QString AppLocalizations::emailSubjectLabel() const { return pick(u"Asunto", u"Subject"); }
// A caption above the body field, apart from emailBodyHint(), which is shown inside it and ends in
// an ellipsis.
QString AppLocalizations::emailMessageCaption() const { return pick(u"Mensaje", u"Message"); }
QString AppLocalizations::emailBodyHint() const { return pick(u"Escribe tu mensaje…", u"Write your message…"); }
QString AppLocalizations::emailAttach() const { return pick(u"Adjuntar", u"Attach"); }
QString AppLocalizations::emailSignatureButton() const { return pick(u"Firma", u"Signature"); }
// Exactly one gets a text without a marker; every other count goes through %1, so 0 gives \"0
// archivos\" and 3 gives \"3 archivos\". The arg call belongs to the plural branch alone, since
// the singular has no marker to fill.
QString AppLocalizations::emailFileCount(int count) const { return count == 1 ? pick(u"1 archivo", u"1 file") : pick(u"%1 archivos", u"%1 files").arg(count); }
QString AppLocalizations::emailCancel() const { return pick(u"Cancelar", u"Cancel"); }
QString AppLocalizations::emailSend() const { return pick(u"Enviar", u"Send"); }
// The state between emailSend() and its outcome. The ellipsis is the single character and not
// three dots, as in the other progress texts.
QString AppLocalizations::emailSending() const { return pick(u"Enviando…", u"Sending…"); }
QString AppLocalizations::emailSignatureTitle() const { return pick(u"Firma de correo", u"Email signature"); }
// Promises that the signature is added at the end without further action, so it has to stay true
// to how messages are put together when they are sent.
QString AppLocalizations::emailSignatureNote() const { return pick(u"Se agregará automáticamente al final de tus correos", u"It will be added automatically at the end of your emails"); }
// A sample of several lines: each \\n starts a new one, so the field that shows it must accept
// line breaks. The name, post and firm are the same in both languages; only the lead-in and the
// job title differ.
QString AppLocalizations::emailSignatureExample() const { return pick(u"Ej.\nLucía Fernández\nGerente de Ventas · Nortia Logística\n+52 55 1234 5678", u"e.g.\nLucía Fernández\nSales Manager · Nortia Logística\n+52 55 1234 5678"); }
QString AppLocalizations::emailSave() const { return pick(u"Guardar", u"Save"); }
QString AppLocalizations::emailSignatureSaved() const { return pick(u"Firma guardada", u"Signature saved"); }
// The limit of 25 MB is plain text here and is compared with nothing in this method, so a changed
// limit elsewhere does not reach the sentence. It warns that sending may fail; it does not say
// that it is forbidden.
QString AppLocalizations::emailAttachmentsTooLarge() const { return pick(u"Los adjuntos superan 25 MB; el envío podría fallar.", u"Attachments exceed 25 MB; sending may fail."); }
// One of three requests for a missing part of the message, with emailAddRecipient() and
// emailWriteSubject(). Each names one field, so the user knows which to fill.
QString AppLocalizations::emailChooseSender() const { return pick(u"Elige la cuenta remitente.", u"Choose the sender account."); }
// Says \"valid\" because an address that was typed but not accepted leaves the list empty too.
QString AppLocalizations::emailAddRecipient() const { return pick(u"Agrega al menos un destinatario válido.", u"Add at least one valid recipient."); }
QString AppLocalizations::emailWriteSubject() const { return pick(u"Escribe el asunto.", u"Write the subject."); }
// Written as two whole sentences, since the noun changes with the number: 1 gives \"1
// destinatario\", 4 gives \"4 destinatarios\". Building it from parts would need the same choice
// in both languages.
QString AppLocalizations::emailSentTo(int count) const { return count == 1 ? pick(u"Correo enviado a 1 destinatario", u"Email sent to 1 recipient") : pick(u"Correo enviado a %1 destinatarios", u"Email sent to %1 recipients").arg(count); }
QString AppLocalizations::emailSendFailed() const { return pick(u"No se pudo enviar el correo", u"Couldn't send the email"); }
// Two line breaks first leave an empty line between the reply and the quoted text. The
// two-argument arg fills %1 and %2 in one pass, so a sender's name that itself contains \"%1\" is
// left as it is; two chained calls would replace it. With \"3 May\" and \"Ana\" the English reads
// \"--- On 3 May, Ana wrote: ---\".
QString AppLocalizations::emailQuoteHeader(const QString &when, const QString &sender) const { return pick(u"\n\n--- El %1, %2 escribió: ---\n", u"\n\n--- On %1, %2 wrote: ---\n").arg(when, sender); }
QString AppLocalizations::emailForwardHeader(const QString &sender, const QString &from) const { return pick(u"\n\n--- Mensaje reenviado de %1 <%2> ---\n", u"\n\n--- Forwarded message from %1 <%2> ---\n").arg(sender, from); }
QString AppLocalizations::emailUndo() const { return pick(u"Deshacer", u"Undo"); }
QString AppLocalizations::emailRedo() const { return pick(u"Rehacer", u"Redo"); }
QString AppLocalizations::emailBold() const { return pick(u"Negrita", u"Bold"); }
QString AppLocalizations::emailItalic() const { return pick(u"Cursiva", u"Italic"); }
QString AppLocalizations::emailUnderline() const { return pick(u"Subrayado", u"Underline"); }
QString AppLocalizations::emailStrikethrough() const { return pick(u"Tachado", u"Strikethrough"); }
// Both English colour labels use the spelling with \"ou\"; a new label beside them has to follow
// it to read as one set.
QString AppLocalizations::emailTextColour() const { return pick(u"Color del texto", u"Text colour"); }
QString AppLocalizations::emailBackgroundColour() const { return pick(u"Color de fondo", u"Background colour"); }
QString AppLocalizations::emailClearFormatting() const { return pick(u"Quitar formato", u"Clear formatting"); }
QString AppLocalizations::emailHeadingStyle() const { return pick(u"Estilo de título", u"Heading style"); }
// The entry for text that is not a heading, listed next to the \"Heading 1\" kind of entries. Both
// forms are the same word, so the choice made by pick is not visible.
QString AppLocalizations::emailNormalText() const { return pick(u"Normal", u"Normal"); }
// The level goes into the text unchecked: 2 gives \"Título 2\", and a value outside the levels the
// editor offers would be printed just as readily.
QString AppLocalizations::emailHeading(int level) const { return pick(u"Título %1", u"Heading %1").arg(level); }
QString AppLocalizations::emailNumberedList() const { return pick(u"Lista numerada", u"Numbered list"); }
QString AppLocalizations::emailBulletedList() const { return pick(u"Lista con viñetas", u"Bulleted list"); }
// Spanish speaks of a list of tasks and English of a check list; the pair describes the same kind
// of list and is not a word-for-word translation.
QString AppLocalizations::emailCheckList() const { return pick(u"Lista de tareas", u"Check list"); }
QString AppLocalizations::emailBlockQuote() const { return pick(u"Cita", u"Block quote"); }
QString AppLocalizations::emailIndentMore() const { return pick(u"Aumentar sangría", u"Increase indent"); }
QString AppLocalizations::emailIndentLess() const { return pick(u"Reducir sangría", u"Decrease indent"); }
QString AppLocalizations::emailLink() const { return pick(u"Enlace", u"Link"); }
// The label for the address typed by the user, where emailLink() names the button that asks for
// it.
QString AppLocalizations::emailLinkAddress() const { return pick(u"Dirección del enlace", u"Link address"); }
QString AppLocalizations::emailRemoveAttachment() const { return pick(u"Quitar adjunto", u"Remove attachment"); }
// Title of the empty reader; emailSelectMessage() is the line under it. They are two texts because
// the title and the explanation are separate strings to place.
QString AppLocalizations::emailSelectTitle() const { return pick(u"Selecciona un correo", u"Select an email"); }
QString AppLocalizations::emailSelectMessage() const { return pick(u"Elige un mensaje de la bandeja para leerlo.", u"Pick a message from the inbox to read it."); }
QString AppLocalizations::emailReply() const { return pick(u"Responder", u"Reply"); }
QString AppLocalizations::emailReplyAll() const { return pick(u"Responder a todos", u"Reply all"); }
// emailBodyShortened() sends the reader to this action when the message cannot be shown whole, and
// it describes the button by what it does.
QString AppLocalizations::emailOpenInBrowser() const { return pick(u"Abrir en navegador", u"Open in browser"); }
QString AppLocalizations::emailForward() const { return pick(u"Reenviar", u"Forward"); }
QString AppLocalizations::emailMarkUnread() const { return pick(u"Marcar como no leído", u"Mark as unread"); }
QString AppLocalizations::emailDelete() const { return pick(u"Eliminar", u"Delete"); }
// Same rule as emailFileCount(): one form for exactly 1, %1 for all other counts. The noun
// differs, since these files came with a message and the others are being added to one.
QString AppLocalizations::emailAttachmentCount(int count) const { return count == 1 ? pick(u"1 adjunto", u"1 attachment") : pick(u"%1 adjuntos", u"%1 attachments").arg(count); }
// Has no number, so it suits a message known to have attachments whose list is not at hand;
// emailAttachmentCount() needs the count.
QString AppLocalizations::emailHasAttachments() const { return pick(u"Este correo tiene adjuntos", u"This email has attachments"); }
// Gives two reasons, length and depth of nesting, because either can stop the text from being
// drawn here, and it says that the whole message is still readable in the browser.
QString AppLocalizations::emailBodyShortened() const { return pick(u"Parte de este correo es demasiado larga o anidada para mostrarla aquí. Ábrelo en el navegador para verlo entero.", u"Part of this email is too long or too deeply nested to show here. Open it in the browser to see all of it."); }
QString AppLocalizations::emailMarkedUnread() const { return pick(u"Marcado como no leído", u"Marked as unread"); }
// Short enough for a notice and without an object: the action the user has just taken tells what
// could not be marked.
QString AppLocalizations::emailMarkFailed() const { return pick(u"No se pudo marcar", u"Couldn't mark"); }
QString AppLocalizations::emailDeleteTitle() const { return pick(u"Eliminar correo", u"Delete email"); }
// The Spanish form opens with an inverted question mark, so a question is one whole string in each
// language; adding a final \"?\" in code would leave the Spanish one incomplete.
QString AppLocalizations::emailDeleteQuestion() const { return pick(u"¿Eliminar este correo de la bandeja?", u"Delete this email from the inbox?"); }
QString AppLocalizations::emailDeleted() const { return pick(u"Correo eliminado", u"Email deleted"); }
QString AppLocalizations::emailDeleteFailed() const { return pick(u"No se pudo eliminar", u"Couldn't delete"); }
// The browser itself did not open. emailOpenFailed() below is the wider text, for a message that
// could not be shown there for whatever reason.
QString AppLocalizations::emailBrowserFailed() const { return pick(u"No se pudo abrir el navegador", u"Couldn't open the browser"); }
QString AppLocalizations::emailOpenFailed() const { return pick(u"No se pudo abrir el correo en el navegador", u"Couldn't open the email in the browser"); }
QString AppLocalizations::emailDownload() const { return pick(u"Descargar", u"Download"); }
QString AppLocalizations::emailSaveAttachment() const { return pick(u"Guardar adjunto", u"Save attachment"); }
// The path replaces %1 and ends the sentence without a full stop, so it can be copied whole.
// ichatSavedTo() holds the same words as a prefix with a trailing space and expects the path to be
// appended.
QString AppLocalizations::emailSavedTo(const QString &path) const { return pick(u"Guardado en %1", u"Saved to %1").arg(path); }
QString AppLocalizations::emailDownloadFailed() const { return pick(u"No se pudo descargar el adjunto", u"Couldn't download the attachment"); }
// An expired link cannot be mended by trying again, so the text asks for a new message from the
// sender; ichatLinkExpired() repeats both forms for chat.
QString AppLocalizations::emailLinkExpired() const { return pick(u"El enlace del adjunto caducó. Pide que lo envíen de nuevo.", u"The attachment link expired. Ask for it to be sent again."); }
} // namespace tervanis
// Contacts: extension directory, contact detail and listen-in.
QString tervanis::AppLocalizations::contactsTitle() const { return pick(u"Contactos", u"Contacts"); }
QString tervanis::AppLocalizations::contactsExtensionsMode() const { return pick(u"Extensiones", u"Extensions"); }
// An abbreviation used alike in both languages, so it has one literal; convCrm() returns the same
// letters for the conversation screen.
QString tervanis::AppLocalizations::contactsCrmMode() { return QStringLiteral("CRM"); }
// Lists three kinds of thing that can be found, which makes it a promise about the search:
// dropping teams or queues from it has to change this hint.
QString tervanis::AppLocalizations::contactsSearchHint() const { return pick(u"Buscar personas, equipos y colas", u"Search people, teams and queues"); }
QString tervanis::AppLocalizations::contactsEmpty() const { return pick(u"No hay extensiones en el directorio.", u"No extensions in the directory."); }
// The method is named with the British spelling while the text shown is American, \"Favorites\".
// The text is what the user sees, so the name is no guide to it.
QString tervanis::AppLocalizations::contactsFavourites() const { return pick(u"Favoritos", u"Favorites"); }
// contactsRemoveSpeedDial() is the opposite action for the same star; which of the two is shown
// has to follow the stored state, or the label promises the wrong change.
QString tervanis::AppLocalizations::contactsAddSpeedDial() const { return pick(u"Añadir a marcación rápida", u"Add to speed dial"); }
QString tervanis::AppLocalizations::contactsRemoveSpeedDial() const { return pick(u"Quitar de marcación rápida", u"Remove from speed dial"); }
// The name is added with + and not with arg, so a name that contains \"%1\" stays untouched. The
// prefix ends in a space: \"Llamar a \" and \"Ana\" give \"Llamar a Ana\".
QString tervanis::AppLocalizations::contactsCallName(const QString &name) const { return pick(u"Llamar a ", u"Call ") + name; }
QString tervanis::AppLocalizations::contactsPresenceAvailable() const { return pick(u"Disponible", u"Available"); }
// Busy is told as being on a call, the same words as in presenceBusy(). ccStatusBusy() has
// \"Ocupado\" instead, for a status the agent can be in, so the texts are not interchangeable.
QString tervanis::AppLocalizations::contactsPresenceBusy() const { return pick(u"En llamada", u"On a call"); }
QString tervanis::AppLocalizations::contactsPresencePaused() const { return pick(u"En pausa", u"Paused"); }
QString tervanis::AppLocalizations::contactsPresenceOffline() const { return pick(u"Desconectado", u"Offline"); }
QString tervanis::AppLocalizations::contactsSelectTitle() const { return pick(u"Selecciona un contacto", u"Select a contact"); }
// Promises the full customer card behind each entry; contactsNoCrmCard() is the text for a number
// that turns out to have none.
QString tervanis::AppLocalizations::contactsSelectText() const { return pick(u"Elige a alguien de la lista para ver su ficha CRM completa.", u"Pick someone from the list to see their full CRM card."); }
// Written in capitals in the text itself, so it looks like a tag even where the label applies no
// styling; contactsEyebrow() is the same word in ordinary case.
QString tervanis::AppLocalizations::contactsTagFallback() const { return pick(u"CONTACTO", u"CONTACT"); }
QString tervanis::AppLocalizations::contactsCall() const { return pick(u"Llamar", u"Call"); }
// One of four short captions for figures. Two of them, tickets and NPS, have one form, because the
// word is used alike in both languages.
QString tervanis::AppLocalizations::contactsKpiValue() const { return pick(u"Valor", u"Value"); }
QString tervanis::AppLocalizations::contactsKpiTickets() { return QStringLiteral("Tickets"); }
// A known abbreviation that is shown as it is; there is nothing in it for pick to choose.
QString tervanis::AppLocalizations::contactsKpiNps() { return QStringLiteral("NPS"); }
QString tervanis::AppLocalizations::contactsKpiCalls() const { return pick(u"Llamadas", u"Calls"); }
QString tervanis::AppLocalizations::contactsEyebrow() const { return pick(u"Contacto", u"Contact"); }
QString tervanis::AppLocalizations::contactsPhone() const { return pick(u"Teléfono", u"Phone"); }
QString tervanis::AppLocalizations::contactsExtension() const { return pick(u"Extensión", u"Extension"); }
QString tervanis::AppLocalizations::contactsPresence() const { return pick(u"Presencia", u"Presence"); }
QString tervanis::AppLocalizations::contactsEmail() const { return pick(u"Correo", u"Email"); }
// Says that the number is unknown to the CRM, which is a normal result and not an error, so it
// names no cause and suggests no retry.
QString tervanis::AppLocalizations::contactsNoCrmCard() const { return pick(u"Sin ficha CRM para este número.", u"No CRM card for this number."); }
QString tervanis::AppLocalizations::contactsCrmSynced() const { return pick(u"CRM sincronizado · Brevalt Nubrix", u"CRM synced · Brevalt Nubrix"); }
QString tervanis::AppLocalizations::contactsSupervision() const { return pick(u"Supervisión", u"Supervision"); }
// Here the name comes first and the chosen text begins with a space: \"Ana\" gives \"Ana is on a
// call. Connect from your phone:\". The colon at the end announces the three actions that follow.
QString tervanis::AppLocalizations::contactsOnCallConnect(const QString &name) const { return name + pick(u" está en llamada. Engánchate desde tu teléfono:", u" is on a call. Connect from your phone:"); }
// First of three ways to join a call, each with more presence than the one before: listening,
// whispering, barging in. contactsSpyStarted() takes the chosen label as its first word.
QString tervanis::AppLocalizations::contactsSpyListen() const { return pick(u"Escuchar", u"Listen"); }
QString tervanis::AppLocalizations::contactsSpyWhisper() const { return pick(u"Susurrar", u"Whisper"); }
// The supervision page has other words for the same step in supModeBarge(), \"Intervenir\" and
// \"Join\". A change to one does not reach the other.
QString tervanis::AppLocalizations::contactsSpyBarge() const { return pick(u"Irrumpir", u"Barge in"); }
// The listen-in rings the supervisor's own phone, as contactsSpyStarted() says, so without an
// extension there is nothing to ring.
QString tervanis::AppLocalizations::contactsSpyNoExtension() const { return pick(u"No tienes una extensión para recibir la supervisión.", u"You don't have an extension to receive the supervision."); }
// Five parts are joined: label, text, name and the final ellipsis around one choice by language.
// \"Escuchar\" and \"Ana\" give \"Escuchar: llamando a tu teléfono para engancharte a Ana…\". The
// label is passed in ready, so it must come from the same language as this text.
QString tervanis::AppLocalizations::contactsSpyStarted(const QString &modeLabel, const QString &name) const { return modeLabel + pick(u": llamando a tu teléfono para engancharte a ", u": calling your phone to connect you to ") + name + QStringLiteral("…"); }
QString tervanis::AppLocalizations::contactsSpyFailed() const { return pick(u"No se pudo iniciar la supervisión.", u"Couldn't start the supervision."); }
namespace tervanis {

// Dialer and speed dials.
QString AppLocalizations::dialerTitle() const { return pick(u"Teclado", u"Dial pad"); }
// Shown in the empty number field; the pane's own name is dialerTitle(), which matches
// navDialPad().
QString AppLocalizations::dialerNumberHint() const { return pick(u"Marca un número", u"Dial a number"); }
// The counterpart of dialerLiveMatch(): the digits typed so far belong to no one known. It says
// nothing about whether the number can be called.
QString AppLocalizations::dialerNoMatch() const { return pick(u"Sin coincidencia", u"No match"); }
// Closes with a colon and a space, so a reason has to follow. The dial texts such as
// dialNotRegistered() are whole sentences that can stand there.
QString AppLocalizations::dialerCallFailed() const { return pick(u"No se pudo iniciar la llamada: ", u"Couldn't start the call: "); }
// In capitals in both languages, so it must not be passed through a further change of case that
// would alter its accents or its look.
QString AppLocalizations::dialerLiveMatch() const { return pick(u"COINCIDENCIA EN VIVO", u"LIVE MATCH"); }
QString AppLocalizations::dialerCall() const { return pick(u"Llamar", u"Call"); }
// Offers the physical keypad as well as the mouse, so the hint holds only as long as the pane
// takes key presses.
QString AppLocalizations::dialerFooterHint() const { return pick(u"Escribe con el teclado numérico físico o haz clic", u"Type with the physical numeric keypad or click"); }
// The name of the section; speedDialAdd() and speedDialEdit() are the two titles for the dialog
// that fills it, one for a new entry and one for an existing one.
QString AppLocalizations::speedDialCaption() const { return pick(u"Marcación rápida", u"Speed dial"); }
QString AppLocalizations::speedDialAdd() const { return pick(u"Añadir marcación rápida", u"Add speed dial"); }
QString AppLocalizations::speedDialEdit() const { return pick(u"Editar marcación rápida", u"Edit speed dial"); }
// Names the way to the cause: the settings page and its Diagnostics tab, in the words of
// settingsTitle() and settingsTabDiagnostics(). Those three have to be changed together in both
// languages.
QString AppLocalizations::speedDialStorageError() const { return pick(u"No se pudo abrir el almacenamiento local: la marcación rápida no está disponible en este equipo. Revisa Ajustes → Diagnóstico.", u"Could not open local storage: speed dial is unavailable on this computer. See Settings → Diagnostics."); }
// Describes two ways to add an entry, the plus button here and the star in Contacts. The quotation
// marks follow the language, angle quotes in Spanish and curly ones in English, so the text cannot
// be built from one template.
QString AppLocalizations::speedDialEmpty() const { return pick(u"Aún no tienes marcaciones rápidas. Añade una con «+», o marca una extensión con la estrella en Contactos.", u"No speed dials yet. Add one with “+”, or star an extension in Contacts."); }
QString AppLocalizations::speedDialName() const { return pick(u"Nombre", u"Name"); }
// Accepts either a full number or an extension, and the label says so, because a short number
// would otherwise look like a mistake.
QString AppLocalizations::speedDialNumber() const { return pick(u"Número o extensión", u"Number or extension"); }
QString AppLocalizations::speedDialCancel() const { return pick(u"Cancelar", u"Cancel"); }
QString AppLocalizations::speedDialSave() const { return pick(u"Guardar", u"Save"); }
QString AppLocalizations::speedDialOptions() const { return pick(u"Opciones", u"Options"); }
// The short form for a menu entry; speedDialEdit() is the longer title of the dialog it opens.
QString AppLocalizations::speedDialEditAction() const { return pick(u"Editar", u"Edit"); }
QString AppLocalizations::speedDialDeleteAction() const { return pick(u"Eliminar", u"Delete"); }
// Set before a number with no further space: \"101\" behind it gives \"Ext. 101\". The
// abbreviation is the same in both languages.
QString AppLocalizations::speedDialExtensionPrefix() { return QStringLiteral("Ext. "); }

} // namespace tervanis

// Internal chat and the conversations section.
namespace tervanis {
// convChannelChat() carries the same pair as the name of the channel, so a renamed chat needs both
// lines.
QString AppLocalizations::ichatTitle() const { return pick(u"Chat interno", u"Internal chat"); }
// One label for both kinds of new room, since the choice between them is made afterwards with
// ichatDirectMode() and ichatGroupMode().
QString AppLocalizations::ichatNewChatOrGroup() const { return pick(u"Nuevo chat o grupo", u"New chat or group"); }
QString AppLocalizations::ichatRefresh() const { return pick(u"Actualizar", u"Refresh"); }
QString AppLocalizations::ichatNoRooms() const { return pick(u"No tienes salas de chat interno.", u"You have no internal chat rooms."); }
// Begins with a space because the number stands before it: \"5\" gives \"5 miembros\". The space
// lives in the text and must not be added again by the caller.
QString AppLocalizations::ichatMembersSuffix() const { return pick(u" miembros", u" members"); }
// Title for the group form of the dialog; ichatNewDirect() is the title for a single user. Which
// one is shown depends on the chosen mode.
QString AppLocalizations::ichatNewGroup() const { return pick(u"Nuevo grupo", u"New group"); }
QString AppLocalizations::ichatNewDirect() const { return pick(u"Nuevo mensaje directo", u"New direct message"); }
QString AppLocalizations::ichatDirectMode() const { return pick(u"Directo", u"Direct"); }
QString AppLocalizations::ichatGroupMode() const { return pick(u"Grupo", u"Group"); }
QString AppLocalizations::ichatClose() const { return pick(u"Cerrar", u"Close"); }
QString AppLocalizations::ichatGroupName() const { return pick(u"Nombre del grupo", u"Group name"); }
QString AppLocalizations::ichatSearchUser() const { return pick(u"Buscar usuario", u"Search user"); }
// The list could not be read, as opposed to ichatNoOtherUsers(), where it was read and holds
// nobody else, and to ichatNoUserMatches(), where the search hides them all. Three empty lists,
// three reasons.
QString AppLocalizations::ichatUsersFailed() const { return pick(u"No se pudieron cargar los usuarios", u"Could not load users"); }
QString AppLocalizations::ichatNoOtherUsers() const { return pick(u"No hay otros usuarios disponibles para chatear", u"No other users available to chat with"); }
// Speaks of the search and not of the directory, so it fits only when text has been typed;
// clearing the field brings the users back.
QString AppLocalizations::ichatNoUserMatches() const { return pick(u"Ningún usuario coincide con la búsqueda", u"No user matches your search"); }
// Replaces the button's text while the room is being made, for a group as well as for a direct
// chat, so it names neither.
QString AppLocalizations::ichatCreating() const { return pick(u"Creando…", u"Creating…"); }
// The button for a group; ichatOpenChat() is the one for a direct chat. The difference in the verb
// tells that a direct chat may already exist.
QString AppLocalizations::ichatCreateGroup() const { return pick(u"Crear grupo", u"Create group"); }
QString AppLocalizations::ichatOpenChat() const { return pick(u"Abrir chat", u"Open chat"); }
// A group needs two things at once, a name and members, so one request names both;
// ichatChooseUser() is enough for a direct chat.
QString AppLocalizations::ichatNameAndMembers() const { return pick(u"Pon nombre y elige miembros", u"Enter a name and choose members"); }
QString AppLocalizations::ichatChooseUser() const { return pick(u"Elige un usuario", u"Choose a user"); }
// The same failure text for a group and for a direct chat; the Spanish form and the English one
// both say just \"chat\".
QString AppLocalizations::ichatCreateFailed() const { return pick(u"No se pudo crear el chat", u"Could not create the chat"); }
QString AppLocalizations::ichatSelectRoom() const { return pick(u"Selecciona una sala", u"Select a room"); }
QString AppLocalizations::ichatSelectRoomText() const { return pick(u"Elige una sala del chat interno para ver los mensajes.", u"Choose an internal chat room to view the messages."); }
QString AppLocalizations::ichatDirectMessage() const { return pick(u"Mensaje directo", u"Direct message"); }
// Gives the file type in the label, so it has to match the format that is really written.
// ichatDownloadChat() is the same action without the type.
QString AppLocalizations::ichatDownloadChatTxt() const { return pick(u"Descargar chat (.txt)", u"Download chat (.txt)"); }
// Invites the user to write, so it suits a room where writing is allowed; convNoMessages() is the
// neutral text for a customer conversation.
QString AppLocalizations::ichatNoMessages() const { return pick(u"Sin mensajes. Escribe el primero.", u"No messages yet. Write the first one."); }
// Stands in for a picture, as in a preview where just text fits; ichatFile() does the same for
// other attachments.
QString AppLocalizations::ichatImage() const { return pick(u"Imagen", u"Image"); }
QString AppLocalizations::ichatFile() const { return pick(u"Archivo", u"File"); }
QString AppLocalizations::ichatDownload() const { return pick(u"Descargar", u"Download"); }
// About one picture that did not arrive; the message around it is still there, which is why the
// text is not about the chat.
QString AppLocalizations::ichatImageFailed() const { return pick(u"No se pudo cargar la imagen", u"Could not load the image"); }
QString AppLocalizations::ichatAttachFile() const { return pick(u"Adjuntar archivo", u"Attach file"); }
QString AppLocalizations::ichatTypeMessage() const { return pick(u"Escribe un mensaje", u"Type a message"); }
QString AppLocalizations::ichatSendFailed() const { return pick(u"No se pudo enviar el mensaje", u"Could not send the message"); }
// Leaves room for the reason behind its colon. ichatAttachFailed() and ichatDownloadFailed() end
// in the same way, so a reason can be appended to each of the three alike.
QString AppLocalizations::ichatPickerFailed() const { return pick(u"No se pudo abrir el selector de archivos: ", u"Could not open the file picker: "); }
// The picker gave back a file without a usable local path, which is a different thing from a
// picker that did not open.
QString AppLocalizations::ichatNoFilePath() const { return pick(u"No se pudo leer la ruta del archivo", u"Could not read the file path"); }
// The upload was accepted but the answer had no address in it, and without an address there is
// nothing to put into the message.
QString AppLocalizations::ichatNoFileUrl() const { return pick(u"El servidor no devolvió una URL para el archivo", u"The server did not return a URL for the file"); }
QString AppLocalizations::ichatAttachFailed() const { return pick(u"No se pudo adjuntar: ", u"Could not attach: "); }
// Progress text that takes part in a sequence: this while the file arrives, then ichatSavedTo()
// with the path, or ichatDownloadFailed() with the reason.
QString AppLocalizations::ichatDownloading() const { return pick(u"Descargando…", u"Downloading…"); }
// Title for choosing the place on disk; ichatDownload() is the action that leads there.
QString AppLocalizations::ichatSaveFile() const { return pick(u"Guardar archivo", u"Save file"); }
// A prefix with a trailing space, to be followed by the path. emailSavedTo() makes the same
// sentence with a marker and takes the path itself.
QString AppLocalizations::ichatSavedTo() const { return pick(u"Guardado en ", u"Saved to "); }
QString AppLocalizations::ichatDownloadFailed() const { return pick(u"No se pudo descargar: ", u"Could not download: "); }
QString AppLocalizations::ichatLinkExpired() const { return pick(u"El enlace del adjunto caducó. Pide que lo envíen de nuevo.", u"The attachment link expired. Ask for it to be sent again."); }
// Says why no file was made: an empty room would give an export with a heading and no lines.
QString AppLocalizations::ichatNothingToExport() const { return pick(u"No hay mensajes que exportar.", u"There are no messages to export."); }
// First line of an exported chat, completed by the name of the room after the colon. It is text
// for a file and not for a screen, so it has to make sense without the window around it.
QString AppLocalizations::ichatExportHeading() const { return pick(u"Chat interno: ", u"Internal chat: "); }
// Followed by the moment of the export. convTranscriptExported() has the same pair for customer
// conversations, so the two kinds of file stay alike only if both are changed.
QString AppLocalizations::ichatExported() const { return pick(u"Exportado: ", u"Exported: "); }
// Stands for the signed-in user in place of a name; meetingChatMe() does the same in meetings. The
// other side gets ichatUser() when no name is known.
QString AppLocalizations::ichatMe() const { return pick(u"Yo", u"Me"); }
QString AppLocalizations::ichatUser() const { return pick(u"Usuario", u"User"); }
QString AppLocalizations::ichatDownloadChat() const { return pick(u"Descargar chat", u"Download chat"); }
// Says \"chat\" where ichatSavedTo() speaks of no object, so the user can tell a saved
// conversation from a saved attachment.
QString AppLocalizations::ichatChatSavedTo() const { return pick(u"Chat guardado en ", u"Chat saved to "); }
QString AppLocalizations::ichatChatDownloadFailed() const { return pick(u"No se pudo descargar el chat", u"Could not download the chat"); }
QString AppLocalizations::ichatSend() const { return pick(u"Enviar", u"Send"); }
// The same pair as convTitle(): the two methods name the same section and have to be kept equal by
// hand.
QString AppLocalizations::chatInboxTitle() const { return pick(u"Conversaciones", u"Conversations"); }
// Describes a whole feature as absent from this version, not a failed request, so it offers no
// retry.
QString AppLocalizations::chatInboxUnavailable() const { return pick(u"La bandeja de conversaciones de clientes no está disponible en esta versión.", u"The customer conversations inbox is not available in this version."); }
// Call screens: overlay, registration pill, call bar, transfer sheet, wrap-up, live AI, connection bars.
QString AppLocalizations::callRegOnline() const { return pick(u"En línea", u"Online"); }
// The registration is under way. connRegistering() shows the same words on the settings page, so a
// state reads alike in both places only while the two lines agree.
QString AppLocalizations::callRegConnecting() const { return pick(u"Conectando…", u"Connecting…"); }
// Blunt and short because it has to fit a pill; connFailedHint() is where the cause and the remedy
// are explained.
QString AppLocalizations::callRegFailed() const { return pick(u"SIP caído", u"SIP down"); }
// Not registered is the state of rest, without an attempt or an error, and so it has its own word
// beside the failed one.
QString AppLocalizations::callRegUnregistered() const { return pick(u"Sin registrar", u"Not registered"); }
// Put before one of the state words above: with \"En línea\" it reads \"Registro SIP: En línea\".
// The state keeps its capital, since it is a label used as it is.
QString AppLocalizations::callRegTooltipPrefix() const { return pick(u"Registro SIP: ", u"SIP registration: "); }
// The badges are written in capitals, while callCtrlHold() names the button in ordinary case. The
// one tells a state, the other an action.
QString AppLocalizations::callBadgeOnHold() const { return pick(u"EN ESPERA", u"ON HOLD"); }
QString AppLocalizations::callBadgeMuted() const { return pick(u"SILENCIADO", u"MUTED"); }
// Claims that the call is encrypted. callBadgeHdVoicePlain() is the text without that claim, so
// the choice between them has to follow what the call really uses.
QString AppLocalizations::callBadgeHdVoice() const { return pick(u"Voz HD · cifrada", u"HD voice · encrypted"); }
QString AppLocalizations::callBadgeRecording() const { return pick(u"Grabando", u"Recording"); }
// Has no singular: it is worded for more than one call, so 2 gives \"2 líneas\". For a single call
// the count would read wrongly, and the badge has nothing to tell then.
QString AppLocalizations::callBadgeLines(int count) const { return pick(u"%1 líneas", u"%1 lines").arg(count); }
QString AppLocalizations::callCtrlMute() const { return pick(u"Silenciar", u"Mute"); }
QString AppLocalizations::callCtrlHold() const { return pick(u"Espera", u"Hold"); }
// \"Teclado\" is also the Spanish for navDialPad(), but the English differs: \"Keypad\" for tones
// during a call and \"Dial pad\" for the page that starts one.
QString AppLocalizations::callCtrlKeypad() const { return pick(u"Teclado", u"Keypad"); }
QString AppLocalizations::callCtrlTransfer() const { return pick(u"Transferir", u"Transfer"); }
// Changes between two calls, so it makes sense only with a second one present, as do
// callCtrlConference() and callCtrlPass().
QString AppLocalizations::callCtrlSwap() const { return pick(u"Alternar", u"Swap"); }
QString AppLocalizations::callCtrlConference() const { return pick(u"Conferencia", u"Conference"); }
// Hands one call to the other party and leaves, the last step of an attended transfer;
// callMsgCalling() names this button, so the words have to match.
QString AppLocalizations::callCtrlPass() const { return pick(u"Pasar", u"Pass"); }
QString AppLocalizations::callCtrlAdd() const { return pick(u"Agregar", u"Add"); }
QString AppLocalizations::callCtrlLiveAi() const { return pick(u"IA en vivo", u"Live AI"); }
QString AppLocalizations::callCtrlRecord() const { return pick(u"Grabar", u"Record"); }
// Ends the recording that callCtrlRecord() started. The label does not say what stops, so it
// depends on taking the place of the record button.
QString AppLocalizations::callCtrlStop() const { return pick(u"Detener", u"Stop"); }
// Tells the next step by naming the buttons of callCtrlConference() and callCtrlPass() in the same
// words. With \"Ana\" the English begins \"Calling Ana — then tap Conference or Pass\"; the label
// is filled into %1, so both forms need the marker.
QString AppLocalizations::callMsgCalling(const QString &label) const { return pick(u"Llamando a %1 — luego pulsa Conferencia o Pasar", u"Calling %1 — then tap Conference or Pass").arg(label); }
// A finished transfer, to be shown once success is known; callMsgTransferring() with its ellipsis
// is for the time before that.
QString AppLocalizations::callMsgTransferred(const QString &label) const { return pick(u"Llamada transferida a %1", u"Call transferred to %1").arg(label); }
QString AppLocalizations::callMsgTransferring(const QString &label) const { return pick(u"Transfiriendo a %1…", u"Transferring to %1…").arg(label); }
// Neither success nor failure: the result did not come. Saying \"failed\" here would make the user
// repeat a transfer that may have worked.
QString AppLocalizations::callMsgTransferUnreported() const { return pick(u"El otro extremo no informó el resultado de la transferencia.", u"The other end did not report the transfer's result."); }
// Says that both calls hear each other, which is what sets a conference apart from two calls with
// one on hold.
QString AppLocalizations::callMsgConferenceActive() const { return pick(u"Conferencia activa — las dos llamadas se escuchan entre sí", u"Conference active — both calls can hear each other"); }
QString AppLocalizations::callMsgAttendedDone() const { return pick(u"Transferencia atendida completada", u"Attended transfer completed"); }
QString AppLocalizations::callMsgRecordFailed() const { return pick(u"No se pudo grabar.", u"Could not record."); }
// The same voice quality as callBadgeHdVoice() with the second half left out, for a call where
// encryption is not to be claimed.
QString AppLocalizations::callBadgeHdVoicePlain() const { return pick(u"Voz HD", u"HD voice"); }
// The first of three refusals with their own text; callRefusedOther() takes the rest and shows the
// code, so a rare reason is not hidden.
QString AppLocalizations::callRefusedBusy() const { return pick(u"El destino está ocupado.", u"The destination is busy."); }
QString AppLocalizations::callRefusedDeclined() const { return pick(u"El destino rechazó la llamada.", u"The destination declined the call."); }
QString AppLocalizations::callRefusedNoAnswer() const { return pick(u"El destino no contestó.", u"The destination did not answer."); }
// The SIP status is printed in the text, so support can tell one refusal from another: 503 gives
// \"The destination did not take the call (SIP 503).\". Statuses with a clear meaning to the user
// have the texts above.
QString AppLocalizations::callRefusedOther(int sipStatus) const { return pick(u"El destino no aceptó la llamada (SIP %1).", u"The destination did not take the call (SIP %1).").arg(sipStatus); }
// Adds that the call is still with the user, since after a failed transfer the worry is whether
// the caller was lost.
QString AppLocalizations::callFailTransfer() const { return pick(u"La transferencia no se hizo: la llamada sigue contigo.", u"The transfer did not go through: the call is still with you."); }
// Speaks of tones and not of DTMF, the word in the method's name, because that is what the user
// pressed and heard.
QString AppLocalizations::callFailDtmf() const { return pick(u"No se pudieron enviar los tonos.", u"The tones could not be sent."); }
QString AppLocalizations::callFailMerge() const { return pick(u"No se pudieron unir las llamadas.", u"The calls could not be joined."); }
// Explains a refusal to answer by another call: answering while the first could not be held would
// have put two conversations on top of each other.
QString AppLocalizations::callFailHoldOthers() const { return pick(u"No se contestó: la otra llamada no quedó en espera.", u"Not answered: the other call could not be put on hold."); }
QString AppLocalizations::callFailAnswer() const { return pick(u"No se pudo contestar la llamada.", u"The call could not be answered."); }
// For a reason with no text of its own. It is filled in as it comes, so it keeps whatever language
// it was written in.
QString AppLocalizations::callFailOther(const QString &reason) const { return pick(u"La acción no se completó: %1", u"The action did not complete: %1").arg(reason); }
// The sheet has two titles: this when it adds a call and callCtrlTransfer() when it passes one on.
QString AppLocalizations::callAddCallTitle() const { return pick(u"Agregar llamada", u"Add call"); }
QString AppLocalizations::callTransferSearchHint() const { return pick(u"Buscar o marcar un número", u"Search or dial a number"); }
// A blind transfer sends the call on without talking first; callTransferAttended() speaks to the
// destination before. campAttendedOff() describes the same choice in a sentence, with \"ciega\" in
// Spanish and not \"no atendida\".
QString AppLocalizations::callTransferBlind() const { return pick(u"No atendida", u"Blind"); }
QString AppLocalizations::callTransferAttended() const { return pick(u"Atendida", u"Attended"); }
// Offers to dial exactly what was typed when it is not in the lists. The angle quotes appear in
// the English form as well, unlike in speedDialEmpty().
QString AppLocalizations::callTransferDial(const QString &label) const { return pick(u"Marcar «%1»", u"Dial «%1»").arg(label); }
// Heading over the extensions in the search results; callTransferQueues() heads the second group,
// since a call can go to a queue as well as to a person.
QString AppLocalizations::callTransferPeople() const { return pick(u"Personas", u"People"); }
QString AppLocalizations::callTransferQueues() const { return pick(u"Colas", u"Queues"); }
// The calls of arg are chained: the first fills %1 with the number waiting and the second fills
// %2. The last % has no digit behind it and stays, so 3 and 80 give \"3 en espera · SLA 80%\".
// Both values are numbers, so the first cannot bring in a new marker.
QString AppLocalizations::callTransferQueueSubtitle(qint64 waiting, qint64 serviceLevel) const { return pick(u"%1 en espera · SLA %2%", u"%1 waiting · SLA %2%").arg(waiting).arg(serviceLevel); }
QString AppLocalizations::callWrapUpTitle() const { return pick(u"Cierre de llamada", u"Call wrap-up"); }
// \"TIPIFICACIÓN\" is the word used here for a disposition, while the campaign page and the
// quality panel say \"Disposición\". English has one word for both, so a search for it finds texts
// with two Spanish terms.
QString AppLocalizations::callWrapUpDisposition() const { return pick(u"TIPIFICACIÓN", u"DISPOSITION"); }
// The catalogue did not load, so there is nothing to choose from; callWrapUpSelectHint() is the
// text for when it did.
QString AppLocalizations::callWrapUpCatalogFailed() const { return pick(u"No se pudo cargar el catálogo de tipificación.", u"Could not load the disposition catalog."); }
QString AppLocalizations::callWrapUpSelectHint() const { return pick(u"Selecciona una tipificación", u"Select a disposition"); }
QString AppLocalizations::callWrapUpNote() const { return pick(u"NOTA", u"NOTE"); }
// Warns before the user types: without a contact in the CRM the note has nowhere to go and just
// the disposition is saved. callWrapUpNote() is the caption when a contact exists.
QString AppLocalizations::callWrapUpNoteNoCrm() const { return pick(u"NOTA (sin contacto CRM — solo tipificación)", u"NOTE (no CRM contact — disposition only)"); }
// Shown in the empty note field; it suggests a summary of the call, which is what the note is read
// for later.
QString AppLocalizations::callWrapUpNoteHint() const { return pick(u"Resumen de la llamada…", u"Call summary…"); }
// Leaves without saving. callWrapUpSave() is the other way out, and the user has no third one
// named here.
QString AppLocalizations::callWrapUpSkip() const { return pick(u"Omitir", u"Skip"); }
QString AppLocalizations::callWrapUpSave() const { return pick(u"Guardar", u"Save"); }
QString AppLocalizations::callWrapUpSaved() const { return pick(u"Cierre de llamada guardado", u"Call wrap-up saved"); }
QString AppLocalizations::callWrapUpSaveFailed() const { return pick(u"No se pudo guardar el cierre", u"Could not save the wrap-up"); }
QString AppLocalizations::callLiveAssistant() const { return pick(u"Asistente en vivo", u"Live assistant"); }
// Fills the panel while nothing has been heard yet, and promises two things, the transcript and
// the suggestions, whose headings follow below.
QString AppLocalizations::callLiveListening() const { return pick(u"Escuchando la llamada… la transcripción y las sugerencias aparecerán aquí.", u"Listening to the call… transcript and suggestions will appear here."); }
QString AppLocalizations::callLiveSuggestions() const { return pick(u"Sugerencias", u"Suggestions"); }
QString AppLocalizations::callLiveTranscript() const { return pick(u"Transcripción", u"Transcript"); }
// The speaker on this side of the call; callLiveCustomer() is the other. The transcript uses these
// words in place of names.
QString AppLocalizations::callLiveYou() const { return pick(u"Tú", u"You"); }
QString AppLocalizations::callLiveCustomer() const { return pick(u"Cliente", u"Customer"); }
// The three moods of callSentiment repeat the pairs of sentimentPositive() and its neighbours,
// which serve recordings. Rewording one set leaves the other as it was.
QString AppLocalizations::callSentimentPositive() const { return pick(u"Positivo", u"Positive"); }
QString AppLocalizations::callSentimentNeutral() const { return pick(u"Neutral", u"Neutral"); }
QString AppLocalizations::callSentimentNegative() const { return pick(u"Negativo", u"Negative"); }
QString AppLocalizations::callConnectionQuality() const { return pick(u"Calidad de conexión", u"Connection quality"); }
// The lowest state of the connection bars: no quality can be given because there is nothing to
// measure.
QString AppLocalizations::callConnectionNone() const { return pick(u"Sin conexión", u"No connection"); }
// Conversations: inbox, open conversation, thread, composer and their dialogs.
QString AppLocalizations::convChannelWhatsapp() const { return QStringLiteral("WhatsApp"); }
// Channels with a brand name have one literal, while the ones named by an ordinary word, like
// this, go through pick. That is why methods of both kinds stand in this group.
QString AppLocalizations::convChannelVoice() const { return pick(u"Voz", u"Voice"); }
// Told apart from convChannelChat() by the Spanish and the English alike: this is the chat on a
// web page, the other the one between colleagues.
QString AppLocalizations::convChannelWebchat() const { return pick(u"Chat web", u"Web chat"); }
QString AppLocalizations::convChannelSms() const { return QStringLiteral("SMS"); }
// Stays \"Email\" in Spanish as well, although the mail pane calls it \"Correo\". The channel list
// and the mail section therefore use two words.
QString AppLocalizations::convChannelEmail() const { return QStringLiteral("Email"); }
QString AppLocalizations::convChannelChat() const { return pick(u"Chat interno", u"Internal chat"); }
QString AppLocalizations::convChannelFacebook() const { return QStringLiteral("Facebook"); }
QString AppLocalizations::convChannelTelegram() const { return QStringLiteral("Telegram"); }
QString AppLocalizations::convChannelInstagram() const { return QStringLiteral("Instagram"); }
// Equal to chatInboxTitle() in both forms, and recentsModeConversations() repeats them for the
// history, so three lines share one name.
QString AppLocalizations::convTitle() const { return pick(u"Conversaciones", u"Conversations"); }
// Opens the form that convSendFrom() and convDestinationPhone() label; convCreateWhatsappGroup()
// opens the one for groups.
QString AppLocalizations::convNewWhatsappMessage() const { return pick(u"Nuevo mensaje de WhatsApp", u"New WhatsApp message"); }
QString AppLocalizations::convCreateWhatsappGroup() const { return pick(u"Crear grupo de WhatsApp", u"Create WhatsApp group"); }
QString AppLocalizations::convRefresh() const { return pick(u"Actualizar", u"Refresh"); }
QString AppLocalizations::convSearchHint() const { return pick(u"Buscar conversación…", u"Search conversation…"); }
// Limits the statement to the chosen channel, since other channels may well hold conversations.
QString AppLocalizations::convNoConversations() const { return pick(u"No hay conversaciones en este canal.", u"No conversations in this channel."); }
// In lower case because it is a remark beside other data and not a label of its own, like
// convTyping() and convInternalNoteMark().
QString AppLocalizations::convUnassigned() const { return pick(u"sin asignar", u"unassigned"); }
QString AppLocalizations::convTabAll() const { return pick(u"Todas", u"All"); }
// The user's own conversations; convTabAll() and convTabWaiting() are the other two views of the
// same list.
QString AppLocalizations::convTabMine() const { return pick(u"Mías", u"Mine"); }
QString AppLocalizations::convTabWaiting() const { return pick(u"En espera", u"Waiting"); }
// Same pair as convTabWaiting(), kept apart because one names a filter and the other the state of
// one conversation.
QString AppLocalizations::convStatusWaiting() const { return pick(u"En espera", u"Waiting"); }
// Singular and feminine for one conversation, where leadsOpen() has \"Abiertos\" for deals. Both
// are \"Open\" in English, so the Spanish form shows which is meant.
QString AppLocalizations::convStatusOpen() const { return pick(u"Abierta", u"Open"); }
QString AppLocalizations::convStatusClosed() const { return pick(u"Cerrada", u"Closed"); }
QString AppLocalizations::convSelectConversation() const { return pick(u"Selecciona una conversación", u"Select a conversation"); }
// The Spanish text calls the list \"inbox\" as the English one does, although the pane is headed
// \"Conversaciones\".
QString AppLocalizations::convSelectConversationText() const { return pick(u"Elige una conversación del inbox para ver el hilo y responder.", u"Choose a conversation from the inbox to view the thread and reply."); }
// The bracket names the file format, as in ichatDownloadChatTxt(); a different format needs both
// labels changed.
QString AppLocalizations::convDownloadChatTxt() const { return pick(u"Descargar chat (.txt)", u"Download chat (.txt)"); }
QString AppLocalizations::convDocuments() const { return pick(u"Documentos", u"Documents"); }
QString AppLocalizations::convForms() const { return pick(u"Formularios", u"Forms"); }
QString AppLocalizations::convKnowledgeBase() const { return pick(u"Base de conocimiento", u"Knowledge base"); }
QString AppLocalizations::convAiAssistant() const { return pick(u"Asistente IA", u"AI Assistant"); }
QString AppLocalizations::convCustomerCard() const { return pick(u"Ficha del cliente", u"Customer card"); }
QString AppLocalizations::convCrm() const { return QStringLiteral("CRM"); }
// Leads to the actions that follow: transfer, priority, internal note and close.
QString AppLocalizations::convMoreActions() const { return pick(u"Más acciones", u"More actions"); }
QString AppLocalizations::convTransfer() const { return pick(u"Transferir", u"Transfer"); }
QString AppLocalizations::convPriority() const { return pick(u"Prioridad", u"Priority"); }
// Names the action and heads its dialog; convInternalNoteMark() is the lower-case remark on a note
// already in the thread.
QString AppLocalizations::convInternalNote() const { return pick(u"Nota interna", u"Internal note"); }
QString AppLocalizations::convClose() const { return pick(u"Cerrar", u"Close"); }
QString AppLocalizations::convAccepted() const { return pick(u"Conversación aceptada", u"Conversation accepted"); }
// One short failure for each step, so that a refused accept is not read as a refused conversation:
// convRejected() is a success and convRejectFailed() is not.
QString AppLocalizations::convAcceptFailed() const { return pick(u"No se pudo aceptar", u"Could not accept"); }
QString AppLocalizations::convRejected() const { return pick(u"Conversación rechazada", u"Conversation rejected"); }
QString AppLocalizations::convRejectFailed() const { return pick(u"No se pudo rechazar", u"Could not reject"); }
// Shown over a conversation that nobody has taken yet, with convReject() and convAccept() as the
// two answers to it.
QString AppLocalizations::convWaitingBar() const { return pick(u"Conversación en espera", u"Conversation waiting"); }
QString AppLocalizations::convReject() const { return pick(u"Rechazar", u"Reject"); }
QString AppLocalizations::convAccept() const { return pick(u"Aceptar", u"Accept"); }
QString AppLocalizations::convSendFailed() const { return pick(u"No se pudo enviar el mensaje", u"Could not send the message"); }
// An attachment has three texts in turn: this while it travels, convAttachmentSent() when it
// arrived and convAttachmentFailed() when it did not. A message without a file has just
// convSendFailed().
QString AppLocalizations::convSendingAttachment() const { return pick(u"Enviando adjunto…", u"Sending attachment…"); }
QString AppLocalizations::convAttachmentSent() const { return pick(u"Adjunto enviado", u"Attachment sent"); }
QString AppLocalizations::convAttachmentFailed() const { return pick(u"No se pudo enviar el adjunto", u"Could not send the attachment"); }
// Tells the agent that the customer does not see the note, which decides what can be written
// there. It has to stay true to where notes are sent.
QString AppLocalizations::convNoteHint() const { return pick(u"Solo visible para agentes", u"Only visible to agents"); }
QString AppLocalizations::convNoteAdded() const { return pick(u"Nota interna agregada", u"Internal note added"); }
QString AppLocalizations::convNoteFailed() const { return pick(u"No se pudo agregar la nota", u"Could not add the note"); }
QString AppLocalizations::convCancel() const { return pick(u"Cancelar", u"Cancel"); }
QString AppLocalizations::convSave() const { return pick(u"Guardar", u"Save"); }
QString AppLocalizations::convNoMessages() const { return pick(u"Sin mensajes en esta conversación.", u"No messages in this conversation."); }
// Marks a note among the messages, so it can be told from a reply that the customer received.
QString AppLocalizations::convInternalNoteMark() const { return pick(u"nota interna", u"internal note"); }
// The paper clip is outside the basic plane, so it takes two UTF-16 units in the string: cutting
// the text by length after one of them would leave half a character. It stands in when the picture
// itself cannot be shown.
QString AppLocalizations::convImageFallback() const { return pick(u"📎 Imagen", u"📎 Image"); }
// The three texts follow a message on its way: sent, delivered, read. Each says more than the one
// before, so showing a later one too early would claim too much.
QString AppLocalizations::convTickSent() const { return pick(u"Enviado", u"Sent"); }
QString AppLocalizations::convTickDelivered() const { return pick(u"Entregado", u"Delivered"); }
QString AppLocalizations::convTickRead() const { return pick(u"Leído", u"Read"); }
// Lower case with an ellipsis, because the name of the person typing goes before it or stands
// nearby.
QString AppLocalizations::convTyping() const { return pick(u"escribiendo…", u"typing…"); }
QString AppLocalizations::convAttachImageOrFile() const { return pick(u"Adjuntar imagen o archivo", u"Attach image or file"); }
QString AppLocalizations::convQuickReplies() const { return pick(u"Respuestas rápidas", u"Quick replies"); }
QString AppLocalizations::convWriteReply() const { return pick(u"Escribe una respuesta", u"Write a reply"); }
// With several numbers connected the program cannot tell which one to send from, so the bracket
// explains that a session means a number.
QString AppLocalizations::convChooseSession() const { return pick(u"Elige la sesión de WhatsApp (número).", u"Choose the WhatsApp session (number)."); }
// Names the country code as part of a valid number, and convPhoneHelp() gives an example of one. A
// local number without it does not satisfy the request.
QString AppLocalizations::convInvalidPhone() const { return pick(u"Escribe un teléfono válido con código de país.", u"Enter a valid phone number with country code."); }
QString AppLocalizations::convEnterMessage() const { return pick(u"Escribe el mensaje.", u"Enter the message."); }
// Takes the destination behind its trailing space; in the same way recentsSmsTitle() and
// videoInvitationSentTo() leave the end open.
QString AppLocalizations::convMessageSentTo() const { return pick(u"Mensaje enviado a ", u"Message sent to "); }
// Suggests checking the session, the likeliest thing to be lost between opening the form and
// sending.
QString AppLocalizations::convWaSendFailed() const { return pick(u"No se pudo enviar. Verifica que la sesión esté conectada.", u"Could not send. Check that the session is connected."); }
// The list of sessions could not be read; convNoSessionMessage() is for a list that was read and
// holds none that is connected. The remedy differs, so the texts do.
QString AppLocalizations::convSessionsFailed() const { return pick(u"No se pudieron cargar las sesiones de WhatsApp.", u"Could not load WhatsApp sessions."); }
QString AppLocalizations::convNoSessionMessage() const { return pick(u"No hay ninguna sesión de WhatsApp conectada. Conecta un número antes de enviar.", u"No WhatsApp session is connected. Connect a number before sending."); }
// The same obstacle as in convNoSessionMessage() with another ending, as each names the action
// that has to wait. A template with a marker would need the verb in each language anyway.
QString AppLocalizations::convNoSessionGroup() const { return pick(u"No hay ninguna sesión de WhatsApp conectada. Conecta un número antes de crear un grupo.", u"No WhatsApp session is connected. Connect a number before creating a group."); }
QString AppLocalizations::convSendFrom() const { return pick(u"Enviar desde (número)", u"Send from (number)"); }
QString AppLocalizations::convWhatsappNumber() const { return pick(u"Número de WhatsApp", u"WhatsApp number"); }
QString AppLocalizations::convDestinationPhone() const { return pick(u"Teléfono destino", u"Destination phone"); }
// 52 is the code given as an example, for the country named behind it. It shows the form to type
// and sets no limit to that country.
QString AppLocalizations::convPhoneHelp() const { return pick(u"Con código de país (52 México)", u"With country code (52 Mexico)"); }
QString AppLocalizations::convMessage() const { return pick(u"Mensaje", u"Message"); }
// The button of the form, replaced by convSending() while the message is on its way.
QString AppLocalizations::convSend() const { return pick(u"Enviar", u"Send"); }
QString AppLocalizations::convSending() const { return pick(u"Enviando…", u"Sending…"); }
QString AppLocalizations::convNewWhatsappGroup() const { return pick(u"Nuevo grupo de WhatsApp", u"New WhatsApp group"); }
QString AppLocalizations::convGroupName() const { return pick(u"Nombre del grupo", u"Group name"); }
// Each language has its own lead-in and its own order of words for the example, so the whole hint
// is translated and not just the first part.
QString AppLocalizations::convGroupNameHint() const { return pick(u"Ej. Soporte VIP", u"e.g. VIP Support"); }
QString AppLocalizations::convParticipants() const { return pick(u"Participantes", u"Participants"); }
// Two rules in one line: a country code on each number and commas between them. The splitting code
// has to follow the second, convAddParticipant() complains when nothing is left.
QString AppLocalizations::convParticipantsHelp() const { return pick(u"Teléfonos con código de país, separados por coma", u"Phone numbers with country code, comma-separated"); }
QString AppLocalizations::convCreateGroup() const { return pick(u"Crear grupo", u"Create group"); }
QString AppLocalizations::convCreating() const { return pick(u"Creando…", u"Creating…"); }
QString AppLocalizations::convEnterGroupName() const { return pick(u"Escribe el nombre del grupo.", u"Enter the group name."); }
// Asks for one participant at least, and for a phone, since a name alone cannot be invited.
QString AppLocalizations::convAddParticipant() const { return pick(u"Agrega al menos un participante con su teléfono.", u"Add at least one participant with their phone number."); }
QString AppLocalizations::convGroupFailed() const { return pick(u"No se pudo crear el grupo. Verifica que la sesión esté conectada.", u"Could not create the group. Check that the session is connected."); }
QString AppLocalizations::convTags() const { return pick(u"Etiquetas", u"Tags"); }
// Button that opens the list of tags; convNoTags() is what the user finds there when none have
// been set up.
QString AppLocalizations::convAddTag() const { return pick(u"Agregar etiqueta", u"Add tag"); }
QString AppLocalizations::convNoTags() const { return pick(u"No hay etiquetas configuradas", u"No tags configured"); }
// Adding and removing have separate failures because the tag is still to be seen in one case and
// missing in the other, and the user has to know which is the real state.
QString AppLocalizations::convAddTagFailed() const { return pick(u"No se pudo agregar la etiqueta", u"Couldn't add the tag"); }
QString AppLocalizations::convRemoveTagFailed() const { return pick(u"No se pudo quitar la etiqueta", u"Couldn't remove the tag"); }
// Feminine in Spanish to agree with a quick reply. convNoQuickReplies() quotes it, so both forms
// must stay the same there.
QString AppLocalizations::convNew() const { return pick(u"Nueva", u"New"); }
// The quotation marks are escaped because they belong to the text; between them stands the label
// of convNew() in the same language. Renaming that button means changing this line too.
QString AppLocalizations::convNoQuickReplies() const { return pick(u"No hay respuestas rápidas. Crea la primera con \"Nueva\".", u"No quick replies. Create the first one with \"New\"."); }
QString AppLocalizations::convEdit() const { return pick(u"Editar", u"Edit"); }
QString AppLocalizations::convDelete() const { return pick(u"Eliminar", u"Delete"); }
// Title of the form for a new reply; convEditReply() is the title for one that exists. The fields
// below serve both.
QString AppLocalizations::convNewQuickReply() const { return pick(u"Nueva respuesta rápida", u"New quick reply"); }
QString AppLocalizations::convEditReply() const { return pick(u"Editar respuesta", u"Edit reply"); }
QString AppLocalizations::convFieldTitle() const { return pick(u"Título", u"Title"); }
QString AppLocalizations::convFieldContent() const { return pick(u"Contenido", u"Content"); }
QString AppLocalizations::convFieldCategory() const { return pick(u"Categoría", u"Category"); }
// Takes the place of convSave() while the reply is stored, and gives way to convSaveFailed() if
// that does not work.
QString AppLocalizations::convSaving() const { return pick(u"Guardando…", u"Saving…"); }
// Names the two fields that are needed; the category is left out, so it can stay empty.
QString AppLocalizations::convEnterTitleContent() const { return pick(u"Escribe título y contenido.", u"Enter a title and content."); }
QString AppLocalizations::convSaveFailed() const { return pick(u"No se pudo guardar", u"Could not save"); }
QString AppLocalizations::convPriorityUrgent() const { return pick(u"Urgente", u"Urgent"); }
QString AppLocalizations::convPriorityHigh() const { return pick(u"Alta", u"High"); }
// One literal, as the word is the same in both languages. The other levels go through pick, so the
// group mixes two kinds of method.
QString AppLocalizations::convPriorityNormal() const { return QStringLiteral("Normal"); }
QString AppLocalizations::convPriorityLow() const { return pick(u"Baja", u"Low"); }
// Five levels from urgent down to very low are named here; the text carries no number, so the
// order has to come from the code that lists them.
QString AppLocalizations::convPriorityVeryLow() const { return pick(u"Muy baja", u"Very low"); }
QString AppLocalizations::convPriorityUpdated() const { return pick(u"Prioridad actualizada", u"Priority updated"); }
QString AppLocalizations::convPriorityFailed() const { return pick(u"No se pudo cambiar la prioridad", u"Could not change the priority"); }
// The title names the thing that is passed on, which convTransfer() in the menu leaves out.
QString AppLocalizations::convTransferTitle() const { return pick(u"Transferir conversación", u"Transfer conversation"); }
QString AppLocalizations::convAgent() const { return pick(u"Agente", u"Agent"); }
QString AppLocalizations::convTeam() const { return pick(u"Equipo", u"Team"); }
// With convDestinationTeam() it labels the same field in the two cases of convAgent() and
// convTeam(): a person or a group.
QString AppLocalizations::convDestinationAgent() const { return pick(u"Agente destino", u"Destination agent"); }
QString AppLocalizations::convDestinationTeam() const { return pick(u"Equipo / cola destino", u"Destination team / queue"); }
QString AppLocalizations::convReasonOptional() const { return pick(u"Motivo (opcional)", u"Reason (optional)"); }
QString AppLocalizations::convTransferred() const { return pick(u"Conversación transferida", u"Conversation transferred"); }
QString AppLocalizations::convTransferFailed() const { return pick(u"No se pudo transferir", u"Could not transfer"); }
// The destinations could not be read. convNoDestinations() means that they were read and there are
// none, so trying again helps only in the first case.
QString AppLocalizations::convDestinationsFailed() const { return pick(u"No se pudieron cargar los destinos", u"Could not load destinations"); }
QString AppLocalizations::convNoDestinations() const { return pick(u"No hay destinos disponibles para transferir", u"No destinations available to transfer"); }
// First of six reasons for closing a conversation. These are just the words shown; what is stored
// for each must not be taken from them, since they change with the language.
QString AppLocalizations::convDispoResolved() const { return pick(u"Resuelto", u"Resolved"); }
QString AppLocalizations::convDispoEscalated() const { return pick(u"Escalado", u"Escalated"); }
QString AppLocalizations::convDispoNoResponse() const { return pick(u"Sin respuesta", u"No response"); }
// Worded as something still to be done, a call back, although the conversation is being closed;
// the other reasons describe how it ended.
QString AppLocalizations::convDispoCallback() const { return pick(u"Devolver llamada", u"Call back"); }
QString AppLocalizations::convDispoSpam() const { return pick(u"Spam / irrelevante", u"Spam / irrelevant"); }
QString AppLocalizations::convDispoDuplicate() const { return pick(u"Duplicado", u"Duplicate"); }
QString AppLocalizations::convCloseTitle() const { return pick(u"Cerrar conversación", u"Close conversation"); }
QString AppLocalizations::convCloseReason() const { return pick(u"Motivo de cierre", u"Close reason"); }
QString AppLocalizations::convCloseNotes() const { return pick(u"Notas internas (opcional)", u"Internal notes (optional)"); }
// Repeats that the customer does not see the closing notes, as convNoteHint() does for notes
// during the conversation.
QString AppLocalizations::convCloseNotesHint() const { return pick(u"Detalle del cierre; solo visible para agentes", u"Closing details; only visible to agents"); }
QString AppLocalizations::convSendSurvey() const { return pick(u"Enviar encuesta de satisfacción", u"Send satisfaction survey"); }
// Explains the switch of convSendSurvey() by its effect: the customer gets a link. The link itself
// is added to convSurveyIntro() and not contained in any text here.
QString AppLocalizations::convSendSurveyHelp() const { return pick(u"Manda al cliente un link para calificar la atención", u"Send the customer a link to rate the service"); }
// This text goes to the customer, not to the agent, yet its language is the one chosen for the
// agent's interface. It ends in a colon, so the link follows it and convSurveyThanks() comes after
// the link.
QString AppLocalizations::convSurveyIntro() const { return pick(u"Nos encantaría conocer tu opinión sobre la atención recibida. Por favor califica nuestro servicio aquí:", u"We'd love to hear your feedback about the service you received. Please rate our service here:"); }
// Closes the message begun by convSurveyIntro(); the thanks stand behind the link so that the
// request is read first.
QString AppLocalizations::convSurveyThanks() const { return pick(u"Tu opinión nos ayuda a mejorar. ¡Gracias!", u"Your opinion helps us improve. Thank you!"); }
QString AppLocalizations::convClosed() const { return pick(u"Conversación cerrada", u"Conversation closed"); }
// Reports two results in one line, the closing and the survey; convClosed() is the shorter one for
// when no survey was asked for.
QString AppLocalizations::convClosedSurveySent() const { return pick(u"Conversación cerrada · encuesta enviada", u"Conversation closed · survey sent"); }
// A partial success: the conversation is closed and stays so, and only the survey is missing.
// Showing convCloseFailed() here would make the agent try to close it a second time.
QString AppLocalizations::convClosedSurveyFailed() const { return pick(u"La conversación se cerró, pero no se pudo enviar la encuesta.", u"The conversation was closed, but the survey could not be sent."); }
QString AppLocalizations::convCloseFailed() const { return pick(u"No se pudo cerrar la conversación", u"Could not close the conversation"); }
// Heads the exported text and is completed by the other party's name; the following prefixes each
// begin one line of the same file.
QString AppLocalizations::convTranscriptWith() const { return pick(u"Conversación con ", u"Conversation with "); }
// Has a colon and a space for the value behind it, while convSenderCustomer() is the same word
// without them, used as the name of a speaker.
QString AppLocalizations::convTranscriptCustomer() const { return pick(u"Cliente: ", u"Customer: "); }
QString AppLocalizations::convTranscriptExported() const { return pick(u"Exportado: ", u"Exported: "); }
// The text is returned with %1 still in it, because the method takes no number: the count of
// messages has to be filled in afterwards. With 200 the English reads \"Only the latest 200
// messages of the conversation are included.\".
QString AppLocalizations::convTranscriptPartial() const { return pick(u"Solo se incluyen los últimos %1 mensajes de la conversación.", u"Only the latest %1 messages of the conversation are included."); }
// Names the speaker in the exported file when a role is all there is to show; convSenderCustomer()
// is its counterpart.
QString AppLocalizations::convSenderAgent() const { return pick(u"Agente", u"Agent"); }
QString AppLocalizations::convSenderCustomer() const { return pick(u"Cliente", u"Customer"); }
QString AppLocalizations::convDownloadChat() const { return pick(u"Descargar chat", u"Download chat"); }
QString AppLocalizations::convChatSavedTo() const { return pick(u"Chat guardado en ", u"Chat saved to "); }
QString AppLocalizations::convChatDownloadFailed() const { return pick(u"No se pudo descargar el chat", u"Could not download the chat"); }
// Stands for a message that has no text of its own, as convFile() and convImage() do, so the
// thread and the export do not show an empty line.
QString AppLocalizations::convLocation() const { return pick(u"Ubicación", u"Location"); }
QString AppLocalizations::convFile() const { return pick(u"Archivo", u"File"); }
QString AppLocalizations::convImage() const { return pick(u"Imagen", u"Image"); }
// Puts together noun, name and count in the chosen language. The name is joined with + and not
// through arg, so a group called \"100%1\" is shown as it was typed.
QString AppLocalizations::convGroupCreated(const QString &name, qsizetype participants) const
{
    // The count is made first as one phrase, because the singular differs in each language: 1
    // gives \"1 participante\" and 0 or 3 the plural. Just one of the four texts is used in a
    // call.
    const QString count = isSpanish()
        ? (participants == 1 ? QStringLiteral("1 participante") : QString::number(participants) + QStringLiteral(" participantes"))
        : (participants == 1 ? QStringLiteral("1 participant") : QString::number(participants) + QStringLiteral(" participants"));
    // The quotation marks around the name are split over two literals: the first ends with the
    // opening mark, the second begins with the closing one. \"Ventas\" with 3 gives: Grupo
    // \"Ventas\" creado con 3 participantes.
    return (isSpanish() ? QStringLiteral("Grupo \"") : QStringLiteral("Group \"")) + name
        + (isSpanish() ? QStringLiteral("\" creado con ") : QStringLiteral("\" created with ")) + count;
}
// Video meetings
QString AppLocalizations::videoPaneTitle() const { return pick(u"Videoconferencia", u"Video conferencing"); }
// The way to past meetings, while videoRecordings() leads to what was recorded of them; a meeting
// can be in the first list and have nothing in the second.
QString AppLocalizations::videoMeetingHistory() const { return pick(u"Historial de reuniones", u"Meeting history"); }
QString AppLocalizations::videoRecordings() const { return pick(u"Grabaciones", u"Recordings"); }
QString AppLocalizations::videoNewRoom() const { return pick(u"Nueva sala", u"New room"); }
QString AppLocalizations::videoRefresh() const { return pick(u"Actualizar", u"Refresh"); }
// The code is the one that videoRoomCode() shows on the page of a room, so a colleague can read it
// out.
QString AppLocalizations::videoJoinWithCode() const { return pick(u"Unirse con código", u"Join with code"); }
QString AppLocalizations::videoJoin() const { return pick(u"Entrar", u"Join"); }
// The search worked and found no such room. videoLookupFailed() is for a search that did not work,
// where the code may still be right.
QString AppLocalizations::videoNoRoomWithCode() const { return pick(u"No existe una sala con ese código", u"No room exists with that code"); }
QString AppLocalizations::videoLookupFailed() const { return pick(u"No se pudo buscar la sala", u"Couldn't look up the room"); }
QString AppLocalizations::videoSearchRoom() const { return pick(u"Buscar sala…", u"Search room…"); }
// Points to a button by its sign and not by its words, so it holds only while that button shows a
// plus.
QString AppLocalizations::videoNoRooms() const { return pick(u"No hay salas. Crea una con el botón +.", u"No rooms yet. Create one with the + button."); }
// The rooms exist but the search hides them all; the text must not be mixed up with
// videoNoRooms(), which asks the user to create one.
QString AppLocalizations::videoNoRoomMatches() const { return pick(u"Ninguna sala coincide con la búsqueda.", u"No room matches your search."); }
QString AppLocalizations::videoTypeInstant() const { return pick(u"Instantánea", u"Instant"); }
// Feminine for the room it describes. videoScheduled() has the same pair as the caption of a date,
// so they are two uses of one word.
QString AppLocalizations::videoTypeScheduled() const { return pick(u"Programada", u"Scheduled"); }
QString AppLocalizations::videoTypePermanent() const { return pick(u"Permanente", u"Permanent"); }
QString AppLocalizations::videoTypeMeeting() const { return pick(u"Reunión", u"Meeting"); }
QString AppLocalizations::videoTypeWebinar() const { return pick(u"Webinar", u"Webinar"); }
QString AppLocalizations::videoTypeScreenShare() const { return pick(u"Compartir pantalla", u"Screen share"); }
// The general word for a kind of room that has no text of its own among the types above.
QString AppLocalizations::videoTypeRoom() const { return pick(u"Sala", u"Room"); }
// Ends in a space for the code or name behind it, in contrast to videoTypeRoom(), which stands
// alone.
QString AppLocalizations::videoRoomPrefix() const { return pick(u"Sala ", u"Room "); }
QString AppLocalizations::videoLive() const { return pick(u"En vivo", u"Live"); }
// The opposite of videoLive(): a room shows either of the two depending on whether a meeting is
// running.
QString AppLocalizations::videoEnded() const { return pick(u"Finalizada", u"Ended"); }
QString AppLocalizations::videoSelectRoom() const { return pick(u"Selecciona una sala", u"Select a room"); }
QString AppLocalizations::videoSelectRoomHint() const { return pick(u"Elige una sala para ver sus datos y entrar a la videollamada.", u"Pick a room to see its details and join the video call."); }
// In lower case and without a space in front, so the number and the gap have to be supplied
// outside; videoParticipantsSuffix() brings its own leading space.
QString AppLocalizations::videoParticipants() const { return pick(u"participantes", u"participants"); }
QString AppLocalizations::videoMore() const { return pick(u"Más", u"More"); }
QString AppLocalizations::videoEditRoom() const { return pick(u"Editar sala", u"Edit room"); }
// Ends the room for everyone, which is why videoEndQuestionPrefix() and its suffix ask first.
// confLeave() is the action that takes just the user out.
QString AppLocalizations::videoEndRoom() const { return pick(u"Terminar sala", u"End room"); }
QString AppLocalizations::videoRoomCode() const { return pick(u"Código de sala", u"Room code"); }
QString AppLocalizations::videoMode() const { return pick(u"Modo", u"Mode"); }
// Spelled alike in both languages, so both forms are equal; videoAudioOnly() is the other mode and
// does differ.
QString AppLocalizations::videoAudioVideo() const { return pick(u"Video + audio", u"Video + audio"); }
QString AppLocalizations::videoAudioOnly() const { return pick(u"Solo audio", u"Audio only"); }
QString AppLocalizations::videoScheduled() const { return pick(u"Programada", u"Scheduled"); }
QString AppLocalizations::videoWaitingRoom() const { return pick(u"Sala de espera", u"Waiting room"); }
// The bracket explains the effect of the setting: a moderator has to let people in.
// videoLobbyHint() says the same in a sentence where the setting is made.
QString AppLocalizations::videoLobbyEnabled() const { return pick(u"Activada (el moderador admite)", u"Enabled (the moderator admits)"); }
QString AppLocalizations::videoRecording() const { return pick(u"Grabación", u"Recording"); }
QString AppLocalizations::videoInProgress() const { return pick(u"En curso", u"In progress"); }
QString AppLocalizations::videoJoinCall() const { return pick(u"Unirse a la videollamada", u"Join the video call"); }
QString AppLocalizations::videoConnecting() const { return pick(u"Conectando…", u"Connecting…"); }
// First half of a question, ending with an opening quotation mark; the name of the room follows at
// once. The Spanish form begins with the inverted question mark that the suffix closes.
QString AppLocalizations::videoEndQuestionPrefix() const { return pick(u"¿Terminar y eliminar \"", u"End and delete \""); }
// Begins with the closing quotation mark and the question mark, then tells the consequence. Around
// \"Sales\" the two halves give: End and delete \"Sales\"? All participants will be disconnected.
QString AppLocalizations::videoEndQuestionSuffix() const { return pick(u"\"? Se desconectará a todos los participantes.", u"\"? All participants will be disconnected."); }
QString AppLocalizations::videoCancel() const { return pick(u"Cancelar", u"Cancel"); }
QString AppLocalizations::videoEnd() const { return pick(u"Terminar", u"End"); }
QString AppLocalizations::videoRoomEnded() const { return pick(u"Sala terminada.", u"Room ended."); }
// Guesses the usual cause in brackets and puts it as a question, since the failure alone does not
// prove that the right was missing.
QString AppLocalizations::videoEndFailed() const { return pick(u"No se pudo terminar la sala (¿tienes permiso?).", u"Couldn't end the room (do you have permission?)."); }
// The button for a new room; videoSave() takes its place when an existing one is edited.
QString AppLocalizations::videoCreate() const { return pick(u"Crear", u"Create"); }
QString AppLocalizations::videoSave() const { return pick(u"Guardar", u"Save"); }
QString AppLocalizations::videoRoomName() const { return pick(u"Nombre de la sala", u"Room name"); }
QString AppLocalizations::videoRoomNameHint() const { return pick(u"Ej. Reunión de ventas", u"e.g. Sales meeting"); }
QString AppLocalizations::videoMeetingType() const { return pick(u"Tipo de reunión", u"Meeting type"); }
QString AppLocalizations::videoStart() const { return pick(u"Inicio", u"Start"); }
// Marked as optional, as a meeting may go on without a planned end, while videoPickStart() shows
// that the start is required for a scheduled one.
QString AppLocalizations::videoEndOptional() const { return pick(u"Fin (opcional)", u"End (optional)"); }
QString AppLocalizations::videoRepeat() const { return pick(u"Repetición", u"Repeat"); }
// The entry for a single meeting. It is worded as a sentence beside the short \"daily\",
// \"weekly\" and \"monthly\", so that it reads as an answer to videoRepeat().
QString AppLocalizations::videoRepeatNone() const { return pick(u"No se repite", u"Doesn't repeat"); }
QString AppLocalizations::videoRepeatDaily() const { return pick(u"Cada día", u"Daily"); }
QString AppLocalizations::videoRepeatWeekly() const { return pick(u"Cada semana", u"Weekly"); }
QString AppLocalizations::videoRepeatMonthly() const { return pick(u"Cada mes", u"Monthly"); }
QString AppLocalizations::videoQuality() const { return pick(u"Calidad de video", u"Video quality"); }
// Abbreviated in Spanish with a full stop and in English without one, so the text should not get
// further punctuation of its own.
QString AppLocalizations::videoMax() const { return pick(u"Máx.", u"Max"); }
// Feminine in Spanish because quality is feminine: low, medium and high follow it, and \"HD\" has
// no form to bend.
QString AppLocalizations::videoQualityLow() const { return pick(u"Baja", u"Low"); }
QString AppLocalizations::videoQualityMedium() const { return pick(u"Media", u"Medium"); }
QString AppLocalizations::videoQualityHigh() const { return pick(u"Alta", u"High"); }
QString AppLocalizations::videoQualityHd() const { return pick(u"HD", u"HD"); }
// Takes the place of a quality in a room that carries sound alone, where any of the four levels
// would be meaningless.
QString AppLocalizations::videoRoomWithoutVideo() const { return pick(u"Sala sin video", u"Room without video"); }
QString AppLocalizations::videoRecordSession() const { return pick(u"Grabar la sesión", u"Record the session"); }
QString AppLocalizations::videoLobby() const { return pick(u"Sala de espera (lobby)", u"Waiting room (lobby)"); }
QString AppLocalizations::videoLobbyHint() const { return pick(u"El moderador admite a cada participante", u"The moderator admits each participant"); }
// Stricter than the waiting room: here nobody gets in before the moderator, and there each person
// is admitted by one. The two hints below each switch keep them apart.
QString AppLocalizations::videoWaitModerator() const { return pick(u"Esperar al moderador", u"Wait for the moderator"); }
QString AppLocalizations::videoWaitModeratorHint() const { return pick(u"Nadie entra hasta que llegue el moderador", u"Nobody enters until the moderator arrives"); }
// Sets how people arrive, not what they may do: they can still switch the microphone on
// afterwards. videoStartCameraOff() is the same for the camera.
QString AppLocalizations::videoStartMuted() const { return pick(u"Entrar con micrófono silenciado", u"Join with microphone muted"); }
QString AppLocalizations::videoStartCameraOff() const { return pick(u"Entrar con cámara apagada", u"Join with camera off"); }
QString AppLocalizations::videoPassword() const { return pick(u"Contraseña (opcional)", u"Password (optional)"); }
// Gives the empty field a meaning, so leaving it blank is a choice and not an omission. The code
// that reads the field has to treat empty as no password.
QString AppLocalizations::videoPasswordHint() const { return pick(u"Vacío = sin contraseña", u"Empty = no password"); }
QString AppLocalizations::videoInviteEmails() const { return pick(u"Invitar por correo (opcional)", u"Invite by email (optional)"); }
// Says what happens to the addresses, because filling the field sends mail as soon as the room is
// made.
QString AppLocalizations::videoInviteEmailsHelp() const { return pick(u"Se les enviará el enlace de acceso", u"They'll be sent the access link"); }
QString AppLocalizations::videoInviteEmailsHint() const { return pick(u"correos separados por coma", u"emails separated by commas"); }
QString AppLocalizations::videoPickDateTime() const { return pick(u"Elegir fecha y hora", u"Pick date and time"); }
// Sentence for a scheduled meeting without a start; videoPickDateTime() is the label of the
// control it points to.
QString AppLocalizations::videoPickStart() const { return pick(u"Elige la fecha y hora de inicio de la reunión.", u"Pick the meeting's start date and time."); }
// Ends with the middle dot and a space, so something has to follow: videoInvitationsSent() appends
// the number of invitations. Shown alone it would end in a loose dot.
QString AppLocalizations::videoRoomCreated() const { return pick(u"Sala creada · ", u"Room created · "); }
QString AppLocalizations::videoCreateFailed() const { return pick(u"No se pudo crear la sala", u"Couldn't create the room"); }
QString AppLocalizations::videoRoomUpdated() const { return pick(u"Sala actualizada", u"Room updated"); }
QString AppLocalizations::videoUpdateFailed() const { return pick(u"No se pudo actualizar la sala", u"Couldn't update the room"); }
QString AppLocalizations::videoMeetingLink() const { return pick(u"Enlace de la reunión", u"Meeting link"); }
// Reminds the user that the link lets anyone in who has it, so passing it on is the same as
// inviting.
QString AppLocalizations::videoMeetingLinkHint() const { return pick(u"Compártelo para que cualquiera entre a la sala.", u"Share it so anyone can join the room."); }
QString AppLocalizations::videoCopyLink() const { return pick(u"Copiar enlace", u"Copy link"); }
// A short answer on the button itself; videoLinkCopied() is the longer notice that names the
// clipboard.
QString AppLocalizations::videoCopied() const { return pick(u"Copiado", u"Copied"); }
QString AppLocalizations::videoLinkCopied() const { return pick(u"Enlace copiado al portapapeles", u"Link copied to clipboard"); }
QString AppLocalizations::videoInviteByEmail() const { return pick(u"Invitar por correo", u"Invite by email"); }
QString AppLocalizations::videoInviteHelp() const { return pick(u"Enviamos un correo con el enlace de acceso a la sala.", u"We'll send an email with the room access link."); }
// The second form is a translated sample address, unlike emailHint(), which keeps the Spanish one
// in both languages.
QString AppLocalizations::videoEmailExample() const { return pick(u"nombre@empresa.com", u"name@company.com"); }
QString AppLocalizations::videoNameOptional() const { return pick(u"Nombre (opcional)", u"Name (optional)"); }
QString AppLocalizations::videoSendInvitation() const { return pick(u"Enviar invitación", u"Send invitation"); }
QString AppLocalizations::videoSending() const { return pick(u"Enviando…", u"Sending…"); }
QString AppLocalizations::videoInvalidEmail() const { return pick(u"Correo no válido", u"Invalid email"); }
// Followed by the address. videoResentTo() is the version for a second mail to the same person,
// and it is feminine in Spanish because it refers to the invitation.
QString AppLocalizations::videoInvitationSentTo() const { return pick(u"Invitación enviada a ", u"Invitation sent to "); }
QString AppLocalizations::videoInviteFailed() const { return pick(u"No se pudo enviar la invitación", u"Couldn't send the invitation"); }
// The answers of invited people: accepted, declined or still open. In Spanish the first two are
// verbs in the past and the last an adjective, so they do not follow one pattern.
QString AppLocalizations::videoAccepted() const { return pick(u"Aceptó", u"Accepted"); }
QString AppLocalizations::videoDeclined() const { return pick(u"Rechazó", u"Declined"); }
QString AppLocalizations::videoPending() const { return pick(u"Pendiente", u"Pending"); }
QString AppLocalizations::videoResend() const { return pick(u"Reenviar", u"Resend"); }
QString AppLocalizations::videoDelete() const { return pick(u"Eliminar", u"Delete"); }
QString AppLocalizations::videoResentTo() const { return pick(u"Reenviada a ", u"Resent to "); }
QString AppLocalizations::videoResendFailed() const { return pick(u"No se pudo reenviar", u"Couldn't resend"); }
QString AppLocalizations::videoDeleteFailed() const { return pick(u"No se pudo eliminar", u"Couldn't delete"); }
// The recording is being made now; videoProcessing() is the next stage, when the meeting is over
// and the file is not ready, and videoFailed() the end of a recording that never became one.
QString AppLocalizations::videoRecordingNow() const { return pick(u"Grabando…", u"Recording…"); }
// Feminine for a recording. smsFailed() says \"Fallidos\" for messages, although the English word
// is the same.
QString AppLocalizations::videoFailed() const { return pick(u"Fallida", u"Failed"); }
QString AppLocalizations::videoProcessing() const { return pick(u"Procesando…", u"Processing…"); }
// \"Reproducir\" here but \"Escuchar\" in audioPlay(), both \"Play\" in English: a recording of a
// meeting has a picture, a ringtone has just sound.
QString AppLocalizations::videoPlay() const { return pick(u"Reproducir", u"Play"); }
QString AppLocalizations::videoPause() const { return pick(u"Pausa", u"Pause"); }
QString AppLocalizations::videoAiSummary() const { return pick(u"Resumen IA", u"AI summary"); }
QString AppLocalizations::videoDownload() const { return pick(u"Descargar", u"Download"); }
// Names the recording since the download can be long and the user may have gone on to another
// page.
QString AppLocalizations::videoDownloading() const { return pick(u"Descargando grabación…", u"Downloading recording…"); }
QString AppLocalizations::videoSaveRecording() const { return pick(u"Guardar grabación", u"Save recording"); }
QString AppLocalizations::videoSavedTo() const { return pick(u"Guardado en ", u"Saved to "); }
QString AppLocalizations::videoDownloadFailed() const { return pick(u"No se pudo descargar la grabación.", u"Couldn't download the recording."); }
QString AppLocalizations::videoSummaryTitle() const { return pick(u"Resumen de la reunión", u"Meeting summary"); }
QString AppLocalizations::videoClose() const { return pick(u"Cerrar", u"Close"); }
// The summary takes time and is not at hand yet, so the user is asked to come back;
// videoSummaryFailed() means that it will not come by waiting.
QString AppLocalizations::videoSummaryPending() const { return pick(u"El resumen se está generando; inténtalo en un momento.", u"The summary is being generated; try again in a moment."); }
QString AppLocalizations::videoSummaryFailed() const { return pick(u"No se pudo generar el resumen.", u"Couldn't generate the summary."); }
// Speaks of this one room. videoNoRecordings() is the text for the list of all rooms, and
// videoNoRecordingMatches() for a search without a result.
QString AppLocalizations::videoNoRoomRecordings() const { return pick(u"Aún no hay grabaciones de esta sala.", u"No recordings for this room yet."); }
QString AppLocalizations::videoSearchRecording() const { return pick(u"Buscar grabación…", u"Search recording…"); }
QString AppLocalizations::videoNoRecordings() const { return pick(u"Aún no hay grabaciones.", u"No recordings yet."); }
QString AppLocalizations::videoNoRecordingMatches() const { return pick(u"Ninguna grabación coincide.", u"No recording matches."); }
// The caption of a sum over the listed recordings; videoTotalTime() is the one for meetings, with
// other words in both languages.
QString AppLocalizations::videoTotalDuration() const { return pick(u"Duración total", u"Total duration"); }
QString AppLocalizations::videoStorage() const { return pick(u"Almacenamiento", u"Storage"); }
QString AppLocalizations::videoLoadFailed() const { return pick(u"No se pudo cargar la grabación.", u"Couldn't load the recording."); }
// The file was fetched but holds nothing to play, so it says \"empty or unavailable\" and not that
// loading failed, as videoLoadFailed() does.
QString AppLocalizations::videoEmptyRecording() const { return pick(u"La grabación está vacía o no está disponible.", u"The recording is empty or unavailable."); }
QString AppLocalizations::videoPlayFailed() const { return pick(u"No se pudo reproducir la grabación.", u"Couldn't play the recording."); }
QString AppLocalizations::videoBack() const { return pick(u"Volver", u"Back"); }
QString AppLocalizations::videoLoadingRecording() const { return pick(u"Cargando grabación…", u"Loading recording…"); }
QString AppLocalizations::videoNoMeetings() const { return pick(u"Aún no hay reuniones registradas.", u"No meetings recorded yet."); }
QString AppLocalizations::videoMeeting() const { return pick(u"Reunión", u"Meeting"); }
// The leading space joins it to a number: \"8\" gives \"8 participantes\". Without a number in
// front it would start with a gap.
QString AppLocalizations::videoParticipantsSuffix() const { return pick(u" participantes", u" participants"); }
QString AppLocalizations::videoMeetings() const { return pick(u"Reuniones", u"Meetings"); }
QString AppLocalizations::videoTotalTime() const { return pick(u"Tiempo total", u"Total time"); }
QString AppLocalizations::videoAverageDuration() const { return pick(u"Duración media", u"Average duration"); }
// Counts people where videoMeetings() counts meetings; both are captions under a figure and so
// carry no number.
QString AppLocalizations::videoPeople() const { return pick(u"Personas", u"People"); }
// Builds the heading over the invited people with their number in brackets, so 4 gives \"Invitados
// (4)\" and an empty list \"Invitados (0)\".
QString AppLocalizations::videoGuests(qsizetype count) const
{
    // The opening bracket belongs to the translated text and the closing one is added as a single
    // character, since it is the same in both languages.
    return pick(u"Invitados (", u"Guests (") + QString::number(count) + QLatin1Char(')');
}
// Chooses between three wordings by the two counts. Failures are looked at first, so that one is
// never covered by a message that speaks of success alone.
QString AppLocalizations::videoInvitationsSent(qint64 sent, qint64 failed) const
{
    // One failure is enough to show both numbers: 3 sent and 1 failed give \"Room created · 3
    // sent, 1 failed\". The room exists in any case, which is why each wording begins with it.
    if (failed > 0) {
        // The whole line is one literal with two markers; the first arg fills %1 with the sent
        // ones and the second fills %2. Swapping the calls would exchange the two numbers without
        // any error.
        return isSpanish() ? QStringLiteral("Sala creada · %1 enviadas, %2 fallaron").arg(sent).arg(failed)
                           : QStringLiteral("Room created · %1 sent, %2 failed").arg(sent).arg(failed);
    }
    // From here on nothing failed, and exactly one needs the singular. The line starts with
    // videoRoomCreated(), whose trailing dot and space lead on to the rest.
    if (sent == 1) {
        return videoRoomCreated() + pick(u"1 invitación enviada", u"1 invitation sent");
    }
    // Takes every other number, so 5 gives \"Sala creada · 5 invitaciones enviadas\" and 0 gives
    // \"Sala creada · 0 invitaciones enviadas\".
    return videoRoomCreated() + QString::number(sent) + pick(u" invitaciones enviadas", u" invitations sent");
}
// Recent calls, their recordings and the conversation history.
QString AppLocalizations::recentsTitle() const { return pick(u"Recientes", u"Recents"); }
// The page shows either calls or conversations; the two modes have their own filters, those of the
// calls below and the ones starting with history.
QString AppLocalizations::recentsModeCalls() const { return pick(u"Llamadas", u"Calls"); }
QString AppLocalizations::recentsModeConversations() const { return pick(u"Conversaciones", u"Conversations"); }
// Feminine plural for calls, like the three filters after it. recentsMissed() and its neighbours
// are the singular forms for one call, so the filter words do not fit a single row.
QString AppLocalizations::recentsFilterAll() const { return pick(u"Todas", u"All"); }
QString AppLocalizations::recentsFilterMissed() const { return pick(u"Perdidas", u"Missed"); }
QString AppLocalizations::recentsFilterInbound() const { return pick(u"Entrantes", u"Inbound"); }
QString AppLocalizations::recentsFilterOutbound() const { return pick(u"Salientes", u"Outbound"); }
// Does not mention a filter, so it is meant for a list without any calls.
QString AppLocalizations::recentsEmpty() const { return pick(u"No hay llamadas recientes.", u"No recent calls."); }
// For a call that arrived without a number. Dialling back is not possible then, and
// recentsSmsNoNumber() says the same for a text message.
QString AppLocalizations::recentsUnknownNumber() const { return pick(u"Número desconocido", u"Unknown number"); }
// The singular for one row of the list; recentsBadgeMissed() is the same word in capitals for the
// badge on the detail page.
QString AppLocalizations::recentsMissed() const { return pick(u"Perdida", u"Missed"); }
QString AppLocalizations::recentsInbound() const { return pick(u"Entrante", u"Inbound"); }
QString AppLocalizations::recentsOutbound() const { return pick(u"Saliente", u"Outbound"); }
// Capitals are part of the literal in the three badges. Deriving them from the ordinary words
// would need a change of case that respects the language.
QString AppLocalizations::recentsBadgeInbound() const { return pick(u"ENTRANTE", u"INBOUND"); }
QString AppLocalizations::recentsBadgeOutbound() const { return pick(u"SALIENTE", u"OUTBOUND"); }
QString AppLocalizations::recentsBadgeMissed() const { return pick(u"PERDIDA", u"MISSED"); }
QString AppLocalizations::recentsSelectTitle() const { return pick(u"Selecciona una llamada", u"Select a call"); }
QString AppLocalizations::recentsSelectText() const { return pick(u"Selecciona una llamada para ver el detalle y el historial.", u"Select a call to see the detail and the history."); }
QString AppLocalizations::recentsCall() const { return pick(u"Llamar", u"Call"); }
QString AppLocalizations::recentsActions() const { return pick(u"Acciones", u"Actions"); }
// Shows the earlier calls with the same number, so it belongs to the number and not to a contact
// who may have several.
QString AppLocalizations::recentsHistoryWithNumber() const { return pick(u"Historial con este número", u"History with this number"); }
// Each action on this page has a caption that explains it, a value that names it and a button with
// the verb. This one is the caption for the SMS, followed by its two partners.
QString AppLocalizations::recentsSmsCaption() const { return pick(u"Responder por mensaje de texto", u"Reply by text message"); }
QString AppLocalizations::recentsSmsValue() const { return pick(u"Enviar SMS", u"Send SMS"); }
// The verb alone, because the value beside it already says that an SMS is sent.
QString AppLocalizations::recentsSmsButton() const { return pick(u"Enviar", u"Send"); }
QString AppLocalizations::recentsAddContactCaption() const { return pick(u"Guardar este número en contactos", u"Save this number to contacts"); }
QString AppLocalizations::recentsAddContactValue() const { return pick(u"Agregar a contactos", u"Add to contacts"); }
// Shared by two actions, the contact and the note, since the verb is the same; both partners of
// the SMS and of the callback have a button text of their own.
QString AppLocalizations::recentsAddButton() const { return pick(u"Agregar", u"Add"); }
QString AppLocalizations::recentsNoteCaption() const { return pick(u"Registrar seguimiento en el CRM", u"Log a follow-up in the CRM"); }
QString AppLocalizations::recentsNoteValue() const { return pick(u"Agregar nota", u"Add note"); }
// Says that the system makes the call at the planned time, so the agent does not have to remember
// it. The Spanish value keeps the English word \"callback\".
QString AppLocalizations::recentsCallbackCaption() const { return pick(u"Programar que el sistema devuelva la llamada", u"Schedule the system to call back"); }
QString AppLocalizations::recentsCallbackValue() const { return pick(u"Programar callback", u"Schedule callback"); }
QString AppLocalizations::recentsCallbackButton() const { return pick(u"Programar", u"Schedule"); }
// Same words as dialerCallFailed(), to be followed by the reason. Calls can be started from both
// pages, and each has its own line to change.
QString AppLocalizations::recentsDialFailed() const { return pick(u"No se pudo iniciar la llamada: ", u"Couldn't start the call: "); }
// One pair of buttons, cancel and OK, for all small questions of this page, so it names no action.
QString AppLocalizations::recentsPromptCancel() const { return pick(u"Cancelar", u"Cancel"); }
QString AppLocalizations::recentsPromptOk() const { return pick(u"Aceptar", u"OK"); }
// A call with a hidden number leaves nothing to send to, and the text says so before the user
// writes a message.
QString AppLocalizations::recentsSmsNoNumber() const { return pick(u"Sin número para enviar SMS", u"No number to send an SMS"); }
// Title of the question, with the number behind the trailing space; recentsSmsHint() is shown in
// its field.
QString AppLocalizations::recentsSmsTitle() const { return pick(u"Enviar SMS a ", u"Send SMS to "); }
QString AppLocalizations::recentsSmsHint() const { return pick(u"Escribe el mensaje…", u"Type the message…"); }
QString AppLocalizations::recentsSmsSent() const { return pick(u"SMS enviado", u"SMS sent"); }
QString AppLocalizations::recentsSmsFailed() const { return pick(u"No se pudo enviar el SMS", u"Couldn't send the SMS"); }
QString AppLocalizations::recentsContactHint() const { return pick(u"Nombre del contacto", u"Contact name"); }
// Masculine in Spanish for a contact, in contrast to recentsNoteSaved() for a note, so the two
// confirmations cannot be built from one template.
QString AppLocalizations::recentsContactAdded() const { return pick(u"Contacto agregado", u"Contact added"); }
QString AppLocalizations::recentsContactFailed() const { return pick(u"No se pudo agregar el contacto", u"Couldn't add the contact"); }
QString AppLocalizations::recentsNoteHint() const { return pick(u"Escribe la nota…", u"Type the note…"); }
// A note hangs on a contact in the CRM. This is the case where none could be found or made for the
// number; recentsNoteFailed() is the one where saving went wrong.
QString AppLocalizations::recentsNoteNoContact() const { return pick(u"No se pudo asociar la nota a un contacto", u"Couldn't link the note to a contact"); }
QString AppLocalizations::recentsNoteSaved() const { return pick(u"Nota guardada en el CRM", u"Note saved to the CRM"); }
QString AppLocalizations::recentsNoteFailed() const { return pick(u"No se pudo guardar la nota", u"Couldn't save the note"); }
QString AppLocalizations::recordingsTitle() const { return pick(u"Grabaciones", u"Recordings"); }
// The singular, for a call that has one recording; recordingsTitle() is the heading when there are
// several.
QString AppLocalizations::recordingTitle() const { return pick(u"Grabación", u"Recording"); }
// Has no full stop, while videoPlayFailed() has one with the same words. A change of wording has
// to look at both lines.
QString AppLocalizations::recordingPlayFailed() const { return pick(u"No se pudo reproducir la grabación", u"Couldn't play the recording"); }
// The label says what the next press does, so it is shown while the transcript is hidden, and
// recordingHideTranscript() while it is open.
QString AppLocalizations::recordingShowTranscript() const { return pick(u"Ver transcripción", u"Show transcript"); }
QString AppLocalizations::recordingHideTranscript() const { return pick(u"Ocultar transcripción", u"Hide transcript"); }
QString AppLocalizations::sentimentPositive() const { return pick(u"Positivo", u"Positive"); }
// Equal in both languages and still written through pick, like its neighbours, so a later change
// to one of the forms is a change to one word.
QString AppLocalizations::sentimentNeutral() const { return pick(u"Neutral", u"Neutral"); }
QString AppLocalizations::sentimentNegative() const { return pick(u"Negativo", u"Negative"); }
QString AppLocalizations::qaTitle() const { return pick(u"Análisis de calidad", u"Quality analysis"); }
QString AppLocalizations::qaAgentScore() const { return pick(u"Desempeño del agente", u"Agent performance"); }
// Prefix with a colon, completed by qaSatisfied(), qaDissatisfied() or sentimentNeutral() style
// words. They keep their capital letter behind the colon.
QString AppLocalizations::qaSatisfaction() const { return pick(u"Satisfacción del cliente: ", u"Customer satisfaction: "); }
QString AppLocalizations::qaSatisfied() const { return pick(u"Satisfecho", u"Satisfied"); }
QString AppLocalizations::qaDissatisfied() const { return pick(u"Insatisfecho", u"Dissatisfied"); }
// The three headings of the analysis are in capitals in both languages: actions, coaching and
// handling, in the order in which they are declared here.
QString AppLocalizations::qaActions() const { return pick(u"ACCIONES", u"ACTIONS"); }
QString AppLocalizations::qaCoaching() const { return pick(u"COACHING AL AGENTE", u"AGENT COACHING"); }
QString AppLocalizations::qaHandling() const { return pick(u"MANEJO DEL CLIENTE", u"CUSTOMER HANDLING"); }
// What the analysis suggests comes behind the colon; qaApply() takes the suggestion over and
// qaApplied() confirms it by name.
QString AppLocalizations::qaSuggested() const { return pick(u"Disposición sugerida: ", u"Suggested disposition: "); }
QString AppLocalizations::qaApply() const { return pick(u"Aplicar", u"Apply"); }
QString AppLocalizations::qaApplyFailed() const { return pick(u"No se pudo aplicar la disposición", u"Couldn't apply the disposition"); }
// First of three outcomes a suggestion can have. convDispoResolved() and convDispoEscalated()
// repeat two of the pairs, and the third, a needed follow-up, has no partner there.
QString AppLocalizations::qaResolved() const { return pick(u"Resuelto", u"Resolved"); }
QString AppLocalizations::qaEscalated() const { return pick(u"Escalado", u"Escalated"); }
QString AppLocalizations::qaFollowUp() const { return pick(u"Requiere seguimiento", u"Needs follow-up"); }
// Masculine in Spanish, where recentsFilterAll() is feminine, as here the channels are meant and
// not calls.
QString AppLocalizations::historyAll() const { return pick(u"Todos", u"All"); }
QString AppLocalizations::historySearchHint() const { return pick(u"Buscar en el historial…", u"Search history…"); }
// Three spans of time to choose from. The numbers are part of the texts below, so changing the
// span in code leaves the label with the old one.
QString AppLocalizations::historyToday() const { return pick(u"Hoy", u"Today"); }
QString AppLocalizations::historySevenDays() const { return pick(u"7 días", u"7 days"); }
QString AppLocalizations::historyThirtyDays() const { return pick(u"30 días", u"30 days"); }
QString AppLocalizations::historyRetry() const { return pick(u"Reintentar", u"Retry"); }
// For a search or a span without a match; historyResults() is used when there is something to
// count.
QString AppLocalizations::historyNoResults() const { return pick(u"Sin resultados", u"No results"); }
// Begins with a space to follow the number: \"12\" gives \"12 resultados\". A page with no matches
// has historyNoResults() and so needs no zero.
QString AppLocalizations::historyResults() const { return pick(u" resultados", u" results"); }
// Followed by the number of the page; the trailing space is in both forms.
QString AppLocalizations::historyPage() const { return pick(u"Página ", u"Page "); }
QString AppLocalizations::historySelect() const { return pick(u"Selecciona una conversación", u"Select a conversation"); }
// Brief, without a full stop, for one past conversation whose thread is empty; convNoMessages() is
// the fuller sentence for an open one.
QString AppLocalizations::historyNoMessages() const { return pick(u"Sin mensajes", u"No messages"); }
// Confirms the suggestion by name, so the agent sees what has been recorded. The name comes in as
// it is and is not translated here.
QString AppLocalizations::qaApplied(const QString &value) const
{
    // Angle quotes are used in both languages, and each of the two literals carries one of them.
    // \"Resuelto\" gives \"Disposición «Resuelto» aplicada\"; the Spanish ending is feminine to
    // agree with the first word.
    return (isSpanish() ? QStringLiteral("Disposición «") : QStringLiteral("Disposition «")) + value
        + (isSpanish() ? QStringLiteral("» aplicada") : QStringLiteral("» applied"));
}
// Customer, AI, CRM, documents, knowledge-base, forms and channel panels of the open conversation.
QString AppLocalizations::pnlNotInCrm() const { return pick(u"No está registrado en el CRM.", u"Not registered in the CRM."); }
// The request failed, so nothing is known about the customer; pnlNotInCrm() is the answer that
// there is no card. Only the second says something about the customer.
QString AppLocalizations::pnlCardFailed() const { return pick(u"No se pudo cargar la ficha.", u"Could not load the card."); }
// The star is an ordinary character of the font and part of the label, so no separate icon belongs
// beside it. crmVipCustomer() is the text without it.
QString AppLocalizations::pnlVipCustomer() const { return pick(u"★ Cliente VIP", u"★ VIP customer"); }
QString AppLocalizations::pnlHistory() const { return pick(u"Historial", u"History"); }
QString AppLocalizations::pnlNote() const { return pick(u"Nota", u"Note"); }
// Nothing is listed; pnlNoInteractions() says the same in a longer way, that there was no contact
// before. pnlHistoryFailed() stands for a list that could not be read.
QString AppLocalizations::pnlNoHistory() const { return pick(u"Sin historial.", u"No history."); }
QString AppLocalizations::pnlHistoryFailed() const { return pick(u"No se pudo cargar el historial.", u"Could not load history."); }
QString AppLocalizations::pnlNoInteractions() const { return pick(u"Sin interacciones previas.", u"No previous interactions."); }
// Heads the note kept about the customer, which lasts beyond this conversation; convInternalNote()
// belongs to the conversation itself.
QString AppLocalizations::pnlCustomerNote() const { return pick(u"Nota del cliente", u"Customer note"); }
QString AppLocalizations::pnlWriteNote() const { return pick(u"Escribe una nota", u"Write a note"); }
QString AppLocalizations::pnlNoteSaved() const { return pick(u"Nota guardada", u"Note saved"); }
QString AppLocalizations::pnlNoteSaveFailed() const { return pick(u"No se pudo guardar la nota", u"Could not save the note"); }
// Shown while the analysis runs. If it finds nothing, pnlNoSuggestions() with the explanation of
// pnlAiWillAnalyze() takes its place.
QString AppLocalizations::pnlAnalyzing() const { return pick(u"Analizando la conversación…", u"Analyzing the conversation…"); }
// \"For now\" because a further message by the customer starts a new analysis.
QString AppLocalizations::pnlNoSuggestions() const { return pick(u"Sin sugerencias por ahora", u"No suggestions right now"); }
QString AppLocalizations::pnlAiWillAnalyze() const { return pick(u"La IA analizará el último mensaje del cliente.", u"The AI will analyze the customer's last message."); }
QString AppLocalizations::pnlSuggestedReplies() const { return pick(u"Respuestas sugeridas", u"Suggested replies"); }
// Puts the suggested reply to use, so the text is to be checked by the agent; the label does not
// say that it is sent.
QString AppLocalizations::pnlUse() const { return pick(u"Usar", u"Use"); }
// Five steps of mood from very negative to very positive, two more than in the sentiment texts for
// calls and recordings. The three middle ones repeat the same pairs.
QString AppLocalizations::pnlVeryNegative() const { return pick(u"Muy negativo", u"Very negative"); }
QString AppLocalizations::pnlNegative() const { return pick(u"Negativo", u"Negative"); }
QString AppLocalizations::pnlPositive() const { return pick(u"Positivo", u"Positive"); }
QString AppLocalizations::pnlVeryPositive() const { return pick(u"Muy positivo", u"Very positive"); }
QString AppLocalizations::pnlNeutral() const { return pick(u"Neutral", u"Neutral"); }
// The direction in which the mood is going, not the mood itself: a customer can be negative and
// improving at once, so the two are shown as separate values.
QString AppLocalizations::pnlImproving() const { return pick(u"Mejorando", u"Improving"); }
QString AppLocalizations::pnlDeclining() const { return pick(u"Empeorando", u"Declining"); }
QString AppLocalizations::pnlStable() const { return pick(u"Estable", u"Stable"); }
// What an automatic voice assistant learned before the agent took over; pnlTopics() and
// pnlKeyFacts() head its two lists.
QString AppLocalizations::pnlVoicebotSummary() const { return pick(u"Resumen del voicebot", u"Voicebot summary"); }
QString AppLocalizations::pnlTopics() const { return pick(u"Temas", u"Topics"); }
QString AppLocalizations::pnlKeyFacts() const { return pick(u"Datos clave", u"Key facts"); }
// Title and explanation, this and the next, are for a customer without a CRM contact. The deals,
// tickets and activities below all hang on one.
QString AppLocalizations::pnlNoCrmContact() const { return pick(u"Sin contacto CRM", u"No CRM contact"); }
QString AppLocalizations::pnlNoCrmContactText() const { return pick(u"No hay un contacto CRM para este cliente.", u"There is no CRM contact for this customer."); }
// A general result for whichever action was taken in this panel; with pnlActionDone() it spares a
// text for every button.
QString AppLocalizations::pnlActionFailed() const { return pick(u"No se pudo completar la acción", u"The action could not be completed"); }
QString AppLocalizations::pnlActionDone() const { return pick(u"Acción completada", u"Action completed"); }
QString AppLocalizations::pnlDeals() const { return pick(u"Negocios", u"Deals"); }
QString AppLocalizations::pnlTickets() const { return pick(u"Tickets", u"Tickets"); }
QString AppLocalizations::pnlActivities() const { return pick(u"Actividades", u"Activities"); }
// Serves the three lists of deals, tickets and activities alike, so it names none of them.
QString AppLocalizations::pnlNoRecords() const { return pick(u"Sin registros", u"No records"); }
// A deal can be closed as won or as lost; the two words are used as actions as well as results,
// since the language gives the same form for both.
QString AppLocalizations::pnlWon() const { return pick(u"Ganado", u"Won"); }
QString AppLocalizations::pnlLost() const { return pick(u"Perdido", u"Lost"); }
// An action on a ticket, next to pnlAssignToMe(); pnlComplete() is the one for an activity.
QString AppLocalizations::pnlResolve() const { return pick(u"Resolver", u"Resolve"); }
QString AppLocalizations::pnlAssignToMe() const { return pick(u"Asignarme", u"Assign to me"); }
QString AppLocalizations::pnlComplete() const { return pick(u"Completar", u"Complete"); }
QString AppLocalizations::pnlNewDeal() const { return pick(u"Nuevo negocio", u"New deal"); }
// The value of a deal in the form; leadsDealValue() is the same label on the board, and the check
// that it is a number has its text there.
QString AppLocalizations::pnlValue() const { return pick(u"Valor", u"Value"); }
QString AppLocalizations::pnlNewTicket() const { return pick(u"Nuevo ticket", u"New ticket"); }
QString AppLocalizations::pnlSubject() const { return pick(u"Asunto", u"Subject"); }
QString AppLocalizations::pnlDescription() const { return pick(u"Descripción", u"Description"); }
QString AppLocalizations::pnlNewActivity() const { return pick(u"Nueva actividad", u"New activity"); }
QString AppLocalizations::pnlType() const { return pick(u"Tipo", u"Type"); }
QString AppLocalizations::pnlNotes() const { return pick(u"Notas", u"Notes"); }
// Says just that this field is needed, so it has to stand next to it. crmRequired() and
// leadsRequired() repeat it for the other forms.
QString AppLocalizations::pnlFieldRequired() const { return pick(u"Este campo es obligatorio", u"This field is required"); }
QString AppLocalizations::pnlUploadDocument() const { return pick(u"Subir documento", u"Upload document"); }
QString AppLocalizations::pnlNoDocuments() const { return pick(u"Sin documentos", u"No documents"); }
QString AppLocalizations::pnlUploadHint() const { return pick(u"Sube archivos del cliente para tenerlos a mano.", u"Upload customer files to keep them handy."); }
// Documents belong to a customer, so without one there is nowhere to put them and uploading makes
// no sense.
QString AppLocalizations::pnlNoLinkedCustomer() const { return pick(u"No hay un cliente asociado a esta conversación.", u"No customer linked to this conversation."); }
QString AppLocalizations::pnlDocumentUploaded() const { return pick(u"Documento subido", u"Document uploaded"); }
// The upload failed, while pnlOpenFailed() speaks of a document that is already there but could
// not be shown.
QString AppLocalizations::pnlUploadFailed() const { return pick(u"No se pudo subir el documento", u"Couldn't upload the document"); }
QString AppLocalizations::pnlOpenFailed() const { return pick(u"No se pudo abrir el documento", u"Couldn't open the document"); }
// The document was held back because its link does not lead to a web address, which is a decision
// and not a failure. It is therefore told apart from pnlOpenFailed(), where trying again may help.
QString AppLocalizations::pnlUnsafeLink() const { return pick(u"No se abrió el documento: su enlace no es una dirección web", u"The document was not opened: its link is not a web address"); }
QString AppLocalizations::pnlSearchArticles() const { return pick(u"Buscar artículos…", u"Search articles…"); }
QString AppLocalizations::pnlNoArticles() const { return pick(u"Sin artículos", u"No articles"); }
// Explains both ways in, words and categories, for a search that found nothing as well as for an
// empty start.
QString AppLocalizations::pnlKbHint() const { return pick(u"Busca por palabra clave o navega por categoría.", u"Search by keyword or browse by category."); }
// Copying puts the article on the clipboard and inserting puts it into the reply;
// pnlArticleCopied() confirms only the first, since the second can be seen.
QString AppLocalizations::pnlCopy() const { return pick(u"Copiar", u"Copy"); }
QString AppLocalizations::pnlInsert() const { return pick(u"Insertar", u"Insert"); }
// Answered by a yes or a no, with pnlThanksFeedback() as the reply to either.
QString AppLocalizations::pnlWasHelpful() const { return pick(u"¿Te sirvió?", u"Was this helpful?"); }
QString AppLocalizations::pnlArticleCopied() const { return pick(u"Artículo copiado", u"Article copied"); }
QString AppLocalizations::pnlThanksFeedback() const { return pick(u"Gracias por tu feedback", u"Thanks for your feedback"); }
QString AppLocalizations::pnlNoForms() const { return pick(u"Sin formularios", u"No forms"); }
// Which forms there are depends on the queue of the conversation, so the same agent can see some
// in one and none in another.
QString AppLocalizations::pnlNoFormsQueue() const { return pick(u"No hay formularios para esta cola.", u"No forms for this queue."); }
// Spanish has \"Enviados\" here as for sent mail, but English says \"Submitted\" and not \"Sent\".
// The same holds for pnlSubmit() against the many \"Send\" buttons, so these pairs cannot be
// merged.
QString AppLocalizations::pnlSubmitted() const { return pick(u"Enviados", u"Submitted"); }
// A mark beside a field, shown beforehand; pnlCompleteRequired() is the complaint when such a
// field was left empty.
QString AppLocalizations::pnlRequired() const { return pick(u"Obligatorio", u"Required"); }
QString AppLocalizations::pnlSubmit() const { return pick(u"Enviar", u"Submit"); }
// The empty state of a list of choices. The ellipsis tells that nothing has been chosen yet, so it
// must not be stored as a value.
QString AppLocalizations::pnlSelect() const { return pick(u"Seleccionar…", u"Select…"); }
QString AppLocalizations::pnlSelectDate() const { return pick(u"Seleccionar fecha", u"Select date"); }
QString AppLocalizations::pnlCompleteRequired() const { return pick(u"Completa los campos obligatorios", u"Complete the required fields"); }
QString AppLocalizations::pnlFormSubmitted() const { return pick(u"Formulario enviado", u"Form submitted"); }
QString AppLocalizations::pnlFormFailed() const { return pick(u"No se pudo enviar el formulario", u"Couldn't submit the form"); }
QString AppLocalizations::pnlNoConversationMessages() const { return pick(u"No hay mensajes en la conversación", u"No messages in this conversation"); }
QString AppLocalizations::pnlTypeMessage() const { return pick(u"Escribe un mensaje…", u"Type a message…"); }
// Without an object and without a full stop, for any message sent from this panel;
// pnlTemplateFailed() is the one that names a template.
QString AppLocalizations::pnlCouldntSend() const { return pick(u"No se pudo enviar", u"Couldn't send"); }
// Data that an automatic dialogue gathered before the agent came in. pnlNoMessages() is for a
// dialogue that has none to show.
QString AppLocalizations::pnlBotData() const { return pick(u"Datos del bot", u"Bot data"); }
QString AppLocalizations::pnlNoMessages() const { return pick(u"No hay mensajes", u"No messages"); }
QString AppLocalizations::pnlSendTemplate() const { return pick(u"Enviar plantilla", u"Send template"); }
// Explains why the text field is not usable: more than a day after the customer's last message
// just approved templates can be sent. pnlSendTemplate() is the way that remains.
QString AppLocalizations::pnlWindowClosed() const { return pick(u"Ventana de 24h cerrada — solo puedes enviar plantillas", u"24h window closed — you can only send templates"); }
// The hour of closing follows. The Spanish verb needs no preposition before it, the English one
// has \"at\", so the difference lies in the prefix and the hour can be the same.
QString AppLocalizations::pnlWindowClosesAt() const { return pick(u"Ventana 24h: cierra ", u"24h window: closes at "); }
// With the window closed and no approved template there is no way to write to the customer, so
// this is where the user learns that something has to be set up first.
QString AppLocalizations::pnlNoApprovedTemplates() const { return pick(u"No hay plantillas aprobadas", u"No approved templates"); }
QString AppLocalizations::pnlTemplateFailed() const { return pick(u"No se pudo enviar la plantilla", u"Couldn't send the template"); }
QString AppLocalizations::pnlSendLocation() const { return pick(u"Enviar ubicación", u"Send location"); }
// Latitude comes before longitude, the usual order when a place is written down; the two numbers
// are easy to exchange because nothing in the labels gives their range.
QString AppLocalizations::pnlLatitude() const { return pick(u"Latitud", u"Latitude"); }
QString AppLocalizations::pnlLongitude() const { return pick(u"Longitud", u"Longitude"); }
// A last resort for a panel whose content has no failure text of its own.
QString AppLocalizations::pnlLoadFailed() const { return pick(u"No se pudo cargar", u"Could not load"); }
// Shell chrome: title bar, presence chip, shortcuts help, update banner, message alerts, apps section.
QString AppLocalizations::titleExpandMenu() const { return pick(u"Expandir menú", u"Expand menu"); }
// Both labels name the change that a press brings about, so they have to be chosen by the present
// state of the menu: this one while it is expanded.
QString AppLocalizations::titleCollapseMenu() const { return pick(u"Contraer menú", u"Collapse menu"); }
// Takes the place of the user's name in the title bar when nobody is signed in, so there is no
// extension to follow it.
QString AppLocalizations::titleNoSession() const { return pick(u"Sin sesión", u"No session"); }
// Brings its own separator: a name before and a number behind give \"Ana · Ext. 101\". Without a
// name in front it would begin with a space and a dot.
QString AppLocalizations::titleExtensionPrefix() { return QStringLiteral(" · Ext. "); }
QString AppLocalizations::presenceChange() const { return pick(u"Cambiar presencia", u"Change presence"); }
// These states repeat the words of contactsPresenceAvailable() and its neighbours: one shows the
// user's own state, the other that of colleagues, and both should read alike.
QString AppLocalizations::presenceAvailable() const { return pick(u"Disponible", u"Available"); }
QString AppLocalizations::presencePaused() const { return pick(u"En pausa", u"Paused"); }
QString AppLocalizations::presenceBusy() const { return pick(u"En llamada", u"On a call"); }
// Has one form, the English term, while ccStatusWrapUp() gives the same word twice through pick.
QString AppLocalizations::presenceWrapUp() { return QStringLiteral("Wrap-up"); }
QString AppLocalizations::presenceOffline() const { return pick(u"Desconectado", u"Offline"); }
// The ellipsis tells that a further question follows, the reason for the pause; presencePaused()
// is the state once it has been entered.
QString AppLocalizations::presencePausedEntry() const { return pick(u"En pausa…", u"Paused…"); }
QString AppLocalizations::shortcutsTitle() const { return pick(u"Atajos de teclado", u"Keyboard shortcuts"); }
// Built on shortcutsTitle(), so a new title changes the tooltip too. The key combination is added
// here as fixed text and shortcutsFooter() repeats it, so a new key must be written in both.
QString AppLocalizations::shortcutsHelpTooltip() const { return shortcutsTitle() + QStringLiteral(" (Ctrl + /)"); }
QString AppLocalizations::shortcutsClose() const { return pick(u"Cerrar", u"Close"); }
// Three groups of keys with their headings: calls, navigation and messages. The entries below them
// follow in the same order.
QString AppLocalizations::shortcutsGroupCall() const { return pick(u"Control de llamada", u"Call control"); }
QString AppLocalizations::shortcutsGroupNavigation() const { return pick(u"Navegación", u"Navigation"); }
QString AppLocalizations::shortcutsGroupMessaging() const { return pick(u"Mensajería", u"Messaging"); }
// One key does both, so the text names the two directions with a slash, as shortcutsHold() does.
// It holds whichever state the microphone is in.
QString AppLocalizations::shortcutsMute() const { return pick(u"Silenciar / activar micrófono", u"Mute / unmute microphone"); }
QString AppLocalizations::shortcutsHold() const { return pick(u"Poner en espera / reanudar", u"Hold / resume"); }
QString AppLocalizations::shortcutsHangUp() const { return pick(u"Colgar llamada", u"Hang up call"); }
QString AppLocalizations::shortcutsConversations() const { return pick(u"Ir a conversaciones", u"Go to conversations"); }
QString AppLocalizations::shortcutsShowHelp() const { return pick(u"Mostrar atajos de teclado", u"Show keyboard shortcuts"); }
QString AppLocalizations::shortcutsSend() const { return pick(u"Enviar mensaje", u"Send message"); }
QString AppLocalizations::shortcutsNewLine() const { return pick(u"Nueva línea en el mensaje", u"New line in message"); }
// The bracket limits the shortcut: it works while the cursor is in the message field, unlike the
// ones for calls.
QString AppLocalizations::shortcutsQuickReplies() const { return pick(u"Respuestas rápidas (en el campo)", u"Quick replies (in the field)"); }
// Says that the key which opens the help also closes it, and names Esc as the other way. It has to
// agree with the handling of the keys.
QString AppLocalizations::shortcutsFooter() const { return pick(u"Presiona Ctrl + / o Esc para cerrar.", u"Press Ctrl + / or Esc to close."); }
// The version replaces %1 in the middle of the sentence, so the text is given as a template and
// not as a prefix: \"2.1\" gives \"Nueva versión 2.1 disponible\". aboutNewVersion() makes the
// same line for the settings page.
QString AppLocalizations::updateAvailable(const QString &version) const { return pick(u"Nueva versión %1 disponible", u"New version %1 available").arg(version); }
// Offers two ways out, another try or the browser, since a failed update may fail again for the
// same cause.
QString AppLocalizations::updateFailed() const { return pick(u"No se pudo actualizar. Inténtalo de nuevo o descárgalo del navegador.", u"Update failed. Try again or download it from the browser."); }
// Warns that the program will close and come back by itself, so the restart is not taken for a
// crash.
QString AppLocalizations::updateInstalling() const { return pick(u"Instalando… Tervanis se reiniciará solo", u"Installing… Tervanis will restart itself"); }
// The second % has no digit behind it and is not a marker, so it stays: 45 gives \"Descargando…
// 45%\". The number is printed as it comes, without being held between 0 and 100.
QString AppLocalizations::updateDownloading(int percent) const { return pick(u"Descargando… %1%", u"Downloading… %1%").arg(percent); }
// First step of an update, with updateNow() as the second once the file is there; updateNotNow()
// puts it off.
QString AppLocalizations::updateDownload() const { return pick(u"Descargar", u"Download"); }
QString AppLocalizations::updateNow() const { return pick(u"Actualizar ahora", u"Update now"); }
QString AppLocalizations::updateNotNow() const { return pick(u"Ahora no", u"Not now"); }
QString AppLocalizations::alertClose() const { return pick(u"Cerrar", u"Close"); }
QString AppLocalizations::appsTitle() { return QStringLiteral("Apps"); }
// The user has been given none; this is not a failure to load, so there is nothing to retry.
QString AppLocalizations::appsEmpty() const { return pick(u"Sin apps asignadas", u"No apps assigned"); }
QString AppLocalizations::appsSelectTitle() const { return pick(u"Selecciona una app", u"Select an app"); }
QString AppLocalizations::appsSelectText() const { return pick(u"Elige una app de la lista para abrirla.", u"Pick an app from the list to open it."); }
QString AppLocalizations::appsOpenInBrowser() const { return pick(u"Abrir en el navegador", u"Open in browser"); }
// Explains why an app set up to be shown inside a page opens in the browser: the desktop program
// does not embed it. It softens what would look like a wrong setting.
QString AppLocalizations::appsEmbedNote() const { return pick(u"Configurada para incrustarse; en escritorio se abre en el navegador.", u"Configured to embed; on desktop it opens in the browser."); }
QString AppLocalizations::appsOpenFailed() const { return pick(u"No se pudo abrir la app", u"Couldn't open the app"); }
// Settings: the frame and its twelve tabs.
QString AppLocalizations::settingsTitle() const { return pick(u"Ajustes", u"Settings"); }
// Spelled alike in both languages; the page behind it has the longer title of audioTitle(), which
// names the microphone, the speaker and the camera.
QString AppLocalizations::settingsTabAudio() const { return pick(u"Audio", u"Audio"); }
// The tab says \"Llamadas\" and the page callsTitle() says \"Ajustes de llamada\": a tab label has
// to be short, so the two differ on purpose in length.
QString AppLocalizations::settingsTabCalls() const { return pick(u"Llamadas", u"Calls"); }
QString AppLocalizations::settingsTabConnection() const { return pick(u"Conexión", u"Connection"); }
// langTitle() gives the same pair as the heading of the page. Most of the short tab names are
// repeated in this way by a title of their own, so a renamed tab needs its title checked.
QString AppLocalizations::settingsTabLanguage() const { return pick(u"Idioma", u"Language"); }
QString AppLocalizations::settingsTabProfile() const { return pick(u"Perfil", u"Profile"); }
QString AppLocalizations::settingsTabAppearance() const { return pick(u"Apariencia", u"Appearance"); }
QString AppLocalizations::settingsTabBehavior() const { return pick(u"Comportamiento", u"Behavior"); }
// The page is headed by hotkeyTitle() and lists global shortcuts, while shortcutsTitle() heads the
// help for the ones inside the window. All three read the same.
QString AppLocalizations::settingsTabShortcuts() const { return pick(u"Atajos de teclado", u"Keyboard shortcuts"); }
QString AppLocalizations::settingsTabNotifications() const { return pick(u"Notificaciones", u"Notifications"); }
// The page itself is headed \"Privacidad y datos\" by privacyTitle(), wider than the tab, because
// it also clears local data.
QString AppLocalizations::settingsTabPrivacy() const { return pick(u"Privacidad", u"Privacy"); }
// speedDialStorageError() sends users to this tab by its name, so the word has to remain the same
// there.
QString AppLocalizations::settingsTabDiagnostics() const { return pick(u"Diagnóstico", u"Diagnostics"); }
QString AppLocalizations::settingsTabAbout() const { return pick(u"Acerca de", u"About"); }
// Replaces the whole profile, since without a session none of the fields below has a value;
// titleNoSession() is the shorter text for the title bar.
QString AppLocalizations::profileNoSession() const { return pick(u"Sin sesión activa", u"No active session"); }
QString AppLocalizations::profileTitle() const { return pick(u"Perfil", u"Profile"); }
QString AppLocalizations::profileEmail() const { return pick(u"Correo", u"Email"); }
QString AppLocalizations::profileOrganization() const { return pick(u"Organización", u"Organization"); }
QString AppLocalizations::profileExtension() const { return pick(u"Extensión", u"Extension"); }
// The number under which others reach the user. It is shown apart from profileExtension() because
// the two can differ.
QString AppLocalizations::profileDialable() const { return pick(u"Número marcable", u"Dialable number"); }
// One word for each role. The texts are for reading alone: a right must be tested on the role
// itself, since the word changes with the language.
QString AppLocalizations::profileRoleSuperadmin() const { return pick(u"Superadministrador", u"Superadmin"); }
QString AppLocalizations::profileRoleAdmin() const { return pick(u"Administrador", u"Administrator"); }
QString AppLocalizations::profileRoleSupervisor() const { return pick(u"Supervisor", u"Supervisor"); }
QString AppLocalizations::profileRoleAgent() const { return pick(u"Agente", u"Agent"); }
// The plainest of the five roles and so a fitting text for somebody with no special one;
// ichatUser() has the same pair but names an unknown speaker.
QString AppLocalizations::profileRoleUser() const { return pick(u"Usuario", u"User"); }
QString AppLocalizations::langTitle() const { return pick(u"Idioma", u"Language"); }
// Promises that the choice takes effect at once, so texts already on the screen have to be fetched
// again when the language changes.
QString AppLocalizations::langHint() const { return pick(u"Elige el idioma de la app. Se aplica al instante.", u"Choose the app language. Applies right away."); }
// The change works now and is lost later, and both halves are said: without the second the user
// would be surprised by the old setting after a restart. It blames the keyring, as that is where
// the writing failed.
QString AppLocalizations::preferenceNotKept() const { return pick(u"El llavero del sistema no guardó tu cambio: se aplica ahora, pero se perderá al reiniciar Tervanis.", u"The system keyring did not save your change: it applies now, but it will be lost when Tervanis restarts."); }
// Final: the session was not stored. sessionNotKeptYet() is the milder text for a keyring that has
// not answered, where it may still be saved.
QString AppLocalizations::sessionNotKept() const { return pick(u"El llavero del sistema no guardó tu sesión: al reiniciar Tervanis tendrás que iniciar sesión de nuevo.", u"The system keyring did not save your session: you will have to sign in again when Tervanis restarts."); }
// The keyring may be waiting behind a window of its own for a password or a consent. The text
// points to it, since from inside the program it looks as if nothing were happening.
QString AppLocalizations::sessionNotKeptYet() const { return pick(u"El llavero del sistema aún no guardó tu sesión: quizá espera tu respuesta en una ventana suya. Si no la guarda, al reiniciar Tervanis tendrás que iniciar sesión de nuevo.", u"The system keyring has not saved your session yet: it may be waiting for your answer in a window of its own. If it does not save it, you will have to sign in again when Tervanis restarts."); }
// The languages are named in the language of the interface, so English shows \"Spanish\" and not
// \"Español\". Somebody who cannot read the present language has to find the other one by its
// translated name.
QString AppLocalizations::langSpanish() const { return pick(u"Español", u"Spanish"); }
QString AppLocalizations::langEnglish() const { return pick(u"Inglés", u"English"); }
QString AppLocalizations::themeTitle() const { return pick(u"Apariencia", u"Appearance"); }
QString AppLocalizations::themeHint() const { return pick(u"Tema de la aplicación.", u"Application theme."); }
// Leaves the choice to the computer; themeSystemNote() quotes this word and explains it, so the
// two must use the same one.
QString AppLocalizations::themeSystem() const { return pick(u"Sistema", u"System"); }
QString AppLocalizations::themeLight() const { return pick(u"Claro", u"Light"); }
QString AppLocalizations::themeDark() const { return pick(u"Oscuro", u"Dark"); }
// Uses angle quotes in the English form as well. Between them stands the label of themeSystem() in
// the same language.
QString AppLocalizations::themeSystemNote() const { return pick(u"«Sistema» sigue el tema de tu equipo automáticamente.", u"«System» follows your computer's theme automatically."); }
// The method is named after the window and the text says \"behavior\", the name of the tab in
// settingsTabBehavior(). The starting and closing of the window are set here.
QString AppLocalizations::windowTitle() const { return pick(u"Comportamiento", u"Behavior"); }
QString AppLocalizations::windowLaunchAtStartup() const { return pick(u"Iniciar con el sistema", u"Start with the system"); }
// Gives the reason in brackets, that calls arrive at all times, because the program can ring only
// while it is running.
QString AppLocalizations::windowLaunchAtStartupHint() const { return pick(u"La app se abre automáticamente al iniciar sesión en el equipo (útil para recibir llamadas siempre).", u"The app opens automatically when you log in to the computer (useful to always receive calls)."); }
// windowFootnote() refers to this switch in lower case and in quotes. A new name has to be carried
// over, or the note speaks of a switch that is not there.
QString AppLocalizations::windowCloseToTray() const { return pick(u"Minimizar a la bandeja al cerrar", u"Minimize to tray on close"); }
// States the effect of the close button with the switch on: the window hides, the phone stays
// registered. Calls then still arrive although no window is to be seen.
QString AppLocalizations::windowCloseToTrayHint() const { return pick(u"Al pulsar ✕, la app se oculta en la bandeja y sigue registrada para recibir llamadas, en vez de salir.", u"When you press ✕, the app hides in the tray and stays registered to receive calls, instead of quitting."); }
QString AppLocalizations::windowStartMinimized() const { return pick(u"Iniciar minimizado", u"Start minimized"); }
// The window is opened but minimized, which is less than hiding in the tray:
// windowCloseToTrayHint() uses another word for that.
QString AppLocalizations::windowStartMinimizedHint() const { return pick(u"Al arrancar, la ventana se abre minimizada.", u"On startup, the window opens minimized."); }
// Describes the other side of windowCloseToTray(): with the switch off, closing the window ends
// the program, and with it the chance to receive calls.
QString AppLocalizations::windowFootnote() const { return pick(u"Si desactivas «minimizar a la bandeja», cerrar la ventana saldrá de la aplicación por completo.", u"If you disable «minimize to tray», closing the window will quit the app entirely."); }
QString AppLocalizations::privacyTitle() const { return pick(u"Privacidad y datos", u"Privacy and data"); }
// Says that credentials and preferences are stored encrypted on this computer. What is written to
// disk has to keep to it, because users decide by this sentence.
QString AppLocalizations::privacyIntro() const { return pick(u"Tus credenciales y preferencias se guardan cifradas en este equipo. Aquí puedes limpiar los datos locales.", u"Your credentials and preferences are stored encrypted on this computer. Here you can clear the local data."); }
QString AppLocalizations::privacyLocalData() const { return pick(u"Datos locales", u"Local data"); }
QString AppLocalizations::privacyClearCache() const { return pick(u"Limpiar caché de datos", u"Clear data cache"); }
// Clears lists held in memory, which come back from the server, so nothing is lost by it. The hint
// says so because \"clear data\" sounds more final than it is.
QString AppLocalizations::privacyClearCacheHint() const { return pick(u"Descarta contactos, recientes y otras listas en memoria; se recargan del servidor.", u"Discards contacts, recents and other in-memory lists; they reload from the server."); }
QString AppLocalizations::privacyDeleteLog() const { return pick(u"Borrar registro de diagnóstico", u"Delete diagnostic log"); }
// Names what the log can contain, numbers and SIP events, as the reason for deleting it.
// diagOpenLog() lets the user look at the same file first.
QString AppLocalizations::privacyDeleteLogHint() const { return pick(u"Elimina el log local (puede contener números marcados y eventos SIP).", u"Removes the local log (may contain dialed numbers and SIP events)."); }
QString AppLocalizations::privacyCacheCleared() const { return pick(u"Caché de datos limpiada", u"Data cache cleared"); }
QString AppLocalizations::privacyLogDeleted() const { return pick(u"Registro de diagnóstico borrado", u"Diagnostic log deleted"); }
// Says \"the whole\" log: a part may have been deleted while the rest could not. Reporting plain
// success or failure would hide what is left on the disk.
QString AppLocalizations::privacyLogDeleteFailed() const { return pick(u"No se pudo borrar todo el registro de diagnóstico", u"Couldn't delete the whole diagnostic log"); }
// Heads the switches for alerts; the tab is called \"Notificaciones\" and this group \"Avisos\",
// so Spanish has two words as English does.
QString AppLocalizations::notifAlerts() const { return pick(u"Avisos", u"Alerts"); }
QString AppLocalizations::notifIncomingCall() const { return pick(u"Avisar de llamadas entrantes", u"Notify incoming calls"); }
// Makes clear that the switch touches the system's notification and nothing else: with it off the
// phone still rings and the call window still opens.
QString AppLocalizations::notifIncomingCallHint() const { return pick(u"Notificación del sistema con botones. El timbre y la ventana de llamada no se ven afectados.", u"System notification with buttons. The ringtone and call window are unaffected."); }
QString AppLocalizations::notifNewMessage() const { return pick(u"Avisar de mensajes nuevos", u"Notify new messages"); }
QString AppLocalizations::notifNewMessageHint() const { return pick(u"WhatsApp, chat web, SMS y demás canales.", u"WhatsApp, web chat, SMS and other channels."); }
QString AppLocalizations::notifSound() const { return pick(u"Sonido en los avisos de mensaje", u"Sound on message alerts"); }
// Sets the sound for messages apart from the ringtone, which is chosen on the audio page with
// audioRingtone().
QString AppLocalizations::notifSoundHint() const { return pick(u"No afecta al timbre de las llamadas.", u"Does not affect the call ringtone."); }
QString AppLocalizations::notifPreview() const { return pick(u"Mostrar el texto del mensaje", u"Show message text"); }
// Explains what remains when the switch is off, the name of the sender, and when this is of use,
// while others can see the screen.
QString AppLocalizations::notifPreviewHint() const { return pick(u"Al desactivarlo solo se ve de quién es. Útil al compartir pantalla.", u"When off, only the sender is shown. Useful when sharing your screen."); }
QString AppLocalizations::notifInboxTitle() const { return pick(u"Notificaciones", u"Notifications"); }
// Short for marking all as read; the Spanish form is feminine because it refers to notifications.
QString AppLocalizations::notifMarkAll() const { return pick(u"Marcar todas", u"Mark all"); }
QString AppLocalizations::notifEmptyTitle() const { return pick(u"Sin notificaciones", u"No notifications"); }
QString AppLocalizations::notifEmptyHint() const { return pick(u"Aquí verás avisos de llamadas, colas y el sistema.", u"You'll see call, queue and system alerts here."); }
// Takes one alert out of the list. Its Spanish word is also used for removing a tag or an
// attachment, and English says \"Remove\" each time.
QString AppLocalizations::notifRemove() const { return pick(u"Quitar", u"Remove"); }
QString AppLocalizations::aboutTitle() const { return pick(u"Acerca de", u"About"); }
QString AppLocalizations::aboutTagline() const { return pick(u"Cloud PBX empresarial", u"Enterprise Cloud PBX"); }
QString AppLocalizations::aboutVersion() const { return pick(u"Versión", u"Version"); }
QString AppLocalizations::aboutPlatform() const { return pick(u"Plataforma", u"Platform"); }
// The identifier of the program and not of the user; with the version and the platform it makes up
// the technical part of this page.
QString AppLocalizations::aboutIdentifier() const { return pick(u"Identificador", u"Identifier"); }
QString AppLocalizations::aboutWebsite() const { return pick(u"Sitio web", u"Website"); }
QString AppLocalizations::aboutSupport() const { return pick(u"Soporte", u"Support"); }
// Same Spanish word as the phone of a contact, here as the number of the support.
QString AppLocalizations::aboutPhone() const { return pick(u"Teléfono", u"Phone"); }
QString AppLocalizations::aboutMadeBy() const { return pick(u"Un producto de Brevalt", u"An Brevalt product"); }
// Starts the search; then comes aboutChecking(), and after it one of three: aboutUpToDate(),
// aboutNewVersion() or aboutCheckFailed(). A failed search must not be shown as being up to date.
QString AppLocalizations::aboutCheckUpdates() const { return pick(u"Buscar actualizaciones", u"Check for updates"); }
QString AppLocalizations::aboutChecking() const { return pick(u"Buscando…", u"Checking…"); }
// Blames the connection, since asking for the latest version needs the network.
QString AppLocalizations::aboutCheckFailed() const { return pick(u"No se pudo comprobar. Revisa tu conexión.", u"Couldn't check. Review your connection."); }
QString AppLocalizations::aboutUpToDate() const { return pick(u"Ya tienes la última versión", u"You have the latest version"); }
QString AppLocalizations::aboutDownload() const { return pick(u"Descargar", u"Download"); }
QString AppLocalizations::hotkeyTitle() const { return pick(u"Atajos de teclado", u"Keyboard shortcuts"); }
// Explains that these keys work in the whole system, while the ones in the help opened by
// shortcutsHelpTooltip() need the window in front.
QString AppLocalizations::hotkeyIntro() const { return pick(u"Atajos globales del sistema: responden aunque Tervanis esté en segundo plano.", u"Global system shortcuts: they respond even when Tervanis is in the background."); }
// Names an action that has a global key. hotkeyDialogTitle() and hotkeyInUse() take the same text
// as their argument and put it in quotes, so it has to read well inside a sentence.
QString AppLocalizations::hotkeyAnswer() const { return pick(u"Contestar la llamada entrante", u"Answer the incoming call"); }
QString AppLocalizations::hotkeyHangup() const { return pick(u"Colgar la llamada activa", u"Hang up the active call"); }
QString AppLocalizations::hotkeyMute() const { return pick(u"Silenciar / reactivar el micrófono", u"Mute / unmute the microphone"); }
QString AppLocalizations::hotkeyChange() const { return pick(u"Cambiar atajo", u"Change shortcut"); }
// Puts all keys back at once, not just the one being changed; the Spanish form is plural.
QString AppLocalizations::hotkeyRestore() const { return pick(u"Restaurar los de fábrica", u"Restore defaults"); }
// The dialog waits for a combination of keys and this is its request; hotkeyNeedsModifier()
// answers when what was pressed is not enough.
QString AppLocalizations::hotkeyPress() const { return pick(u"Pulsa la combinación que quieras usar.", u"Press the combination you want to use."); }
// Gives the reason with the demand: a single letter as a global key would be taken away from every
// other program. The four keys are named as they are printed, and so they are equal in both
// languages.
QString AppLocalizations::hotkeyNeedsModifier() const { return pick(u"Añade Ctrl, Alt, Shift o Meta: un atajo global sin modificador secuestraría esa tecla en todo el sistema.", u"Add Ctrl, Alt, Shift or Meta: a global shortcut without a modifier would hijack that key system-wide."); }
QString AppLocalizations::hotkeyCancel() const { return pick(u"Cancelar", u"Cancel"); }
QString AppLocalizations::hotkeySave() const { return pick(u"Guardar", u"Save"); }
// Names the two ways that were tried, the portal and X11. The chosen keys are stored in any case,
// so they can take effect on a desktop that offers one of them.
QString AppLocalizations::hotkeyUnsupported() const { return pick(u"Este escritorio no ofrece atajos globales (ni el portal de atajos globales ni X11): los atajos quedan guardados, pero no responderán con Tervanis en segundo plano.", u"This desktop offers no global shortcuts (neither the global shortcuts portal nor X11): the shortcuts are kept, but they will not respond while Tervanis is in the background."); }
// The system said no. Another program is only the probable cause, so the text says \"probably\";
// hotkeyInUse() is for a conflict inside the program, which is certain.
QString AppLocalizations::hotkeyRefused() const { return pick(u"El sistema rechazó esa combinación: probablemente otra aplicación ya la usa", u"The system rejected that combination: another application probably uses it"); }
// No answer came, so neither success nor refusal is claimed: the key is stored and may or may not
// work. hotkeyRefused() needs an actual refusal.
QString AppLocalizations::hotkeyNoAnswer() const { return pick(u"El escritorio no respondió al cambio de atajo: queda guardado, pero puede que no funcione con Tervanis en segundo plano.", u"The desktop did not answer the shortcut change: it is kept, but it may not work while Tervanis is in the background."); }
QString AppLocalizations::hotkeyUpdated() const { return pick(u"Atajo actualizado", u"Shortcut updated"); }
QString AppLocalizations::callsTitle() const { return pick(u"Ajustes de llamada", u"Call settings"); }
QString AppLocalizations::callsAutoAnswer() const { return pick(u"Auto-contestar llamadas entrantes", u"Auto-answer incoming calls"); }
// Applies on this computer alone. callsSavedNote() says the opposite of the other settings, which
// are kept on the exchange and so hold for every device with the extension.
QString AppLocalizations::callsAutoAnswerHint() const { return pick(u"Contesta solo las entrantes (útil en call center). Se aplica en este equipo, no en el PBX.", u"Answers incoming calls only (useful in a call center). Applies on this device, not on the PBX."); }
QString AppLocalizations::callsDnd() const { return pick(u"No molestar", u"Do not disturb"); }
// Rejects every incoming call, so with it on neither call waiting nor answering by itself has
// anything to do.
QString AppLocalizations::callsDndHint() const { return pick(u"Rechaza todas las llamadas entrantes", u"Rejects all incoming calls"); }
QString AppLocalizations::callsWaiting() const { return pick(u"Llamada en espera", u"Call waiting"); }
// With it off, a second caller does not get through while the user is talking.
QString AppLocalizations::callsWaitingHint() const { return pick(u"Permite una segunda llamada mientras hablas", u"Allows a second call while you're talking"); }
QString AppLocalizations::callsForwarding() const { return pick(u"Desvío de llamadas", u"Call forwarding"); }
QString AppLocalizations::callsForwardingHint() const { return pick(u"Reenvía las entrantes a otro número", u"Forwards incoming calls to another number"); }
// The destination can be an outside number or an extension, and the label says so; it has to be
// saved with callsForwardSave() on its own, since a number half typed must not take effect.
QString AppLocalizations::callsForwardTo() const { return pick(u"Desviar a (número/extensión)", u"Forward to (number/extension)"); }
QString AppLocalizations::callsForwardSave() const { return pick(u"Guardar destino", u"Save destination"); }
// No general save button exists for these switches, and this note explains it: each change is
// stored at once. The result is told by callsSaved() or callsSaveFailed().
QString AppLocalizations::callsSavedNote() const { return pick(u"Se guarda en tu extensión del PBX al instante.", u"Saved to your PBX extension instantly."); }
QString AppLocalizations::callsSaved() const { return pick(u"Ajuste guardado", u"Setting saved"); }
QString AppLocalizations::callsSaveFailed() const { return pick(u"No se pudo guardar el ajuste", u"Couldn't save the setting"); }
// A heading in capitals for the forwarding that goes through several destinations; callsFollowMe()
// is the name of the switch below it.
QString AppLocalizations::callsFollowMeTitle() const { return pick(u"DESVÍO AVANZADO (SÍGUEME)", u"ADVANCED FORWARDING (FOLLOW ME)"); }
QString AppLocalizations::callsFollowMe() const { return pick(u"Sígueme", u"Follow me"); }
// Stands between a destination and its ringing time: \"101\" and \"20 s\" give \"101 · timbre 20
// s\". Spaces on both sides are part of the text.
QString AppLocalizations::callsRingSeparator() const { return pick(u" · timbre ", u" · ring "); }
QString AppLocalizations::callsFollowMeFailed() const { return pick(u"No se pudo actualizar el sígueme", u"Couldn't update follow me"); }
QString AppLocalizations::audioTitle() const { return pick(u"Micrófono, altavoz y cámara", u"Microphone, speaker and camera"); }
// Says when the button is of use: after a device was plugged in or pulled out.
// audioNoDevicesNote() calls it by its first word alone.
QString AppLocalizations::audioRefresh() const { return pick(u"Actualizar (tras conectar/desconectar)", u"Refresh (after plugging/unplugging)"); }
QString AppLocalizations::audioMicrophone() const { return pick(u"Micrófono", u"Microphone"); }
QString AppLocalizations::audioSpeakerOutput() const { return pick(u"Altavoz / salida", u"Speaker / output"); }
// The ringtone can have an output of its own, so it can sound from the speakers while the call
// stays in the headset. The bracket explains why the choice exists.
QString AppLocalizations::audioRingOutput() const { return pick(u"Salida del timbre (diadema vs bocinas)", u"Ringtone output (headset vs speakers)"); }
QString AppLocalizations::audioCamera() const { return pick(u"Cámara", u"Camera"); }
// The first choice in each list: the program follows whatever the system uses. It is a choice and
// not the name of a device, so it has to be stored as such.
QString AppLocalizations::audioSystemDefault() const { return pick(u"Predeterminado del sistema", u"System default"); }
QString AppLocalizations::audioNoDevices() const { return pick(u"Sin dispositivos", u"No devices"); }
// Two steps, to accept the system's question and to press the button of audioRefresh(), because a
// permission given later does not fill the lists by itself.
QString AppLocalizations::audioNoDevicesNote() const { return pick(u"No se detectaron dispositivos. Si el sistema pide permiso de micrófono/cámara, acéptalo y pulsa Actualizar.", u"No devices detected. If the system asks for microphone/camera permission, accept it and press Refresh."); }
// The choice is not lost without a word: the user learns that the device went away and that the
// sound now comes from the system's default.
QString AppLocalizations::audioDeviceLost() const { return pick(u"El dispositivo de audio seleccionado se desconectó. Se usará el predeterminado del sistema.", u"The selected audio device was disconnected. The system default will be used."); }
// The ringtone is a file of the user's choice, picked with audioChooseFile(). audioVolume() sets
// its loudness, audioCallVolume() that of the call.
QString AppLocalizations::audioRingtone() const { return pick(u"Timbre", u"Ringtone"); }
QString AppLocalizations::audioChooseFile() const { return pick(u"Elegir archivo", u"Choose file"); }
QString AppLocalizations::audioVolume() const { return pick(u"Volumen", u"Volume"); }
// \"Escuchar\" plays the ringtone; the same Spanish word means listening in on a call in
// supListen(), where the English is \"Listen\". One shared method would give one of them the wrong
// English.
QString AppLocalizations::audioPlay() const { return pick(u"Escuchar", u"Play"); }
// Shown while the sample is playing in place of audioPlay(), so the user can tell a silent speaker
// from a sample that did not start.
QString AppLocalizations::audioPlaying() const { return pick(u"Sonando…", u"Playing…"); }
QString AppLocalizations::audioPickerFailed() const { return pick(u"No se pudo abrir el selector de archivos", u"Could not open the file picker"); }
QString AppLocalizations::audioCallVolume() const { return pick(u"Volumen de la llamada", u"Call volume"); }
// Puts the volume of calls back to its starting value; hotkeyRestore() has another wording for
// keys in both languages.
QString AppLocalizations::audioReset() const { return pick(u"Restablecer", u"Reset"); }
// Tells the limits of the control: other programs and the system's own volume stay as they are.
QString AppLocalizations::audioCallVolumeNote() const { return pick(u"Solo afecta a las llamadas del softphone, no al volumen del sistema.", u"Affects softphone calls only, not the system volume."); }
QString AppLocalizations::audioSpeaker() const { return pick(u"Altavoz", u"Speaker"); }
QString AppLocalizations::audioTest() const { return pick(u"Probar audio", u"Test audio"); }
// The test is made without a call, so it can be tried before the phone is registered.
QString AppLocalizations::audioTestHint() const { return pick(u"Comprueba el equipo sin llamar a nadie.", u"Check your setup without calling anyone."); }
QString AppLocalizations::audioTestSpeaker() const { return pick(u"Probar altavoz", u"Test speaker"); }
// Ties the meter to one platform. It is a text for the others, and it becomes untrue the day the
// meter works there as well.
QString AppLocalizations::audioMeterNote() const { return pick(u"El medidor de micrófono solo está disponible en Linux por ahora.", u"The microphone meter is only available on Linux for now."); }
QString AppLocalizations::connTitle() const { return pick(u"Conexión", u"Connection"); }
// The four states of the registration each have a short name and a hint with a full sentence. The
// names agree with callRegUnregistered() and its neighbours, shown in the shell.
QString AppLocalizations::connUnregistered() const { return pick(u"Sin registrar", u"Not registered"); }
QString AppLocalizations::connUnregisteredHint() const { return pick(u"El teléfono no está registrado.", u"The phone is not registered."); }
QString AppLocalizations::connRegistering() const { return pick(u"Conectando…", u"Connecting…"); }
QString AppLocalizations::connRegisteringHint() const { return pick(u"Estableciendo el registro SIP.", u"Establishing the SIP registration."); }
QString AppLocalizations::connRegistered() const { return pick(u"En línea", u"Online"); }
// Says two things, registered and ready to call, because the first is what makes the second
// possible.
QString AppLocalizations::connRegisteredHint() const { return pick(u"El teléfono está registrado y listo para llamar.", u"The phone is registered and ready to call."); }
QString AppLocalizations::connFailed() const { return pick(u"SIP caído", u"SIP down"); }
// Tells the user to press the button of connReconnect(), whose text has to be the same word in
// both languages.
QString AppLocalizations::connFailedHint() const { return pick(u"El registro falló. Revisa la red o pulsa Reconectar.", u"Registration failed. Check the network or press Reconnect."); }
QString AppLocalizations::connServer() const { return pick(u"Servidor", u"Server"); }
QString AppLocalizations::connExtension() const { return pick(u"Extensión", u"Extension"); }
QString AppLocalizations::connSipUser() const { return pick(u"Usuario SIP", u"SIP user"); }
QString AppLocalizations::connTransport() const { return pick(u"Transporte", u"Transport"); }
// The port is written into the label and not taken from the connection in use, so it describes the
// usual setup and does not prove which port was dialled.
QString AppLocalizations::connTransportTls() const { return pick(u"TLS (SIP sobre TLS, :5061)", u"TLS (SIP over TLS, :5061)"); }
// The second kind of transport, with its own port in the text. In both labels the bracket explains
// the abbreviation before it.
QString AppLocalizations::connTransportWss() const { return pick(u"WSS (WebSocket seguro, :8443)", u"WSS (secure WebSocket, :8443)"); }
// Explains the cause together with its effects. Without an extension there is nothing to register,
// so connReconnect() could not help, and connNoActiveExtension() is the answer if it is pressed.
QString AppLocalizations::connNoExtension() const { return pick(u"Tu usuario no tiene una extensión SIP asignada, por eso no puede registrarse ni llamar.", u"Your user has no SIP extension assigned, so it can't register or call."); }
QString AppLocalizations::connReconnect() const { return pick(u"Reconectar", u"Reconnect"); }
// A notice that the attempt has begun; how it ended is shown by the states above.
QString AppLocalizations::connReconnecting() const { return pick(u"Reconectando el teléfono…", u"Reconnecting the phone…"); }
QString AppLocalizations::connNoActiveExtension() const { return pick(u"No hay una extensión activa para registrar.", u"There's no active extension to register."); }
QString AppLocalizations::diagTitle() const { return pick(u"Diagnóstico", u"Diagnostics"); }
QString AppLocalizations::diagVersion() const { return pick(u"Versión", u"Version"); }
QString AppLocalizations::diagPlatform() const { return pick(u"Plataforma", u"Platform"); }
QString AppLocalizations::diagRegistration() const { return pick(u"Registro SIP", u"SIP registration"); }
QString AppLocalizations::diagVoiceEngine() const { return pick(u"Motor de voz", u"Voice engine"); }
// The row has its answer in one of the next texts, which tell apart a session that was stored and
// one that the keyring turned down.
QString AppLocalizations::diagRemembered() const { return pick(u"Sesión recordada", u"Session remembered"); }
QString AppLocalizations::diagRememberedYes() const { return pick(u"Sí (llavero del sistema)", u"Yes (system keyring)"); }
// Differs from a plain no: the user asked for the session to be kept and the keyring did not do
// it. sessionNotKept() tells the same at the moment it happens.
QString AppLocalizations::diagRememberedRefused() const { return pick(u"No — el llavero del sistema no aceptó guardarla", u"No — the system keyring refused to store it"); }
// The local store behind the speed dials among others: when it could not be opened,
// speedDialStorageError() sends the user to this page.
QString AppLocalizations::diagDatabase() const { return pick(u"Base local", u"Local database"); }
QString AppLocalizations::diagDatabaseAvailable() const { return pick(u"Disponible", u"Available"); }
QString AppLocalizations::diagLogFile() const { return pick(u"Archivo log", u"Log file"); }
// Gathers the rows of the page as text for the clipboard, to be sent to support; diagCopied()
// confirms it.
QString AppLocalizations::diagCopy() const { return pick(u"Copiar diagnóstico", u"Copy diagnostics"); }
QString AppLocalizations::diagOpenLog() const { return pick(u"Abrir log", u"Open log"); }
QString AppLocalizations::diagRecentLog() const { return pick(u"Registro reciente", u"Recent log"); }
// The log is empty, which is normal right after privacyDeleteLog() was used or at a first start.
QString AppLocalizations::diagNoLogs() const { return pick(u"Sin registros todavía.", u"No logs yet."); }
QString AppLocalizations::diagCopied() const { return pick(u"Diagnóstico copiado al portapapeles", u"Diagnostics copied to clipboard"); }
// The same two forms as updateAvailable(). The banner and the settings page tell of the same
// version, so both should be changed together.
QString AppLocalizations::aboutNewVersion(const QString &version) const { return pick(u"Nueva versión %1 disponible", u"New version %1 available").arg(version); }
// Tests the language itself and does not use pick, because opening and closing marks both differ:
// angle quotes in Spanish and curly ones in English. The action is one of the hotkey texts, so
// \"Hang up the active call\" gives \"Shortcut for “Hang up the active call”\".
QString AppLocalizations::hotkeyDialogTitle(const QString &action) const { return isSpanish() ? QStringLiteral("Atajo para «") + action + QStringLiteral("»") : QStringLiteral("Shortcut for “") + action + QStringLiteral("”"); }
// Built in the same way as the title above. It names the action that holds the combination, so the
// user knows which one to change first.
QString AppLocalizations::hotkeyInUse(const QString &action) const { return isSpanish() ? QStringLiteral("Esa combinación ya la usa «") + action + QStringLiteral("»") : QStringLiteral("That combination is already used by “") + action + QStringLiteral("”"); }
QString AppLocalizations::aboutFooter(int year, const QString &version) const
{
    // %1 without an L prints the number without separators, so 2030 appears as \"2030\" and not as
    // \"2,030\". Both forms need the marker in them.
    const QString rights = pick(u"© %1 Brevalt. Todos los derechos reservados.", u"© %1 Brevalt. All rights reserved.").arg(year);
    // An empty version leaves the line without its second half; otherwise the separator and the
    // program's name would stand there with nothing behind them.
    return version.isEmpty() ? rights : rights + QStringLiteral(" · Tervanis ") + version;
}
// Supervision.
QString AppLocalizations::supNoActiveCalls() const { return pick(u"Sin llamadas activas", u"No active calls"); }
QString AppLocalizations::supActions() const { return pick(u"Acciones", u"Actions"); }
// The supervisor reads a conversation without taking part; supReadOnly() is the remark on the
// opened window.
QString AppLocalizations::supMonitorChat() const { return pick(u"Supervisar chat", u"Monitor chat"); }
// Stands on the button and, as the first of the three modes, in the choice opened by
// supListeningMode().
QString AppLocalizations::supListen() const { return pick(u"Escuchar", u"Listen"); }
QString AppLocalizations::supReassign() const { return pick(u"Reasignar", u"Reassign"); }
// Promises that neither side notices, which matters for how the mode is used. Each of the three
// descriptions says who can hear the supervisor, and they must not be exchanged.
QString AppLocalizations::supModeListenDescription() const { return pick(u"Solo escuchas. Ni el agente ni el cliente lo notan.", u"Listen only. Neither agent nor customer can tell."); }
QString AppLocalizations::supModeWhisper() const { return pick(u"Susurrar", u"Whisper"); }
// One side hears the supervisor and the other does not, so the word for the customer in this
// sentence carries the warning.
QString AppLocalizations::supModeWhisperDescription() const { return pick(u"Hablas solo con el agente; el cliente no te oye.", u"Only the agent hears you; the customer doesn't."); }
// The label differs from contactsSpyBarge(), \"Irrumpir\" and \"Barge in\", although both stand
// for entering the call. The next line gives the effect.
QString AppLocalizations::supModeBarge() const { return pick(u"Intervenir", u"Join"); }
QString AppLocalizations::supModeBargeDescription() const { return pick(u"Entras en la llamada. Te oyen los dos.", u"You join the call. Both can hear you."); }
// The listening is done through the supervisor's own phone, so it cannot be connected without one.
// contactsSpyNoExtension() explains the same obstacle on the contact page.
QString AppLocalizations::supNoExtension() const { return pick(u"No tienes extensión asignada: no se puede conectar la escucha.", u"You have no extension assigned, so the listen-in can't connect."); }
QString AppLocalizations::supListeningMode() const { return pick(u"Modo de escucha", u"Listening mode"); }
// Followed by the name of the mode in use, for example \"Escucha activa: Susurrar\".
// supStopListening() is the way to end it.
QString AppLocalizations::supListeningActive() const { return pick(u"Escucha activa: ", u"Listening: "); }
QString AppLocalizations::supStopListening() const { return pick(u"Terminar escucha", u"Stop listening"); }
// Serves all actions on agents and conversations of this page; supActionApplied() is its
// counterpart.
QString AppLocalizations::supActionFailed() const { return pick(u"No se pudo completar la acción", u"Couldn't complete the action"); }
QString AppLocalizations::supActionApplied() const { return pick(u"Acción aplicada", u"Action applied"); }
// The user's role does not allow the action. It is told apart from supActionFailed(), since trying
// again would not change it.
QString AppLocalizations::supNoRight() const { return pick(u"No tienes permiso para esta acción.", u"You don't have permission for this action."); }
QString AppLocalizations::supReassignTitle() const { return pick(u"Reasignar a un agente", u"Reassign to an agent"); }
// The list of agents is empty, so reassigning has no destination.
QString AppLocalizations::supNoAgents() const { return pick(u"Sin agentes", u"No agents"); }
QString AppLocalizations::supCancel() const { return pick(u"Cancelar", u"Cancel"); }
QString AppLocalizations::supRemoteDesktop() const { return pick(u"Escritorio remoto", u"Remote desktop"); }
// A notice goes to an agent and has one of the three weights below, from information to urgent.
QString AppLocalizations::supSendNotice() const { return pick(u"Enviar aviso", u"Send notice"); }
// Changes the state of somebody else, hence the word for forcing; the agent did not choose it.
// supForceSignOut() goes further and has an explanation of its own.
QString AppLocalizations::supForceAvailable() const { return pick(u"Forzar disponible", u"Force available"); }
QString AppLocalizations::supForceSignOut() const { return pick(u"Forzar cierre de sesión", u"Force sign-out"); }
// The weight decides how the notice is presented and not what it says. As with other choices, the
// word shown must not be used as the stored value.
QString AppLocalizations::supNoticeInfo() const { return pick(u"Informativo", u"Info"); }
QString AppLocalizations::supNoticeWarning() const { return pick(u"Advertencia", u"Warning"); }
QString AppLocalizations::supNoticeUrgent() const { return pick(u"Urgente", u"Urgent"); }
QString AppLocalizations::supOnline() const { return pick(u"En línea", u"Online"); }
QString AppLocalizations::supOffline() const { return pick(u"Desconectado", u"Offline"); }
// Shortened in Spanish with a full stop to fit a narrow column, while English has room for the
// whole word. supAvailableShort() is short in both.
QString AppLocalizations::supCallsShort() const { return pick(u"Llam.", u"Calls"); }
// Gives the two consequences before the decision: the agent's work can be interrupted, and the
// name and the reason are recorded. supReasonLabel() says that the reason may be left out.
QString AppLocalizations::supSignOutExplanation() const { return pick(u"Se le cerrará la sesión aunque esté atendiendo una conversación. Queda registrado quién lo hizo y por qué.", u"They'll be signed out even if they're handling a conversation. Who did it and why is recorded."); }
QString AppLocalizations::supReasonLabel() const { return pick(u"Motivo (opcional)", u"Reason (optional)"); }
// Examples of reasons, to show that a few words are enough; the English begins with a capital, as
// the text stands alone in its field.
QString AppLocalizations::supReasonHint() const { return pick(u"Ej.: fin de turno, sesión olvidada…", u"E.g. end of shift, forgotten session…"); }
// Followed by the name of the agent. The Spanish word is the same as in emailToPrefix(), but that
// one has a colon before the space.
QString AppLocalizations::supNoticeTo() const { return pick(u"Para ", u"To "); }
QString AppLocalizations::supMessage() const { return pick(u"Mensaje", u"Message"); }
QString AppLocalizations::supSend() const { return pick(u"Enviar", u"Send"); }
QString AppLocalizations::supNoticeSent() const { return pick(u"Aviso enviado", u"Notice sent"); }
QString AppLocalizations::supTitle() const { return pick(u"Supervisión", u"Supervision"); }
QString AppLocalizations::supWaiting() const { return pick(u"En espera", u"Waiting"); }
// Feminine plural for conversations; dashActiveCall() and the agents' states have other forms for
// the same idea.
QString AppLocalizations::supActive() const { return pick(u"Activas", u"Active"); }
// Counts the day only, so the figure falls back to nothing at the start of a new one.
QString AppLocalizations::supResolvedToday() const { return pick(u"Resueltas hoy", u"Resolved today"); }
QString AppLocalizations::supAgentsByStatus() const { return pick(u"Agentes por estado", u"Agents by status"); }
QString AppLocalizations::supQueues() const { return pick(u"Colas", u"Queues"); }
// Short forms for the columns of a table: available, waiting and active. They carry their own full
// stop, so none is to be added.
QString AppLocalizations::supAvailableShort() const { return pick(u"Disp.", u"Avail."); }
// Has just the longest wait of a queue; supAvgWait() is the average, and the two tell different
// things when one caller has been forgotten.
QString AppLocalizations::supLongestWait() const { return pick(u"Máx espera", u"Longest wait"); }
QString AppLocalizations::supSegmentAgents() const { return pick(u"Agentes", u"Agents"); }
QString AppLocalizations::supSegmentCalls() const { return pick(u"Llamadas", u"Calls"); }
// Two targets are measured, the first answer and the solution; the second has its own label below.
// The abbreviation alone, supSla(), leaves open which is meant.
QString AppLocalizations::supResponseSla() const { return pick(u"SLA respuesta", u"Response SLA"); }
QString AppLocalizations::supResolutionSla() const { return pick(u"SLA resolución", u"Resolution SLA"); }
QString AppLocalizations::supResolutionRate() const { return pick(u"Tasa resolución", u"Resolution rate"); }
// The share of those who gave up waiting. supHeatmapTitle() shows the same rate divided by the
// hours of the day.
QString AppLocalizations::supAbandonmentRate() const { return pick(u"Tasa abandono", u"Abandonment rate"); }
QString AppLocalizations::supConversations() const { return pick(u"Conversaciones", u"Conversations"); }
QString AppLocalizations::supAvgWait() const { return pick(u"Espera prom.", u"Avg wait"); }
QString AppLocalizations::supHeatmapTitle() const { return pick(u"Heatmap de abandono (hoy)", u"Abandonment heatmap (today)"); }
// Explains the fields of the picture, one for each hour, because the title speaks only of the day.
QString AppLocalizations::supHeatmapSubtitle() const { return pick(u"Tasa de abandono por hora del día.", u"Abandonment rate by hour of day."); }
// Nothing was measured, which must not be read as zero: a rate of zero would be a good result.
QString AppLocalizations::supNoData() const { return pick(u"Sin datos", u"No data"); }
// Joins two remarks with the dot: nothing can be written, and the reader is a supervisor. It
// explains the missing text field.
QString AppLocalizations::supReadOnly() const { return pick(u"Solo lectura · supervisión", u"Read-only · supervision"); }
// In capitals in both languages, as a badge. dashLive() and videoLive() are the same words in
// ordinary case.
QString AppLocalizations::supLive() const { return pick(u"EN VIVO", u"LIVE"); }
QString AppLocalizations::supClose() const { return pick(u"Cerrar", u"Close"); }
QString AppLocalizations::supNoMessages() const { return pick(u"Sin mensajes", u"No messages"); }
// Makes a question that names the agent, so the wrong row is noticed before somebody is signed
// out.
QString AppLocalizations::supSignOutTitle(const QString &agentName) const
{
    // The languages place the name differently: Spanish puts it last before the question mark,
    // English in the middle of the verb, so \"Ana\" gives \"¿Cerrar la sesión de Ana?\" and \"Sign
    // Ana out?\". A shared prefix could not produce both.
    return isSpanish() ? QStringLiteral("¿Cerrar la sesión de ") + agentName + u'?'
                       : QStringLiteral("Sign ") + agentName + QStringLiteral(" out?");
}
// These two labels have one form each; the English word is used in the Spanish interface as well.
QString AppLocalizations::supSla() { return QStringLiteral("SLA"); }
QString AppLocalizations::supAnalytics() { return QStringLiteral("Analytics"); }
// CRM directory, gamification, outbound campaigns, leads board and deal form.
QString AppLocalizations::crmSearchHint() const { return pick(u"Buscar contactos…", u"Search contacts…"); }
QString AppLocalizations::crmNewContact() const { return pick(u"Nuevo contacto", u"New contact"); }
QString AppLocalizations::crmNoContacts() const { return pick(u"Sin contactos", u"No contacts"); }
// The star has two texts, one to remove and one to add, chosen by whether the contact is a
// favourite already; crmFavoriteFailed() covers the failure of either.
QString AppLocalizations::crmRemoveFavorite() const { return pick(u"Quitar de favoritos", u"Remove from favorites"); }
QString AppLocalizations::crmAddFavorite() const { return pick(u"Agregar a favoritos", u"Add to favorites"); }
QString AppLocalizations::crmCall() const { return pick(u"Llamar", u"Call"); }
// The whole name in the short form for a new contact. crmFirstName() has the same Spanish word,
// but in English it is \"First name\", next to a separate last name.
QString AppLocalizations::crmName() const { return pick(u"Nombre", u"Name"); }
QString AppLocalizations::crmPhone() const { return pick(u"Teléfono", u"Phone"); }
QString AppLocalizations::crmCancel() const { return pick(u"Cancelar", u"Cancel"); }
QString AppLocalizations::crmSave() const { return pick(u"Guardar", u"Save"); }
QString AppLocalizations::crmContactAdded() const { return pick(u"Contacto agregado", u"Contact added"); }
QString AppLocalizations::crmAddFailed() const { return pick(u"No se pudo agregar el contacto", u"Couldn't add the contact"); }
QString AppLocalizations::crmFavoriteFailed() const { return pick(u"No se pudo actualizar el favorito", u"Could not update favorite"); }
// Has the same pair as contactsSelectTitle(), for the list of the CRM and not for the extensions.
QString AppLocalizations::crmSelectContact() const { return pick(u"Selecciona un contacto", u"Select a contact"); }
QString AppLocalizations::crmEditContact() const { return pick(u"Editar contacto", u"Edit contact"); }
// Copies one value without opening the contact; crmCopied() answers for the address and for the
// phone alike.
QString AppLocalizations::crmCopyEmail() const { return pick(u"Copiar email", u"Copy email"); }
QString AppLocalizations::crmCopyPhone() const { return pick(u"Copiar teléfono", u"Copy phone"); }
// \"Email\" in both languages here, while contactsEmail() says \"Correo\" in Spanish. The two
// contact pages therefore have different labels for one field.
QString AppLocalizations::crmEmail() const { return QStringLiteral("Email"); }
// What the customer has been worth over the whole time, and not the value of one deal, which
// leadsDealValue() labels.
QString AppLocalizations::crmLifetimeValue() const { return pick(u"Valor de vida", u"Lifetime value"); }
QString AppLocalizations::crmCopied() const { return pick(u"Copiado", u"Copied"); }
QString AppLocalizations::crmContactUpdated() const { return pick(u"Contacto actualizado", u"Contact updated"); }
QString AppLocalizations::crmUpdateFailed() const { return pick(u"No se pudo actualizar el contacto", u"Couldn't update the contact"); }
// Used with crmLastName() in the editing form, where the name is split in two. The Spanish label
// is the same word as crmName().
QString AppLocalizations::crmFirstName() const { return pick(u"Nombre", u"First name"); }
QString AppLocalizations::crmLastName() const { return pick(u"Apellido", u"Last name"); }
QString AppLocalizations::crmJobTitle() const { return pick(u"Puesto", u"Job title"); }
// The plain text for a switch; pnlVipCustomer() has a star before it and is a badge.
QString AppLocalizations::crmVipCustomer() const { return pick(u"Cliente VIP", u"VIP customer"); }
// Without the name of the field, so it belongs right under it. The same pair stands in
// pnlFieldRequired() and leadsRequired().
QString AppLocalizations::crmRequired() const { return pick(u"Este campo es obligatorio", u"This field is required"); }
// The page's own heading; the menu entry in navProgress() leaves out the possessive.
QString AppLocalizations::gamMyProgress() const { return pick(u"Mi progreso", u"My progress"); }
QString AppLocalizations::gamRetry() const { return pick(u"Reintentar", u"Retry"); }
// Nothing to show as yet; gamRetry() belongs to a failed request and does not help here.
QString AppLocalizations::gamNoData() const { return pick(u"Sin datos", u"No data"); }
QString AppLocalizations::gamRank() const { return pick(u"Posición", u"Rank"); }
QString AppLocalizations::gamPoints() const { return pick(u"Puntos", u"Points"); }
// Limits the points to the current month, so they can be fewer than the total of gamPoints().
QString AppLocalizations::gamThisMonth() const { return pick(u"Este mes", u"This month"); }
QString AppLocalizations::gamBadges() const { return pick(u"Insignias", u"Badges"); }
// An abbreviation that is used in both languages without change, as NPS is on the contact page.
QString AppLocalizations::gamCsat() const { return QStringLiteral("CSAT"); }
QString AppLocalizations::gamNoBadges() const { return pick(u"Aún sin insignias", u"No badges yet"); }
QString AppLocalizations::gamLeaderboard() const { return pick(u"Tabla de posiciones", u"Leaderboard"); }
QString AppLocalizations::gamAgent() const { return pick(u"Agente", u"Agent"); }
// Marks the user's own row among the other names, so it can be found without knowing the rank.
QString AppLocalizations::gamYou() const { return pick(u"Tú", u"You"); }
QString AppLocalizations::campTitle() const { return pick(u"Campaña", u"Campaign"); }
QString AppLocalizations::campRetry() const { return pick(u"Reintentar", u"Retry"); }
// No campaign has been given to the agent. The rest of the page depends on one, so it has nothing
// to show without it.
QString AppLocalizations::campNone() const { return pick(u"Sin campañas", u"No campaigns"); }
QString AppLocalizations::campActionFailed() const { return pick(u"No se pudo completar la acción", u"Couldn't complete the action"); }
QString AppLocalizations::campStatus() const { return pick(u"Estado", u"Status"); }
// The agent can be given calls; campPause() stops them for a while and campLeave() ends the part
// in the campaign. The three are actions, and campStatus() heads them.
QString AppLocalizations::campReady() const { return pick(u"Listo", u"Ready"); }
QString AppLocalizations::campPause() const { return pick(u"Pausa", u"Pause"); }
QString AppLocalizations::campLeave() const { return pick(u"Salir", u"Leave"); }
QString AppLocalizations::campNoActiveCall() const { return pick(u"Sin llamada activa", u"No active call"); }
// Explains that the page is filled by the dialer and not by the agent, so an empty page while
// waiting is as it should be.
QString AppLocalizations::campNoActiveCallText() const { return pick(u"Cuando el marcador te conecte una llamada, verás la ficha aquí.", u"When the dialer connects a call, the contact card appears here."); }
// Ends in the number sign without a space, so the number follows directly: 3 gives \"Intento #3\".
// cbAttempt() does the same with a word and a space.
QString AppLocalizations::campAttempt() const { return pick(u"Intento #", u"Attempt #"); }
// What an earlier attempt ended with, so it has a value only from the second attempt on.
QString AppLocalizations::campPreviousDisposition() const { return pick(u"Disposición previa", u"Previous disposition"); }
QString AppLocalizations::campContact() const { return pick(u"Contacto", u"Contact"); }
QString AppLocalizations::campEmail() const { return QStringLiteral("Email"); }
QString AppLocalizations::campActions() const { return pick(u"Acciones", u"Actions"); }
QString AppLocalizations::campDisposition() const { return pick(u"Disposición", u"Disposition"); }
QString AppLocalizations::campTransfer() const { return pick(u"Transferir", u"Transfer"); }
// Puts the number on the list of those who must not be called. campDncMessage() explains it with
// the number and campAddedDnc() confirms it.
QString AppLocalizations::campAddDnc() const { return pick(u"Añadir a No-Llamar", u"Add to Do-Not-Call"); }
QString AppLocalizations::campDispositionSaved() const { return pick(u"Disposición guardada", u"Disposition saved"); }
// The campaign has no dispositions set up, so the call cannot be given one; the agent cannot mend
// this alone.
QString AppLocalizations::campNoDispositions() const { return pick(u"Sin disposiciones configuradas", u"No dispositions configured"); }
// The transfer was handed over, and the text says no more than \"sent\": whether the destination
// answered is not known at this point.
QString AppLocalizations::campTransferSent() const { return pick(u"Transferencia enviada", u"Transfer sent"); }
// Three kinds of destination go into the same field; campTransferHint() repeats them inside it.
QString AppLocalizations::campTransferText() const { return pick(u"Transfiere la llamada a una extensión, cola o encuesta IVR.", u"Transfer the call to an extension, queue, or IVR survey."); }
QString AppLocalizations::campTransferHint() const { return pick(u"Extensión, cola o código IVR", u"Extension, queue, or IVR code"); }
// The name of a switch whose two positions are explained by the next two texts, one with talking
// first and one without.
QString AppLocalizations::campAttended() const { return pick(u"Transferencia asistida", u"Attended transfer"); }
QString AppLocalizations::campAttendedOn() const { return pick(u"Hablarás con el destino antes de conectar", u"You'll talk to the destination before connecting"); }
// A blind transfer connects at once. The call sheet has another Spanish term for it in
// callTransferBlind(), while the English is close to the same.
QString AppLocalizations::campAttendedOff() const { return pick(u"Transferencia ciega (conecta directo)", u"Blind transfer (connects directly)"); }
QString AppLocalizations::campCancel() const { return pick(u"Cancelar", u"Cancel"); }
QString AppLocalizations::campReasonHint() const { return pick(u"Motivo (opcional)", u"Reason (optional)"); }
QString AppLocalizations::campAddedDnc() const { return pick(u"Añadido a No-Llamar", u"Added to Do-Not-Call"); }
QString AppLocalizations::campScript() const { return pick(u"Guion", u"Script"); }
// Opens the script of campScript(); campHideScript() takes its place once it is open, as both tell
// what a press will do.
QString AppLocalizations::campShowScript() const { return pick(u"Ver guion", u"Show script"); }
QString AppLocalizations::campHideScript() const { return pick(u"Ocultar guion", u"Hide script"); }
QString AppLocalizations::leadsTitle() const { return QStringLiteral("Leads"); }
QString AppLocalizations::leadsRetry() const { return pick(u"Reintentar", u"Retry"); }
// A board needs a pipeline with its stages, so without one there are no columns in which a deal
// could stand.
QString AppLocalizations::leadsNoPipelines() const { return pick(u"No hay embudos configurados", u"No pipelines configured"); }
// Masculine plural for deals. It counts the ones not decided yet, where leadsTotal() takes all.
QString AppLocalizations::leadsOpen() const { return pick(u"Abiertos", u"Open"); }
QString AppLocalizations::leadsTotal() const { return QStringLiteral("Total"); }
// Spanish has two words for a deal in this group, \"oportunidad\" here and \"negocio\" in
// leadsNoDeals(), while English has \"deal\" throughout. A search for one Spanish word does not
// find all the texts.
QString AppLocalizations::leadsAddDeal() const { return pick(u"Agregar oportunidad", u"Add deal"); }
QString AppLocalizations::leadsNoDeals() const { return pick(u"Sin negocios", u"No deals"); }
// A deal moved to another column could not be stored there, so it has to be shown in its old place
// again or the board shows a false stage.
QString AppLocalizations::leadsMoveFailed() const { return pick(u"No se pudo mover el negocio", u"Could not move the deal"); }
// Title of the form for a new deal, with leadsEditDeal() for one that exists; the fields are the
// same.
QString AppLocalizations::leadsNewDeal() const { return pick(u"Nuevo negocio", u"New deal"); }
QString AppLocalizations::leadsEditDeal() const { return pick(u"Editar oportunidad", u"Edit deal"); }
QString AppLocalizations::leadsDealTitle() const { return pick(u"Título", u"Title"); }
QString AppLocalizations::leadsDealValue() const { return pick(u"Valor", u"Value"); }
QString AppLocalizations::leadsCancel() const { return pick(u"Cancelar", u"Cancel"); }
QString AppLocalizations::leadsSave() const { return pick(u"Guardar", u"Save"); }
QString AppLocalizations::leadsRequired() const { return pick(u"Este campo es obligatorio", u"This field is required"); }
// Both examples use a point for the fraction and no separator for thousands, so the field has to
// accept \"1500\" and \"1500.50\". A comma, usual in many places, is not offered.
QString AppLocalizations::leadsValueNotNumber() const { return pick(u"Escribe un número, p. ej. 1500 o 1500.50", u"Enter a number, e.g. 1500 or 1500.50"); }
QString AppLocalizations::leadsDealSaved() const { return pick(u"Oportunidad guardada", u"Deal saved"); }
QString AppLocalizations::leadsDealSaveFailed() const { return pick(u"No se pudo guardar la oportunidad", u"Couldn't save the deal"); }
// Shown before the number is put on the list, so the user can check it. It is inserted as typed,
// without any formatting.
QString AppLocalizations::campDncMessage(const QString &phone) const
{
    // The order of the words differs: Spanish puts the number after the verb, English begins with
    // it. The phone is therefore joined in each branch by itself and pick with one prefix would
    // not do.
    return isSpanish() ? QStringLiteral("Se añadirá ") + phone + QStringLiteral(" a la lista de No-Llamar del tenant.") : phone + QStringLiteral(" will be added to the tenant's Do-Not-Call list.");
}
} // namespace tervanis
// Contact centre: agent status, queues, callbacks, dashboard and voicemail.
namespace tervanis {
QString AppLocalizations::ccMyStatus() const { return pick(u"Mi estado", u"My status"); }
// Stands in for the name of an agent that is not known; it is the role and not a name.
QString AppLocalizations::ccAgentFallback() const { return pick(u"Agente", u"Agent"); }
// Each status has a label here and an explanation among the ccDesc texts below. A new status needs
// one of both.
QString AppLocalizations::ccStatusAvailable() const { return pick(u"Disponible", u"Available"); }
// \"Ocupado\" names the status the agent has, and ccWordBusy() tells the same as \"En llamada\".
// In English they differ as well, \"Busy\" against \"On a call\".
QString AppLocalizations::ccStatusBusy() const { return pick(u"Ocupado", u"Busy"); }
// Both forms are the English term; presenceWrapUp() returns it as one literal for the title bar.
QString AppLocalizations::ccStatusWrapUp() const { return pick(u"Wrap-up", u"Wrap-up"); }
QString AppLocalizations::ccStatusDnd() const { return pick(u"No molestar", u"Do not disturb"); }
// A pause needs a reason, and ccDescPaused() asks for it in place of an explanation.
QString AppLocalizations::ccStatusPaused() const { return pick(u"En pausa", u"Paused"); }
QString AppLocalizations::ccDescAvailable() const { return pick(u"Recibiendo llamadas", u"Receiving calls"); }
QString AppLocalizations::ccDescBusy() const { return pick(u"En llamada activa", u"On an active call"); }
// Explains the time after a call, in which the agent is still at work and gets no new one.
QString AppLocalizations::ccDescWrapUp() const { return pick(u"Cerrando ticket", u"Closing ticket"); }
// Covers chats as well as calls, wider than callsDndHint(), which speaks of incoming calls alone.
QString AppLocalizations::ccDescDnd() const { return pick(u"No recibir chats ni llamadas", u"No chats or calls"); }
QString AppLocalizations::ccDescPaused() const { return pick(u"Elige una razón", u"Choose a reason"); }
QString AppLocalizations::ccWordBusy() const { return pick(u"En llamada", u"On a call"); }
QString AppLocalizations::ccWordOffline() const { return pick(u"Desconectado", u"Offline"); }
QString AppLocalizations::ccBreakReason() const { return pick(u"Razón de pausa", u"Break reason"); }
// The reasons could not be read, so a pause cannot be begun properly; with ccReasonsEmpty() they
// were read and none exist.
QString AppLocalizations::ccReasonsFailed() const { return pick(u"No se pudieron cargar las razones de pausa.", u"Couldn't load break reasons."); }
QString AppLocalizations::ccReasonsEmpty() const { return pick(u"Sin razones de pausa configuradas.", u"No break reasons configured."); }
QString AppLocalizations::ccMyQueues() const { return pick(u"Mis colas", u"My queues"); }
QString AppLocalizations::ccQueuesFailed() const { return pick(u"No se pudieron cargar las colas.", u"Couldn't load queues."); }
QString AppLocalizations::ccQueuesEmpty() const { return pick(u"No hay colas disponibles.", u"No queues available."); }
// Joins every queue of the list at once, where the single switches act on one; ccLeaveAll() undoes
// it.
QString AppLocalizations::ccJoinAll() const { return pick(u"Entrar a todas", u"Join all"); }
QString AppLocalizations::ccLeaveAll() const { return pick(u"Salir de todas", u"Leave all"); }
// A change of status and the start of a pause fail with separate texts, because the pause is a
// request of its own with a reason attached.
QString AppLocalizations::ccStatusChangeFailed() const { return pick(u"No se pudo cambiar el estado", u"Couldn't change status"); }
QString AppLocalizations::ccPauseFailed() const { return pick(u"No se pudo entrar en pausa", u"Couldn't start break"); }
// The user's role does not let them change the state, so repeating it is of no use.
QString AppLocalizations::ccNoPresenceRight() const { return pick(u"No tienes permiso para cambiar tu estado.", u"You don't have permission to change your status."); }
// Joining all queues with none assigned would do nothing, and the text says why.
QString AppLocalizations::ccNoQueuesAssigned() const { return pick(u"No tienes colas asignadas para conectarte", u"You have no queues assigned to connect"); }
QString AppLocalizations::ccJoinedQueues() const { return pick(u"Conectado a las colas", u"Connected to queues"); }
QString AppLocalizations::ccLeftQueues() const { return pick(u"Desconectado de las colas", u"Disconnected from queues"); }
// For joining or leaving as a whole, while ccQueueToggleFailed() is about a single queue. After
// either one the shown state has to be read again, since the change did not happen.
QString AppLocalizations::ccQueueSessionFailed() const { return pick(u"No se pudo actualizar la sesión de cola", u"Couldn't update queue session"); }
QString AppLocalizations::ccQueueToggleFailed() const { return pick(u"No se pudo cambiar la conexión a la cola", u"Couldn't change queue connection"); }
// The caption is in capitals and keeps the English word in the Spanish form.
QString AppLocalizations::cbCaption() const { return pick(u"MIS CALLBACKS", u"MY CALLBACKS"); }
QString AppLocalizations::cbNew() const { return pick(u"Nuevo", u"New"); }
QString AppLocalizations::cbEmpty() const { return pick(u"No tienes callbacks pendientes.", u"You have no pending callbacks."); }
// In lower case with a trailing space, as it stands behind other data on the same line: \"intento
// 2\".
QString AppLocalizations::cbAttempt() const { return pick(u"intento ", u"attempt "); }
QString AppLocalizations::cbCancel() const { return pick(u"Cancelar", u"Cancel"); }
QString AppLocalizations::cbCancelFailed() const { return pick(u"No se pudo cancelar el callback", u"Could not cancel the callback"); }
// The call back needs a phone that it can ring, so an agent without an extension cannot create
// one.
QString AppLocalizations::cbNeedsExtension() const { return pick(u"Necesitas una extensión activa para crear un callback", u"You need an active extension to create a callback"); }
QString AppLocalizations::cbScheduled() const { return pick(u"Callback programado", u"Callback scheduled"); }
QString AppLocalizations::cbCreateFailed() const { return pick(u"No se pudo crear el callback", u"Could not create the callback"); }
QString AppLocalizations::cbDialogTitle() const { return pick(u"Programar callback", u"Schedule callback"); }
// The number of the customer who will be called and not of the agent; the label spells it out
// because both take part in a callback.
QString AppLocalizations::cbNumberLabel() const { return pick(u"Número a devolver la llamada", u"Number to call back"); }
QString AppLocalizations::cbNameLabel() const { return pick(u"Nombre (opcional)", u"Name (optional)"); }
// Shown in the empty field for the name that cbNameLabel() marks as optional. It is a hint and
// must not be stored as a name.
QString AppLocalizations::cbNameHint() const { return pick(u"Cliente", u"Customer"); }
// Completed by a date and time or by cbAsap() when none was chosen, so it reads \"Cuándo: Lo antes
// posible\".
QString AppLocalizations::cbWhen() const { return pick(u"Cuándo: ", u"When: "); }
QString AppLocalizations::cbAsap() const { return pick(u"Lo antes posible", u"As soon as possible"); }
QString AppLocalizations::cbSchedule() const { return pick(u"Programar", u"Schedule"); }
// Day and time are asked for in two steps, with this title and then that of cbPickTime();
// cbPickOk() confirms each.
QString AppLocalizations::cbPickDate() const { return pick(u"Elige el día", u"Choose the day"); }
QString AppLocalizations::cbPickTime() const { return pick(u"Elige la hora", u"Choose the time"); }
QString AppLocalizations::cbPickOk() const { return pick(u"Aceptar", u"OK"); }
QString AppLocalizations::vmTitle() const { return pick(u"Buzón", u"Voicemail"); }
// Begins with a space for the number before it: 3 gives \"3 sin escuchar\". It counts the messages
// not played so far.
QString AppLocalizations::vmUnheardSuffix() const { return pick(u" sin escuchar", u" unheard"); }
QString AppLocalizations::vmEmpty() const { return pick(u"No hay mensajes de voz.", u"No voice messages."); }
QString AppLocalizations::vmSelectTitle() const { return pick(u"Selecciona un mensaje", u"Select a message"); }
// Listening and managing are both named, since deleting and calling back are offered on the same
// page.
QString AppLocalizations::vmSelectText() const { return pick(u"Elige un mensaje de voz para escucharlo y gestionarlo.", u"Choose a voice message to listen to and manage it."); }
QString AppLocalizations::vmUnknownNumber() const { return pick(u"Número desconocido", u"Unknown number"); }
// Ends with the dot and a space; the time or the number of the message follows. It is in capitals
// like the other tags.
QString AppLocalizations::vmTagPrefix() const { return pick(u"MENSAJE DE VOZ · ", u"VOICE MESSAGE · "); }
QString AppLocalizations::vmCall() const { return pick(u"Llamar", u"Call"); }
QString AppLocalizations::vmActions() const { return pick(u"Acciones", u"Actions"); }
// A caption that says which message is meant, with vmDelete() as the short word on the button
// beside it.
QString AppLocalizations::vmDeleteThis() const { return pick(u"Eliminar este mensaje", u"Delete this message"); }
QString AppLocalizations::vmDelete() const { return pick(u"Eliminar", u"Delete"); }
QString AppLocalizations::vmPlayFailed() const { return pick(u"No se pudo reproducir el mensaje", u"Could not play the message"); }
QString AppLocalizations::vmDeleted() const { return pick(u"Mensaje eliminado", u"Message deleted"); }
// The message is still there, so the list has to keep showing it.
QString AppLocalizations::vmDeleteFailed() const { return pick(u"No se pudo eliminar el mensaje", u"Could not delete the message"); }
QString AppLocalizations::dashLoadFailed() const { return pick(u"No se pudieron cargar los datos del panel.", u"Couldn't load dashboard data."); }
// Feminine plural for calls: handled and missed are the two counts, and their captions such as
// \"hoy\" are separate texts below.
QString AppLocalizations::dashHandled() const { return pick(u"Atendidas", u"Handled"); }
QString AppLocalizations::dashMissed() const { return pick(u"Perdidas", u"Missed"); }
// Each language has its own abbreviation, so this one goes through pick, unlike \"SLA\", which is
// the same in both.
QString AppLocalizations::dashAht() const { return pick(u"TMO", u"AHT"); }
QString AppLocalizations::dashOnline() const { return pick(u"En línea", u"Online"); }
QString AppLocalizations::dashPaused() const { return pick(u"En pausa", u"Paused"); }
// In lower case because it stands under a figure as a remark; smsToday() has the same word with a
// capital as a label.
QString AppLocalizations::dashToday() const { return pick(u"hoy", u"today"); }
QString AppLocalizations::dashAverage() const { return pick(u"promedio", u"average"); }
// The figure covers the present shift and not the whole day, which can differ when an agent signed
// in late.
QString AppLocalizations::dashThisShift() const { return pick(u"del turno", u"this shift"); }
QString AppLocalizations::dashActiveCall() const { return pick(u"Llamada en curso", u"Active call"); }
// Takes the place of the call card when there is no call, so the buttons below it have nothing to
// act on.
QString AppLocalizations::dashNoActiveCall() const { return pick(u"Sin llamada en curso", u"No active call"); }
QString AppLocalizations::dashLive() const { return pick(u"En vivo", u"Live"); }
// Repeats callCtrlMute(), as the panel offers the same controls as the call window; the pairs for
// hold, transfer and keypad are equal as well.
QString AppLocalizations::dashMute() const { return pick(u"Silenciar", u"Mute"); }
QString AppLocalizations::dashHold() const { return pick(u"Espera", u"Hold"); }
QString AppLocalizations::dashTransfer() const { return pick(u"Transferir", u"Transfer"); }
QString AppLocalizations::dashKeypad() const { return pick(u"Teclado", u"Keypad"); }
QString AppLocalizations::dashHangUp() const { return pick(u"Colgar", u"Hang up"); }
QString AppLocalizations::dashCallsWaiting() const { return pick(u"Llamadas en espera", u"Calls waiting"); }
// Joined behind the number: 4 gives \"4 en espera en las colas\". With none waiting,
// dashNoCallsWaiting() is the better text.
QString AppLocalizations::dashWaitingSuffix() const { return pick(u" en espera en las colas", u" waiting in queues"); }
QString AppLocalizations::dashNoCallsWaiting() const { return pick(u"Sin llamadas en espera", u"No calls waiting"); }
QString AppLocalizations::dashQueueSummary() const { return pick(u"Resumen de colas", u"Queue summary"); }
QString AppLocalizations::dashNoQueues() const { return pick(u"No hay colas configuradas", u"No queues configured"); }
QString AppLocalizations::dashColQueue() const { return pick(u"Cola", u"Queue"); }
QString AppLocalizations::dashColWaiting() const { return pick(u"Esperando", u"Waiting"); }
// The longest wait in a queue, shortened to fit its column; supLongestWait() shortens the same
// idea in another way.
QString AppLocalizations::dashColMaxWait() const { return pick(u"Espera máx.", u"Max wait"); }
QString AppLocalizations::dashColAgents() const { return pick(u"Agentes", u"Agents"); }
// Equal in both languages but still written through pick, like the other headings of the table.
QString AppLocalizations::dashColSla() const { return pick(u"SLA", u"SLA"); }
QString AppLocalizations::dashColStatus() const { return pick(u"Estado", u"Status"); }
// Connected to a queue. The states of the phone's registration have their own words, so this one
// says nothing about whether calls can arrive.
QString AppLocalizations::dashConnected() const { return pick(u"Conectado", u"Connected"); }
QString AppLocalizations::dashOffline() const { return pick(u"Desconectado", u"Offline"); }
// Counts the queues an agent is connected to. The number is put first in both languages, so it is
// made once and shared by all the branches.
QString AppLocalizations::ccConnectedCount(qsizetype count) const
{
    // Plain digits without separators, which is what stands before each of the endings below.
    const QString n = QString::number(count);
    // English has the same word for every number, so it can leave here without looking at the
    // count: 1 gives \"1 connected\" and 3 gives \"3 connected\".
    if (!isSpanish()) {
        return n + QStringLiteral(" connected");
    }
    // Spanish takes the singular for exactly one.
    return n + (count == 1 ? QStringLiteral(" conectada") : QStringLiteral(" conectadas"));
}
// Describes one queue by its agents, with a word in front when the user is connected to it. The
// number of agents comes as text, so it can be a dash or another sign when it is unknown.
QString AppLocalizations::ccQueueAgents(const QString &agents, bool connected) const
{
    // Built first because both results need it: \"5\" gives \"5 agentes\". The noun is plural for
    // each value, since the text cannot be compared as a number here.
    const QString count = agents + pick(u" agentes", u" agents");
    // The prefix has its own dot and space, so for a connected user the line reads \"Conectado · 5
    // agentes\" and for others just \"5 agentes\".
    return connected ? pick(u"Conectado · ", u"Connected · ") + count : count;
}
// SMS, WhatsApp templates and mail groups.
QString AppLocalizations::smsTitle() const { return QStringLiteral("SMS"); }
QString AppLocalizations::smsNew() const { return pick(u"Nuevo SMS", u"New SMS"); }
// Many recipients at once. It has its own set of texts further down, from smsRecipients() to
// smsBulkFailed().
QString AppLocalizations::smsBulkSend() const { return pick(u"Envío masivo", u"Bulk send"); }
QString AppLocalizations::smsRefresh() const { return pick(u"Actualizar", u"Refresh"); }
// \"My\" limits the list to the user's own messages, so those of colleagues are not missing by
// mistake.
QString AppLocalizations::smsRecentCaption() const { return pick(u"Mis envíos recientes", u"My recent sends"); }
QString AppLocalizations::smsNoneSent() const { return pick(u"Aún no has enviado SMS.", u"You haven't sent any SMS yet."); }
QString AppLocalizations::smsToday() const { return pick(u"Hoy", u"Today"); }
QString AppLocalizations::smsThisMonth() const { return pick(u"Este mes", u"This month"); }
QString AppLocalizations::smsTotal() const { return QStringLiteral("Total"); }
// Masculine plural for a count of messages, while smsStatusLabel() has the singular for one of
// them. The English word is the same in both places.
QString AppLocalizations::smsDelivered() const { return pick(u"Entregados", u"Delivered"); }
QString AppLocalizations::smsFailed() const { return pick(u"Fallidos", u"Failed"); }
// The counts and the list are fetched apart, so the list can be there while these are not. It
// names the button of smsRefresh() in the same words.
QString AppLocalizations::smsCountsFailed() const { return pick(u"No se pudieron cargar los conteos. Usa Actualizar para reintentar.", u"Couldn't load the counts. Use Refresh to try again."); }
// Turns the status sent by the server into a word for the user. The comparison is exact, so
// another spelling such as \"Delivered\" with a capital counts as unknown.
QString AppLocalizations::smsStatusLabel(const QString &status) const
{
    // Delivered means that it arrived and \"sent\" only that it left, so the two must not be given
    // one label.
    if (status == u"delivered") {
        return pick(u"Entregado", u"Delivered");
    }
    if (status == u"sent") {
        return pick(u"Enviado", u"Sent");
    }
    if (status == u"failed") {
        return pick(u"Fallido", u"Failed");
    }
    // A message on its way; without this branch it would fall to the last line and be shown as one
    // that is still waiting.
    if (status == u"sending") {
        return pick(u"Enviando", u"Sending");
    }
    // Everything not named above ends here, including an empty text and a status added by the
    // server later. It claims the least of all the words, so an unknown status is not shown as
    // sent.
    return pick(u"Pendiente", u"Pending");
}
// The quotes are escaped because they are part of the text, and between them is the label of
// smsNew(), which has to be the same in both languages.
QString AppLocalizations::smsDetailEmpty() const { return pick(u"Envía un SMS con \"Nuevo SMS\" o selecciona un envío para ver el detalle.", u"Send an SMS with \"New SMS\" or select a send to view the detail."); }
// A long message is sent in several parts, and the cost goes by them; that is why the number
// stands next to smsCost().
QString AppLocalizations::smsSegments() const { return pick(u"Segmentos", u"Segments"); }
QString AppLocalizations::smsCost() const { return pick(u"Costo", u"Cost"); }
QString AppLocalizations::smsPhone() const { return pick(u"Teléfono", u"Phone"); }
QString AppLocalizations::smsMessage() const { return pick(u"Mensaje", u"Message"); }
// Opens the choice of smsChooseTemplate() to fill the message; smsNoTemplates() is shown when
// there are none.
QString AppLocalizations::smsTemplate() const { return pick(u"Plantilla", u"Template"); }
// Shows how long the message is and into how many parts it falls. Both numbers are worked out by
// the caller and not checked against each other.
QString AppLocalizations::smsCounter(int characters, int segments) const
{
    // Exactly one segment has its own text, and all other numbers go into %1, so an empty message
    // with 0 segments reads \"0 segmentos\".
    const QString count = segments == 1 ? pick(u"1 segmento", u"1 segment")
                                        : pick(u"%1 segmentos", u"%1 segments").arg(segments);
    // The limit of 500 is fixed in the text and enforces nothing: 501 characters would read
    // \"501/500\". With 160 and 1 the line is \"160/500 · 1 segmento\".
    return QString::number(characters) + QStringLiteral("/500 · ") + count;
}
QString AppLocalizations::smsCancel() const { return pick(u"Cancelar", u"Cancel"); }
QString AppLocalizations::smsSend() const { return pick(u"Enviar", u"Send"); }
QString AppLocalizations::smsSent() const { return pick(u"SMS enviado", u"SMS sent"); }
QString AppLocalizations::smsSendFailed() const { return pick(u"No se pudo enviar el SMS", u"Couldn't send the SMS"); }
QString AppLocalizations::smsRecipients() const { return pick(u"Números destino", u"Recipient numbers"); }
// Two separators are allowed, a new line or a comma, so pasted columns and typed lists both work;
// the code that splits the field has to know both.
QString AppLocalizations::smsRecipientsHint() const { return pick(u"Un número por línea o separados por coma", u"One number per line or comma-separated"); }
// Shows how many numbers were recognised while the user types, so a wrong separator is noticed
// before sending.
QString AppLocalizations::smsNumberCount(qsizetype count) const
{
    // No numbers gets words and not a zero, as the field is empty at the start and nothing has
    // been counted.
    if (count == 0) {
        return pick(u"Sin números", u"No numbers");
    }
    // The singular has no marker, so arg belongs to the plural branch: 1 gives \"1 número\" and 25
    // gives \"25 números\".
    return count == 1 ? pick(u"1 número", u"1 number") : pick(u"%1 números", u"%1 numbers").arg(count);
}
// The text of the send button, with the number of recipients in it as a last check before many
// messages go out.
QString AppLocalizations::smsSendTo(qsizetype count) const
{
    // With nobody to send to, the button has the plain verb; \"Enviar a 0\" would look like
    // something that can be done.
    if (count == 0) {
        return pick(u"Enviar", u"Send");
    }
    // Both branches have the same sentence and differ only in the fixed 1, since no noun follows
    // that would need a plural. 25 gives \"Enviar a 25\".
    return count == 1 ? pick(u"Enviar a 1", u"Send to 1") : pick(u"Enviar a %1", u"Send to %1").arg(count);
}
QString AppLocalizations::smsAddNumber() const { return pick(u"Agrega al menos un número.", u"Add at least one number."); }
// Says \"queued\" and not \"sent\": the server has taken the order and the messages leave
// afterwards. With 25 it reads \"Bulk send queued (25)\".
QString AppLocalizations::smsBulkQueued(qsizetype count) const { return pick(u"Envío masivo encolado (%1)", u"Bulk send queued (%1)").arg(count); }
// \"Could not complete\" leaves open that some messages have gone out, so sending the same list
// again may reach people twice.
QString AppLocalizations::smsBulkFailed() const { return pick(u"No se pudo completar el envío masivo", u"Couldn't complete the bulk send"); }
QString AppLocalizations::smsChooseTemplate() const { return pick(u"Elegir plantilla", u"Choose template"); }
QString AppLocalizations::smsNoTemplates() const { return pick(u"No hay plantillas de SMS.", u"No SMS templates."); }
QString AppLocalizations::tplTitle() const { return pick(u"Plantillas", u"Templates"); }
QString AppLocalizations::tplRetry() const { return pick(u"Reintentar", u"Retry"); }
// Only approved templates can be sent, so there may be others that are still waiting and are not
// listed here.
QString AppLocalizations::tplNoneApproved() const { return pick(u"Sin plantillas aprobadas", u"No approved templates"); }
QString AppLocalizations::tplPick() const { return pick(u"Elige una plantilla", u"Pick a template"); }
// Explains what a template is for: a message that begins a conversation later than 24 hours after
// the customer last wrote. pnlWindowClosed() is the same rule seen from an open conversation.
QString AppLocalizations::tplPickText() const { return pick(u"Selecciona una plantilla aprobada para iniciar una conversación proactiva fuera de la ventana de 24 h.", u"Select an approved template to start a proactive conversation outside the 24-hour window."); }
QString AppLocalizations::tplPreview() const { return pick(u"Vista previa", u"Preview"); }
QString AppLocalizations::tplVariables() const { return QStringLiteral("Variables"); }
// Header and body each count their variables, so both can have a number 1; the bracket is what
// tells the fields apart. 1 gives \"Variable 1 (cabecera)\".
QString AppLocalizations::tplHeaderVariable(qint64 number) const { return pick(u"Variable %1 (cabecera)", u"Variable %1 (header)").arg(number); }
QString AppLocalizations::tplBodyVariable(qint64 number) const { return pick(u"Variable %1 (cuerpo)", u"Variable %1 (body)").arg(number); }
QString AppLocalizations::tplRecipient() const { return pick(u"Destinatario", u"Recipient"); }
// The example shows a number with its country code, digits only, without a plus or spaces.
QString AppLocalizations::tplRecipientHint() const { return pick(u"Teléfono con lada (ej. 5215512345678)", u"Phone with country code (e.g. 5215512345678)"); }
QString AppLocalizations::tplNote() const { return pick(u"Inicia la conversación aunque hayan pasado más de 24 h desde el último mensaje del cliente.", u"Starts the conversation even if more than 24h have passed since the customer's last message."); }
QString AppLocalizations::tplSend() const { return pick(u"Enviar plantilla", u"Send template"); }
// One of three obstacles before sending: no recipient, no account behind the template, or an empty
// variable. Each has its text because the remedy differs, and the second is not in the user's
// hands.
QString AppLocalizations::tplNeedRecipient() const { return pick(u"Escribe el teléfono del destinatario", u"Enter the recipient's phone number"); }
QString AppLocalizations::tplNoAccount() const { return pick(u"La plantilla no tiene una cuenta de WhatsApp asociada", u"The template has no associated WhatsApp account"); }
// All variables have to be filled, since the finished message would otherwise have a gap; it names
// none of them, so the empty one has to be found by its field.
QString AppLocalizations::tplFillVariables() const { return pick(u"Rellena todas las variables de la plantilla", u"Fill in all the template variables"); }
// The recipient is appended as it was entered. With + nothing in it can be taken for a marker, as
// would be possible with arg.
QString AppLocalizations::tplSentTo(const QString &recipient) const { return pick(u"Plantilla enviada a ", u"Template sent to ") + recipient; }
QString AppLocalizations::tplSendFailed() const { return pick(u"No se pudo enviar la plantilla", u"Couldn't send the template"); }
QString AppLocalizations::mailGroupCreate() const { return pick(u"Crear grupo de correo", u"Create mail group"); }
QString AppLocalizations::mailGroupTitle() const { return pick(u"Nuevo grupo de correo", u"New mail group"); }
QString AppLocalizations::mailGroupName() const { return pick(u"Nombre del grupo", u"Group name"); }
QString AppLocalizations::mailGroupNameHint() const { return pick(u"Ej. Clientes VIP", u"e.g. VIP Customers"); }
QString AppLocalizations::mailGroupDescription() const { return pick(u"Descripción (opcional)", u"Description (optional)"); }
QString AppLocalizations::mailGroupEmails() const { return pick(u"Correos (opcional)", u"Emails (optional)"); }
// Says that the addresses join the group, so the group can also be made empty and filled later.
// The comma is the separator the form has to accept.
QString AppLocalizations::mailGroupEmailsHelp() const { return pick(u"Separados por coma; se agregan al grupo", u"Separated by commas; they're added to the group"); }
// Two addresses with a comma show the form; it has no English version, so the sample looks the
// same in both languages.
QString AppLocalizations::mailGroupEmailsHint() const { return QStringLiteral("ana@empresa.com, luis@empresa.com"); }
// mailGroupImportFailed() names this button and tells the user to press it again. The two texts
// must use the same words.
QString AppLocalizations::mailGroupCreateButton() const { return pick(u"Crear grupo", u"Create group"); }
QString AppLocalizations::mailGroupCreating() const { return pick(u"Creando…", u"Creating…"); }
QString AppLocalizations::mailGroupNameRequired() const { return pick(u"Escribe el nombre del grupo.", u"Write the group name."); }
// The first half ends with the opening quote and the second begins with the closing one, so
// \"Clientes\" gives: Grupo \"Clientes\" creado. The two longer messages below begin with this
// line.
QString AppLocalizations::mailGroupCreated(const QString &name) const { return pick(u"Grupo \"", u"Group \"") + name + pick(u"\" creado", u"\" created"); }
// Adds how many contacts went into the new group. The first part comes from mailGroupCreated(), so
// the wording and the quotes stay the same in both messages.
QString AppLocalizations::mailGroupCreatedWith(const QString &name, qint64 contacts) const
{
    // The noun follows the number: 1 gives \"1 contacto\" and 12 gives \"12 contactos\". It is
    // called for groups that were given addresses, so 0 would read \"0 contactos\".
    const QString count = contacts == 1 ? pick(u"1 contacto", u"1 contact")
                                        : pick(u"%1 contactos", u"%1 contacts").arg(contacts);
    return mailGroupCreated(name) + QStringLiteral(" · ") + count;
}
// No group exists after this. mailGroupImportFailed() is the case where it does exist and only
// some addresses are missing, so the two call for different next steps.
QString AppLocalizations::mailGroupCreateFailed() const { return pick(u"No se pudo crear el grupo", u"Couldn't create the group"); }
// A half success: the group was made, some addresses went in and the rest did not. It begins with
// the success so that nobody makes the group a second time under the same name.
QString AppLocalizations::mailGroupImportFailed(const QString &name, qint64 imported) const
{
    // The number that did get in is shown, 0 included, which gives \"0 contactos importados\". The
    // participle changes with the noun in Spanish, so each form is written whole.
    const QString count = imported == 1 ? pick(u"1 contacto importado", u"1 contact imported")
                                        : pick(u"%1 contactos importados", u"%1 contacts imported").arg(imported);
    // Three parts are joined: the created group, the number and the advice. The last begins with a
    // semicolon and so continues the sentence; it says that pressing the button again goes on with
    // the same group.
    return mailGroupCreated(name) + QStringLiteral(" · ") + count
        + pick(u"; no se pudieron importar los demás correos. Crear grupo vuelve a intentarlo en el mismo grupo.",
            u"; the other emails couldn't be imported. Create group tries again in the same group.");
}
// Screen share
QString AppLocalizations::ssRequestTitle() const { return pick(u"Solicitud de compartir pantalla", u"Screen share request"); }
// Begins with a space, as the name of the supervisor stands before it: \"Ana\" gives \"Ana quiere
// ver tu pantalla.\".
QString AppLocalizations::ssWantsToView() const { return pick(u" quiere ver tu pantalla.", u" wants to view your screen."); }
QString AppLocalizations::ssDecline() const { return pick(u"Rechazar", u"Decline"); }
// Agrees to show the screen. ssDecline() is the other answer, and until one of them is given the
// supervisor sees ssWaitingForAgent().
QString AppLocalizations::ssShare() const { return pick(u"Compartir", u"Share"); }
// Stays visible on the agent's side for as long as the screen is being shown, with ssStop() beside
// it, so that it can be ended from here.
QString AppLocalizations::ssSharingYourScreen() const { return pick(u"Compartiendo tu pantalla", u"Sharing your screen"); }
QString AppLocalizations::ssStop() const { return pick(u"Detener", u"Stop"); }
// The supervisor's side of the same request; ssCancel() withdraws it before the agent has
// answered.
QString AppLocalizations::ssWaitingForAgent() const { return pick(u"Esperando que el agente acepte…", u"Waiting for the agent to accept…"); }
QString AppLocalizations::ssCancel() const { return pick(u"Cancelar", u"Cancel"); }
QString AppLocalizations::ssRemoteDesktopTitle() const { return pick(u"Escritorio remoto · pantalla del agente", u"Remote desktop · agent screen"); }
// The agent has agreed and the picture has not arrived, which is a stage of its own after
// ssWaitingForAgent().
QString AppLocalizations::ssConnecting() const { return pick(u"Conectando…", u"Connecting…"); }
// Meetings: joining, pre-join, waiting room and the conference page
QString AppLocalizations::confAboutToJoin() const { return pick(u"Vas a entrar a", u"You're about to join"); }
// The devices could not be listed. confNoDevices() means that the list was read and is empty, and
// only then can plugging one in help.
QString AppLocalizations::confDevicesUnreadable() const { return pick(u"No se pudieron leer los dispositivos.", u"Couldn't read the devices."); }
QString AppLocalizations::confMicrophone() const { return pick(u"Micrófono", u"Microphone"); }
QString AppLocalizations::confOutput() const { return pick(u"Salida", u"Output"); }
QString AppLocalizations::confCamera() const { return pick(u"Cámara", u"Camera"); }
// Shorter than audioSystemDefault() on the settings page, for the same choice of leaving it to the
// system.
QString AppLocalizations::confDefaultDevice() const { return pick(u"Predeterminado", u"Default"); }
QString AppLocalizations::confNoDevices() const { return pick(u"Sin dispositivos", u"No devices"); }
QString AppLocalizations::confNoCamera() const { return pick(u"No hay ninguna cámara conectada.", u"No camera is connected."); }
// Says where the sound is now, on the output used before, since the list may already show the new
// one. The choice has to be set back to agree with it.
QString AppLocalizations::confOutputUnavailable() const { return pick(u"No se pudo abrir la salida de audio elegida; el sonido sigue en la anterior.", u"The chosen audio output couldn't be opened; the sound stays on the previous one."); }
// Decides how the user enters and is not a lasting setting; confJoinWithCamera() does the same for
// the picture.
QString AppLocalizations::confJoinWithMic() const { return pick(u"Entrar con micrófono", u"Join with microphone"); }
QString AppLocalizations::confJoinWithCamera() const { return pick(u"Entrar con cámara", u"Join with camera"); }
QString AppLocalizations::confCancel() const { return pick(u"Cancelar", u"Cancel"); }
QString AppLocalizations::confJoin() const { return pick(u"Entrar", u"Join"); }
// Quotes the button of confDevices() in curly quotes, in both languages. If the button is renamed,
// this sentence has to follow.
QString AppLocalizations::confDevicesNote() const { return pick(u"Podrás cambiar cámara y micrófono durante la llamada desde el botón “Dispositivos”.", u"You can change camera and microphone during the call from the “Devices” button."); }
QString AppLocalizations::confJoinFailed() const { return pick(u"No se pudo entrar a la sala", u"Couldn't join the room"); }
// Title of the waiting page; confLobbyExplanation() is the paragraph below it and
// confNotAdmitted() replaces it after a refusal.
QString AppLocalizations::confWaitingToBeAdmitted() const { return pick(u"Esperando que te admitan…", u"Waiting to be admitted…"); }
// The host's refusal, followed by the advice of confTryAgainLater(). It is a decision and so is
// not worded like confConnectFailed().
QString AppLocalizations::confNotAdmitted() const { return pick(u"El anfitrión no te admitió", u"The host didn't admit you"); }
QString AppLocalizations::confLeave() const { return pick(u"Salir", u"Leave"); }
QString AppLocalizations::confParticipantsAndLobby() const { return pick(u"Participantes y sala de espera", u"Participants and waiting room"); }
// Goes behind the user's own name with its leading space, so \"Ana\" reads \"Ana (tú)\" and can be
// told from others with the same name.
QString AppLocalizations::confYouSuffix() const { return pick(u" (tú)", u" (you)"); }
QString AppLocalizations::confWaitingForParticipants() const { return pick(u"Esperando participantes…", u"Waiting for participants…"); }
QString AppLocalizations::confConnectFailed() const { return pick(u"No se pudo conectar a la sala.", u"Couldn't connect to the room."); }
// A part of the installation is missing or cannot be loaded, so no room will work until it is
// mended; another try does not help, and none is suggested.
QString AppLocalizations::confMediaUnavailable() const { return pick(u"Las reuniones no están disponibles en esta instalación: falta su componente de audio y vídeo o no se puede cargar.", u"Meetings aren't available in this installation: their audio and video component is missing or can't be loaded."); }
// The room can be reached but sound and picture cannot pass. It names the network as the cause,
// because the same account works from another one.
QString AppLocalizations::confNoMediaPath() const { return pick(u"No hay camino para el audio y el vídeo hasta el servidor de la reunión: la red los bloquea. Prueba con otra red o consulta a tu administrador.", u"Audio and video can't reach the meeting's server: the network blocks them. Try another network or ask your administrator."); }
QString AppLocalizations::confShare() const { return pick(u"Compartir", u"Share"); }
// confLowerHand() takes its place while the hand is up; which is shown follows the state, as each
// names the next action.
QString AppLocalizations::confRaiseHand() const { return pick(u"Levantar la mano", u"Raise hand"); }
QString AppLocalizations::confLowerHand() const { return pick(u"Bajar la mano", u"Lower hand"); }
// confDevicesNote() points to this button by its text before the meeting begins.
QString AppLocalizations::confDevices() const { return pick(u"Dispositivos", u"Devices"); }
QString AppLocalizations::confChat() const { return pick(u"Chat", u"Chat"); }
QString AppLocalizations::confNotes() const { return pick(u"Notas", u"Notes"); }
// Starts a recording, and confStopRecording() replaces it while one is running. Here the second
// text names the recording, unlike callCtrlStop() on the call screen.
QString AppLocalizations::confRecord() const { return pick(u"Grabar", u"Record"); }
QString AppLocalizations::confStopRecording() const { return pick(u"Detener grabación", u"Stop recording"); }
QString AppLocalizations::confRefresh() const { return pick(u"Actualizar", u"Refresh"); }
// No screen was found; under Wayland this is often due to the session, so the text names another
// session as a trial. The name of that session is quoted as the login page shows it.
QString AppLocalizations::confNoScreenDetected() const { return pick(u"No se detectó ninguna pantalla para compartir. En sesiones Wayland la captura suele fallar; prueba iniciando sesión en “Ubuntu con Xorg”.", u"No screen was detected to share. On Wayland sessions capture often fails; try signing in to “Ubuntu on Xorg”."); }
// Firmer than the text above: in this session sharing is not possible at all, so the user is told
// to sign out and in again. That ends the meeting, which is why it is not worded as a quick fix.
QString AppLocalizations::confScreenShareUnavailable() const { return pick(u"Compartir pantalla no está disponible en esta sesión Wayland. Cierra sesión y entra con “Ubuntu con Xorg” para habilitarlo.", u"Screen sharing isn't available in this Wayland session. Sign out and sign in with “Ubuntu on Xorg” to enable it."); }
// Describes the room in one line by its code and the number of people in it, which is passed in
// and so has to be refreshed when somebody comes or goes.
QString AppLocalizations::confCodeAndCount(const QString &code, int count) const
{
    // Joined from five parts with the code unchanged: \"abc-123\" and 4 give \"Código abc-123 · 4
    // en la sala\". The last part needs no singular, as it has no noun that counts.
    return pick(u"Código ", u"Code ") + code + QStringLiteral(" · ") + QString::number(count) + pick(u" en la sala", u" in the room");
}
// Tells a waiting guest who decides and what happens next, so that nobody leaves the page
// believing that nothing is going on.
QString AppLocalizations::confLobbyExplanation(const QString &title) const
{
    // The title gets its quotation marks once, before the language is chosen, because both
    // sentences use the same plain ones.
    const QString quoted = QLatin1Char('"') + title + QLatin1Char('"');
    // The title stands after the same kind of beginning in both languages but is joined by +, so a
    // title with a \"%1\" in it comes through unchanged.
    return isSpanish() ? QStringLiteral("El anfitrión de ") + quoted + QStringLiteral(" revisará tu solicitud. En cuanto te admita, entrarás a la videollamada.")
                       : QStringLiteral("The host of ") + quoted + QStringLiteral(" will review your request. As soon as you're admitted, you'll enter the video call.");
}
// Follows the refusal of confNotAdmitted() and says that it need not be final.
QString AppLocalizations::confTryAgainLater(const QString &title) const
{
    const QString quoted = QLatin1Char('"') + title + QLatin1Char('"');
    // The Spanish sentence ends with the title and then needs a full stop of its own, while the
    // English one goes on after it. For \"Ventas\" the Spanish reads: Puedes intentar entrar de
    // nuevo más tarde a \"Ventas\".
    return isSpanish() ? QStringLiteral("Puedes intentar entrar de nuevo más tarde a ") + quoted + QLatin1Char('.')
                       : QStringLiteral("You can try to join ") + quoted + QStringLiteral(" again later.");
}
// Meeting chat, moderation and notes panels
QString AppLocalizations::meetingClose() const { return pick(u"Cerrar", u"Close"); }
QString AppLocalizations::meetingChatTitle() const { return pick(u"Chat de la reunión", u"Meeting chat"); }
// Shown until the first message; it names no reason, as an empty chat is normal at the start of a
// meeting.
QString AppLocalizations::meetingChatEmpty() const { return pick(u"Aún no hay mensajes.", u"No messages yet."); }
QString AppLocalizations::meetingChatHint() const { return pick(u"Escribe un mensaje…", u"Write a message…"); }
QString AppLocalizations::meetingChatSend() const { return pick(u"Enviar", u"Send"); }
// Marks the user's own messages, in the first person, whereas confYouSuffix() addresses the user
// in the list of people.
QString AppLocalizations::meetingChatMe() const { return pick(u"Yo", u"Me"); }
// The panel has two lists, those waiting and those inside, and each has a heading with its own
// number.
QString AppLocalizations::meetingModTitle() const { return pick(u"Participantes", u"Participants"); }
// The number is inside the brackets of the template: 2 gives \"Sala de espera (2)\". With
// meetingModInRoom() it adds up to all who are present or wish to be.
QString AppLocalizations::meetingModWaitingRoom(qsizetype count) const { return pick(u"Sala de espera (%1)", u"Waiting room (%1)").arg(count); }
// Lets in everybody who is waiting at that moment; meetingModAdmit() acts on one person.
QString AppLocalizations::meetingModAdmitAll() const { return pick(u"Admitir a todos", u"Admit all"); }
QString AppLocalizations::meetingModAdmit() const { return pick(u"Admitir", u"Admit"); }
// Turns away somebody who is still waiting, who then reads confNotAdmitted(). meetingModKick() is
// for a person already in the room.
QString AppLocalizations::meetingModReject() const { return pick(u"Rechazar", u"Reject"); }
QString AppLocalizations::meetingModInRoom(qsizetype count) const { return pick(u"En la sala (%1)", u"In the room (%1)").arg(count); }
QString AppLocalizations::meetingModNobody() const { return pick(u"Nadie conectado aún.", u"Nobody connected yet."); }
// A remark beside a name and so in lower case, like confYouSuffix(); both can apply to the same
// person.
QString AppLocalizations::meetingModHost() const { return pick(u"anfitrión", u"host"); }
// The state of a participant, and meetingModMute() is the action that brings it about. There is no
// text for the reverse, since the list offers only muting.
QString AppLocalizations::meetingModMuted() const { return pick(u"Silenciado", u"Muted"); }
QString AppLocalizations::meetingModMute() const { return pick(u"Silenciar", u"Mute"); }
QString AppLocalizations::meetingModKick() const { return pick(u"Expulsar", u"Kick"); }
QString AppLocalizations::meetingNotesTitle() const { return pick(u"Notas de la reunión", u"Meeting notes"); }
// The notes are shared, and this brings in what others have written since they were last read.
QString AppLocalizations::meetingNotesFetch() const { return pick(u"Traer cambios", u"Fetch changes"); }
// The line break divides the request from the promise that nothing has to be saved by hand; the
// states below show how far the saving has come.
QString AppLocalizations::meetingNotesHint() const { return pick(u"Escribe las notas de la reunión…\nSe guardan solas.", u"Write the meeting notes…\nThey save automatically."); }
// First of the states of the notes: typing, then saving, then saved, or the failure. As long as
// this one is shown the latest words are not stored yet.
QString AppLocalizations::meetingNotesEditing() const { return pick(u"Editando…", u"Editing…"); }
QString AppLocalizations::meetingNotesSaving() const { return pick(u"Guardando…", u"Saving…"); }
// The check mark is part of the text and stands for success in both languages, so no icon is
// needed next to it.
QString AppLocalizations::meetingNotesSaved() const { return pick(u"Guardado ✓", u"Saved ✓"); }
// What was typed is still in the field but not stored; closing the panel now could lose it, so the
// state must stay visible. meetingNotesLoadFailed() is about the reading at the start.
QString AppLocalizations::meetingNotesSaveFailed() const { return pick(u"No se pudo guardar", u"Couldn't save"); }
QString AppLocalizations::meetingNotesLoadFailed() const { return pick(u"No se pudieron cargar", u"Couldn't load"); }
// Tells that the recording has begun and, by the ellipsis, that it goes on;
// meetingRecordingStopped() ends with a full stop because it is over.
QString AppLocalizations::meetingRecordingStarted() const { return pick(u"Grabando la reunión…", u"Recording the meeting…"); }
QString AppLocalizations::meetingRecordingStopped() const { return pick(u"Grabación detenida.", u"Recording stopped."); }
QString AppLocalizations::meetingRecordingStartFailed() const { return pick(u"No se pudo iniciar la grabación.", u"Couldn't start the recording."); }
// The recording is still running after this, so the button has to keep the text of
// confStopRecording(). A failed start leaves the opposite state, hence the two separate texts.
QString AppLocalizations::meetingRecordingStopFailed() const { return pick(u"No se pudo detener la grabación.", u"Couldn't stop the recording."); }
} // namespace tervanis

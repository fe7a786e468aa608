// clang-format off
// Every text of the interface: one line per text, the Spanish form first. A text with one form reads the
// same in both languages.
#include "core/i18n/app_localizations.h"

#include "core/network/app_failure.h"

namespace tervanis {

QString AppLocalizations::failureMessage(FailureKind kind)
{
    switch (kind) {
    case FailureKind::network:
        return QStringLiteral("Sin conexión con el servidor.");
    case FailureKind::unauthorized:
        return QStringLiteral("Tu sesión expiró. Inicia sesión de nuevo.");
    case FailureKind::forbidden:
        return QStringLiteral("No tienes permiso para ver esto.");
    case FailureKind::notFound:
        return QStringLiteral("No se encontró la información.");
    case FailureKind::extensionInactive:
        return QStringLiteral("Tu extensión está inactiva.");
    case FailureKind::rateLimited:
        return QStringLiteral("Demasiadas solicitudes. Intenta en un momento.");
    case FailureKind::server:
        return QStringLiteral("Error del servidor. Intenta más tarde.");
    case FailureKind::unknown:
        return QStringLiteral("Ocurrió un error inesperado.");
    }
    return QStringLiteral("Ocurrió un error inesperado.");
}

// Shared views.
QString AppLocalizations::retry() const { return pick(u"Reintentar", u"Retry"); }
QString AppLocalizations::minimize() { return QStringLiteral("Minimizar"); }
QString AppLocalizations::maximizeRestore() { return QStringLiteral("Maximizar / restaurar"); }
QString AppLocalizations::close() { return QStringLiteral("Cerrar"); }
QString AppLocalizations::emoji() { return QStringLiteral("Emoji"); }

// Login.
QString AppLocalizations::signIn() const { return pick(u"Iniciar sesión", u"Sign in"); }
QString AppLocalizations::signInSubtitle() const { return pick(u"Softphone empresarial · Tervanis", u"Enterprise softphone · Tervanis"); }
QString AppLocalizations::emailLabel() const { return pick(u"Correo", u"Email"); }
QString AppLocalizations::emailHint() { return QStringLiteral("nombre@empresa.com"); }
QString AppLocalizations::passwordLabel() const { return pick(u"Contraseña", u"Password"); }
QString AppLocalizations::invalidEmail() const { return pick(u"Correo inválido", u"Invalid email"); }
QString AppLocalizations::enterPassword() const { return pick(u"Escribe tu contraseña", u"Enter your password"); }
QString AppLocalizations::rememberSession() const { return pick(u"Recordar sesión", u"Remember session"); }
QString AppLocalizations::rememberSessionNote() const { return pick(u"Cifrada en el llavero del sistema · nunca la contraseña", u"Encrypted in the system keyring · never the password"); }
QString AppLocalizations::signInWithSso() const { return pick(u"Entrar con SSO", u"Sign in with SSO"); }
QString AppLocalizations::forgotPassword() const { return pick(u"¿Olvidaste tu contraseña?", u"Forgot your password?"); }
QString AppLocalizations::ssoNeedsEmail() const { return pick(u"Escribe tu correo para continuar con SSO.", u"Enter your email to continue with SSO."); }
QString AppLocalizations::ssoNotConfigured(const QString &domain) const { return pick(u"El inicio de sesión SSO no está configurado para %1.", u"SSO sign-in isn't configured for %1.").arg(domain); }
QString AppLocalizations::ssoContinueInBrowser() const { return pick(u"Continúa en tu navegador para completar el inicio de sesión SSO.", u"Continue in your browser to complete SSO sign-in."); }
QString AppLocalizations::ssoBrowserFailed() const { return pick(u"No se pudo abrir el navegador para el inicio de sesión SSO.", u"Couldn't open the browser for SSO sign-in."); }
QString AppLocalizations::ssoStartFailed() const { return pick(u"No se pudo iniciar el inicio de sesión SSO. Inténtalo de nuevo.", u"Couldn't start SSO sign-in. Please try again."); }
QString AppLocalizations::forgotNeedsEmail() const { return pick(u"Escribe tu correo para recuperar la contraseña.", u"Enter your email to recover the password."); }
QString AppLocalizations::resetEmailSent() const { return pick(u"Te enviamos un correo para restablecer la contraseña.", u"We sent you a password reset email."); }
QString AppLocalizations::resetEmailFailed() const { return pick(u"No se pudo enviar el correo de recuperación. Revisa el correo o inténtalo más tarde.", u"Couldn't send the recovery email. Check the address or try again later."); }
QString AppLocalizations::loginFailed() { return QStringLiteral("No se pudo iniciar sesión."); }
QString AppLocalizations::brandHeadlineFirst() { return QStringLiteral("Tu central telefónica,"); }
QString AppLocalizations::brandHeadlineSecond() { return QStringLiteral("en cualquier lugar."); }
QString AppLocalizations::brandTagline() { return QStringLiteral("Llamadas, contact center y mensajería omnicanal en una sola app de escritorio."); }
QString AppLocalizations::footerMadeBy() { return QStringLiteral("Un producto de "); }
QString AppLocalizations::footerMaker() { return QStringLiteral("Brevalt"); }

// Two-factor.
QString AppLocalizations::twoFactorTitle() const { return pick(u"Verificación en dos pasos", u"Two-step verification"); }
QString AppLocalizations::twoFactorSubtitleApp() const { return pick(u"Ingresa el código de tu app de autenticación", u"Enter the code from your authenticator app"); }
QString AppLocalizations::twoFactorSubtitleBackup() const { return pick(u"Ingresa uno de tus códigos de respaldo de un solo uso", u"Enter one of your one-time backup codes"); }
QString AppLocalizations::codeLabelApp() const { return pick(u"Código de 6 dígitos", u"6-digit code"); }
QString AppLocalizations::codeLabelBackup() const { return pick(u"Código de respaldo", u"Backup code"); }
QString AppLocalizations::codeHintApp() { return QStringLiteral("000000"); }
QString AppLocalizations::codeHintBackup() { return QStringLiteral("XXXX-XXXX"); }
QString AppLocalizations::expiresIn() const { return pick(u"Expira en ", u"Expires in "); }
QString AppLocalizations::codeExpired() const { return pick(u"El código expiró. Vuelve a iniciar sesión.", u"The code expired. Sign in again."); }
QString AppLocalizations::verify() const { return pick(u"Verificar", u"Verify"); }
QString AppLocalizations::useBackupCode() const { return pick(u"Usar código de respaldo", u"Use a backup code"); }
QString AppLocalizations::useAppCode() const { return pick(u"Usar código de la app", u"Use authenticator code"); }
QString AppLocalizations::back() const { return pick(u"Volver", u"Back"); }
QString AppLocalizations::enterSixDigitCode() const { return pick(u"Ingresa el código de 6 dígitos.", u"Enter the 6-digit code."); }
QString AppLocalizations::enterBackupCode() const { return pick(u"Ingresa un código de respaldo.", u"Enter a backup code."); }
QString AppLocalizations::invalidCode() const { return pick(u"Código inválido.", u"Invalid code."); }

// Application shell.
QString AppLocalizations::navDialPad() const { return pick(u"Teclado", u"Dial pad"); }
QString AppLocalizations::navRecents() const { return pick(u"Recientes", u"Recents"); }
QString AppLocalizations::navContacts() const { return pick(u"Contactos", u"Contacts"); }
QString AppLocalizations::navVoicemail() const { return pick(u"Buzón", u"Voicemail"); }
QString AppLocalizations::navMail() const { return pick(u"Correo", u"Mail"); }
QString AppLocalizations::navContactCenter() const { return pick(u"Contact Center", u"Contact center"); }
QString AppLocalizations::navProgress() const { return pick(u"Progreso", u"Progress"); }
QString AppLocalizations::navCampaign() const { return pick(u"Campaña", u"Campaign"); }
QString AppLocalizations::navTemplates() const { return pick(u"Plantillas", u"Templates"); }
QString AppLocalizations::navSettings() const { return pick(u"Ajustes", u"Settings"); }
QString AppLocalizations::accountTooltip() const { return pick(u"Cuenta", u"Account"); }
QString AppLocalizations::signOutTitle() const { return pick(u"Cerrar sesión", u"Sign out"); }
QString AppLocalizations::signOutConfirm() const { return pick(u"Se cerrará tu sesión y se desconectará el teléfono. ¿Continuar?", u"This will sign you out and disconnect the phone. Continue?"); }
QString AppLocalizations::signOutCancel() const { return pick(u"Cancelar", u"Cancel"); }
QString AppLocalizations::shellSectionUnavailable() const { return pick(u"Esta sección no está disponible en esta versión.", u"This section isn't available in this version."); }
QString AppLocalizations::incomingUnknownCaller() { return QStringLiteral("Número desconocido"); }
QString AppLocalizations::footerVersionPrefix() { return QStringLiteral("Tervanis · v"); }
// Dial failures.
QString AppLocalizations::dialEngineNotReady() const { return pick(u"El teléfono no arrancó. Cierra y vuelve a abrir la aplicación.", u"The phone engine did not start. Close and reopen the app."); }
QString AppLocalizations::dialNotRegistered() const { return pick(u"Tu extensión no está registrada en el PBX. Espera a que el indicador de conexión esté en verde e inténtalo de nuevo.", u"Your extension is not registered with the PBX. Wait for the connection indicator to turn green and try again."); }
QString AppLocalizations::dialInvalidNumber() const { return pick(u"Ese destino no es un número marcable.", u"That destination is not a dialable number."); }
QString AppLocalizations::dialCallRejected() const { return pick(u"No se pudo crear la llamada. Revisa que tu extensión esté registrada (indicador de conexión).", u"The call could not be created. Check that your extension is registered (connection indicator)."); }

} // namespace tervanis

// E-mail: list pane, compose dialog and reader.
namespace tervanis {
QString AppLocalizations::emailPaneTitle() const { return pick(u"Correo", u"Mail"); }
QString AppLocalizations::emailCompose() const { return pick(u"Redactar", u"Compose"); }
QString AppLocalizations::emailSync() const { return pick(u"Sincronizar", u"Sync"); }
QString AppLocalizations::emailInbox() const { return pick(u"Recibidos", u"Inbox"); }
QString AppLocalizations::emailSentFolder() const { return pick(u"Enviados", u"Sent"); }
QString AppLocalizations::emailInboxEmpty() const { return pick(u"No hay correos. Usa Sincronizar para traer tu bandeja.", u"No emails. Use Sync to fetch your inbox."); }
QString AppLocalizations::emailSentEmpty() const { return pick(u"No has enviado correos todavía.", u"You haven't sent any emails yet."); }
QString AppLocalizations::emailToPrefix() const { return pick(u"Para: ", u"To: "); }
QString AppLocalizations::emailInboxSynced() const { return pick(u"Bandeja sincronizada", u"Inbox synced"); }
QString AppLocalizations::emailSyncFailed() const { return pick(u"No se pudo sincronizar el correo", u"Couldn't sync mail"); }
QString AppLocalizations::emailNewTitle() const { return pick(u"Nuevo correo", u"New email"); }
QString AppLocalizations::emailAccountsFailed() const { return pick(u"No se pudieron cargar las cuentas de correo.", u"Couldn't load email accounts."); }
QString AppLocalizations::emailNoAccount() const { return pick(u"No hay ninguna cuenta de correo configurada. Configura un servidor SMTP para poder enviar.", u"No email account is configured. Set up an SMTP server to be able to send."); }
QString AppLocalizations::emailFromLabel() const { return pick(u"De", u"From"); }
QString AppLocalizations::emailToLabel() const { return pick(u"Para", u"To"); }
QString AppLocalizations::emailRecipientsHint() const { return pick(u"correos separados por coma", u"emails separated by commas"); }
QString AppLocalizations::emailCcLabel() const { return pick(u"CC (opcional)", u"CC (optional)"); }
QString AppLocalizations::emailBccLabel() const { return pick(u"CCO / BCC (opcional)", u"BCC (optional)"); }
QString AppLocalizations::emailBccHint() const { return pick(u"copia oculta; correos separados por coma", u"blind copy; emails separated by commas"); }
QString AppLocalizations::emailSubjectLabel() const { return pick(u"Asunto", u"Subject"); }
QString AppLocalizations::emailMessageCaption() const { return pick(u"Mensaje", u"Message"); }
QString AppLocalizations::emailBodyHint() const { return pick(u"Escribe tu mensaje…", u"Write your message…"); }
QString AppLocalizations::emailAttach() const { return pick(u"Adjuntar", u"Attach"); }
QString AppLocalizations::emailSignatureButton() const { return pick(u"Firma", u"Signature"); }
QString AppLocalizations::emailFileCount(int count) const { return count == 1 ? pick(u"1 archivo", u"1 file") : pick(u"%1 archivos", u"%1 files").arg(count); }
QString AppLocalizations::emailCancel() const { return pick(u"Cancelar", u"Cancel"); }
QString AppLocalizations::emailSend() const { return pick(u"Enviar", u"Send"); }
QString AppLocalizations::emailSending() const { return pick(u"Enviando…", u"Sending…"); }
QString AppLocalizations::emailSignatureTitle() const { return pick(u"Firma de correo", u"Email signature"); }
QString AppLocalizations::emailSignatureNote() const { return pick(u"Se agregará automáticamente al final de tus correos", u"It will be added automatically at the end of your emails"); }
QString AppLocalizations::emailSignatureExample() const { return pick(u"Ej.\nLucía Fernández\nGerente de Ventas · Nortia Logística\n+52 55 1234 5678", u"e.g.\nLucía Fernández\nSales Manager · Nortia Logística\n+52 55 1234 5678"); }
QString AppLocalizations::emailSave() const { return pick(u"Guardar", u"Save"); }
QString AppLocalizations::emailSignatureSaved() const { return pick(u"Firma guardada", u"Signature saved"); }
QString AppLocalizations::emailAttachmentsTooLarge() const { return pick(u"Los adjuntos superan 25 MB; el envío podría fallar.", u"Attachments exceed 25 MB; sending may fail."); }
QString AppLocalizations::emailChooseSender() const { return pick(u"Elige la cuenta remitente.", u"Choose the sender account."); }
QString AppLocalizations::emailAddRecipient() const { return pick(u"Agrega al menos un destinatario válido.", u"Add at least one valid recipient."); }
QString AppLocalizations::emailWriteSubject() const { return pick(u"Escribe el asunto.", u"Write the subject."); }
QString AppLocalizations::emailSentTo(int count) const { return count == 1 ? pick(u"Correo enviado a 1 destinatario", u"Email sent to 1 recipient") : pick(u"Correo enviado a %1 destinatarios", u"Email sent to %1 recipients").arg(count); }
QString AppLocalizations::emailSendFailed() const { return pick(u"No se pudo enviar el correo", u"Couldn't send the email"); }
QString AppLocalizations::emailQuoteHeader(const QString &when, const QString &sender) const { return pick(u"\n\n--- El %1, %2 escribió: ---\n", u"\n\n--- On %1, %2 wrote: ---\n").arg(when, sender); }
QString AppLocalizations::emailForwardHeader(const QString &sender, const QString &from) const { return pick(u"\n\n--- Mensaje reenviado de %1 <%2> ---\n", u"\n\n--- Forwarded message from %1 <%2> ---\n").arg(sender, from); }
QString AppLocalizations::emailUndo() const { return pick(u"Deshacer", u"Undo"); }
QString AppLocalizations::emailRedo() const { return pick(u"Rehacer", u"Redo"); }
QString AppLocalizations::emailBold() const { return pick(u"Negrita", u"Bold"); }
QString AppLocalizations::emailItalic() const { return pick(u"Cursiva", u"Italic"); }
QString AppLocalizations::emailUnderline() const { return pick(u"Subrayado", u"Underline"); }
QString AppLocalizations::emailStrikethrough() const { return pick(u"Tachado", u"Strikethrough"); }
QString AppLocalizations::emailTextColour() const { return pick(u"Color del texto", u"Text colour"); }
QString AppLocalizations::emailBackgroundColour() const { return pick(u"Color de fondo", u"Background colour"); }
QString AppLocalizations::emailClearFormatting() const { return pick(u"Quitar formato", u"Clear formatting"); }
QString AppLocalizations::emailHeadingStyle() const { return pick(u"Estilo de título", u"Heading style"); }
QString AppLocalizations::emailNormalText() const { return pick(u"Normal", u"Normal"); }
QString AppLocalizations::emailHeading(int level) const { return pick(u"Título %1", u"Heading %1").arg(level); }
QString AppLocalizations::emailNumberedList() const { return pick(u"Lista numerada", u"Numbered list"); }
QString AppLocalizations::emailBulletedList() const { return pick(u"Lista con viñetas", u"Bulleted list"); }
QString AppLocalizations::emailCheckList() const { return pick(u"Lista de tareas", u"Check list"); }
QString AppLocalizations::emailBlockQuote() const { return pick(u"Cita", u"Block quote"); }
QString AppLocalizations::emailIndentMore() const { return pick(u"Aumentar sangría", u"Increase indent"); }
QString AppLocalizations::emailIndentLess() const { return pick(u"Reducir sangría", u"Decrease indent"); }
QString AppLocalizations::emailLink() const { return pick(u"Enlace", u"Link"); }
QString AppLocalizations::emailLinkAddress() const { return pick(u"Dirección del enlace", u"Link address"); }
QString AppLocalizations::emailRemoveAttachment() const { return pick(u"Quitar adjunto", u"Remove attachment"); }
QString AppLocalizations::emailSelectTitle() const { return pick(u"Selecciona un correo", u"Select an email"); }
QString AppLocalizations::emailSelectMessage() const { return pick(u"Elige un mensaje de la bandeja para leerlo.", u"Pick a message from the inbox to read it."); }
QString AppLocalizations::emailReply() const { return pick(u"Responder", u"Reply"); }
QString AppLocalizations::emailReplyAll() const { return pick(u"Responder a todos", u"Reply all"); }
QString AppLocalizations::emailOpenInBrowser() const { return pick(u"Abrir en navegador", u"Open in browser"); }
QString AppLocalizations::emailForward() const { return pick(u"Reenviar", u"Forward"); }
QString AppLocalizations::emailMarkUnread() const { return pick(u"Marcar como no leído", u"Mark as unread"); }
QString AppLocalizations::emailDelete() const { return pick(u"Eliminar", u"Delete"); }
QString AppLocalizations::emailAttachmentCount(int count) const { return count == 1 ? pick(u"1 adjunto", u"1 attachment") : pick(u"%1 adjuntos", u"%1 attachments").arg(count); }
QString AppLocalizations::emailHasAttachments() const { return pick(u"Este correo tiene adjuntos", u"This email has attachments"); }
QString AppLocalizations::emailMarkedUnread() const { return pick(u"Marcado como no leído", u"Marked as unread"); }
QString AppLocalizations::emailMarkFailed() const { return pick(u"No se pudo marcar", u"Couldn't mark"); }
QString AppLocalizations::emailDeleteTitle() const { return pick(u"Eliminar correo", u"Delete email"); }
QString AppLocalizations::emailDeleteQuestion() const { return pick(u"¿Eliminar este correo de la bandeja?", u"Delete this email from the inbox?"); }
QString AppLocalizations::emailDeleted() const { return pick(u"Correo eliminado", u"Email deleted"); }
QString AppLocalizations::emailDeleteFailed() const { return pick(u"No se pudo eliminar", u"Couldn't delete"); }
QString AppLocalizations::emailBrowserFailed() const { return pick(u"No se pudo abrir el navegador", u"Couldn't open the browser"); }
QString AppLocalizations::emailOpenFailed() const { return pick(u"No se pudo abrir el correo en el navegador", u"Couldn't open the email in the browser"); }
QString AppLocalizations::emailDownload() const { return pick(u"Descargar", u"Download"); }
QString AppLocalizations::emailSaveAttachment() const { return pick(u"Guardar adjunto", u"Save attachment"); }
QString AppLocalizations::emailSavedTo(const QString &path) const { return pick(u"Guardado en %1", u"Saved to %1").arg(path); }
QString AppLocalizations::emailDownloadFailed() const { return pick(u"No se pudo descargar el adjunto", u"Couldn't download the attachment"); }
QString AppLocalizations::emailLinkExpired() const { return pick(u"El enlace del adjunto caducó. Pide que lo envíen de nuevo.", u"The attachment link expired. Ask for it to be sent again."); }
} // namespace tervanis
// Contacts: extension directory, contact detail and listen-in.
QString tervanis::AppLocalizations::contactsTitle() const { return pick(u"Contactos", u"Contacts"); }
QString tervanis::AppLocalizations::contactsExtensionsMode() const { return pick(u"Extensiones", u"Extensions"); }
QString tervanis::AppLocalizations::contactsCrmMode() { return QStringLiteral("CRM"); }
QString tervanis::AppLocalizations::contactsSearchHint() const { return pick(u"Buscar personas, equipos y colas", u"Search people, teams and queues"); }
QString tervanis::AppLocalizations::contactsEmpty() const { return pick(u"No hay extensiones en el directorio.", u"No extensions in the directory."); }
QString tervanis::AppLocalizations::contactsFavourites() const { return pick(u"Favoritos", u"Favorites"); }
QString tervanis::AppLocalizations::contactsAddSpeedDial() const { return pick(u"Añadir a marcación rápida", u"Add to speed dial"); }
QString tervanis::AppLocalizations::contactsRemoveSpeedDial() const { return pick(u"Quitar de marcación rápida", u"Remove from speed dial"); }
QString tervanis::AppLocalizations::contactsCallName(const QString &name) const { return pick(u"Llamar a ", u"Call ") + name; }
QString tervanis::AppLocalizations::contactsPresenceAvailable() const { return pick(u"Disponible", u"Available"); }
QString tervanis::AppLocalizations::contactsPresenceBusy() const { return pick(u"En llamada", u"On a call"); }
QString tervanis::AppLocalizations::contactsPresencePaused() const { return pick(u"En pausa", u"Paused"); }
QString tervanis::AppLocalizations::contactsPresenceOffline() const { return pick(u"Desconectado", u"Offline"); }
QString tervanis::AppLocalizations::contactsCrmUnavailableTitle() const { return pick(u"Directorio CRM", u"CRM directory"); }
QString tervanis::AppLocalizations::contactsCrmUnavailableText() const { return pick(u"El directorio CRM no está disponible en esta versión.", u"The CRM directory is not available in this version."); }
QString tervanis::AppLocalizations::contactsSelectTitle() const { return pick(u"Selecciona un contacto", u"Select a contact"); }
QString tervanis::AppLocalizations::contactsSelectText() const { return pick(u"Elige a alguien de la lista para ver su ficha CRM completa.", u"Pick someone from the list to see their full CRM card."); }
QString tervanis::AppLocalizations::contactsTagFallback() const { return pick(u"CONTACTO", u"CONTACT"); }
QString tervanis::AppLocalizations::contactsCall() const { return pick(u"Llamar", u"Call"); }
QString tervanis::AppLocalizations::contactsKpiValue() const { return pick(u"Valor", u"Value"); }
QString tervanis::AppLocalizations::contactsKpiTickets() { return QStringLiteral("Tickets"); }
QString tervanis::AppLocalizations::contactsKpiNps() { return QStringLiteral("NPS"); }
QString tervanis::AppLocalizations::contactsKpiCalls() const { return pick(u"Llamadas", u"Calls"); }
QString tervanis::AppLocalizations::contactsEyebrow() const { return pick(u"Contacto", u"Contact"); }
QString tervanis::AppLocalizations::contactsPhone() const { return pick(u"Teléfono", u"Phone"); }
QString tervanis::AppLocalizations::contactsExtension() const { return pick(u"Extensión", u"Extension"); }
QString tervanis::AppLocalizations::contactsPresence() const { return pick(u"Presencia", u"Presence"); }
QString tervanis::AppLocalizations::contactsEmail() const { return pick(u"Correo", u"Email"); }
QString tervanis::AppLocalizations::contactsNoCrmCard() const { return pick(u"Sin ficha CRM para este número.", u"No CRM card for this number."); }
QString tervanis::AppLocalizations::contactsCrmSynced() const { return pick(u"CRM sincronizado · Brevalt Nubrix", u"CRM synced · Brevalt Nubrix"); }
QString tervanis::AppLocalizations::contactsSupervision() const { return pick(u"Supervisión", u"Supervision"); }
QString tervanis::AppLocalizations::contactsOnCallConnect(const QString &name) const { return name + pick(u" está en llamada. Engánchate desde tu teléfono:", u" is on a call. Connect from your phone:"); }
QString tervanis::AppLocalizations::contactsSpyListen() const { return pick(u"Escuchar", u"Listen"); }
QString tervanis::AppLocalizations::contactsSpyWhisper() const { return pick(u"Susurrar", u"Whisper"); }
QString tervanis::AppLocalizations::contactsSpyBarge() const { return pick(u"Irrumpir", u"Barge in"); }
QString tervanis::AppLocalizations::contactsSpyNoExtension() const { return pick(u"No tienes una extensión para recibir la supervisión.", u"You don't have an extension to receive the supervision."); }
QString tervanis::AppLocalizations::contactsSpyStarted(const QString &modeLabel, const QString &name) const { return modeLabel + pick(u": llamando a tu teléfono para engancharte a ", u": calling your phone to connect you to ") + name + QStringLiteral("…"); }
QString tervanis::AppLocalizations::contactsSpyFailed() const { return pick(u"No se pudo iniciar la supervisión.", u"Couldn't start the supervision."); }
namespace tervanis {

// Dialer and speed dials.
QString AppLocalizations::dialerTitle() const { return pick(u"Teclado", u"Dial pad"); }
QString AppLocalizations::dialerNumberHint() const { return pick(u"Marca un número", u"Dial a number"); }
QString AppLocalizations::dialerNoMatch() const { return pick(u"Sin coincidencia", u"No match"); }
QString AppLocalizations::dialerCallFailed() const { return pick(u"No se pudo iniciar la llamada: ", u"Couldn't start the call: "); }
QString AppLocalizations::dialerLiveMatch() const { return pick(u"COINCIDENCIA EN VIVO", u"LIVE MATCH"); }
QString AppLocalizations::dialerCall() const { return pick(u"Llamar", u"Call"); }
QString AppLocalizations::dialerFooterHint() const { return pick(u"Escribe con el teclado numérico físico o haz clic", u"Type with the physical numeric keypad or click"); }
QString AppLocalizations::speedDialCaption() const { return pick(u"Marcación rápida", u"Speed dial"); }
QString AppLocalizations::speedDialAdd() const { return pick(u"Añadir marcación rápida", u"Add speed dial"); }
QString AppLocalizations::speedDialEdit() const { return pick(u"Editar marcación rápida", u"Edit speed dial"); }
QString AppLocalizations::speedDialStorageError() const { return pick(u"No se pudo abrir el almacenamiento local: la marcación rápida no está disponible en este equipo. Revisa Ajustes → Diagnóstico.", u"Could not open local storage: speed dial is unavailable on this computer. See Settings → Diagnostics."); }
QString AppLocalizations::speedDialEmpty() const { return pick(u"Aún no tienes marcaciones rápidas. Añade una con «+», o marca una extensión con la estrella en Contactos.", u"No speed dials yet. Add one with “+”, or star an extension in Contacts."); }
QString AppLocalizations::speedDialName() const { return pick(u"Nombre", u"Name"); }
QString AppLocalizations::speedDialNumber() const { return pick(u"Número o extensión", u"Number or extension"); }
QString AppLocalizations::speedDialCancel() const { return pick(u"Cancelar", u"Cancel"); }
QString AppLocalizations::speedDialSave() const { return pick(u"Guardar", u"Save"); }
QString AppLocalizations::speedDialOptions() const { return pick(u"Opciones", u"Options"); }
QString AppLocalizations::speedDialEditAction() const { return pick(u"Editar", u"Edit"); }
QString AppLocalizations::speedDialDeleteAction() const { return pick(u"Eliminar", u"Delete"); }
QString AppLocalizations::speedDialExtensionPrefix() { return QStringLiteral("Ext. "); }

} // namespace tervanis

// Internal chat and the conversations section.
namespace tervanis {
QString AppLocalizations::ichatTitle() const { return pick(u"Chat interno", u"Internal chat"); }
QString AppLocalizations::ichatNewChatOrGroup() const { return pick(u"Nuevo chat o grupo", u"New chat or group"); }
QString AppLocalizations::ichatRefresh() const { return pick(u"Actualizar", u"Refresh"); }
QString AppLocalizations::ichatNoRooms() const { return pick(u"No tienes salas de chat interno.", u"You have no internal chat rooms."); }
QString AppLocalizations::ichatMembersSuffix() const { return pick(u" miembros", u" members"); }
QString AppLocalizations::ichatNewGroup() const { return pick(u"Nuevo grupo", u"New group"); }
QString AppLocalizations::ichatNewDirect() const { return pick(u"Nuevo mensaje directo", u"New direct message"); }
QString AppLocalizations::ichatDirectMode() const { return pick(u"Directo", u"Direct"); }
QString AppLocalizations::ichatGroupMode() const { return pick(u"Grupo", u"Group"); }
QString AppLocalizations::ichatClose() const { return pick(u"Cerrar", u"Close"); }
QString AppLocalizations::ichatGroupName() const { return pick(u"Nombre del grupo", u"Group name"); }
QString AppLocalizations::ichatSearchUser() const { return pick(u"Buscar usuario", u"Search user"); }
QString AppLocalizations::ichatUsersFailed() const { return pick(u"No se pudieron cargar los usuarios", u"Could not load users"); }
QString AppLocalizations::ichatNoOtherUsers() const { return pick(u"No hay otros usuarios disponibles para chatear", u"No other users available to chat with"); }
QString AppLocalizations::ichatNoUserMatches() const { return pick(u"Ningún usuario coincide con la búsqueda", u"No user matches your search"); }
QString AppLocalizations::ichatCreating() const { return pick(u"Creando…", u"Creating…"); }
QString AppLocalizations::ichatCreateGroup() const { return pick(u"Crear grupo", u"Create group"); }
QString AppLocalizations::ichatOpenChat() const { return pick(u"Abrir chat", u"Open chat"); }
QString AppLocalizations::ichatNameAndMembers() const { return pick(u"Pon nombre y elige miembros", u"Enter a name and choose members"); }
QString AppLocalizations::ichatChooseUser() const { return pick(u"Elige un usuario", u"Choose a user"); }
QString AppLocalizations::ichatCreateFailed() const { return pick(u"No se pudo crear el chat", u"Could not create the chat"); }
QString AppLocalizations::ichatSelectRoom() const { return pick(u"Selecciona una sala", u"Select a room"); }
QString AppLocalizations::ichatSelectRoomText() const { return pick(u"Elige una sala del chat interno para ver los mensajes.", u"Choose an internal chat room to view the messages."); }
QString AppLocalizations::ichatDirectMessage() const { return pick(u"Mensaje directo", u"Direct message"); }
QString AppLocalizations::ichatDownloadChatTxt() const { return pick(u"Descargar chat (.txt)", u"Download chat (.txt)"); }
QString AppLocalizations::ichatNoMessages() const { return pick(u"Sin mensajes. Escribe el primero.", u"No messages yet. Write the first one."); }
QString AppLocalizations::ichatImage() const { return pick(u"Imagen", u"Image"); }
QString AppLocalizations::ichatFile() const { return pick(u"Archivo", u"File"); }
QString AppLocalizations::ichatDownload() const { return pick(u"Descargar", u"Download"); }
QString AppLocalizations::ichatImageFailed() const { return pick(u"No se pudo cargar la imagen", u"Could not load the image"); }
QString AppLocalizations::ichatAttachFile() const { return pick(u"Adjuntar archivo", u"Attach file"); }
QString AppLocalizations::ichatTypeMessage() const { return pick(u"Escribe un mensaje", u"Type a message"); }
QString AppLocalizations::ichatSendFailed() const { return pick(u"No se pudo enviar el mensaje", u"Could not send the message"); }
QString AppLocalizations::ichatPickerFailed() const { return pick(u"No se pudo abrir el selector de archivos: ", u"Could not open the file picker: "); }
QString AppLocalizations::ichatNoFilePath() const { return pick(u"No se pudo leer la ruta del archivo", u"Could not read the file path"); }
QString AppLocalizations::ichatNoFileUrl() const { return pick(u"El servidor no devolvió una URL para el archivo", u"The server did not return a URL for the file"); }
QString AppLocalizations::ichatAttachFailed() const { return pick(u"No se pudo adjuntar: ", u"Could not attach: "); }
QString AppLocalizations::ichatDownloading() const { return pick(u"Descargando…", u"Downloading…"); }
QString AppLocalizations::ichatSaveFile() const { return pick(u"Guardar archivo", u"Save file"); }
QString AppLocalizations::ichatSavedTo() const { return pick(u"Guardado en ", u"Saved to "); }
QString AppLocalizations::ichatDownloadFailed() const { return pick(u"No se pudo descargar: ", u"Could not download: "); }
QString AppLocalizations::ichatLinkExpired() const { return pick(u"El enlace del adjunto caducó. Pide que lo envíen de nuevo.", u"The attachment link expired. Ask for it to be sent again."); }
QString AppLocalizations::ichatNothingToExport() const { return pick(u"No hay mensajes que exportar.", u"There are no messages to export."); }
QString AppLocalizations::ichatExportHeading() const { return pick(u"Chat interno: ", u"Internal chat: "); }
QString AppLocalizations::ichatExported() const { return pick(u"Exportado: ", u"Exported: "); }
QString AppLocalizations::ichatMe() const { return pick(u"Yo", u"Me"); }
QString AppLocalizations::ichatUser() const { return pick(u"Usuario", u"User"); }
QString AppLocalizations::ichatDownloadChat() const { return pick(u"Descargar chat", u"Download chat"); }
QString AppLocalizations::ichatChatSavedTo() const { return pick(u"Chat guardado en ", u"Chat saved to "); }
QString AppLocalizations::ichatChatDownloadFailed() const { return pick(u"No se pudo descargar el chat", u"Could not download the chat"); }
QString AppLocalizations::ichatSend() const { return pick(u"Enviar", u"Send"); }
QString AppLocalizations::chatInboxTitle() const { return pick(u"Conversaciones", u"Conversations"); }
QString AppLocalizations::chatInboxUnavailable() const { return pick(u"La bandeja de conversaciones de clientes no está disponible en esta versión.", u"The customer conversations inbox is not available in this version."); }
// Call screens: overlay, registration pill, call bar, transfer sheet, wrap-up, live AI, connection bars.
QString AppLocalizations::callRegOnline() const { return pick(u"En línea", u"Online"); }
QString AppLocalizations::callRegConnecting() const { return pick(u"Conectando…", u"Connecting…"); }
QString AppLocalizations::callRegFailed() const { return pick(u"SIP caído", u"SIP down"); }
QString AppLocalizations::callRegUnregistered() const { return pick(u"Sin registrar", u"Not registered"); }
QString AppLocalizations::callRegTooltipPrefix() const { return pick(u"Registro SIP: ", u"SIP registration: "); }
QString AppLocalizations::callBadgeOnHold() const { return pick(u"EN ESPERA", u"ON HOLD"); }
QString AppLocalizations::callBadgeMuted() const { return pick(u"SILENCIADO", u"MUTED"); }
QString AppLocalizations::callBadgeHdVoice() const { return pick(u"Voz HD · cifrada", u"HD voice · encrypted"); }
QString AppLocalizations::callBadgeRecording() const { return pick(u"Grabando", u"Recording"); }
QString AppLocalizations::callBadgeLines(int count) const { return pick(u"%1 líneas", u"%1 lines").arg(count); }
QString AppLocalizations::callCtrlMute() const { return pick(u"Silenciar", u"Mute"); }
QString AppLocalizations::callCtrlHold() const { return pick(u"Espera", u"Hold"); }
QString AppLocalizations::callCtrlKeypad() const { return pick(u"Teclado", u"Keypad"); }
QString AppLocalizations::callCtrlTransfer() const { return pick(u"Transferir", u"Transfer"); }
QString AppLocalizations::callCtrlSwap() const { return pick(u"Alternar", u"Swap"); }
QString AppLocalizations::callCtrlConference() const { return pick(u"Conferencia", u"Conference"); }
QString AppLocalizations::callCtrlPass() const { return pick(u"Pasar", u"Pass"); }
QString AppLocalizations::callCtrlAdd() const { return pick(u"Agregar", u"Add"); }
QString AppLocalizations::callCtrlLiveAi() const { return pick(u"IA en vivo", u"Live AI"); }
QString AppLocalizations::callCtrlRecord() const { return pick(u"Grabar", u"Record"); }
QString AppLocalizations::callCtrlStop() const { return pick(u"Detener", u"Stop"); }
QString AppLocalizations::callMsgCalling(const QString &label) const { return pick(u"Llamando a %1 — luego pulsa Conferencia o Pasar", u"Calling %1 — then tap Conference or Pass").arg(label); }
QString AppLocalizations::callMsgTransferred(const QString &label) const { return pick(u"Llamada transferida a %1", u"Call transferred to %1").arg(label); }
QString AppLocalizations::callMsgConferenceActive() const { return pick(u"Conferencia activa — las dos llamadas se escuchan entre sí", u"Conference active — both calls can hear each other"); }
QString AppLocalizations::callMsgAttendedDone() const { return pick(u"Transferencia atendida completada", u"Attended transfer completed"); }
QString AppLocalizations::callMsgRecordFailed() const { return pick(u"No se pudo grabar.", u"Could not record."); }
QString AppLocalizations::callAddCallTitle() const { return pick(u"Agregar llamada", u"Add call"); }
QString AppLocalizations::callTransferSearchHint() const { return pick(u"Buscar o marcar un número", u"Search or dial a number"); }
QString AppLocalizations::callTransferBlind() const { return pick(u"No atendida", u"Blind"); }
QString AppLocalizations::callTransferAttended() const { return pick(u"Atendida", u"Attended"); }
QString AppLocalizations::callTransferDial(const QString &label) const { return pick(u"Marcar «%1»", u"Dial «%1»").arg(label); }
QString AppLocalizations::callTransferPeople() const { return pick(u"Personas", u"People"); }
QString AppLocalizations::callTransferQueues() const { return pick(u"Colas", u"Queues"); }
QString AppLocalizations::callTransferQueueSubtitle(qint64 waiting, qint64 serviceLevel) const { return pick(u"%1 en espera · SLA %2%", u"%1 waiting · SLA %2%").arg(waiting).arg(serviceLevel); }
QString AppLocalizations::callWrapUpTitle() const { return pick(u"Cierre de llamada", u"Call wrap-up"); }
QString AppLocalizations::callWrapUpDisposition() const { return pick(u"TIPIFICACIÓN", u"DISPOSITION"); }
QString AppLocalizations::callWrapUpCatalogFailed() const { return pick(u"No se pudo cargar el catálogo de tipificación.", u"Could not load the disposition catalog."); }
QString AppLocalizations::callWrapUpSelectHint() const { return pick(u"Selecciona una tipificación", u"Select a disposition"); }
QString AppLocalizations::callWrapUpNote() const { return pick(u"NOTA", u"NOTE"); }
QString AppLocalizations::callWrapUpNoteNoCrm() const { return pick(u"NOTA (sin contacto CRM — solo tipificación)", u"NOTE (no CRM contact — disposition only)"); }
QString AppLocalizations::callWrapUpNoteHint() const { return pick(u"Resumen de la llamada…", u"Call summary…"); }
QString AppLocalizations::callWrapUpSkip() const { return pick(u"Omitir", u"Skip"); }
QString AppLocalizations::callWrapUpSave() const { return pick(u"Guardar", u"Save"); }
QString AppLocalizations::callWrapUpSaved() const { return pick(u"Cierre de llamada guardado", u"Call wrap-up saved"); }
QString AppLocalizations::callWrapUpSaveFailed() const { return pick(u"No se pudo guardar el cierre", u"Could not save the wrap-up"); }
QString AppLocalizations::callLiveAssistant() const { return pick(u"Asistente en vivo", u"Live assistant"); }
QString AppLocalizations::callLiveListening() const { return pick(u"Escuchando la llamada… la transcripción y las sugerencias aparecerán aquí.", u"Listening to the call… transcript and suggestions will appear here."); }
QString AppLocalizations::callLiveSuggestions() const { return pick(u"Sugerencias", u"Suggestions"); }
QString AppLocalizations::callLiveTranscript() const { return pick(u"Transcripción", u"Transcript"); }
QString AppLocalizations::callLiveYou() const { return pick(u"Tú", u"You"); }
QString AppLocalizations::callLiveCustomer() const { return pick(u"Cliente", u"Customer"); }
QString AppLocalizations::callSentimentPositive() const { return pick(u"Positivo", u"Positive"); }
QString AppLocalizations::callSentimentNeutral() const { return pick(u"Neutral", u"Neutral"); }
QString AppLocalizations::callSentimentNegative() const { return pick(u"Negativo", u"Negative"); }
QString AppLocalizations::callConnectionQuality() const { return pick(u"Calidad de conexión", u"Connection quality"); }
QString AppLocalizations::callConnectionNone() const { return pick(u"Sin conexión", u"No connection"); }
// Conversations: inbox, open conversation, thread, composer and their dialogs.
QString AppLocalizations::convChannelWhatsapp() const { return QStringLiteral("WhatsApp"); }
QString AppLocalizations::convChannelVoice() const { return pick(u"Voz", u"Voice"); }
QString AppLocalizations::convChannelWebchat() const { return pick(u"Chat web", u"Web chat"); }
QString AppLocalizations::convChannelSms() const { return QStringLiteral("SMS"); }
QString AppLocalizations::convChannelEmail() const { return QStringLiteral("Email"); }
QString AppLocalizations::convChannelChat() const { return pick(u"Chat interno", u"Internal chat"); }
QString AppLocalizations::convChannelFacebook() const { return QStringLiteral("Facebook"); }
QString AppLocalizations::convChannelTelegram() const { return QStringLiteral("Telegram"); }
QString AppLocalizations::convChannelInstagram() const { return QStringLiteral("Instagram"); }
QString AppLocalizations::convTitle() const { return pick(u"Conversaciones", u"Conversations"); }
QString AppLocalizations::convNewWhatsappMessage() const { return pick(u"Nuevo mensaje de WhatsApp", u"New WhatsApp message"); }
QString AppLocalizations::convCreateWhatsappGroup() const { return pick(u"Crear grupo de WhatsApp", u"Create WhatsApp group"); }
QString AppLocalizations::convRefresh() const { return pick(u"Actualizar", u"Refresh"); }
QString AppLocalizations::convSearchHint() const { return pick(u"Buscar conversación…", u"Search conversation…"); }
QString AppLocalizations::convNoConversations() const { return pick(u"No hay conversaciones en este canal.", u"No conversations in this channel."); }
QString AppLocalizations::convUnassigned() const { return pick(u"sin asignar", u"unassigned"); }
QString AppLocalizations::convTabAll() const { return pick(u"Todas", u"All"); }
QString AppLocalizations::convTabMine() const { return pick(u"Mías", u"Mine"); }
QString AppLocalizations::convTabWaiting() const { return pick(u"En espera", u"Waiting"); }
QString AppLocalizations::convStatusWaiting() const { return pick(u"En espera", u"Waiting"); }
QString AppLocalizations::convStatusOpen() const { return pick(u"Abierta", u"Open"); }
QString AppLocalizations::convStatusClosed() const { return pick(u"Cerrada", u"Closed"); }
QString AppLocalizations::convSelectConversation() const { return pick(u"Selecciona una conversación", u"Select a conversation"); }
QString AppLocalizations::convSelectConversationText() const { return pick(u"Elige una conversación del inbox para ver el hilo y responder.", u"Choose a conversation from the inbox to view the thread and reply."); }
QString AppLocalizations::convDownloadChatTxt() const { return pick(u"Descargar chat (.txt)", u"Download chat (.txt)"); }
QString AppLocalizations::convDocuments() const { return pick(u"Documentos", u"Documents"); }
QString AppLocalizations::convForms() const { return pick(u"Formularios", u"Forms"); }
QString AppLocalizations::convKnowledgeBase() const { return pick(u"Base de conocimiento", u"Knowledge base"); }
QString AppLocalizations::convAiAssistant() const { return pick(u"Asistente IA", u"AI Assistant"); }
QString AppLocalizations::convCustomerCard() const { return pick(u"Ficha del cliente", u"Customer card"); }
QString AppLocalizations::convCrm() const { return QStringLiteral("CRM"); }
QString AppLocalizations::convMoreActions() const { return pick(u"Más acciones", u"More actions"); }
QString AppLocalizations::convTransfer() const { return pick(u"Transferir", u"Transfer"); }
QString AppLocalizations::convPriority() const { return pick(u"Prioridad", u"Priority"); }
QString AppLocalizations::convInternalNote() const { return pick(u"Nota interna", u"Internal note"); }
QString AppLocalizations::convClose() const { return pick(u"Cerrar", u"Close"); }
QString AppLocalizations::convAccepted() const { return pick(u"Conversación aceptada", u"Conversation accepted"); }
QString AppLocalizations::convAcceptFailed() const { return pick(u"No se pudo aceptar", u"Could not accept"); }
QString AppLocalizations::convRejected() const { return pick(u"Conversación rechazada", u"Conversation rejected"); }
QString AppLocalizations::convRejectFailed() const { return pick(u"No se pudo rechazar", u"Could not reject"); }
QString AppLocalizations::convWaitingBar() const { return pick(u"Conversación en espera", u"Conversation waiting"); }
QString AppLocalizations::convReject() const { return pick(u"Rechazar", u"Reject"); }
QString AppLocalizations::convAccept() const { return pick(u"Aceptar", u"Accept"); }
QString AppLocalizations::convSendFailed() const { return pick(u"No se pudo enviar el mensaje", u"Could not send the message"); }
QString AppLocalizations::convSendingAttachment() const { return pick(u"Enviando adjunto…", u"Sending attachment…"); }
QString AppLocalizations::convAttachmentSent() const { return pick(u"Adjunto enviado", u"Attachment sent"); }
QString AppLocalizations::convAttachmentFailed() const { return pick(u"No se pudo enviar el adjunto", u"Could not send the attachment"); }
QString AppLocalizations::convNoteHint() const { return pick(u"Solo visible para agentes", u"Only visible to agents"); }
QString AppLocalizations::convNoteAdded() const { return pick(u"Nota interna agregada", u"Internal note added"); }
QString AppLocalizations::convNoteFailed() const { return pick(u"No se pudo agregar la nota", u"Could not add the note"); }
QString AppLocalizations::convCancel() const { return pick(u"Cancelar", u"Cancel"); }
QString AppLocalizations::convSave() const { return pick(u"Guardar", u"Save"); }
QString AppLocalizations::convNoMessages() const { return pick(u"Sin mensajes en esta conversación.", u"No messages in this conversation."); }
QString AppLocalizations::convInternalNoteMark() const { return pick(u"nota interna", u"internal note"); }
QString AppLocalizations::convImageFallback() const { return pick(u"📎 Imagen", u"📎 Image"); }
QString AppLocalizations::convTickSent() const { return pick(u"Enviado", u"Sent"); }
QString AppLocalizations::convTickDelivered() const { return pick(u"Entregado", u"Delivered"); }
QString AppLocalizations::convTickRead() const { return pick(u"Leído", u"Read"); }
QString AppLocalizations::convTyping() const { return pick(u"escribiendo…", u"typing…"); }
QString AppLocalizations::convAttachImageOrFile() const { return pick(u"Adjuntar imagen o archivo", u"Attach image or file"); }
QString AppLocalizations::convQuickReplies() const { return pick(u"Respuestas rápidas", u"Quick replies"); }
QString AppLocalizations::convWriteReply() const { return pick(u"Escribe una respuesta", u"Write a reply"); }
QString AppLocalizations::convChooseSession() const { return pick(u"Elige la sesión de WhatsApp (número).", u"Choose the WhatsApp session (number)."); }
QString AppLocalizations::convInvalidPhone() const { return pick(u"Escribe un teléfono válido con código de país.", u"Enter a valid phone number with country code."); }
QString AppLocalizations::convEnterMessage() const { return pick(u"Escribe el mensaje.", u"Enter the message."); }
QString AppLocalizations::convMessageSentTo() const { return pick(u"Mensaje enviado a ", u"Message sent to "); }
QString AppLocalizations::convWaSendFailed() const { return pick(u"No se pudo enviar. Verifica que la sesión esté conectada.", u"Could not send. Check that the session is connected."); }
QString AppLocalizations::convSessionsFailed() const { return pick(u"No se pudieron cargar las sesiones de WhatsApp.", u"Could not load WhatsApp sessions."); }
QString AppLocalizations::convNoSessionMessage() const { return pick(u"No hay ninguna sesión de WhatsApp conectada. Conecta un número antes de enviar.", u"No WhatsApp session is connected. Connect a number before sending."); }
QString AppLocalizations::convNoSessionGroup() const { return pick(u"No hay ninguna sesión de WhatsApp conectada. Conecta un número antes de crear un grupo.", u"No WhatsApp session is connected. Connect a number before creating a group."); }
QString AppLocalizations::convSendFrom() const { return pick(u"Enviar desde (número)", u"Send from (number)"); }
QString AppLocalizations::convWhatsappNumber() const { return pick(u"Número de WhatsApp", u"WhatsApp number"); }
QString AppLocalizations::convDestinationPhone() const { return pick(u"Teléfono destino", u"Destination phone"); }
QString AppLocalizations::convPhoneHelp() const { return pick(u"Con código de país (52 México)", u"With country code (52 Mexico)"); }
QString AppLocalizations::convMessage() const { return pick(u"Mensaje", u"Message"); }
QString AppLocalizations::convSend() const { return pick(u"Enviar", u"Send"); }
QString AppLocalizations::convSending() const { return pick(u"Enviando…", u"Sending…"); }
QString AppLocalizations::convNewWhatsappGroup() const { return pick(u"Nuevo grupo de WhatsApp", u"New WhatsApp group"); }
QString AppLocalizations::convGroupName() const { return pick(u"Nombre del grupo", u"Group name"); }
QString AppLocalizations::convGroupNameHint() const { return pick(u"Ej. Soporte VIP", u"e.g. VIP Support"); }
QString AppLocalizations::convParticipants() const { return pick(u"Participantes", u"Participants"); }
QString AppLocalizations::convParticipantsHelp() const { return pick(u"Teléfonos con código de país, separados por coma", u"Phone numbers with country code, comma-separated"); }
QString AppLocalizations::convCreateGroup() const { return pick(u"Crear grupo", u"Create group"); }
QString AppLocalizations::convCreating() const { return pick(u"Creando…", u"Creating…"); }
QString AppLocalizations::convEnterGroupName() const { return pick(u"Escribe el nombre del grupo.", u"Enter the group name."); }
QString AppLocalizations::convAddParticipant() const { return pick(u"Agrega al menos un participante con su teléfono.", u"Add at least one participant with their phone number."); }
QString AppLocalizations::convGroupFailed() const { return pick(u"No se pudo crear el grupo. Verifica que la sesión esté conectada.", u"Could not create the group. Check that the session is connected."); }
QString AppLocalizations::convTags() const { return pick(u"Etiquetas", u"Tags"); }
QString AppLocalizations::convAddTag() const { return pick(u"Agregar etiqueta", u"Add tag"); }
QString AppLocalizations::convNoTags() const { return pick(u"No hay etiquetas configuradas", u"No tags configured"); }
QString AppLocalizations::convAddTagFailed() const { return pick(u"No se pudo agregar la etiqueta", u"Couldn't add the tag"); }
QString AppLocalizations::convRemoveTagFailed() const { return pick(u"No se pudo quitar la etiqueta", u"Couldn't remove the tag"); }
QString AppLocalizations::convNew() const { return pick(u"Nueva", u"New"); }
QString AppLocalizations::convNoQuickReplies() const { return pick(u"No hay respuestas rápidas. Crea la primera con \"Nueva\".", u"No quick replies. Create the first one with \"New\"."); }
QString AppLocalizations::convEdit() const { return pick(u"Editar", u"Edit"); }
QString AppLocalizations::convDelete() const { return pick(u"Eliminar", u"Delete"); }
QString AppLocalizations::convNewQuickReply() const { return pick(u"Nueva respuesta rápida", u"New quick reply"); }
QString AppLocalizations::convEditReply() const { return pick(u"Editar respuesta", u"Edit reply"); }
QString AppLocalizations::convFieldTitle() const { return pick(u"Título", u"Title"); }
QString AppLocalizations::convFieldContent() const { return pick(u"Contenido", u"Content"); }
QString AppLocalizations::convFieldCategory() const { return pick(u"Categoría", u"Category"); }
QString AppLocalizations::convSaving() const { return pick(u"Guardando…", u"Saving…"); }
QString AppLocalizations::convEnterTitleContent() const { return pick(u"Escribe título y contenido.", u"Enter a title and content."); }
QString AppLocalizations::convSaveFailed() const { return pick(u"No se pudo guardar", u"Could not save"); }
QString AppLocalizations::convPriorityUrgent() const { return pick(u"Urgente", u"Urgent"); }
QString AppLocalizations::convPriorityHigh() const { return pick(u"Alta", u"High"); }
QString AppLocalizations::convPriorityNormal() const { return QStringLiteral("Normal"); }
QString AppLocalizations::convPriorityLow() const { return pick(u"Baja", u"Low"); }
QString AppLocalizations::convPriorityVeryLow() const { return pick(u"Muy baja", u"Very low"); }
QString AppLocalizations::convPriorityUpdated() const { return pick(u"Prioridad actualizada", u"Priority updated"); }
QString AppLocalizations::convPriorityFailed() const { return pick(u"No se pudo cambiar la prioridad", u"Could not change the priority"); }
QString AppLocalizations::convTransferTitle() const { return pick(u"Transferir conversación", u"Transfer conversation"); }
QString AppLocalizations::convAgent() const { return pick(u"Agente", u"Agent"); }
QString AppLocalizations::convTeam() const { return pick(u"Equipo", u"Team"); }
QString AppLocalizations::convDestinationAgent() const { return pick(u"Agente destino", u"Destination agent"); }
QString AppLocalizations::convDestinationTeam() const { return pick(u"Equipo / cola destino", u"Destination team / queue"); }
QString AppLocalizations::convReasonOptional() const { return pick(u"Motivo (opcional)", u"Reason (optional)"); }
QString AppLocalizations::convTransferred() const { return pick(u"Conversación transferida", u"Conversation transferred"); }
QString AppLocalizations::convTransferFailed() const { return pick(u"No se pudo transferir", u"Could not transfer"); }
QString AppLocalizations::convDestinationsFailed() const { return pick(u"No se pudieron cargar los destinos", u"Could not load destinations"); }
QString AppLocalizations::convNoDestinations() const { return pick(u"No hay destinos disponibles para transferir", u"No destinations available to transfer"); }
QString AppLocalizations::convDispoResolved() const { return pick(u"Resuelto", u"Resolved"); }
QString AppLocalizations::convDispoEscalated() const { return pick(u"Escalado", u"Escalated"); }
QString AppLocalizations::convDispoNoResponse() const { return pick(u"Sin respuesta", u"No response"); }
QString AppLocalizations::convDispoCallback() const { return pick(u"Devolver llamada", u"Call back"); }
QString AppLocalizations::convDispoSpam() const { return pick(u"Spam / irrelevante", u"Spam / irrelevant"); }
QString AppLocalizations::convDispoDuplicate() const { return pick(u"Duplicado", u"Duplicate"); }
QString AppLocalizations::convCloseTitle() const { return pick(u"Cerrar conversación", u"Close conversation"); }
QString AppLocalizations::convCloseReason() const { return pick(u"Motivo de cierre", u"Close reason"); }
QString AppLocalizations::convCloseNotes() const { return pick(u"Notas internas (opcional)", u"Internal notes (optional)"); }
QString AppLocalizations::convCloseNotesHint() const { return pick(u"Detalle del cierre; solo visible para agentes", u"Closing details; only visible to agents"); }
QString AppLocalizations::convSendSurvey() const { return pick(u"Enviar encuesta de satisfacción", u"Send satisfaction survey"); }
QString AppLocalizations::convSendSurveyHelp() const { return pick(u"Manda al cliente un link para calificar la atención", u"Send the customer a link to rate the service"); }
QString AppLocalizations::convSurveyIntro() const { return pick(u"Nos encantaría conocer tu opinión sobre la atención recibida. Por favor califica nuestro servicio aquí:", u"We'd love to hear your feedback about the service you received. Please rate our service here:"); }
QString AppLocalizations::convSurveyThanks() const { return pick(u"Tu opinión nos ayuda a mejorar. ¡Gracias!", u"Your opinion helps us improve. Thank you!"); }
QString AppLocalizations::convClosed() const { return pick(u"Conversación cerrada", u"Conversation closed"); }
QString AppLocalizations::convClosedSurveySent() const { return pick(u"Conversación cerrada · encuesta enviada", u"Conversation closed · survey sent"); }
QString AppLocalizations::convClosedSurveyFailed() const { return pick(u"La conversación se cerró, pero no se pudo enviar la encuesta.", u"The conversation was closed, but the survey could not be sent."); }
QString AppLocalizations::convCloseFailed() const { return pick(u"No se pudo cerrar la conversación", u"Could not close the conversation"); }
QString AppLocalizations::convTranscriptWith() const { return pick(u"Conversación con ", u"Conversation with "); }
QString AppLocalizations::convTranscriptCustomer() const { return pick(u"Cliente: ", u"Customer: "); }
QString AppLocalizations::convTranscriptExported() const { return pick(u"Exportado: ", u"Exported: "); }
QString AppLocalizations::convTranscriptPartial() const { return pick(u"Solo se incluyen los últimos %1 mensajes de la conversación.", u"Only the latest %1 messages of the conversation are included."); }
QString AppLocalizations::convSenderAgent() const { return pick(u"Agente", u"Agent"); }
QString AppLocalizations::convSenderCustomer() const { return pick(u"Cliente", u"Customer"); }
QString AppLocalizations::convDownloadChat() const { return pick(u"Descargar chat", u"Download chat"); }
QString AppLocalizations::convChatSavedTo() const { return pick(u"Chat guardado en ", u"Chat saved to "); }
QString AppLocalizations::convChatDownloadFailed() const { return pick(u"No se pudo descargar el chat", u"Could not download the chat"); }
QString AppLocalizations::convLocation() const { return pick(u"Ubicación", u"Location"); }
QString AppLocalizations::convFile() const { return pick(u"Archivo", u"File"); }
QString AppLocalizations::convImage() const { return pick(u"Imagen", u"Image"); }
QString AppLocalizations::convGroupCreated(const QString &name, qsizetype participants) const
{
    const QString count = isSpanish()
        ? (participants == 1 ? QStringLiteral("1 participante") : QString::number(participants) + QStringLiteral(" participantes"))
        : (participants == 1 ? QStringLiteral("1 participant") : QString::number(participants) + QStringLiteral(" participants"));
    return (isSpanish() ? QStringLiteral("Grupo \"") : QStringLiteral("Group \"")) + name
        + (isSpanish() ? QStringLiteral("\" creado con ") : QStringLiteral("\" created with ")) + count;
}
// Video meetings
QString AppLocalizations::videoPaneTitle() const { return pick(u"Videoconferencia", u"Video conferencing"); }
QString AppLocalizations::videoMeetingHistory() const { return pick(u"Historial de reuniones", u"Meeting history"); }
QString AppLocalizations::videoRecordings() const { return pick(u"Grabaciones", u"Recordings"); }
QString AppLocalizations::videoNewRoom() const { return pick(u"Nueva sala", u"New room"); }
QString AppLocalizations::videoRefresh() const { return pick(u"Actualizar", u"Refresh"); }
QString AppLocalizations::videoJoinWithCode() const { return pick(u"Unirse con código", u"Join with code"); }
QString AppLocalizations::videoJoin() const { return pick(u"Entrar", u"Join"); }
QString AppLocalizations::videoNoRoomWithCode() const { return pick(u"No existe una sala con ese código", u"No room exists with that code"); }
QString AppLocalizations::videoLookupFailed() const { return pick(u"No se pudo buscar la sala", u"Couldn't look up the room"); }
QString AppLocalizations::videoSearchRoom() const { return pick(u"Buscar sala…", u"Search room…"); }
QString AppLocalizations::videoNoRooms() const { return pick(u"No hay salas. Crea una con el botón +.", u"No rooms yet. Create one with the + button."); }
QString AppLocalizations::videoNoRoomMatches() const { return pick(u"Ninguna sala coincide con la búsqueda.", u"No room matches your search."); }
QString AppLocalizations::videoTypeInstant() const { return pick(u"Instantánea", u"Instant"); }
QString AppLocalizations::videoTypeScheduled() const { return pick(u"Programada", u"Scheduled"); }
QString AppLocalizations::videoTypePermanent() const { return pick(u"Permanente", u"Permanent"); }
QString AppLocalizations::videoTypeMeeting() const { return pick(u"Reunión", u"Meeting"); }
QString AppLocalizations::videoTypeWebinar() const { return pick(u"Webinar", u"Webinar"); }
QString AppLocalizations::videoTypeScreenShare() const { return pick(u"Compartir pantalla", u"Screen share"); }
QString AppLocalizations::videoTypeRoom() const { return pick(u"Sala", u"Room"); }
QString AppLocalizations::videoRoomPrefix() const { return pick(u"Sala ", u"Room "); }
QString AppLocalizations::videoLive() const { return pick(u"En vivo", u"Live"); }
QString AppLocalizations::videoEnded() const { return pick(u"Finalizada", u"Ended"); }
QString AppLocalizations::videoSelectRoom() const { return pick(u"Selecciona una sala", u"Select a room"); }
QString AppLocalizations::videoSelectRoomHint() const { return pick(u"Elige una sala para ver sus datos y entrar a la videollamada.", u"Pick a room to see its details and join the video call."); }
QString AppLocalizations::videoParticipants() const { return pick(u"participantes", u"participants"); }
QString AppLocalizations::videoMore() const { return pick(u"Más", u"More"); }
QString AppLocalizations::videoEditRoom() const { return pick(u"Editar sala", u"Edit room"); }
QString AppLocalizations::videoEndRoom() const { return pick(u"Terminar sala", u"End room"); }
QString AppLocalizations::videoRoomCode() const { return pick(u"Código de sala", u"Room code"); }
QString AppLocalizations::videoMode() const { return pick(u"Modo", u"Mode"); }
QString AppLocalizations::videoAudioVideo() const { return pick(u"Video + audio", u"Video + audio"); }
QString AppLocalizations::videoAudioOnly() const { return pick(u"Solo audio", u"Audio only"); }
QString AppLocalizations::videoScheduled() const { return pick(u"Programada", u"Scheduled"); }
QString AppLocalizations::videoWaitingRoom() const { return pick(u"Sala de espera", u"Waiting room"); }
QString AppLocalizations::videoLobbyEnabled() const { return pick(u"Activada (el moderador admite)", u"Enabled (the moderator admits)"); }
QString AppLocalizations::videoRecording() const { return pick(u"Grabación", u"Recording"); }
QString AppLocalizations::videoInProgress() const { return pick(u"En curso", u"In progress"); }
QString AppLocalizations::videoJoinCall() const { return pick(u"Unirse a la videollamada", u"Join the video call"); }
QString AppLocalizations::videoConnecting() const { return pick(u"Conectando…", u"Connecting…"); }
QString AppLocalizations::videoJoinUnavailable() const { return pick(u"La sala de conferencia aún no está disponible en esta versión.", u"The conference room is not available in this version yet."); }
QString AppLocalizations::videoEndQuestionPrefix() const { return pick(u"¿Terminar y eliminar \"", u"End and delete \""); }
QString AppLocalizations::videoEndQuestionSuffix() const { return pick(u"\"? Se desconectará a todos los participantes.", u"\"? All participants will be disconnected."); }
QString AppLocalizations::videoCancel() const { return pick(u"Cancelar", u"Cancel"); }
QString AppLocalizations::videoEnd() const { return pick(u"Terminar", u"End"); }
QString AppLocalizations::videoRoomEnded() const { return pick(u"Sala terminada.", u"Room ended."); }
QString AppLocalizations::videoEndFailed() const { return pick(u"No se pudo terminar la sala (¿tienes permiso?).", u"Couldn't end the room (do you have permission?)."); }
QString AppLocalizations::videoCreate() const { return pick(u"Crear", u"Create"); }
QString AppLocalizations::videoSave() const { return pick(u"Guardar", u"Save"); }
QString AppLocalizations::videoRoomName() const { return pick(u"Nombre de la sala", u"Room name"); }
QString AppLocalizations::videoRoomNameHint() const { return pick(u"Ej. Reunión de ventas", u"e.g. Sales meeting"); }
QString AppLocalizations::videoMeetingType() const { return pick(u"Tipo de reunión", u"Meeting type"); }
QString AppLocalizations::videoStart() const { return pick(u"Inicio", u"Start"); }
QString AppLocalizations::videoEndOptional() const { return pick(u"Fin (opcional)", u"End (optional)"); }
QString AppLocalizations::videoRepeat() const { return pick(u"Repetición", u"Repeat"); }
QString AppLocalizations::videoRepeatNone() const { return pick(u"No se repite", u"Doesn't repeat"); }
QString AppLocalizations::videoRepeatDaily() const { return pick(u"Cada día", u"Daily"); }
QString AppLocalizations::videoRepeatWeekly() const { return pick(u"Cada semana", u"Weekly"); }
QString AppLocalizations::videoRepeatMonthly() const { return pick(u"Cada mes", u"Monthly"); }
QString AppLocalizations::videoQuality() const { return pick(u"Calidad de video", u"Video quality"); }
QString AppLocalizations::videoMax() const { return pick(u"Máx.", u"Max"); }
QString AppLocalizations::videoQualityLow() const { return pick(u"Baja", u"Low"); }
QString AppLocalizations::videoQualityMedium() const { return pick(u"Media", u"Medium"); }
QString AppLocalizations::videoQualityHigh() const { return pick(u"Alta", u"High"); }
QString AppLocalizations::videoQualityHd() const { return pick(u"HD", u"HD"); }
QString AppLocalizations::videoRoomWithoutVideo() const { return pick(u"Sala sin video", u"Room without video"); }
QString AppLocalizations::videoRecordSession() const { return pick(u"Grabar la sesión", u"Record the session"); }
QString AppLocalizations::videoLobby() const { return pick(u"Sala de espera (lobby)", u"Waiting room (lobby)"); }
QString AppLocalizations::videoLobbyHint() const { return pick(u"El moderador admite a cada participante", u"The moderator admits each participant"); }
QString AppLocalizations::videoWaitModerator() const { return pick(u"Esperar al moderador", u"Wait for the moderator"); }
QString AppLocalizations::videoWaitModeratorHint() const { return pick(u"Nadie entra hasta que llegue el moderador", u"Nobody enters until the moderator arrives"); }
QString AppLocalizations::videoStartMuted() const { return pick(u"Entrar con micrófono silenciado", u"Join with microphone muted"); }
QString AppLocalizations::videoStartCameraOff() const { return pick(u"Entrar con cámara apagada", u"Join with camera off"); }
QString AppLocalizations::videoPassword() const { return pick(u"Contraseña (opcional)", u"Password (optional)"); }
QString AppLocalizations::videoPasswordHint() const { return pick(u"Vacío = sin contraseña", u"Empty = no password"); }
QString AppLocalizations::videoInviteEmails() const { return pick(u"Invitar por correo (opcional)", u"Invite by email (optional)"); }
QString AppLocalizations::videoInviteEmailsHelp() const { return pick(u"Se les enviará el enlace de acceso", u"They'll be sent the access link"); }
QString AppLocalizations::videoInviteEmailsHint() const { return pick(u"correos separados por coma", u"emails separated by commas"); }
QString AppLocalizations::videoPickDateTime() const { return pick(u"Elegir fecha y hora", u"Pick date and time"); }
QString AppLocalizations::videoPickStart() const { return pick(u"Elige la fecha y hora de inicio de la reunión.", u"Pick the meeting's start date and time."); }
QString AppLocalizations::videoRoomCreated() const { return pick(u"Sala creada · ", u"Room created · "); }
QString AppLocalizations::videoCreateFailed() const { return pick(u"No se pudo crear la sala", u"Couldn't create the room"); }
QString AppLocalizations::videoRoomUpdated() const { return pick(u"Sala actualizada", u"Room updated"); }
QString AppLocalizations::videoUpdateFailed() const { return pick(u"No se pudo actualizar la sala", u"Couldn't update the room"); }
QString AppLocalizations::videoMeetingLink() const { return pick(u"Enlace de la reunión", u"Meeting link"); }
QString AppLocalizations::videoMeetingLinkHint() const { return pick(u"Compártelo para que cualquiera entre a la sala.", u"Share it so anyone can join the room."); }
QString AppLocalizations::videoCopyLink() const { return pick(u"Copiar enlace", u"Copy link"); }
QString AppLocalizations::videoCopied() const { return pick(u"Copiado", u"Copied"); }
QString AppLocalizations::videoLinkCopied() const { return pick(u"Enlace copiado al portapapeles", u"Link copied to clipboard"); }
QString AppLocalizations::videoInviteByEmail() const { return pick(u"Invitar por correo", u"Invite by email"); }
QString AppLocalizations::videoInviteHelp() const { return pick(u"Enviamos un correo con el enlace de acceso a la sala.", u"We'll send an email with the room access link."); }
QString AppLocalizations::videoEmailExample() const { return pick(u"nombre@empresa.com", u"name@company.com"); }
QString AppLocalizations::videoNameOptional() const { return pick(u"Nombre (opcional)", u"Name (optional)"); }
QString AppLocalizations::videoSendInvitation() const { return pick(u"Enviar invitación", u"Send invitation"); }
QString AppLocalizations::videoSending() const { return pick(u"Enviando…", u"Sending…"); }
QString AppLocalizations::videoInvalidEmail() const { return pick(u"Correo no válido", u"Invalid email"); }
QString AppLocalizations::videoInvitationSentTo() const { return pick(u"Invitación enviada a ", u"Invitation sent to "); }
QString AppLocalizations::videoInviteFailed() const { return pick(u"No se pudo enviar la invitación", u"Couldn't send the invitation"); }
QString AppLocalizations::videoAccepted() const { return pick(u"Aceptó", u"Accepted"); }
QString AppLocalizations::videoDeclined() const { return pick(u"Rechazó", u"Declined"); }
QString AppLocalizations::videoPending() const { return pick(u"Pendiente", u"Pending"); }
QString AppLocalizations::videoResend() const { return pick(u"Reenviar", u"Resend"); }
QString AppLocalizations::videoDelete() const { return pick(u"Eliminar", u"Delete"); }
QString AppLocalizations::videoResentTo() const { return pick(u"Reenviada a ", u"Resent to "); }
QString AppLocalizations::videoResendFailed() const { return pick(u"No se pudo reenviar", u"Couldn't resend"); }
QString AppLocalizations::videoDeleteFailed() const { return pick(u"No se pudo eliminar", u"Couldn't delete"); }
QString AppLocalizations::videoRecordingNow() const { return pick(u"Grabando…", u"Recording…"); }
QString AppLocalizations::videoFailed() const { return pick(u"Fallida", u"Failed"); }
QString AppLocalizations::videoProcessing() const { return pick(u"Procesando…", u"Processing…"); }
QString AppLocalizations::videoPlay() const { return pick(u"Reproducir", u"Play"); }
QString AppLocalizations::videoPause() const { return pick(u"Pausa", u"Pause"); }
QString AppLocalizations::videoAiSummary() const { return pick(u"Resumen IA", u"AI summary"); }
QString AppLocalizations::videoDownload() const { return pick(u"Descargar", u"Download"); }
QString AppLocalizations::videoDownloading() const { return pick(u"Descargando grabación…", u"Downloading recording…"); }
QString AppLocalizations::videoSaveRecording() const { return pick(u"Guardar grabación", u"Save recording"); }
QString AppLocalizations::videoSavedTo() const { return pick(u"Guardado en ", u"Saved to "); }
QString AppLocalizations::videoDownloadFailed() const { return pick(u"No se pudo descargar la grabación.", u"Couldn't download the recording."); }
QString AppLocalizations::videoSummaryTitle() const { return pick(u"Resumen de la reunión", u"Meeting summary"); }
QString AppLocalizations::videoClose() const { return pick(u"Cerrar", u"Close"); }
QString AppLocalizations::videoSummaryPending() const { return pick(u"El resumen se está generando; inténtalo en un momento.", u"The summary is being generated; try again in a moment."); }
QString AppLocalizations::videoSummaryFailed() const { return pick(u"No se pudo generar el resumen.", u"Couldn't generate the summary."); }
QString AppLocalizations::videoNoRoomRecordings() const { return pick(u"Aún no hay grabaciones de esta sala.", u"No recordings for this room yet."); }
QString AppLocalizations::videoSearchRecording() const { return pick(u"Buscar grabación…", u"Search recording…"); }
QString AppLocalizations::videoNoRecordings() const { return pick(u"Aún no hay grabaciones.", u"No recordings yet."); }
QString AppLocalizations::videoNoRecordingMatches() const { return pick(u"Ninguna grabación coincide.", u"No recording matches."); }
QString AppLocalizations::videoTotalDuration() const { return pick(u"Duración total", u"Total duration"); }
QString AppLocalizations::videoStorage() const { return pick(u"Almacenamiento", u"Storage"); }
QString AppLocalizations::videoLoadFailed() const { return pick(u"No se pudo cargar la grabación.", u"Couldn't load the recording."); }
QString AppLocalizations::videoEmptyRecording() const { return pick(u"La grabación está vacía o no está disponible.", u"The recording is empty or unavailable."); }
QString AppLocalizations::videoPlayFailed() const { return pick(u"No se pudo reproducir la grabación.", u"Couldn't play the recording."); }
QString AppLocalizations::videoBack() const { return pick(u"Volver", u"Back"); }
QString AppLocalizations::videoLoadingRecording() const { return pick(u"Cargando grabación…", u"Loading recording…"); }
QString AppLocalizations::videoNoMeetings() const { return pick(u"Aún no hay reuniones registradas.", u"No meetings recorded yet."); }
QString AppLocalizations::videoMeeting() const { return pick(u"Reunión", u"Meeting"); }
QString AppLocalizations::videoParticipantsSuffix() const { return pick(u" participantes", u" participants"); }
QString AppLocalizations::videoMeetings() const { return pick(u"Reuniones", u"Meetings"); }
QString AppLocalizations::videoTotalTime() const { return pick(u"Tiempo total", u"Total time"); }
QString AppLocalizations::videoAverageDuration() const { return pick(u"Duración media", u"Average duration"); }
QString AppLocalizations::videoPeople() const { return pick(u"Personas", u"People"); }
QString AppLocalizations::videoGuests(qsizetype count) const
{
    return pick(u"Invitados (", u"Guests (") + QString::number(count) + QLatin1Char(')');
}
QString AppLocalizations::videoInvitationsSent(qint64 sent, qint64 failed) const
{
    if (failed > 0) {
        return isSpanish() ? QStringLiteral("Sala creada · %1 enviadas, %2 fallaron").arg(sent).arg(failed)
                           : QStringLiteral("Room created · %1 sent, %2 failed").arg(sent).arg(failed);
    }
    if (sent == 1) {
        return videoRoomCreated() + pick(u"1 invitación enviada", u"1 invitation sent");
    }
    return videoRoomCreated() + QString::number(sent) + pick(u" invitaciones enviadas", u" invitations sent");
}
} // namespace tervanis

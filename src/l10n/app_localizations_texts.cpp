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
} // namespace tervanis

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

// Dial failures.
QString AppLocalizations::dialEngineNotReady() const { return pick(u"El teléfono no arrancó. Cierra y vuelve a abrir la aplicación.", u"The phone engine did not start. Close and reopen the app."); }
QString AppLocalizations::dialNotRegistered() const { return pick(u"Tu extensión no está registrada en el PBX. Espera a que el indicador de conexión esté en verde e inténtalo de nuevo.", u"Your extension is not registered with the PBX. Wait for the connection indicator to turn green and try again."); }
QString AppLocalizations::dialInvalidNumber() const { return pick(u"Ese destino no es un número marcable.", u"That destination is not a dialable number."); }
QString AppLocalizations::dialCallRejected() const { return pick(u"No se pudo crear la llamada. Revisa que tu extensión esté registrada (indicador de conexión).", u"The call could not be created. Check that your extension is registered (connection indicator)."); }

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

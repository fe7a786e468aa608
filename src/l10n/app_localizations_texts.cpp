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

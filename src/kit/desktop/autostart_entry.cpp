/*
 * Turns a command line into an XDG autostart file and reads that file back to tell whether it is
 * active. The constructor fixes the file id, and filePath() builds on it for both reading and
 * writing. Text passes through two layers on its way to the file: quoteArgument() protects the
 * arguments within the command line, then escapeValue() protects the whole line as an entry value.
 * No on/off state is cached, so changes made by other programs are seen on the next isEnabled().
 */
#include "kit/desktop/autostart_entry.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>

namespace kit {

namespace {

// Replaces character by character: "my app" becomes "my-app". Since '/' and '.' turn into '-' as
// well, the id remains a single file name.
QString safeFileId(const QString &id)
{
    QString safe;
    for (const QChar c : id) {
        safe += (c.unicode() < 128 && (c.isLetterOrNumber() || c == QLatin1Char('_'))) ? c : QLatin1Char('-');
    }
    return safe.isEmpty() ? QStringLiteral("application") : safe;
}

// A value in a desktop entry is one line; "\n" and "\\" are its escapes.
QString escapeValue(const QString &value)
{
    QString out = value;
    // Backslashes go first; otherwise the ones added for line breaks below would be doubled again.
    out.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    out.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    out.replace(QLatin1Char('\r'), QLatin1String("\\r"));
    return out;
}

// Examples: a b$c becomes "a b\$c" with the quotes included, while 50% becomes 50%% without
// quotes.
QString quoteArgument(const QString &argument)
{
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    // An empty argument would vanish from the joined line, so it is written as a pair of quotes.
    bool needsQuotes = argument.isEmpty();
    for (const QChar c : argument) {
        needsQuotes = needsQuotes || reserved.contains(c);
    }
    QString out;
    for (const QChar c : argument) {
        if (c == QLatin1Char('%')) {
            out += QLatin1String("%%"); // field codes start with %
        } else if (needsQuotes
            && (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))) {
            out += QLatin1Char('\\') + c;
        } else {
            out += c;
        }
    }
    return needsQuotes ? QLatin1Char('"') + out + QLatin1Char('"') : out;
}

} // namespace

// m_fileId reads m_name because the parameter has already been moved from. This relies on m_name
// being declared before m_fileId in the class.
AutostartEntry::AutostartEntry(QString name, QString program, QStringList arguments, QString fileId)
    : m_name(std::move(name))
    , m_fileId(safeFileId(fileId.isEmpty() ? m_name.toLower() : fileId))
    , m_program(std::move(program))
    , m_arguments(std::move(arguments))
{ }

QString AutostartEntry::filePath() const
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/autostart/")
        + m_fileId + QStringLiteral(".desktop");
}

QString AutostartEntry::execLine(const QString &program, const QStringList &arguments)
{
    QStringList parts {quoteArgument(program)};
    for (const QString &argument : arguments) {
        parts << quoteArgument(argument);
    }
    return parts.join(QLatin1Char(' '));
}

// A missing or unreadable file counts as off. Otherwise the entry is on unless one of the two
// disabling keys is found.
bool AutostartEntry::isEnabled() const
{
    QFile file(filePath());
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return false;
    }
    bool inMainGroup = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            // Any other group header switches this off, so a Hidden=true in a later group has no
            // effect.
            inMainGroup = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (!inMainGroup || equals < 0) {
            continue;
        }
        const QString key = line.left(equals).trimmed();
        const QString value = line.mid(equals + 1).trimmed();
        if (key == QLatin1String("Hidden") && value == QLatin1String("true")) {
            return false;
        }
        if (key == QLatin1String("X-GNOME-Autostart-enabled") && value == QLatin1String("false")) {
            return false;
        }
    }
    return true;
}

bool AutostartEntry::setEnabled(bool enabled)
{
    const QString path = filePath();
    if (!enabled) {
        // Turning off an entry that has no file is already a success.
        return !QFile::exists(path) || QFile::remove(path);
    }
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        return false;
    }
    // The text goes to a temporary file that replaces the old entry only on commit(). A failed
    // write makes commit() return false, so write() needs no check of its own.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        return false;
    }
    // An argument a\b is quoted as "a\\b" and then stored as "a\\\\b". Both values go into one
    // arg() call, so a %1 inside the name is not taken for a placeholder.
    const QString text = QStringLiteral("[Desktop Entry]\nType=Application\nVersion=1.0\nName=%1\nExec=%2\n"
                                        "Terminal=false\nX-GNOME-Autostart-enabled=true\n")
                             .arg(escapeValue(m_name), escapeValue(execLine(m_program, m_arguments)));
    file.write(text.toUtf8());
    return file.commit();
}

} // namespace kit

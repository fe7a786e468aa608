#pragma once

#include <QString>
#include <QStringList>

namespace kit {

// The XDG autostart entry (~/.config/autostart/<id>.desktop) that starts the application at login.
// On writes the file; off removes it; it counts as on when the file exists and is not hidden or disabled.
class AutostartEntry
{
public:
    // name: shown by session managers; program and arguments: the command line to run; fileId: the file's name
    // without ".desktop", derived from the name when empty ("My App" -> my-app). ASCII letters and digits, '-' and
    // '_' are kept as given, case included, so entries that differ only there stay apart; anything else becomes '-'.
    AutostartEntry(QString name, QString program, QStringList arguments = {}, QString fileId = {});

    QString filePath() const;

    bool isEnabled() const;
    // False when the file could not be written or removed.
    bool setEnabled(bool enabled);

    // The Exec value for a command line, quoted and escaped as desktop entries require.
    static QString execLine(const QString &program, const QStringList &arguments);

private:
    QString m_name;
    QString m_fileId;
    QString m_program;
    QStringList m_arguments;
};

} // namespace kit

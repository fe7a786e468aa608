#include "features/email/mail_prep_protocol.h"

#include <QDataStream>
#include <QFile>

#include <cstdio>
#include <functional>
#include <new>

namespace tervanis {

namespace {

constexpr quint32 kMailPrepMagic = 0x54564d50; // "TVMP"
constexpr quint16 kMailPrepVersion = 1;

// A stream over bytes in the one form both sides use.
void setMailPrepForm(QDataStream &stream)
{
    stream.setVersion(QDataStream::Qt_6_0);
}

QByteArray framed(const std::function<void(QDataStream &)> &write)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    setMailPrepForm(stream);
    stream << kMailPrepMagic << kMailPrepVersion;
    write(stream);
    return bytes;
}

// Reads what read asks for from bytes; nothing unless all of it was there, with nothing after it.
bool readFramed(const QByteArray &bytes, const std::function<void(QDataStream &)> &read)
{
    QDataStream stream(bytes);
    setMailPrepForm(stream);
    quint32 magic = 0;
    quint16 version = 0;
    stream >> magic >> version;
    if (stream.status() != QDataStream::Ok || magic != kMailPrepMagic || version != kMailPrepVersion) {
        return false;
    }
    read(stream);
    return stream.status() == QDataStream::Ok && stream.atEnd();
}

} // namespace

QByteArray mailPrepReaderRequest(const QString &htmlBody)
{
    return framed([&](QDataStream &stream) { stream << htmlBody; });
}

QByteArray mailPrepPageRequest(
    const QString &subject, const QString &htmlBody, const QString &textBody, const QString &shortenedNote)
{
    return framed([&](QDataStream &stream) { stream << subject << htmlBody << textBody << shortenedNote; });
}

std::optional<QByteArray> answerMailPrepRequest(const QString &kind, const QByteArray &request)
{
    if (kind == QLatin1String(kMailPrepReader)) {
        QString html;
        if (!readFramed(request, [&](QDataStream &stream) { stream >> html; })) {
            return std::nullopt;
        }
        const std::optional<PreparedEmailHtml> prepared = prepareEmailHtml(html);
        if (!prepared) {
            return std::nullopt;
        }
        return framed([&](QDataStream &stream) {
            stream << prepared->html << prepared->sources << prepared->images << prepared->shortened;
        });
    }
    if (kind == QLatin1String(kMailPrepPage)) {
        QString subject;
        QString html;
        QString text;
        QString note;
        if (!readFramed(request, [&](QDataStream &stream) { stream >> subject >> html >> text >> note; })) {
            return std::nullopt;
        }
        const QString page = emailBrowserPage(subject, html, text, note);
        return framed([&](QDataStream &stream) { stream << page; });
    }
    return std::nullopt;
}

int runMailPrepHelper(int argc, char **argv)
{
    if (argc != 2) {
        std::fputs("usage: tervanis_mailprep reader|page < request > answer\n", stderr);
        return 2;
    }
    QFile input;
    QFile output;
    if (!input.open(stdin, QIODevice::ReadOnly) || !output.open(stdout, QIODevice::WriteOnly)) {
        return 2;
    }
    try {
        const std::optional<QByteArray> answer
            = answerMailPrepRequest(QString::fromLocal8Bit(argv[1]), input.readAll());
        if (!answer) {
            return 1;
        }
        return output.write(*answer) == answer->size() && output.flush() ? 0 : 1;
    } catch (const std::bad_alloc &) {
        // Past the memory this run may use: no answer, and the window shows the plain text.
        std::fputs("tervanis_mailprep: out of memory\n", stderr);
        return 3;
    }
}

std::optional<PreparedEmailHtml> readMailPrepReaderAnswer(const QByteArray &answer)
{
    PreparedEmailHtml prepared;
    if (!readFramed(answer, [&](QDataStream &stream) {
            stream >> prepared.html >> prepared.sources >> prepared.images >> prepared.shortened;
        })) {
        return std::nullopt;
    }
    return prepared;
}

std::optional<QString> readMailPrepPageAnswer(const QByteArray &answer)
{
    QString page;
    if (!readFramed(answer, [&](QDataStream &stream) { stream >> page; })) {
        return std::nullopt;
    }
    return page;
}

} // namespace tervanis

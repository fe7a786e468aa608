#include "features/email/mail_prep_protocol.h"

#include <QDataStream>
#include <QFile>
#include <QImageReader>
#include <QStringList>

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

// Text travels as UTF-8: a mail of many megabytes is written and read in one quick pass each.
void writeText(QDataStream &stream, const QString &text)
{
    stream << text.toUtf8();
}

void readText(QDataStream &stream, QString &text)
{
    QByteArray bytes;
    stream >> bytes;
    text = QString::fromUtf8(bytes);
}

// The prepared mail's image sources, then its inline images by number (each as the stream writes an image: a
// marker that it is not null, then PNG), counts first.
void writeImages(QDataStream &stream, const PreparedEmailHtml &prepared)
{
    stream << quint32(prepared.sources.size());
    for (const QString &source : prepared.sources) {
        stream << source;
    }
    stream << quint32(prepared.images.size());
    for (auto image = prepared.images.cbegin(); image != prepared.images.cend(); ++image) {
        stream << qint32(image.key()) << image.value();
    }
}

// A list's count, when no more than most and the bytes left could hold that many items of at least itemBytes
// each; otherwise the stream is marked corrupt. An answer read back must not make the window reserve memory for
// items it does not hold.
std::optional<quint32> readCount(QDataStream &stream, quint32 most, qint64 itemBytes)
{
    quint32 count = 0;
    stream >> count;
    if (stream.status() != QDataStream::Ok || count > most
        || qint64(count) * itemBytes > stream.device()->bytesAvailable()) {
        stream.setStatus(QDataStream::ReadCorruptData);
        return std::nullopt;
    }
    return count;
}

// Reads back what writeImages wrote, within the bounds the helper keeps: no more sources than a mail may refer
// to, each image one of them, within the size shown, and all of them within the pixels a mail may show. The
// size of each image is read from its header before it is decoded.
void readImages(QDataStream &stream, PreparedEmailHtml &prepared)
{
    // A text is its length at least; an image its number, its marker and PNG's signature.
    const std::optional<quint32> sources = readCount(stream, kEmailMaxImages, 4);
    for (quint32 i = 0; sources && i < *sources && stream.status() == QDataStream::Ok; ++i) {
        QString source;
        stream >> source;
        prepared.sources.append(source);
    }
    const std::optional<quint32> images = stream.status() == QDataStream::Ok
        ? readCount(stream, quint32(prepared.sources.size()), 4 + 4 + 8)
        : std::nullopt;
    qint64 pixels = 0;
    for (quint32 i = 0; images && i < *images && stream.status() == QDataStream::Ok; ++i) {
        qint32 index = -1;
        qint32 notNull = 0;
        stream >> index >> notNull;
        if (stream.status() != QDataStream::Ok || index < 0 || index >= prepared.sources.size()
            || prepared.images.contains(index) || notNull == 0) {
            stream.setStatus(QDataStream::ReadCorruptData);
            break;
        }
        QImageReader reader(stream.device(), "png");
        const QSize size = reader.size();
        if (!size.isValid() || size.width() > kEmailImageMaxWidth || size.height() > kEmailImageMaxHeight
            || qint64(size.width()) * size.height() > kEmailImagesMaxPixels - pixels) {
            stream.setStatus(QDataStream::ReadCorruptData);
            break;
        }
        const QImage image = reader.read();
        if (image.size() != size) {
            stream.setStatus(QDataStream::ReadCorruptData);
            break;
        }
        pixels += qint64(size.width()) * size.height();
        prepared.images.insert(index, image);
    }
}

} // namespace

QStringList mailPrepReaderRequest(const QString &htmlBody)
{
    return {htmlBody};
}

QStringList mailPrepPageRequest(
    const QString &subject, const QString &htmlBody, const QString &textBody, const QString &shortenedNote)
{
    return {subject, htmlBody, textBody, shortenedNote};
}

QByteArray mailPrepRequestHeader(const QStringList &texts)
{
    return framed([&](QDataStream &stream) { stream << quint32(texts.size()); });
}

QByteArray mailPrepTextHeader(const QString &text)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    setMailPrepForm(stream);
    stream << quint64(text.size()) * sizeof(QChar);
    return bytes;
}

QByteArray mailPrepRequestBytes(const QStringList &texts)
{
    QByteArray bytes = mailPrepRequestHeader(texts);
    for (const QString &text : texts) {
        bytes += mailPrepTextHeader(text);
        bytes.append(reinterpret_cast<const char *>(text.constData()), text.size() * qsizetype(sizeof(QChar)));
    }
    return bytes;
}

std::optional<QByteArray> answerMailPrepRequest(const QString &kind, const QByteArray &request)
{
    // The texts of the request, each as long as its header says; nothing unless they fill it exactly.
    QStringList texts;
    QDataStream stream(request);
    setMailPrepForm(stream);
    quint32 magic = 0;
    quint16 version = 0;
    quint32 count = 0;
    stream >> magic >> version >> count;
    if (stream.status() != QDataStream::Ok || magic != kMailPrepMagic || version != kMailPrepVersion || count > 8) {
        return std::nullopt;
    }
    for (quint32 i = 0; i < count; ++i) {
        quint64 bytes = 0;
        stream >> bytes;
        const qint64 at = stream.device()->pos();
        if (stream.status() != QDataStream::Ok || bytes % sizeof(QChar) != 0 || bytes > quint64(request.size() - at)) {
            return std::nullopt;
        }
        texts.append(
            QString(reinterpret_cast<const QChar *>(request.constData() + at), qsizetype(bytes / sizeof(QChar))));
        stream.device()->seek(at + qint64(bytes));
    }
    if (!stream.atEnd()) {
        return std::nullopt;
    }
    if (kind == QLatin1String(kMailPrepReader) && texts.size() == 1) {
        const std::optional<PreparedEmailHtml> prepared = prepareEmailHtml(texts.at(0));
        if (!prepared) {
            return std::nullopt;
        }
        return framed([&](QDataStream &answer) {
            writeText(answer, prepared->html);
            writeImages(answer, *prepared);
            answer << prepared->shortened;
        });
    }
    if (kind == QLatin1String(kMailPrepPage) && texts.size() == 4) {
        const QString page = emailBrowserPage(texts.at(0), texts.at(1), texts.at(2), texts.at(3));
        return framed([&](QDataStream &answer) { writeText(answer, page); });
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
            readText(stream, prepared.html);
            readImages(stream, prepared);
            stream >> prepared.shortened;
        })) {
        return std::nullopt;
    }
    return prepared;
}

std::optional<QString> readMailPrepPageAnswer(const QByteArray &answer)
{
    QString page;
    if (!readFramed(answer, [&](QDataStream &stream) { readText(stream, page); })) {
        return std::nullopt;
    }
    return page;
}

} // namespace tervanis

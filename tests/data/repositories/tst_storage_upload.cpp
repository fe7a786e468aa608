#include "conv_repo_fixture.h"

#include "data/repositories/storage_upload.h"

#include <QFile>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

using namespace tervanis;
using namespace tervanis::testsupport;

// Lets FailureKind be a column of a test table, which stores its cells by meta type. The macro has
// to stand outside any namespace, with the type fully qualified.
Q_DECLARE_METATYPE(tervanis::FailureKind)

#ifdef __SANITIZE_ADDRESS__
// This test bounds resident memory. AddressSanitizer holds freed memory back in a quarantine, which would count
// here as if the code kept it; without the quarantine the bound measures what it means under the sanitizer too.
extern "C" const char *__asan_default_options()
{
    // The sanitizer's runtime finds this function by its C name, hence the extern "C". The text
    // has to outlive the call, which a literal does.
    return "quarantine_size_mb=0:thread_local_quarantine_size_kb=0";
}
#endif

namespace {

// Peak resident memory of this process in kB, resettable, so that a streamed upload can be told from one that
// reads the whole file.
qint64 peakRssKb()
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray &line : status.readAll().split('\n')) {
        // For a line such as "VmHWM:   12345 kB", mid(6) drops the label, trimmed() the padding,
        // and the first word left is 12345. Without /proc or without this line the result is -1,
        // which makes the caller skip its bound.
        if (line.startsWith("VmHWM:")) {
            return line.mid(6).trimmed().split(' ').first().toLongLong();
        }
    }
    return -1;
}

void resetPeakRss()
{
    QFile clear("/proc/self/clear_refs");
    if (clear.open(QIODevice::WriteOnly)) {
        // Writing 5 here sets the peak back to the current resident size. If the file can't be
        // opened, the earlier peak simply stays.
        clear.write("5");
    }
}

// A plain HTTP sink that counts an upload's bytes and throws them away, so only the client's memory is measured.
class DiscardingSink : public QTcpServer
{
public:
    // Body bytes over all connections; request headers are left out.
    qint64 received = 0;

    DiscardingSink()
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            QTcpSocket *socket = nextPendingConnection();
            // Both values must survive from one readyRead to the next, so the lambda holds them by
            // shared pointer and they go away with its connection. remaining is -1 while the
            // header is incomplete, and afterwards the number of body bytes still to come.
            auto header = std::make_shared<QByteArray>();
            auto remaining = std::make_shared<qint64>(-1);
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket, header, remaining] {
                QByteArray chunk = socket->readAll();
                if (*remaining < 0) {
                    header->append(chunk);
                    const qsizetype end = header->indexOf("\r\n\r\n");
                    // A header can arrive in pieces. Until the blank line is there, the bytes are
                    // only collected and nothing is counted.
                    if (end < 0) {
                        return;
                    }
                    // Header names ignore case, so the search runs on a lower-case copy.
                    // "content-length:" has 15 characters: from "content-length: 120" the part
                    // after them, up to the line end, gives 120. Without the header the length
                    // counts as 0 and the answer goes out at once.
                    const QByteArray head = header->left(end).toLower();
                    const qsizetype at = head.indexOf("content-length:");
                    *remaining
                        = at < 0 ? 0 : head.mid(at + 15, head.indexOf('\r', at) - at - 15).trimmed().toLongLong();
                    // Bytes behind the blank line in the same read already belong to the body and
                    // must be counted below; the 4 steps over the blank line itself.
                    chunk = header->mid(end + 4);
                    header->clear();
                }
                *remaining -= chunk.size();
                received += chunk.size();
                if (*remaining <= 0) {
                    // The answer has a url but no id, so the upload ends here without a request
                    // for a presigned address.
                    const QByteArray body = R"({"url":"https://files.example.test/big.bin"})";
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n"
                                  "Content-Length: "
                        + QByteArray::number(body.size()) + "\r\n\r\n" + body);
                    // Pending data is still written before the socket closes, so the answer is not
                    // cut short.
                    socket->disconnectFromHost();
                }
            });
        });
    }
};

} // namespace

class TestStorageUpload : public QObject
{
    Q_OBJECT

    ConvRepoFixture m_f;
    // Shared by all tests and removed with its contents when the test object is destroyed.
    QTemporaryDir m_dir;
    QString m_file;

private slots:
    void init()
    {
        QVERIFY2(m_f.start(), qPrintable(m_f.standIn->errorString()));
        // The space and the capitals matter: the name has to arrive unchanged, and the type has to
        // be found despite the upper-case extension.
        m_file = m_dir.filePath("Foto Perfil.PNG");
        // The local QFile closes, and so flushes, when init() returns, before a test reads the
        // file.
        QFile file(m_file);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("\x89PNG-not-really");
    }
    void cleanup() { m_f.stop(); }

    void fallbacks_data()
    {
        QTest::addColumn<QString>("upload");
        QTest::addColumn<int>("presignedStatus");
        QTest::addColumn<QString>("presigned");
        QTest::addColumn<int>("requests");
        QTest::addColumn<QString>("url");
        QTest::newRow("presigned_url of the second answer")
            << R"({"id":42})" << 200 << R"({"presigned_url":"P"})" << 2 << "P";
        QTest::newRow("no id, no second request") << R"({"url":"U"})" << 200 << "{}" << 1 << "U";
        // A failed presigned request does not fail the upload; the first answer is used instead.
        QTest::newRow("presigned 404 falls back to path")
            << R"({"id":7,"path":"files/7"})" << 404 << "{}" << 2 << "files/7";
        // In the second answer url comes before presigned_url, and an empty string counts as
        // present, so the result is "" and not P.
        QTest::newRow("empty url is not null")
            << R"({"id":7})" << 200 << R"({"url":"","presigned_url":"P"})" << 2 << "";
        // With the second request failing, the choice falls to the first answer. There
        // presigned_url comes before url, again even when it is empty.
        QTest::newRow("empty presigned_url wins over url")
            << R"({"id":7,"presigned_url":"","url":"U"})" << 500 << "{}" << 2 << "";
        QTest::newRow("presigned answer not an object") << R"({"id":"a/b","url":"U"})" << 200 << R"(["x"])" << 2 << "U";
    }
    void fallbacks()
    {
        QFETCH(QString, upload);
        QFETCH(int, presignedStatus);
        QFETCH(QString, presigned);
        QFETCH(int, requests);
        QFETCH(QString, url);
        m_f.standIn->on("POST", "/api/v1/storage/upload").json(parseJson(upload));
        m_f.standIn->on("GET", "/api/v1/storage/files/:id/presigned")
            .status(presignedStatus)
            .json(parseJson(presigned));

        const auto outcome = waitForTask(uploadToStorage(*m_f.client, m_file, "Foto Perfil.PNG"));
        QVERIFY(!outcome.error);
        QCOMPARE(*outcome.value, url);
        QCOMPARE(m_f.standIn->requestCount(), requests);

        const StandInRequest sent = m_f.standIn->requests().first();
        const auto parts = sent.multipartParts();
        QCOMPARE(parts.size(), 2);
        QCOMPARE(parts.at(0).name, QString("file"));
        QCOMPARE(parts.at(0).fileName, QString("Foto Perfil.PNG"));
        QCOMPARE(parts.at(0).contentType, QByteArray("image/png"));
        QCOMPARE(parts.at(0).data, QByteArray("\x89PNG-not-really"));
        QCOMPARE(parts.at(1).name, QString("name"));
        QCOMPARE(parts.at(1).data, QByteArray("Foto Perfil.PNG"));
        // Only for the id a/b: its slash has to travel as %2F, or the request would address
        // another path. The raw path is compared because a decoded one would hide the difference.
        if (requests == 2 && upload.contains("a/b")) {
            QCOMPARE(m_f.standIn->lastRequest().rawPath, QByteArray("/api/v1/storage/files/a%2Fb/presigned"));
        }
    }

    void failedUploadAsksNothingMore_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("body");
        QTest::addColumn<FailureKind>("kind");
        QTest::newRow("500") << 500 << "{}" << FailureKind::server;
        // A list in answer to the POST is a failure despite the status 200, whereas a list in
        // answer to the presigned request is merely passed over.
        QTest::newRow("answer is a list") << 200 << R"(["x"])" << FailureKind::unknown;
    }
    void failedUploadAsksNothingMore()
    {
        QFETCH(int, status);
        QFETCH(QString, body);
        QFETCH(FailureKind, kind);
        m_f.standIn->on("POST", "/api/v1/storage/upload").status(status).json(parseJson(body));
        QCOMPARE(failureKind(waitForTask(uploadToStorage(*m_f.client, m_file, "a.png"))), kind);
        QCOMPARE(m_f.standIn->requestCount(), 1);
    }

    // A file that can't be read gives a std::runtime_error that is not an AppFailure, so callers
    // can tell a local problem from a platform one.
    void unreadableFileIsNotSent()
    {
        const auto outcome = waitForTask(uploadToStorage(*m_f.client, m_dir.filePath("missing.pdf"), "missing.pdf"));
        QVERIFY(outcome.errorAs<std::runtime_error>());
        QVERIFY(!outcome.errorAs<AppFailure>());
        QCOMPARE(m_f.standIn->requestCount(), 0);
    }

    // The two helpers decide separately: Scan.BMP is an image although its type is the generic
    // one. Case is ignored, and the dot is required, so ".png" is an image and "png" is not.
    void classifiesNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("mime");
        QTest::addColumn<bool>("image");
        QTest::newRow("PHOTO.JPG") << "PHOTO.JPG"
                                   << "image/jpeg" << true;
        QTest::newRow("Scan.BMP") << "Scan.BMP"
                                  << "application/octet-stream" << true;
        QTest::newRow("notes.txt") << "notes.txt"
                                   << "application/octet-stream" << false;
        QTest::newRow("archive.tar.gz") << "archive.tar.gz"
                                        << "application/octet-stream" << false;
        QTest::newRow(".png alone") << ".png"
                                    << "image/png" << true;
        QTest::newRow("png without dot") << "png"
                                         << "application/octet-stream" << false;
        QTest::newRow("voice.oga") << "voice.oga"
                                   << "audio/ogg" << false;
        QTest::newRow("clip.mp4") << "clip.mp4"
                                  << "video/mp4" << false;
    }
    void classifiesNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, mime);
        QFETCH(bool, image);
        QCOMPARE(mimeFromName(name), mime);
        QCOMPARE(isImageFileName(name), image);
    }

    // 50 MB goes out from disk with progress, and the process never holds the file in memory.
    void largeFileStreamsWithProgress()
    {
        const qint64 size = 50LL * 1024 * 1024;
        const QString big = m_dir.filePath("big.bin");
        {
            QFile file(big);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // Setting the length needs no 50 MB buffer in the test, which would itself raise the
            // memory peak.
            QVERIFY(file.resize(size));
        }
        DiscardingSink sink;
        QVERIFY(sink.listen(QHostAddress::LocalHost));
        kit::HttpClientOptions options;
        // The port is known only once the sink listens, so the address is built after that.
        options.baseUrl = QUrl(QStringLiteral("http://127.0.0.1:%1/api/v1").arg(sink.serverPort()));
        kit::HttpClient client(options);

        QList<qint64> progress;
        qint64 total = 0;
        // Resetting right before the upload keeps earlier peaks out of the measurement.
        resetPeakRss();
        const qint64 before = peakRssKb();
        const auto outcome = waitForTask(uploadToStorage(client, big, "big.bin",
                                             [&](qint64 done, qint64 all) {
                                                 progress.append(done);
                                                 total = all;
                                             }),
            120000);
        const qint64 peak = peakRssKb();

        QVERIFY(!outcome.error);
        QCOMPARE(*outcome.value, QString("https://files.example.test/big.bin"));
        // The multipart headers and the name part travel with the file, so the bytes received and
        // the reported total both exceed its 52428800 bytes.
        QVERIFY(sink.received > size);
        QVERIFY2(progress.size() > 3, "progress is reported along the way");
        QVERIFY(std::is_sorted(progress.begin(), progress.end()));
        QCOMPARE(progress.last(), total);
        QVERIFY(total > size);
        // Skipped when a reading was not available. Holding the whole file would add about 51200
        // kB, twice the 25600 kB allowed here.
        if (before > 0 && peak > 0) {
            QVERIFY2(peak - before < 25 * 1024, qPrintable(QStringLiteral("peak grew by %1 kB").arg(peak - before)));
        }
    }
};

QTEST_GUILESS_MAIN(TestStorageUpload)
#include "tst_storage_upload.moc"

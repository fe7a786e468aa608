// A stand-in for the mail preparation helper that goes wrong the way its first argument says, for the tests of
// what the window does then. The rest of the arguments are the helper's own (the kind of work).
//   --crash      reads the request, then dies of a segmentation fault
//   --hang       reads the request, then sleeps
//   --spin       reads the request, then keeps the CPU busy
//   --grow       reads the request, then takes memory until the system refuses it
//   --garbage    reads the request, writes bytes that are no answer and ends well
//   --no-parser  answers as the helper does on a machine without the HTML parser's library
//   --huge-list     answers with the helper's own header and text, then a list said to hold 4,294,967,280 items
//   --many-sources  the same, then 100,000 image sources
//   --tall-image    the same, then one image source and its picture of 520 x 60,000 pixels
// Each of them gives up after two minutes, so that a limit the window failed to set cannot hold the machine.

#include "features/email/email_html_filter.h"
#include "features/email/mail_prep_protocol.h"

#include <QDataStream>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QThread>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <vector>

using namespace tervanis;

namespace {

constexpr qint64 kGiveUpMs = 120'000;

QByteArray readRequest()
{
    QFile input;
    input.open(stdin, QIODevice::ReadOnly);
    return input.readAll();
}

void writeAnswer(const QByteArray &answer)
{
    QFile output;
    output.open(stdout, QIODevice::WriteOnly);
    output.write(answer);
    output.flush();
}

} // namespace

int main(int argc, char **argv)
{
    const QByteArray mode = argc > 1 ? QByteArray(argv[1]) : QByteArray();
    if (mode == "--no-parser") {
        setEmailHtmlParserLibrary("libtervanis-no-such-html-parser.so.1");
        return runMailPrepHelper(argc - 1, argv + 1);
    }
    const QByteArray request = readRequest();
    QElapsedTimer clock;
    clock.start();
    if (mode == "--crash") {
        // A plain crash, as the real helper's would be, also in sanitized builds (whose handler would report it).
        std::signal(SIGSEGV, SIG_DFL);
        std::raise(SIGSEGV);
    } else if (mode == "--hang") {
        while (clock.elapsed() < kGiveUpMs) {
            QThread::msleep(100);
        }
    } else if (mode == "--spin") {
        volatile quint64 turns = 0;
        while (clock.elapsed() < kGiveUpMs) {
            turns = turns + 1;
        }
    } else if (mode == "--grow") {
        std::vector<char *> blocks;
        for (int i = 0; i < 256; ++i) { // at most 4 GiB
            char *block = new char[16 * 1024 * 1024];
            std::memset(block, 1, 16 * 1024 * 1024);
            blocks.push_back(block);
        }
    } else if (mode == "--huge-list" || mode == "--many-sources" || mode == "--tall-image") {
        const std::optional<QByteArray> answer
            = argc > 2 ? answerMailPrepRequest(QString::fromLocal8Bit(argv[2]), request) : std::nullopt;
        if (answer) {
            // The helper's answer up to the end of its first text (after a 32-bit magic number and a 16-bit
            // version), then the lists as the helper writes them (a 32-bit count, then the items), broken.
            QDataStream stream(*answer);
            stream.setVersion(QDataStream::Qt_6_0);
            quint32 magic = 0;
            quint16 version = 0;
            QByteArray text;
            stream >> magic >> version >> text;
            QByteArray broken = answer->left(stream.device()->pos());
            QDataStream out(&broken, QIODevice::Append);
            out.setVersion(QDataStream::Qt_6_0);
            if (mode == "--huge-list") {
                out << quint32(0xFFFFFFF0);
            } else if (mode == "--many-sources") {
                out << quint32(100'000);
                for (int i = 0; i < 100'000; ++i) {
                    out << QStringLiteral("https://cdn.example/i.png");
                }
                out << quint32(0) << false;
            } else {
                QImage tall(520, 60'000, QImage::Format_RGB32);
                tall.fill(Qt::gray);
                out << quint32(1) << QStringLiteral("data:image/png;base64,") << quint32(1) << qint32(0) << tall
                    << false;
            }
            writeAnswer(broken);
            return 0;
        }
    } else if (mode == "--garbage") {
        writeAnswer(QByteArray("no es una respuesta").repeated(100));
        return 0;
    }
    // A limit that should have ended it did not.
    writeAnswer("sigue vivo");
    return 0;
}

// A stand-in for the mail preparation helper that goes wrong the way its first argument says, for the tests of
// what the window does then. The rest of the arguments are the helper's own (the kind of work).
//   --crash      reads the request, then dies of a segmentation fault
//   --hang       reads the request, then sleeps
//   --spin       reads the request, then keeps the CPU busy
//   --grow       reads the request, then takes memory until the system refuses it
//   --garbage    reads the request, writes bytes that are no answer and ends well
//   --no-parser  answers as the helper does on a machine without the HTML parser's library
// Each of them gives up after two minutes, so that a limit the window failed to set cannot hold the machine.

#include "features/email/email_html_filter.h"
#include "features/email/mail_prep_protocol.h"

#include <QElapsedTimer>
#include <QFile>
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
    } else if (mode == "--garbage") {
        writeAnswer(QByteArray("no es una respuesta").repeated(100));
        return 0;
    }
    // A limit that should have ended it did not.
    writeAnswer("sigue vivo");
    return 0;
}

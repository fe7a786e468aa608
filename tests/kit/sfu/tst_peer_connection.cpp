// Two peer connections on 127.0.0.1 in one pipeline, negotiated as a room negotiates them (the data channels first,
// so that the first m-section of the bundle carries no media): the receiving side takes every stream the sender
// announced and drops one it did not announce, and goes on running.

// GLib headers name struct members "signals": they must come before Qt defines that keyword.
#include <gst/gst.h>

#include "kit/sfu/peer_connection.h"
#include "kit/sfu/sfu_media.h"
#include "support/desktop_env.h"

#include <QMutex>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStringList>
#include <QTest>

#include <memory>

using desktoptest::awaitTask;
using kit::sfu::PeerConnection;

namespace {

// The same SDP without the lines that announce that SSRC.
QByteArray withoutSsrc(const QByteArray &sdp, quint32 ssrc)
{
    const QByteArray marker = "a=ssrc:" + QByteArray::number(ssrc) + ' ';
    QByteArray out;
    for (const QByteArray &line : sdp.split('\n')) {
        if (!line.isEmpty() && !line.startsWith(marker)) {
            out += line + '\n';
        }
    }
    return out;
}

// The mids of the streams the receiving side was handed, in any thread.
struct ReceivedStreams
{
    QMutex lock;
    QStringList mids;

    QStringList sorted()
    {
        const QMutexLocker locker(&lock);
        QStringList out = mids;
        out.sort();
        return out;
    }
};

} // namespace

class TestPeerConnection : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void streamsReachTheReceiverAsAnnounced_data();
    void streamsReachTheReceiverAsAnnounced();
};

void TestPeerConnection::initTestCase()
{
    QString error;
    QVERIFY2(kit::sfu::initializeMedia(&error), qPrintable(error));
}

void TestPeerConnection::streamsReachTheReceiverAsAnnounced_data()
{
    QTest::addColumn<bool>("announceSecond");
    QTest::newRow("both streams announced") << true;
    QTest::newRow("second stream not announced") << false;
}

void TestPeerConnection::streamsReachTheReceiverAsAnnounced()
{
    QFETCH(bool, announceSecond);
    GstElement *pipeline = gst_pipeline_new(nullptr);
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    kit::sfu::IceConfig ice;
    ice.localAddresses = {QStringLiteral("127.0.0.1")};
    ice.tcp = false;
    auto sender = std::make_unique<PeerConnection>(pipeline, ice);
    auto receiver = std::make_unique<PeerConnection>(pipeline, ice);
    const auto cleanup = qScopeGuard([&] {
        receiver.reset();
        sender.reset();
        gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_object_unref(pipeline);
    });
    QObject::connect(sender.get(), &PeerConnection::localCandidate, receiver.get(),
        [&receiver](int mline, const QString &candidate) { receiver->addRemoteCandidate(mline, candidate.toUtf8()); });
    QObject::connect(receiver.get(), &PeerConnection::localCandidate, sender.get(),
        [&sender](int mline, const QString &candidate) { sender->addRemoteCandidate(mline, candidate.toUtf8()); });
    auto received = std::make_shared<ReceivedStreams>();
    receiver->setReceiveHandler([pipeline, received](GstPad *pad, const QString &mid, const QByteArray &) {
        kit::sfu::linkReceiveChain(pipeline, pad, QStringLiteral("fakesink sync=false async=false"));
        const QMutexLocker locker(&received->lock);
        received->mids << mid;
    });
    QSignalSpy ignored(receiver.get(), &PeerConnection::unannouncedStreamIgnored);

    // As in a room, the data channels are negotiated before any stream.
    QVERIFY(sender->createDataChannel(QStringLiteral("_reliable"), true));
    const QByteArray first = awaitTask(sender->createOffer());
    QVERIFY(first.contains("m=application"));
    const QByteArray firstAnswer = awaitTask(receiver->acceptOffer(first));
    QVERIFY(!firstAnswer.isEmpty());
    QVERIFY(awaitTask(sender->acceptAnswer(firstAnswer)));

    const quint32 ssrcs[] = {kit::sfu::newSsrc(), kit::sfu::newSsrc()};
    for (int i = 0; i < 2; ++i) {
        const int payload = 96 + i;
        const QString description = QStringLiteral("videotestsrc is-live=true ! ")
            + kit::sfu::vp8EncodeChain(payload, ssrcs[i], 160, 120, 15, 100000);
        GError *gerror = nullptr;
        GstElement *bin = gst_parse_bin_from_description(description.toUtf8().constData(), TRUE, &gerror);
        g_clear_error(&gerror);
        QVERIFY(bin);
        gst_bin_add(GST_BIN(pipeline), bin);
        GstPad *src = gst_element_get_static_pad(bin, "src");
        const bool added = sender->addSendStream(src, kit::sfu::vp8RtpCaps(payload, ssrcs[i])) != nullptr;
        gst_object_unref(src);
        QVERIFY(added);
        gst_element_sync_state_with_parent(bin);
    }

    QByteArray offer = awaitTask(sender->createOffer());
    QVERIFY(!offer.isEmpty());
    QVERIFY(offer.indexOf("m=application") < offer.indexOf("m=video"));
    const QString firstMid = kit::sfu::midForSsrc(offer, ssrcs[0]);
    const QString secondMid = kit::sfu::midForSsrc(offer, ssrcs[1]);
    QVERIFY(!firstMid.isEmpty() && !secondMid.isEmpty());
    if (!announceSecond) {
        offer = withoutSsrc(offer, ssrcs[1]);
        QVERIFY(kit::sfu::midForSsrc(offer, ssrcs[1]).isEmpty());
    }
    const QByteArray answer = awaitTask(receiver->acceptOffer(offer));
    QVERIFY(!answer.isEmpty());
    QVERIFY(awaitTask(sender->acceptAnswer(answer)));

    if (announceSecond) {
        QTRY_COMPARE_WITH_TIMEOUT(received->sorted(), QStringList({firstMid, secondMid}), 30000);
        QCOMPARE(ignored.size(), 0);
        return;
    }
    // The stream nobody announced is dropped where it arrives; the announced one plays on.
    QTRY_COMPARE_WITH_TIMEOUT(ignored.size(), 1, 30000);
    QCOMPARE(ignored.at(0).at(0).value<quint32>(), ssrcs[1]);
    QTRY_COMPARE_WITH_TIMEOUT(received->sorted(), QStringList({firstMid}), 30000);
}

QTEST_MAIN(TestPeerConnection)
#include "tst_peer_connection.moc"

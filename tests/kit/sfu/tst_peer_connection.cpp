// Two peer connections on 127.0.0.1 in one pipeline, negotiated as a room negotiates them (the data channels first,
// so that the first m-section of the bundle carries no media): the receiving side takes every stream the sender
// announced, also after the sender paused one for longer than the receiver waits for a sender, and drops a stream
// it was never told of, and goes on running.

// GLib headers name struct members "signals": they must come before Qt defines that keyword.
#include <gst/gst.h>

#include "kit/sfu/peer_connection.h"
#include "kit/sfu/sfu_media.h"
#include "support/desktop_env.h"

#include <QMutex>
#include <QSignalSpy>
#include <QStringList>
#include <QTest>

#include <atomic>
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

// What the receiver's RTP sessions did with one SSRC (rtpbin's streaming threads set it): put its media packets in
// a jitter buffer, stopped counting it as a sender.
struct SsrcEvents
{
    quint32 ssrc = 0;
    std::atomic<int> packetsBuffered {0};
    std::atomic<bool> noLongerSending {false};

    // The jitter buffer is made for the SSRC's first packet of either kind: the sender's report can come first
    // (media sent before the keys were agreed is lost), and only media packets make the SSRC a sender.
    static void buffered(GstElement *, GstElement *jitterBuffer, guint, guint ssrc, gpointer data)
    {
        const auto &self = *static_cast<std::shared_ptr<SsrcEvents> *>(data);
        if (ssrc != self->ssrc) {
            return;
        }
        GstPad *sink = gst_element_get_static_pad(jitterBuffer, "sink");
        gst_pad_add_probe(
            sink, GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST),
            +[](GstPad *, GstPadProbeInfo *, gpointer probeData) {
                (*static_cast<std::shared_ptr<SsrcEvents> *>(probeData))->packetsBuffered++;
                return GST_PAD_PROBE_OK;
            },
            new std::shared_ptr<SsrcEvents>(self),
            +[](gpointer probeData) { delete static_cast<std::shared_ptr<SsrcEvents> *>(probeData); });
        gst_object_unref(sink);
    }

    // A paused sender stops counting as one after a few seconds without media ("on-sender-timeout"); when its
    // reports stopped at about the same time, the session drops the SSRC altogether in that same check and
    // says only that ("on-timeout").
    static void timedOut(GstElement *, guint, guint ssrc, gpointer data)
    {
        const auto &self = *static_cast<std::shared_ptr<SsrcEvents> *>(data);
        if (ssrc == self->ssrc) {
            self->noLongerSending = true;
        }
    }
};

// A sending and a receiving connection on 127.0.0.1 in a pipeline of their own, the candidates crossing at once;
// the receiver hands each stream to a sink and notes its mid.
struct Pair
{
    GstElement *pipeline = gst_pipeline_new(nullptr);
    std::unique_ptr<PeerConnection> sender;
    std::unique_ptr<PeerConnection> receiver;
    std::shared_ptr<ReceivedStreams> received = std::make_shared<ReceivedStreams>();

    Pair()
    {
        gst_element_set_state(pipeline, GST_STATE_PLAYING);
        kit::sfu::IceConfig ice;
        ice.localAddresses = {QStringLiteral("127.0.0.1")};
        ice.tcp = false;
        sender = std::make_unique<PeerConnection>(pipeline, ice);
        receiver = std::make_unique<PeerConnection>(pipeline, ice);
        QObject::connect(sender.get(), &PeerConnection::localCandidate, receiver.get(),
            [this](int mline, const QString &candidate) { receiver->addRemoteCandidate(mline, candidate.toUtf8()); });
        QObject::connect(receiver.get(), &PeerConnection::localCandidate, sender.get(),
            [this](int mline, const QString &candidate) { sender->addRemoteCandidate(mline, candidate.toUtf8()); });
        receiver->setReceiveHandler(
            [pipeline = pipeline, received = received](GstPad *pad, const QString &mid, const QByteArray &) {
                kit::sfu::linkReceiveChain(pipeline, pad, QStringLiteral("fakesink sync=false async=false"));
                const QMutexLocker locker(&received->lock);
                received->mids << mid;
            });
    }

    ~Pair()
    {
        receiver.reset();
        sender.reset();
        gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_object_unref(pipeline);
    }

    // A small live VP8 stream on the sender: `source` is what feeds its encoder. Returns the stream's bin, not yet
    // playing, or null.
    GstElement *addVideoStream(const QString &source, int payload, quint32 ssrc)
    {
        const QString description
            = source + QStringLiteral(" ! ") + kit::sfu::vp8EncodeChain(payload, ssrc, 160, 120, 15, 100000);
        GError *gerror = nullptr;
        GstElement *bin = gst_parse_bin_from_description(description.toUtf8().constData(), TRUE, &gerror);
        g_clear_error(&gerror);
        if (!bin) {
            return nullptr;
        }
        gst_bin_add(GST_BIN(pipeline), bin);
        GstPad *src = gst_element_get_static_pad(bin, "src");
        const bool added = sender->addSendStream(src, kit::sfu::vp8RtpCaps(payload, ssrc)) != nullptr;
        gst_object_unref(src);
        return added ? bin : nullptr;
    }

    // As in a room, the data channels are negotiated before any stream: the bundle's first m-section has no media.
    bool openDataChannels()
    {
        if (!sender->createDataChannel(QStringLiteral("_reliable"), true)) {
            return false;
        }
        const QByteArray offer = awaitTask(sender->createOffer());
        const QByteArray answer
            = offer.contains("m=application") ? awaitTask(receiver->acceptOffer(offer)) : QByteArray();
        return !answer.isEmpty() && awaitTask(sender->acceptAnswer(answer));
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
    void pausedStreamStaysWithItsTransceiver();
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
    Pair pair;
    PeerConnection *sender = pair.sender.get();
    PeerConnection *receiver = pair.receiver.get();
    const auto &received = pair.received;
    QSignalSpy ignored(receiver, &PeerConnection::unannouncedStreamIgnored);

    QVERIFY(pair.openDataChannels());

    const quint32 ssrcs[] = {kit::sfu::newSsrc(), kit::sfu::newSsrc()};
    for (int i = 0; i < 2; ++i) {
        GstElement *bin = pair.addVideoStream(QStringLiteral("videotestsrc is-live=true"), 96 + i, ssrcs[i]);
        QVERIFY(bin);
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

void TestPeerConnection::pausedStreamStaysWithItsTransceiver()
{
    Pair pair;
    PeerConnection *sender = pair.sender.get();
    PeerConnection *receiver = pair.receiver.get();
    // The first packets wait in the receiver's jitter buffer for longer than the receiver waits for a paused sender,
    // as they do on a machine too busy to run the buffer's thread.
    g_object_set(receiver->webrtc(), "latency", 30000u, nullptr);
    const auto &received = pair.received;
    QVERIFY(pair.openDataChannels());

    const quint32 ssrc = kit::sfu::newSsrc();
    GstElement *bin
        = pair.addVideoStream(QStringLiteral("videotestsrc is-live=true ! valve name=gate drop-mode=1"), 96, ssrc);
    QVERIFY(bin);
    GstElement *rtpbin = gst_bin_get_by_name(GST_BIN(receiver->webrtc()), "rtpbin");
    QVERIFY(rtpbin);
    auto seen = std::make_shared<SsrcEvents>();
    seen->ssrc = ssrc;
    g_signal_connect_data(
        rtpbin, "new-jitterbuffer", G_CALLBACK(&SsrcEvents::buffered), new std::shared_ptr<SsrcEvents>(seen),
        +[](gpointer data, GClosure *) { delete static_cast<std::shared_ptr<SsrcEvents> *>(data); }, GConnectFlags(0));
    for (const char *signal : {"on-sender-timeout", "on-timeout"}) {
        g_signal_connect_data(
            rtpbin, signal, G_CALLBACK(&SsrcEvents::timedOut), new std::shared_ptr<SsrcEvents>(seen),
            +[](gpointer data, GClosure *) { delete static_cast<std::shared_ptr<SsrcEvents> *>(data); },
            GConnectFlags(0));
    }
    gst_object_unref(rtpbin);
    gst_element_sync_state_with_parent(bin);
    const QByteArray offer = awaitTask(sender->createOffer());
    const QString mid = kit::sfu::midForSsrc(offer, ssrc);
    QVERIFY(!mid.isEmpty());
    const QByteArray answer = awaitTask(receiver->acceptOffer(offer));
    QVERIFY(!answer.isEmpty());
    QVERIFY(awaitTask(sender->acceptAnswer(answer)));

    // The stream reaches the receiver, then pauses until the receiver no longer counts it as sending; only then do
    // its first packets come out of the jitter buffer.
    QTRY_VERIFY_WITH_TIMEOUT(seen->packetsBuffered.load() > 0, 30000);
    GstElement *gate = gst_bin_get_by_name(GST_BIN(bin), "gate");
    g_object_set(gate, "drop", TRUE, nullptr);
    gst_object_unref(gate);
    QTRY_VERIFY_WITH_TIMEOUT(seen->noLongerSending.load(), 60000);
    QVERIFY(received->sorted().isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(received->sorted(), QStringList({mid}), 60000);
}

QTEST_MAIN(TestPeerConnection)
#include "tst_peer_connection.moc"

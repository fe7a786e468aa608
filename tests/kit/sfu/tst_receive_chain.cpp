// Streams of a room arrive on GStreamer's streaming threads, often several at the same instant (everyone already in
// the room when one joins): each one's chain is linked into the one playback mixer, which lives in a bin of its
// own. Every stream must come out of the mixer, whatever the threads' timing, and the process must go on.

// GLib headers name struct members "signals": they must come before Qt defines that keyword.
#include <gst/gst.h>

#include "kit/sfu/sfu_media.h"

#include <QTest>

#include <atomic>
#include <barrier>
#include <thread>
#include <vector>

using kit::sfu::linkReceiveChain;

namespace {

constexpr int kStreams = 8;

// Like the transport's pads, a source says nothing before it is linked.
GstPadProbeReturn holdUntilLinked(GstPad *pad, GstPadProbeInfo *, gpointer)
{
    return gst_pad_is_linked(pad) ? GST_PAD_PROBE_REMOVE : GST_PAD_PROBE_DROP;
}

// Counts the buffers that reach one pad.
GstPadProbeReturn countBuffer(GstPad *, GstPadProbeInfo *, gpointer counter)
{
    static_cast<std::atomic<int> *>(counter)->fetch_add(1);
    return GST_PAD_PROBE_OK;
}

} // namespace

class TestReceiveChain : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void streamsArrivingTogetherAllReachTheMixer();
};

void TestReceiveChain::initTestCase()
{
    gst_init(nullptr, nullptr);
    for (const char *factory : {"audiotestsrc", "audiomixer", "fakesink", "audioconvert", "queue"}) {
        if (!gst_element_factory_find(factory)) {
            QSKIP(qPrintable(QStringLiteral("GStreamer element %1 is not installed").arg(QLatin1String(factory))));
        }
    }
}

void TestReceiveChain::streamsArrivingTogetherAllReachTheMixer()
{
    // Many rounds: the threads meet at a barrier, so their links overlap every time in a different way.
    for (int round = 0; round < 40; ++round) {
        GstElement *pipeline = gst_pipeline_new("room");
        GError *error = nullptr;
        GstElement *playback = gst_parse_bin_from_description(
            "audiomixer name=mix ! fakesink name=out sync=false async=false", FALSE, &error);
        QVERIFY2(playback, error ? error->message : "playback");
        gst_bin_add(GST_BIN(pipeline), playback);
        GstElement *mixer = gst_bin_get_by_name(GST_BIN(playback), "mix");
        GstElement *out = gst_bin_get_by_name(GST_BIN(playback), "out");
        std::atomic<int> mixed {0};
        GstPad *outSink = gst_element_get_static_pad(out, "sink");
        gst_pad_add_probe(outSink, GST_PAD_PROBE_TYPE_BUFFER, countBuffer, &mixed, nullptr);
        gst_object_unref(outSink);

        // The streams' sources, each with a pad of its own as the transport hands them over.
        std::vector<GstPad *> incoming;
        for (int i = 0; i < kStreams; ++i) {
            GstElement *source = gst_element_factory_make("audiotestsrc", nullptr);
            g_object_set(source, "is-live", TRUE, "samplesperbuffer", 480, nullptr);
            gst_bin_add(GST_BIN(pipeline), source);
            GstPad *src = gst_element_get_static_pad(source, "src");
            gst_pad_add_probe(src, GST_PAD_PROBE_TYPE_BUFFER, holdUntilLinked, nullptr, nullptr);
            incoming.push_back(src);
        }
        QCOMPARE(gst_element_set_state(pipeline, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE, true);

        std::atomic<int> linked {0};
        std::barrier start(kStreams);
        std::vector<std::thread> threads;
        for (int i = 0; i < kStreams; ++i) {
            threads.emplace_back([&, i] {
                start.arrive_and_wait();
                if (linkReceiveChain(pipeline, incoming[size_t(i)], QStringLiteral("queue ! audioconvert"), mixer)) {
                    linked.fetch_add(1);
                }
            });
        }
        for (std::thread &thread : threads) {
            thread.join();
        }
        QCOMPARE(linked.load(), kStreams);

        // Each stream has a mixer input of its own, linked to it.
        int linkedInputs = 0;
        GstIterator *inputs = gst_element_iterate_sink_pads(mixer);
        gst_iterator_foreach(
            inputs,
            +[](const GValue *item, gpointer count) {
                if (gst_pad_is_linked(GST_PAD(g_value_get_object(item)))) {
                    ++*static_cast<int *>(count);
                }
            },
            &linkedInputs);
        gst_iterator_free(inputs);
        QCOMPARE(linkedInputs, kStreams);
        for (GstPad *pad : incoming) {
            QVERIFY(gst_pad_is_linked(pad));
            gst_object_unref(pad);
        }
        // And what they carry comes out mixed.
        QTRY_VERIFY_WITH_TIMEOUT(mixed.load() >= 5, 10000);

        gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_object_unref(out);
        gst_object_unref(mixer);
        gst_object_unref(pipeline);
    }
}

QTEST_GUILESS_MAIN(TestReceiveChain)
#include "tst_receive_chain.moc"

#include <QTest>

#include "contactcenter_fixture.h"
#include "features/call/call_bar.h"
#include "features/call/call_timer_label.h"
#include "features/contactcenter/contact_center_view.h"

#include <QTimer>

using namespace tervanis;
using tervanis::test::ContactCenterFixture;

namespace {

// "mm:ss" (minutes may run past 99) as seconds; -1 when it is not such a text.
qint64 shownSeconds(const QString &text)
{
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    bool minutesOk = false;
    bool secondsOk = false;
    const qint64 minutes = text.left(colon).toLongLong(&minutesOk);
    const qint64 seconds = text.mid(colon + 1).toLongLong(&secondsOk);
    return colon > 0 && minutesOk && secondsOk ? minutes * 60 + seconds : -1;
}

} // namespace

// The call bar and the contact-centre card show the running time of the same call: whenever the agent looks, both
// read the same second, and the right one, however far apart the two views were opened.
class TestCallTimersAgree : public QObject
{
    Q_OBJECT

    ContactCenterFixture m_fx;

    // The call bar along the foot of a window, as the shell places it.
    CallBar *mountBar()
    {
        m_fx.mount<QWidget>(QSize(980, 900));
        auto *bar = new CallBar(m_fx.container.get(), m_fx.window.get());
        m_fx.window->layout()->addWidget(bar);
        return bar;
    }

private slots:
    void initTestCase()
    {
        registerAppFonts();
        AppTheme::apply(AppBrightness::light);
    }
    void init() { QVERIFY(m_fx.start()); }
    void cleanup() { m_fx.stop(); }

    void barAndCardReadTheSameSecond_data()
    {
        QTest::addColumn<int>("cardLaterMs"); // how long after the bar the card is opened
        QTest::addColumn<int>("startFractionMs"); // where within its second the call was answered
        QTest::newRow("card a moment later") << 150 << 0;
        QTest::newRow("card half a second later") << 500 << 300;
        QTest::newRow("card most of a second later") << 850 << 700;
    }
    void barAndCardReadTheSameSecond()
    {
        QFETCH(int, cardLaterMs);
        QFETCH(int, startFractionMs);
        m_fx.makeContainer();
        CallBar *bar = mountBar();
        const QDateTime now = QDateTime::currentDateTime();
        const QDateTime start = now.addSecs(-75).addMSecs(-now.time().msec() + startFractionMs);
        ActiveCall call;
        call.id = QStringLiteral("L1");
        call.state = CallState::confirmed;
        call.direction = CallDirection::inbound;
        call.remoteNumber = QStringLiteral("+525598765432");
        call.startedAt = start;
        m_fx.engine->publish({call});
        QTRY_VERIFY(bar->timerLabel()->text().startsWith(QLatin1String("01:1")));

        // The agent opens the dashboard a little later, as the section switch does.
        QTest::qWait(cardLaterMs);
        auto *card = new ContactCenterDetail(m_fx.window.get());
        m_fx.window->layout()->addWidget(card);
        card->show();
        auto *cardTimer = card->findChild<QLabel *>(QStringLiteral("liveTimer"));
        QVERIFY(cardTimer);
        QTRY_VERIFY(cardTimer->isVisible() && cardTimer->text().startsWith(QLatin1String("01:1")));

        // Looked at every few milliseconds over several seconds of the call.
        QStringList differing;
        QStringList wrong;
        QList<qint64> seen;
        QTimer look;
        look.setInterval(7);
        connect(&look, &QTimer::timeout, this, [&] {
            const QString onBar = bar->timerLabel()->text();
            const QString onCard = cardTimer->text();
            if (onBar != onCard) {
                differing << onBar + QStringLiteral(" / ") + onCard;
            }
            const qint64 shown = shownSeconds(onBar);
            const qint64 elapsed = start.msecsTo(QDateTime::currentDateTime()) / 1000;
            // Never ahead of the call's time, and behind it only for the moment the second takes to turn.
            if (shown > elapsed || shown < elapsed - 1) {
                wrong << QStringLiteral("%1 at %2 s").arg(onBar).arg(elapsed);
            }
            if (seen.isEmpty() || seen.constLast() != shown) {
                seen << shown;
            }
        });
        look.start();
        QTRY_VERIFY_WITH_TIMEOUT(seen.size() >= 5, 15000);
        look.stop();
        QVERIFY2(differing.isEmpty(), qPrintable(differing.mid(0, 10).join(QStringLiteral(", "))));
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.mid(0, 10).join(QStringLiteral(", "))));
        // Second after second, in order.
        for (qsizetype i = 1; i < seen.size(); ++i) {
            QVERIFY2(seen.at(i) > seen.at(i - 1), qPrintable(QString::number(seen.at(i))));
        }
    }

    // A new call restarts both at the same moment.
    void aNewCallStartsBothTogether()
    {
        m_fx.makeContainer();
        CallBar *bar = mountBar();
        auto *card = new ContactCenterDetail(m_fx.window.get());
        m_fx.window->layout()->addWidget(card);
        card->show();
        auto *cardTimer = card->findChild<QLabel *>(QStringLiteral("liveTimer"));
        ActiveCall call;
        call.id = QStringLiteral("L1");
        call.state = CallState::confirmed;
        call.remoteNumber = QStringLiteral("201");
        call.startedAt = QDateTime::currentDateTime().addSecs(-300);
        m_fx.engine->publish({call});
        QTRY_COMPARE(cardTimer->text(), bar->timerLabel()->text());
        QTRY_VERIFY(bar->timerLabel()->text().startsWith(QLatin1String("05:0")));

        call.id = QStringLiteral("L2");
        call.startedAt = QDateTime::currentDateTime();
        m_fx.engine->publish({call});
        QTRY_COMPARE(bar->timerLabel()->text(), QStringLiteral("00:00"));
        QCOMPARE(cardTimer->text(), QStringLiteral("00:00"));
        QTRY_COMPARE_WITH_TIMEOUT(bar->timerLabel()->text(), QStringLiteral("00:02"), 5000);
        QCOMPARE(cardTimer->text(), QStringLiteral("00:02"));
    }
};

QTEST_MAIN(TestCallTimersAgree)
#include "tst_call_timers_agree.moc"

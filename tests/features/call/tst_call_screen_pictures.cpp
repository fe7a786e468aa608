/*
 * Takes pictures of the call screens once per colour mode and checks a few pixels and labels on
 * the way. A single test leads one window through three scenes in a fixed order: two lines in the
 * bar, a ringing inbound call, and the wrap-up dialog once no call is left. Each scene waits until
 * the widgets have followed the published lines before its picture is taken.
 */
#include <QTest>

#include "call_screens_fixture.h"
#include "core/i18n/app_localizations.h"
#include "core/theme/app_theme.h"
#include "features/call/call_bar.h"
#include "features/call/incoming_call_overlay.h"
#include "features/call/wrap_up_dialog.h"
#include "support/widget_snapshot.h"

#include <QComboBox>
#include <QGridLayout>
#include <QImage>
#include <QPlainTextEdit>
#include <QVBoxLayout>

using namespace tervanis;

Q_DECLARE_METATYPE(tervanis::AppBrightness)

// Pictures of the call bar with two lines, the incoming-call overlay and the wrap-up dialog in both colour modes,
// under the build tree's screens/call.
class TestCallScreenPictures : public QObject
{
    Q_OBJECT

    test::CallScreensFixture m_fx;

    // In the "dark" row "wrap-up-dialog" becomes "call/wrap-up-dialog-dark". It needs a running
    // row, since the tag comes from there.
    static QString name(const QString &what) { return QStringLiteral("call/") + what + '-' + QTest::currentDataTag(); }

    // Sum of the three channel differences, from 0 for equal colours to 765 for black against
    // white.
    static int distance(const QColor &a, const QColor &b)
    {
        return qAbs(a.red() - b.red()) + qAbs(a.green() - b.green()) + qAbs(a.blue() - b.blue());
    }

    // A page with the bar at its bottom and the overlay over everything, as the shell stacks them.
    QWidget *page()
    {
        // Page and overlay share one grid cell, so they overlap, and the overlay, created later,
        // lies on top.
        auto *stack = new QGridLayout(m_fx.window.get());
        stack->setContentsMargins(0, 0, 0, 0);
        auto *main = new QWidget(m_fx.window.get());
        auto *column = new QVBoxLayout(main);
        column->setContentsMargins(0, 0, 0, 0);
        column->addStretch(1);
        column->addWidget(new CallBar(m_fx.container.get(), main));
        stack->addWidget(main, 0, 0);
        auto *overlay = new IncomingCallOverlay(m_fx.container.get(), m_fx.window.get());
        stack->addWidget(overlay, 0, 0);
        overlay->setObjectName(QStringLiteral("overlay"));
        m_fx.window->resize(1280, 720);
        m_fx.window->show();
        return overlay;
    }

private Q_SLOTS:
    void initTestCase() { registerAppFonts(); }
    void init() { AppLocalizations::setLocale(QLocale(QStringLiteral("es"))); }
    void cleanup()
    {
        m_fx.stop();
        AppTheme::apply(AppBrightness::light);
    }

    void pictures_data()
    {
        QTest::addColumn<AppBrightness>("mode");
        QTest::newRow("light") << AppBrightness::light;
        QTest::newRow("dark") << AppBrightness::dark;
    }
    void pictures()
    {
        QFETCH(AppBrightness, mode);
        AppTheme::apply(mode);
        QVERIFY2(m_fx.startStandIn(), qPrintable(m_fx.standIn->errorString()));
        m_fx.makeContainer(
            {currentExtensionIdProvider.overrideWithValue(std::optional<QString>(QStringLiteral("ext-9")))});
        QWidget *overlay = page();

        // Two lines: the first held, the consultation talking for 4 min 12 s and recording.
        ActiveCall first = test::callLine("L1", CallState::held, "Carla Méndez", "+525598765432");
        ActiveCall second = test::callLine("L2", CallState::confirmed, "Soporte Nivel 2", "3005");
        second.startedAt = QDateTime::currentDateTime().addSecs(-252);
        // Puts the mute control in its active look for the picture.
        second.muted = true;
        m_fx.publish({first, second});
        CallBar *bar = m_fx.window->findChild<CallBar *>();
        // A picture taken before the bar has its full height would show it cut off.
        QTRY_COMPARE(bar->height(), CallBar::barHeight);
        QTRY_VERIFY(bar->shownBadges().contains(QStringLiteral("2 líneas")));
        const QString barPath = test::snapshot(bar, name("call-bar-two-lines"), QSize(1280, CallBar::barHeight));
        QVERIFY(!barPath.isEmpty());
        // The bar keeps its dark look in both modes.
        QVERIFY(distance(QImage(barPath).pixelColor(3, 3), AppColors::brandInk()) <= 12);

        m_fx.publish(
            {test::callLine("L3", CallState::incoming, "Ana María López", "+525511112222", CallDirection::inbound)});
        QTRY_VERIFY(overlay->isVisible());
        const QString overlayPath = test::snapshot(m_fx.window.get(), name("incoming-overlay"));
        QVERIFY(!overlayPath.isEmpty());
        const QImage withOverlay(overlayPath);
        // The middle of the window has to be near the surface colour, which shows that the
        // overlay's panel is there.
        QVERIFY(
            distance(withOverlay.pixelColor(withOverlay.width() / 2, withOverlay.height() / 2), AppColors::surface())
            <= 40);

        m_fx.publish({});
        QTRY_VERIFY(!overlay->isVisible());
        // The task ends only with the dialog, so it is started and not awaited. The pointers are
        // parameters because a coroutine keeps copies of those, while captures would go with the
        // temporary lambda.
        [](kit::ProviderContainer *c, QWidget *w) -> QCoro::Task<> {
            co_await showWrapUpDialog(c, w, QStringLiteral("+525598765432"));
        }(m_fx.container.get(), m_fx.window.get());
        WrapUpDialog *dialog = WrapUpDialog::openIn(m_fx.window.get());
        QVERIFY(dialog);
        // The dialog is given just a number; its choices and the name are filled in later.
        QTRY_COMPARE(dialog->dispositionBox()->count(), 3);
        QTRY_COMPARE(dialog->subjectLabel()->text(), QStringLiteral("Carla Méndez"));
        dialog->selectCode(QStringLiteral("resolved"));
        dialog->noteField()->setPlainText(QStringLiteral("Pidió una copia de la factura de octubre."));
        // Waits for the bar to fold away so that it stays out of the last picture.
        QTRY_COMPARE(bar->height(), 0);
        QVERIFY(!test::snapshot(m_fx.window.get(), name("wrap-up-dialog")).isEmpty());
    }
};

QTEST_MAIN(TestCallScreenPictures)
#include "tst_call_screen_pictures.moc"

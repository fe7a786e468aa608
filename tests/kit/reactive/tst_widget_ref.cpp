/*
 * These tests drive a widget that reads providers in its refresh() and is refreshed again when a
 * value it watched changes. A test opens a ProviderScope on a container and builds a NameView
 * inside it, and that is how the view gets its container without being passed one. A changed value
 * queues a refresh for the event loop, so the tests wait with the QTRY_ macros before they look at
 * labels and refresh counts.
 */
#include <QTest>

#include "kit/reactive/reactive.h"

#include <QLabel>
#include <QRegularExpression>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

// The values live in the container, not in these constants: one test sets the name to "after", yet
// the next one starts from "Ana" in its own container.
const kit::StateProvider<QString> nameProvider {"nameProvider", QStringLiteral("Ana")};
const kit::StateProvider<bool> showDetailProvider {"showDetailProvider", false};
// Cleared when the detail is built and set by its dispose hook, so a true left by an earlier build
// is wiped by the next one.
bool g_detailDisposed = false;
const kit::AutoDisposeProvider<QString> detailProvider {"detailProvider", [](kit::Ref &ref) {
                                                            g_detailDisposed = false;
                                                            ref.onDispose([] { g_detailDisposed = true; });
                                                            // Watching here, not just reading, lets a name
                                                            // change reach the detail text.
                                                            return QStringLiteral("detalle de ")
                                                                + ref.watch(nameProvider);
                                                        }};

// Builds its widgets once and updates their content on refresh, so typed text survives.
class NameView : public QWidget, public kit::Consumer
{
public:
    NameView() : kit::Consumer(this), m_label(new QLabel(this)), m_detail(new QLabel(this)), m_edit(new QLineEdit(this))
    {
        auto *layout = new QVBoxLayout(this);
        layout->addWidget(m_label);
        layout->addWidget(m_detail);
        layout->addWidget(m_edit);
        // Must come after the labels exist, because the first refresh() runs inside this call and
        // writes to them.
        startWatching();
    }
    int refreshes = 0;
    QLabel *m_label;
    QLabel *m_detail;
    QLineEdit *m_edit;

protected:
    void refresh(kit::WidgetRef &ref) override
    {
        ++refreshes;
        m_label->setText(ref.watch(nameProvider));
        // The detail is watched only while the flag is true. A refresh with the flag false skips
        // it, which ends the watch and lets the provider be disposed.
        m_detail->setText(ref.watch(showDetailProvider) ? ref.watch(detailProvider) : QString());
    }
};

} // namespace

class TestWidgetRef : public QObject
{
    Q_OBJECT
private slots:
    void viewFollowsWatchedProviders()
    {
        // Locals die in reverse order, so the view goes before the scope and the container.
        kit::ProviderContainer container;
        kit::ProviderScope scope(container);
        NameView view;
        QCOMPARE(view.m_label->text(), QStringLiteral("Ana"));
        QCOMPARE(view.refreshes, 1);
        view.m_edit->setText(QStringLiteral("typed"));

        container.set(nameProvider, QStringLiteral("Luis"));
        QTRY_COMPARE(view.m_label->text(), QStringLiteral("Luis"));
        QCOMPARE(view.m_edit->text(), QStringLiteral("typed"));

        // No event loop runs between these three calls, so they share one refresh: construction
        // made 1, "Luis" made 2 and this batch makes 3.
        container.set(nameProvider, QStringLiteral("Eva"));
        container.set(nameProvider, QStringLiteral("Sol"));
        container.set(showDetailProvider, true);
        QTRY_COMPARE(view.m_detail->text(), QStringLiteral("detalle de Sol"));
        QCOMPARE(view.refreshes, 3); // three changes in one go: one refresh

        const int before = view.refreshes;
        container.set(nameProvider, QStringLiteral("Sol")); // equal: no refresh
        // Gives a wrongly queued refresh the chance to run before the count is compared.
        QCoreApplication::processEvents();
        QCOMPARE(view.refreshes, before);
    }

    void stopsWatchingWhatItNoLongerReadsAndOnDestruction()
    {
        kit::ProviderContainer container;
        kit::ProviderScope scope(container);
        // Set before the view exists, so its first refresh already builds the detail.
        container.set(showDetailProvider, true);
        auto view = std::make_unique<NameView>();
        QVERIFY(container.contains(detailProvider));
        container.set(showDetailProvider, false);
        QTRY_VERIFY(!container.contains(detailProvider)); // no longer watched: auto-disposed
        QVERIFY(g_detailDisposed);

        // Shows the detail again, so that this time destroying the view is what ends the watch.
        container.set(showDetailProvider, true);
        QTRY_VERIFY(container.contains(detailProvider));
        view.reset();
        QTRY_VERIFY(!container.contains(detailProvider));
        container.set(nameProvider, QStringLiteral("after")); // nobody to refresh, nothing breaks
    }

    void aViewOutlivingItsContainerReadsNothing_data()
    {
        QTest::addColumn<bool>("destroyed");
        QTest::newRow("disposed") << false;
        QTest::newRow("destroyed") << true;
    }
    void aViewOutlivingItsContainerReadsNothing()
    {
        // Work resuming after an await finds the view alive but its container gone: it must be told, and a
        // read must fail instead of reaching into freed memory.
        QFETCH(bool, destroyed);
        auto container = std::make_unique<kit::ProviderContainer>();
        std::unique_ptr<NameView> view;
        {
            kit::ProviderScope scope(*container);
            view = std::make_unique<NameView>();
        }
        // The scope has closed by now, so the view must hold on to its container by itself.
        QVERIFY(view->widgetRef().hasContainer());
        QCOMPARE(view->widgetRef().read(nameProvider), QStringLiteral("Ana"));
        container->set(nameProvider, QStringLiteral("Luis")); // a refresh is queued
        if (destroyed) {
            container.reset();
        } else {
            container->dispose();
        }
        QVERIFY(!view->widgetRef().hasContainer());
        QVERIFY_THROWS_EXCEPTION(kit::ProviderError, view->widgetRef().read(nameProvider));
        QVERIFY_THROWS_EXCEPTION(kit::ProviderError, view->widgetRef().container());
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("container is gone"));
        // refresh() counts itself before its first watch, so the count reaches 2 although the
        // label is left at "Ana".
        QTRY_COMPARE(view->refreshes, 2); // the queued refresh ran and failed quietly
        QCOMPARE(view->m_label->text(), QStringLiteral("Ana"));
        view.reset();
    }

    void listenFromViewFiresOnChangesOnly()
    {
        kit::ProviderContainer container;
        kit::ProviderScope scope(container);
        NameView view;
        QStringList heard;
        for (int i = 0; i < 2; ++i) { // registering again replaces, as a listen inside refresh would
            view.widgetRef().listen(nameProvider, [&](const QString &p, const QString &n) { heard << p + ">" + n; });
        }
        QVERIFY(heard.isEmpty());
        container.set(nameProvider, QStringLiteral("Luis"));
        // Compared without waiting: unlike a refresh, a listener is called during set().
        QCOMPARE(heard, QStringList {QStringLiteral("Ana>Luis")});
    }
};

QTEST_MAIN(TestWidgetRef)
#include "tst_widget_ref.moc"

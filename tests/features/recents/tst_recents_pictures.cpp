// Pictures of the recents section in both colour modes: the call list beside a call's detail with its recordings
// and scorecard, and the conversation history beside a past conversation.
#include <QTest>
#include <QJsonArray>
#include <QJsonObject>

#include "recents_fixture.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_fonts.h"
#include "core/theme/app_theme.h"
#include "data/providers/shell_selections.h"
#include "data/repositories/api_conversation_history_repository.h"
#include "domain/entities/conversation.h"
#include "features/recents/omni_history.h"
#include "features/recents/omni_history_list.h"
#include "features/recents/recents_center.h"
#include "features/recents/recents_detail.h"
#include "features/recents/recents_state.h"
#include "features/recents/recordings_section.h"
#include "support/widget_snapshot.h"

#include <QHBoxLayout>
#include <QImage>
#include <QPushButton>
#include <QSplitter>

#include <ctime>

using namespace tervanis;
using tervanis::test::RecentsFixture;

// The mode travels through the test data table as a typed value, which needs the enum known to
// Qt's meta-type system. The macro has to stand outside every namespace, hence the full type name.
Q_DECLARE_METATYPE(tervanis::AppBrightness)

namespace {

// The recording_id has to be one of the recordings the selected call shows: with another id the
// job would match no player and section() would wait in vain for the scorecard.
QJsonObject pictureJob()
{
    return QJsonObject {{"id", "job-1"}, {"recording_id", "rec-1"},
        {"transcript_text", "Agente: Buenas tardes, habla Ana. Cliente: Quiero cambiar mi plan a uno mayor."},
        {"sentiment", "Positive"},
        {"analysis_result",
            QJsonObject {{"summary", "La clienta cambió a un plan mayor sin costo de activación."},
                {"agent_performance", QJsonObject {{"score", 8}}}, {"customer_satisfaction", "satisfied"},
                {"call_outcome", "resolved"},
                {"key_topics", QJsonArray {"cambio de plan", "facturación", "promoción", "activación"}},
                {"action_items", QJsonArray {"Enviar contrato por correo", "Confirmar el cargo del mes"}},
                {"agent_recommendations", QJsonArray {"Ofrecer el seguro del equipo"}},
                {"customer_handling_tips", QJsonArray {"Resumir el acuerdo al final"}}}}};
}

// Four rows, newest first, each with another channel and status. Two are edge cases: h-2 has the
// name "unknown" beside an identifier, and h-4 has an empty status. section() waits for exactly 4
// rows and opens the first one, so a row added here changes that count too.
QJsonArray pictureHistory()
{
    return QJsonArray {
        QJsonObject {{"id", "h-1"}, {"channel", "whatsapp"}, {"status", "closed"}, {"customer_name", "Mario Sánchez"},
            {"started_at", "2025-03-05T14:10:00Z"}},
        QJsonObject {{"id", "h-2"}, {"channel", "email"}, {"status", "waiting"}, {"customer_name", "unknown"},
            {"customer_identifier", "cliente@example.test"}, {"started_at", "2025-03-04T09:30:00Z"}},
        QJsonObject {{"id", "h-3"}, {"channel", "web_chat"}, {"status", "active"}, {"customer_name", "Lucía Paredes"},
            {"started_at", "2025-03-03T18:45:00Z"}},
        QJsonObject {{"id", "h-4"}, {"channel", "telegram"}, {"status", ""}, {"customer_name", "Jorge Ruiz"},
            {"started_at", "2025-03-02T11:00:00Z"}},
    };
}

} // namespace

class TestRecentsPictures : public QObject
{
    Q_OBJECT

    RecentsFixture m_fixture;

private slots:
    // The zone is fixed so that the times in the pictures do not depend on the machine: 14:10Z on
    // 5 March is 08:10 in Mexico City. tzset() makes the C library read the changed variable.
    void initTestCase()
    {
        registerAppFonts();
        qputenv("TZ", "America/Mexico_City");
        tzset();
    }
    void init() { QVERIFY(m_fixture.start()); }
    // The theme applies to the whole process, so the light one is put back after the dark row.
    void cleanup()
    {
        m_fixture.stop();
        AppTheme::apply(AppBrightness::light);
    }

    void section_data()
    {
        QTest::addColumn<AppBrightness>("mode");
        QTest::newRow("light") << AppBrightness::light;
        QTest::newRow("dark") << AppBrightness::dark;
    }
    // One window serves both pictures: first the calls, then, by changing two providers, the
    // history. The row's mode gives the file suffix, so light and dark do not overwrite each
    // other.
    void section()
    {
        QFETCH(AppBrightness, mode);
        AppTheme::apply(mode);
        const QString suffix = mode == AppBrightness::dark ? QStringLiteral("dark") : QStringLiteral("light");
        // The answers are in place before the container and widgets exist, so even the earliest
        // request finds them.
        m_fixture.jobs = QJsonArray {pictureJob()};
        m_fixture.history = pictureHistory();
        auto &container = m_fixture.makeContainer();
        container.set(selectedRecentProvider, std::optional<QString>(QStringLiteral("c1")));
        // The two panes receive no container as an argument; the scope supplies it. It is declared
        // before the window so that it is destroyed after the window and its children.
        kit::ProviderScope scope(container);

        QWidget window;
        window.setProperty("tvRole", QStringLiteral("page"));
        auto *row = new QHBoxLayout(&window);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        auto *center = new RecentsCenter(&window);
        // The list keeps 380 of the 1040 pixels and the detail, with the only stretch, takes the
        // other 660.
        center->setFixedWidth(380);
        auto *detail = new RecentsDetail(&window);
        row->addWidget(center);
        row->addWidget(detail, 1);
        window.resize(1040, 1180);
        window.show();
        // The analysis arrives asynchronously. The toggle clicked next is looked up without a null
        // check, so this wait has to come first.
        QTRY_VERIFY_WITH_TIMEOUT(window.findChild<QWidget *>(QStringLiteral("qaScorecard")), 15000);
        // The transcript unfolded, as an agent reading it sees it.
        QTest::mouseClick(window.findChild<QPushButton *>(QStringLiteral("transcriptToggle")), Qt::LeftButton);
        const QString calls = test::snapshot(&window, QStringLiteral("recents/calls-") + suffix);
        QVERIFY(!calls.isEmpty());
        // A point 20 pixels from the right and bottom edges, below the content, has to show the
        // page background of the applied mode.
        QCOMPARE(QImage(calls).pixelColor(1020, 1160), AppColors::bg());

        container.set(recentsHistoryModeProvider, true);
        container.set(selectedHistoryConvProvider,
            std::optional<AgentConversation>(AgentConversation::fromJson(pictureHistory().at(0).toObject())));
        // The history list may not exist yet while this polls, so the pointer is tested before its
        // model is read.
        QTRY_VERIFY_WITH_TIMEOUT(center->history() && center->history()->model()->rowCount() == 4, 15000);
        QTRY_VERIFY_WITH_TIMEOUT(window.findChild<QWidget *>(QStringLiteral("historyHeader")), 15000);
        QVERIFY(!test::snapshot(&window, QStringLiteral("recents/history-") + suffix, QSize(1040, 700)).isEmpty());
    }
};

// The moc include below is needed because a Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestRecentsPictures)
#include "tst_recents_pictures.moc"

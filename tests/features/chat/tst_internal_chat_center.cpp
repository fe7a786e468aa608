// The internal chat's room list and new-chat sheet against the stand-in.

#include "chat_fixture.h"
#include "core/theme/app_icons.h"

#include "data/providers/internal_chat_providers.h"
#include "features/chat/chat_center.h"
#include "features/chat/conversation_inbox.h"
#include "features/chat/chat_file_picker.h"
#include "features/chat/chat_icons.h"
#include "features/chat/internal_chat_center.h"
#include "features/chat/new_chat_sheet.h"
#include "features/chat/room_list_model.h"
#include "features/chat/user_check_model.h"
#include "shared/async_view.h"
#include "shared/search_field.h"
#include "shared/state_views.h"
#include "support/widget_snapshot.h"

#include <QAbstractItemModelTester>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QToolButton>

using namespace tervanis;
using namespace tervanis::test;

namespace {

// The id "me" is the signed-in user, whom the new-chat sheet leaves out; there u5, u6 and u7
// become rows 0, 1 and 2. The empty name of u6 forces the fallback to the e-mail, and the accents
// of u7 serve the search test. Changing the order here changes which user the row clicks below
// pick.
QJsonArray demoUsers()
{
    return QJsonArray {QJsonObject {{"id", "me"}, {"full_name", "Yo Mismo"}, {"email", "me@demo.mx"}},
        QJsonObject {{"id", "u5"}, {"full_name", "Ana Ruiz"}, {"email", "ana@demo.mx"}, {"role_name", "Supervisora"}},
        QJsonObject {{"id", "u6"}, {"full_name", ""}, {"email", "bruno@demo.mx"}, {"role_name", "agent"}},
        QJsonObject {{"id", "u7"}, {"full_name", "Íñigo Peña"}, {"email", "inigo@demo.mx"}, {"role_name", "agent"}}};
}

// A real mouse click at the middle of a row. visualRect() answers in viewport coordinates, so the
// click has to go to the viewport and not to the list itself. The row must already exist, since an
// invalid index yields an empty rectangle; callers therefore wait for the row count first.
void clickRow(QListView *list, int row)
{
    const QRect rect = list->visualRect(list->model()->index(row, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
}

} // namespace

// Each test creates its own ChatFixture, so the request counts it compares belong to the widgets
// it opened itself. Answers arrive through the event loop: a QTRY_ macro waits for the first sign
// of a new state, and plain checks follow for what must hold by then.
class TestInternalChatCenter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // One room as JSON and the list row it must turn into. The id may come as "room_id" or as
    // "id", and both spellings appear here. Numbers left out count as zero, which is why rooms
    // without a member count read "0 miembros" and those without an unread count expect 0.
    void roomsAsListed_data()
    {
        QTest::addColumn<QJsonObject>("json");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<int>("icon");
        QTest::addColumn<qint64>("unread");
        QTest::newRow("group with preview and unread") << QJsonObject {{"room_id", "g1"}, {"title", "Soporte"},
            {"type", "group"}, {"members_count", 4}, {"unread_count", 5}, {"last_message_preview", "listo"}}
                                                       << "Soporte"
                                                       << "listo" << int(AppIcons::group) << qint64(5);
        // With no preview to show, the subtitle falls back to the member count, here "3 miembros".
        QTest::newRow("group without title or preview")
            << QJsonObject {{"id", "g2"}, {"type", "group"}, {"members_count", 3}} << "Sala sin nombre"
            << "3 miembros" << int(AppIcons::group) << qint64(0);
        QTest::newRow("direct room titled by its peer, even over its title")
            << QJsonObject {{"id", "d1"}, {"type", "direct"}, {"title", "viejo"}, {"peer_id", "u5"}} << "Ana Ruiz"
            << "0 miembros" << int(AppIcons::person) << qint64(0);
        QTest::newRow("direct room with a nameless peer: e-mail")
            << QJsonObject {{"id", "d2"}, {"type", "direct"}, {"peer_id", "u6"}} << "bruno@demo.mx"
            << "0 miembros" << int(AppIcons::person) << qint64(0);
        // Neither the user list nor the single-user lookup knows u404, so no name can be found.
        // The row then differs from a resolved direct room twice over: it has a generic title, and
        // the forum icon in place of the person icon.
        QTest::newRow("dm with an unknown peer")
            << QJsonObject {{"id", "d3"}, {"type", "dm"}, {"peer_id", "u404"}} << "Mensaje directo"
            << "0 miembros" << int(AppIcons::forum) << qint64(0);
        QTest::newRow("support room") << QJsonObject {{"id", "s1"}, {"type", "support"}, {"title", "Mesa"},
            {"unread_count", 1}} << "Mesa"
                                      << "0 miembros" << int(AppIcons::supportAgent) << qint64(1);
        QTest::newRow("web visitor") << QJsonObject {{"id", "w1"}, {"type", "web_visitor"}} << "Sala sin nombre"
                                     << "0 miembros" << int(AppIcons::globe) << qint64(0);
    }
    void roomsAsListed()
    {
        QFETCH(QJsonObject, json);
        QFETCH(QString, title);
        QFETCH(QString, subtitle);
        QFETCH(int, icon);
        QFETCH(qint64, unread);
        ChatFixture f;
        QVERIFY(f.started());
        f.rooms(QJsonArray {json});
        f.users(demoUsers());
        // Any lookup of a single user is answered with 404, so a peer missing from demoUsers()
        // stays unknown instead of getting a name by another way.
        f.standIn().on("GET", api("/users/:id")).status(404).json(QJsonObject {});
        auto *center = f.show<InternalChatCenter>();
        // The tester watches the model from here on and turns a broken index, parent or change
        // signal into a failure of this test.
        QAbstractItemModelTester tester(center->roomModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QTRY_COMPARE(center->roomModel()->rowCount(), 1);
        const QModelIndex index = center->roomModel()->index(0, 0);
        // Rooms and users are separate requests, so a row can exist before its peer's name is
        // known. Only the title has to be waited for on that account.
        QTRY_COMPARE(index.data().toString(), title);
        QCOMPARE(index.data(RoomListModel::SubtitleRole).toString(), subtitle);
        QCOMPARE(index.data(RoomListModel::IconRole).toInt(), icon);
        QCOMPARE(index.data(RoomListModel::UnreadRole).toLongLong(), unread);
        QCOMPARE(center->asyncView()->page(), AsyncView::Page::data);
    }

    void listPicture()
    {
        ChatFixture f;
        QVERIFY(f.started());
        f.rooms(QJsonArray {QJsonObject {{"id", "g1"}, {"title", "Soporte"}, {"unread_count", 12},
                                {"last_message_preview", "¿listos?"}},
            QJsonObject {{"id", "d1"}, {"type", "direct"}, {"peer_id", "u5"}}});
        f.users(demoUsers());
        // Selected before the widget exists, so the model has to pick up the value already present
        // and not just later changes.
        f.container->set(selectedRoomProvider, std::optional<QString>("d1"));
        auto *center = f.show<InternalChatCenter>();
        // The peer's name needs both the rooms and the users. Waiting for it makes sure the
        // picture below is taken of the finished list.
        QTRY_COMPARE(center->roomModel()->index(1, 0).data().toString(), QStringLiteral("Ana Ruiz"));
        QVERIFY(center->roomModel()->index(1, 0).data(RoomListModel::SelectedRole).toBool());
        QVERIFY(!center->roomModel()->index(0, 0).data(RoomListModel::SelectedRole).toBool());
        QVERIFY(!snapshot(center, QStringLiteral("chat/internal_chat_rooms")).isEmpty());
    }

    // Opening a room with unread messages sends a read mark and then loads the list again, while
    // opening one without them only selects it. Both clicks run against the same list, so the
    // request counts of the second part build on those of the first.
    void tapWithUnreadMarksReadAndReloads()
    {
        ChatFixture f;
        QVERIFY(f.started());
        f.rooms(QJsonArray {QJsonObject {{"id", "r5"}, {"title", "Ventas"}, {"unread_count", 5}},
            QJsonObject {{"id", "r0"}, {"title", "Calma"}, {"unread_count", 0}}});
        f.users(demoUsers());
        f.standIn().on("POST", api("/conversations/:id/read")).json(QJsonObject {});
        auto *center = f.show<InternalChatCenter>();
        QTRY_COMPARE(center->roomModel()->rowCount(), 2);
        QCOMPARE(f.requests("GET", api("/chat/rooms")).size(), 1);

        // After the mark the platform answers without the badge.
        f.rooms(QJsonArray {QJsonObject {{"id", "r5"}, {"title", "Ventas"}, {"unread_count", 0}},
            QJsonObject {{"id", "r0"}, {"title", "Calma"}, {"unread_count", 0}}});
        // The answer without the badge is set before this click because the click starts both the
        // mark and the reload. Set afterwards, the reload might still be given the old count of 5.
        clickRow(center->roomList(), 0);
        // Checked without waiting: the selection and the drill-in must be in place when the click
        // returns, not only once the server has answered the mark.
        QCOMPARE(f.container->read(selectedRoomProvider), std::optional<QString>("r5"));
        QVERIFY(f.container->read(drillInProvider));
        QTRY_COMPARE(f.requests("POST", api("/conversations/r5/read")).size(), 1);
        // The first request filled the list, and the second is the reload after the mark.
        QTRY_COMPARE(f.requests("GET", api("/chat/rooms")).size(), 2);
        QTRY_COMPARE(center->roomModel()->index(0, 0).data(RoomListModel::UnreadRole).toLongLong(), qint64(0));
        QTRY_VERIFY(center->roomModel()->index(0, 0).data(RoomListModel::SelectedRole).toBool());

        // The first click left this true. Clearing it lets the check below prove that the second
        // click sets it again.
        f.container->set(drillInProvider, false);
        clickRow(center->roomList(), 1);
        QCOMPARE(f.container->read(selectedRoomProvider), std::optional<QString>("r0"));
        QVERIFY(f.container->read(drillInProvider));
        QTest::qWait(200); // nothing is meant to happen: give a stray mark a chance to show up
        QCOMPARE(f.requests("POST", api("/conversations/r0/read")).size(), 0);
        // Still the two requests from the first half, so selecting a room without unread messages
        // costs no reload.
        QCOMPARE(f.requests("GET", api("/chat/rooms")).size(), 2);
    }

    // The mark is refused with a 500, yet the rooms must be requested a second time. The reload
    // hangs on the mark having ended, not on its success.
    void readMarkFailureStillReloads()
    {
        ChatFixture f;
        QVERIFY(f.started());
        f.rooms(QJsonArray {QJsonObject {{"id", "r5"}, {"title", "Ventas"}, {"unread_count", 2}}});
        f.users(demoUsers());
        f.standIn().on("POST", api("/conversations/:id/read")).status(500).json(QJsonObject {});
        auto *center = f.show<InternalChatCenter>();
        QTRY_COMPARE(center->roomModel()->rowCount(), 1);
        clickRow(center->roomList(), 0);
        QTRY_COMPARE(f.requests("GET", api("/chat/rooms")).size(), 2);
    }

    // Goes through both ends of the list in one widget: a server failure with its message first,
    // then an empty answer reached through the retry button.
    void emptyListAndFailure()
    {
        ChatFixture f;
        QVERIFY(f.started());
        f.standIn().on("GET", api("/chat/rooms")).status(500).json(QJsonObject {});
        f.users(demoUsers());
        auto *center = f.show<InternalChatCenter>();
        QTRY_COMPARE(center->asyncView()->page(), AsyncView::Page::failure);
        QCOMPARE(center->asyncView()->failureMessage(), QStringLiteral("Error del servidor. Intenta más tarde."));
        // Replaces the failing answer before the retry, so the next request succeeds with no
        // rooms.
        f.rooms(QJsonArray {});
        QTest::mouseClick(center->asyncView()->retryButton(), Qt::LeftButton);
        QTRY_VERIFY(center->showsEmptyList());
        QVERIFY(center->findChild<QLabel *>() != nullptr);
        bool shown = false;
        // Looks through the labels at any depth and counts only a visible one, since the same text
        // on a hidden page would not prove that the user sees it.
        for (auto *label : center->findChildren<QLabel *>()) {
            shown = shown || (label->isVisible() && label->text() == QStringLiteral("No tienes salas de chat interno."));
        }
        QVERIFY(shown);
    }

    void refreshReloadsRoomsAndUsers()
    {
        ChatFixture f;
        QVERIFY(f.started());
        f.rooms(QJsonArray {QJsonObject {{"id", "d1"}, {"type", "direct"}, {"peer_id", "u5"}}});
        f.users(demoUsers());
        auto *center = f.show<InternalChatCenter>();
        // Ana's name appears only after both lists have arrived once. The second request of each
        // kind below is therefore due to the refresh button.
        QTRY_COMPARE(center->roomModel()->index(0, 0).data().toString(), QStringLiteral("Ana Ruiz"));
        QTest::mouseClick(center->refreshButton(), Qt::LeftButton);
        QTRY_COMPARE(f.requests("GET", api("/chat/rooms")).size(), 2);
        QTRY_COMPARE(f.requests("GET", api("/users")).size(), 2);
    }

    // Direct mode keeps one user; switching modes clears the choice; "Abrir chat" opens the answered room.
    void directChatOpensTheAnsweredRoom()
    {
        ChatFixture f;
        QVERIFY(f.started());
        f.rooms(QJsonArray {});
        f.users(demoUsers());
        // The id sits one level down here, as room.room_id, whereas the group test answers with a
        // bare "id". The sheet has to find the room to open in either shape.
        f.standIn().on("POST", api("/chat/dm")).json(QJsonObject {{"room", QJsonObject {{"room_id", "dm-9"}}}});
        auto *center = f.show<InternalChatCenter>();
        QTRY_VERIFY(center->showsEmptyList());
        QTest::mouseClick(center->newChatButton(), Qt::LeftButton);
        NewChatSheet *sheet = nullptr;
        // The sheet is searched for under the host, not under the center. The assignment sits
        // inside the macro because QTRY_VERIFY evaluates its expression again until it holds, so
        // the pointer is filled on the try that succeeds.
        QTRY_VERIFY((sheet = f.host->findChild<NewChatSheet *>()) != nullptr);
        QAbstractItemModelTester tester(sheet->userModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(sheet->titleLabel()->text(), QStringLiteral("Nuevo mensaje directo"));
        QTRY_COMPARE(sheet->userModel()->rowCount(), 3); // without the signed-in user
        QCOMPARE(sheet->createButton()->text(), QStringLiteral("Abrir chat"));
        clickRow(sheet->userList(), 0);
        clickRow(sheet->userList(), 1);
        // Row 0 (u5) was clicked first and row 1 (u6) second. In direct mode the later click
        // replaces the earlier one, so one id is left and row 0 is unticked again.
        QCOMPARE(sheet->chosenIds(), QStringList {"u6"});
        QCOMPARE(sheet->userModel()->index(0, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
        QTest::mouseClick(sheet->groupButton(), Qt::LeftButton);
        QVERIFY(sheet->isGroupMode());
        QVERIFY(sheet->chosenIds().isEmpty());
        QCOMPARE(sheet->titleLabel()->text(), QStringLiteral("Nuevo grupo"));
        QTest::mouseClick(sheet->directButton(), Qt::LeftButton);
        // Going to group mode and back emptied the choice, so u6 has to be picked anew before the
        // chat can be opened.
        clickRow(sheet->userList(), 1);

        // Put in place before the button is pressed, because a created chat makes the center load
        // its rooms again and dm-9 should be among them.
        f.rooms(QJsonArray {QJsonObject {{"id", "dm-9"}, {"type", "direct"}, {"peer_id", "u6"}}});
        QTest::mouseClick(sheet->createButton(), Qt::LeftButton);
        QTRY_COMPARE(f.requests("POST", api("/chat/dm")).size(), 1);
        QTRY_COMPARE(f.container->read(selectedRoomProvider), std::optional<QString>("dm-9"));
        QVERIFY(f.container->read(drillInProvider));
        const auto dm = f.requests("POST", api("/chat/dm"));
        // Counted once more after the room was opened, to show that the one click did not create
        // the chat twice.
        QCOMPARE(dm.size(), 1);
        QCOMPARE(dm.first().json().toObject().value("target_user_id").toString(), QStringLiteral("u6"));
        QTRY_COMPARE(f.requests("GET", api("/chat/rooms")).size(), 2);
        QTRY_VERIFY(f.host->findChild<NewChatSheet *>() == nullptr);
    }

    // First tries a group that lacks a proper name and must be stopped before any request, then
    // completes the same sheet and checks the body that is sent.
    void groupNeedsNameAndMembers()
    {
        ChatFixture f;
        QVERIFY(f.started());
        f.rooms(QJsonArray {});
        f.users(demoUsers());
        f.standIn().on("POST", api("/chat/rooms")).json(QJsonObject {{"id", "grp-1"}});
        auto *center = f.show<InternalChatCenter>();
        QTRY_VERIFY(center->showsEmptyList());
        QTest::mouseClick(center->newChatButton(), Qt::LeftButton);
        NewChatSheet *sheet = nullptr;
        QTRY_VERIFY((sheet = f.host->findChild<NewChatSheet *>()) != nullptr);
        QTRY_COMPARE(sheet->userModel()->rowCount(), 3);
        QTest::mouseClick(sheet->groupButton(), Qt::LeftButton);
        QVERIFY(sheet->groupNameField()->isVisible());
        QCOMPARE(sheet->createButton()->text(), QStringLiteral("Crear grupo"));
        // Three spaces look like an entry but count as no name. The members are ticked next, so
        // the missing name is the only reason for the refusal.
        sheet->groupNameField()->setText(QStringLiteral("   "));
        // Ticked against the list order on purpose: row 2 (u7) first, then row 0 (u5). This is
        // what lets the later checks tell ticking order from list order.
        clickRow(sheet->userList(), 2);
        clickRow(sheet->userList(), 0);
        QTest::mouseClick(sheet->createButton(), Qt::LeftButton);
        QTRY_COMPARE(snackText(sheet), QStringLiteral("Pon nombre y elige miembros"));
        // The sheet stays usable, since nothing was sent that it would have to wait for.
        QVERIFY(!sheet->isBusy());
        QCOMPARE(f.requests("POST", api("/chat/rooms")).size(), 0);

        // A search hides users but keeps them chosen; the members go in the order they were ticked.
        QTest::keyClicks(sheet->searchField(), QStringLiteral("SUPERVISORA"));
        QVERIFY2(sheet->userModel()->rowCount() == 1,
            qPrintable(sheet->searchField()->text() + QStringLiteral(" | ") + sheet->placeholderText()
                + QStringLiteral(" | %1").arg(sheet->userModel()->rowCount())));
        QCOMPARE(sheet->chosenIds(), (QStringList {"u7", "u5"}));
        sheet->groupNameField()->setText(QStringLiteral("  Turno noche "));
        QTest::mouseClick(sheet->createButton(), Qt::LeftButton);
        QTRY_COMPARE(f.container->read(selectedRoomProvider), std::optional<QString>("grp-1"));
        const auto created = f.requests("POST", api("/chat/rooms"));
        QCOMPARE(created.size(), 1);
        const QJsonObject body = created.first().json().toObject();
        // The spaces around "  Turno noche " are trimmed before sending.
        QCOMPARE(body.value("name").toString(), QStringLiteral("Turno noche"));
        QCOMPARE(body.value("type").toString(), QStringLiteral("group"));
        QCOMPARE(body.value("member_ids").toArray(), (QJsonArray {"u7", "u5"}));
    }

    void searchFoldsAccentsAndReportsNoMatch()
    {
        ChatFixture f;
        QVERIFY(f.started());
        f.rooms(QJsonArray {});
        f.users(demoUsers());
        // Created directly with the container, without a center around it, as only the search and
        // its messages matter here.
        NewChatSheet sheet(f.container.get());
        sheet.show();
        QTRY_COMPARE(sheet.userModel()->rowCount(), 3);
        // Typed without accents or capitals, this must still find "Íñigo Peña": both sides have to
        // be folded to the same plain form before they are compared.
        QTest::keyClicks(sheet.searchField(), QStringLiteral("inigo pena"));
        QCOMPARE(sheet.userModel()->rowCount(), 1);
        QCOMPARE(sheet.userModel()->index(0, 0).data().toString(), QStringLiteral("Íñigo Peña"));
        sheet.searchField()->setText(QStringLiteral("zzz"));
        QCOMPARE(sheet.placeholderText(), QStringLiteral("Ningún usuario coincide con la búsqueda"));
        // Nobody was ever ticked in this sheet, so the button has to answer with a hint instead of
        // opening a chat.
        QTest::mouseClick(sheet.createButton(), Qt::LeftButton);
        QTRY_COMPARE(snackText(&sheet), QStringLiteral("Elige un usuario"));
    }

    // Two reasons for an empty user list that must not read alike: a good answer that holds nobody
    // but the signed-in user, and a directory that could not be loaded.
    void sheetDirectoryStates_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QJsonArray>("users");
        QTest::addColumn<QString>("expected");
        QTest::newRow("only the signed-in user")
            << 200 << QJsonArray {QJsonObject {{"id", "me"}, {"full_name", "Yo"}}}
            << "No hay otros usuarios disponibles para chatear";
        QTest::newRow("directory failure") << 500 << QJsonArray {} << "No se pudieron cargar los usuarios";
    }
    void sheetDirectoryStates()
    {
        QFETCH(int, status);
        QFETCH(QJsonArray, users);
        QFETCH(QString, expected);
        ChatFixture f;
        QVERIFY(f.started());
        f.standIn().on("GET", api("/users")).status(status).json(QJsonObject {{"users", users}});
        // The directory's fallbacks fail too, so a refused user list stays a failure.
        f.standIn().on("GET", api("/pbx/extensions")).status(500).json(QJsonObject {});
        f.standIn().on("GET", api("/contact-center/agents")).status(500).json(QJsonObject {});
        NewChatSheet sheet(f.container.get());
        sheet.show();
        // The failing case may have to go through the fallbacks first, so the wait is longer than
        // the five seconds that QTRY_COMPARE allows by default.
        QTRY_COMPARE_WITH_TIMEOUT(sheet.placeholderText(), expected, 20000);
    }

    // A refused creation must leave things as they were: the sheet open, the choice kept so the
    // user can try again, no room selected and the room list not reloaded. Closing the sheet
    // afterwards must not select a room either.
    void createFailureKeepsTheSheet()
    {
        ChatFixture f;
        QVERIFY(f.started());
        f.rooms(QJsonArray {});
        f.users(demoUsers());
        f.standIn().on("POST", api("/chat/dm")).status(500).json(QJsonObject {});
        auto *center = f.show<InternalChatCenter>();
        QTRY_VERIFY(center->showsEmptyList());
        QTest::mouseClick(center->newChatButton(), Qt::LeftButton);
        NewChatSheet *sheet = nullptr;
        QTRY_VERIFY((sheet = f.host->findChild<NewChatSheet *>()) != nullptr);
        QTRY_COMPARE(sheet->userModel()->rowCount(), 3);
        clickRow(sheet->userList(), 2);
        QTest::mouseClick(sheet->createButton(), Qt::LeftButton);
        QTRY_COMPARE(snackText(sheet), QStringLiteral("No se pudo crear el chat"));
        QVERIFY(!sheet->isBusy());
        QVERIFY(sheet->isVisible());
        QCOMPARE(sheet->chosenIds(), QStringList {"u7"});
        QCOMPARE(f.container->read(selectedRoomProvider), std::nullopt);
        QCOMPARE(f.requests("GET", api("/chat/rooms")).size(), 1);
        QTest::mouseClick(sheet->closeButton(), Qt::LeftButton);
        QTRY_VERIFY(f.host->findChild<NewChatSheet *>() == nullptr);
        QCOMPARE(f.container->read(selectedRoomProvider), std::nullopt);
    }

    // A question left open when its window goes (a sign-out, the window closed) must still end, or the task
    // that asked, and all it holds, waits for good.
    void questionEndsWhenItsWindowGoes_data()
    {
        QTest::addColumn<bool>("filePicker");
        QTest::newRow("new chat sheet") << false;
        QTest::newRow("file picker") << true;
    }

    void questionEndsWhenItsWindowGoes()
    {
        QFETCH(bool, filePicker);
        ChatFixture f;
        QVERIFY(f.started());
        f.users(demoUsers());
        // An empty function takes the place of the fixture's prepared answer, so pickOneFile()
        // opens a dialog that stays open until its window is destroyed.
        setOpenFileDialog({}); // the real dialog
        auto window = std::make_unique<QWidget>();
        window->show();
        window->activateWindow();
        // pickOneFile() is given no parent, yet its dialog is looked for below this window. The
        // window therefore has to be the active one before the question is asked.
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        bool ended = false;
        // Starts as true so that the last check can pass only if the task really came back and
        // stored an empty answer.
        bool answered = true;
        // The coroutine reaches its captures through this lambda object, also after it was
        // suspended. The lambda must therefore stay a named local that outlives the task; a
        // temporary called on the spot would be gone at the first resume.
        const auto ask = [&]() -> QCoro::Task<> {
            if (filePicker) {
                const std::optional<PickedFile> picked = co_await pickOneFile();
                answered = picked.has_value();
            } else {
                const std::optional<QString> room = co_await NewChatSheet::ask(f.container.get(), window.get());
                answered = room.has_value();
            }
            ended = true;
        };
        QCoro::Task<> asking = ask();
        QTRY_VERIFY(filePicker ? window->findChild<QFileDialog *>() != nullptr
                               : window->findChild<NewChatSheet *>() != nullptr);
        // Destroys the window together with the dialog or sheet below it while the task is still
        // waiting for an answer.
        window.reset();
        QTRY_VERIFY_WITH_TIMEOUT(ended, 15000);
        QVERIFY(!answered);
    }

    // Only the page that fits the filter exists: "chat" creates the internal chat and removes the
    // inbox, and another channel does the reverse. The null pointers show that the other page is
    // dropped and not merely hidden.
    void chatCenterFollowsTheChannelFilter()
    {
        ChatFixture f;
        QVERIFY(f.started());
        f.rooms(QJsonArray {QJsonObject {{"id", "g1"}, {"title", "Soporte"}}});
        f.users(demoUsers());
        auto *center = f.show<ChatCenter>();
        QVERIFY(center->internalChat() == nullptr);
        QVERIFY(center->inbox() != nullptr && center->inbox()->isVisible());
        // No room is fetched while the inbox is shown; the request belongs to the internal chat
        // and waits until that page is created.
        QCOMPARE(f.requests("GET", api("/chat/rooms")).size(), 0);
        f.container->set(channelFilterProvider, QStringLiteral("chat"));
        QTRY_VERIFY(center->internalChat() != nullptr);
        QTRY_COMPARE(center->internalChat()->roomModel()->rowCount(), 1);
        QVERIFY(center->inbox() == nullptr);
        f.container->set(channelFilterProvider, QStringLiteral("whatsapp"));
        QTRY_VERIFY(center->internalChat() == nullptr);
        QVERIFY(center->inbox() != nullptr && center->inbox()->isVisible());
    }
};

QTEST_MAIN(TestInternalChatCenter)
#include "tst_internal_chat_center.moc"

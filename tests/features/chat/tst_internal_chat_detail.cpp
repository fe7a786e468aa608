// The open internal chat room against the stand-in: messages, sending text and files, pictures and files
// fetched with the right headers, downloads and the export.

#include "chat_fixture.h"

#include "data/providers/internal_chat_providers.h"
#include "features/chat/attach_chip.h"
#include "features/chat/chat_detail.h"
#include "features/chat/conversation_view.h"
#include "features/chat/image_viewer.h"
#include "features/chat/internal_bubble.h"
#include "features/chat/internal_chat_detail.h"
#include "features/chat/internal_composer.h"
#include "shared/async_view.h"
#include "shared/state_views.h"
#include "support/widget_snapshot.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

using namespace tervanis;
using namespace tervanis::test;

namespace {

// The sender "me" makes a message the user's own, while any other id is someone else's. The time
// is an ISO string in UTC, and its order decides the order of the bubbles.
QJsonObject textMessage(const QString &id, const QString &sender, const QString &content, const QString &at)
{
    return QJsonObject {{"id", id}, {"sender_id", sender}, {"content", content}, {"message_type", "text"},
        {"created_at", at}};
}

// Always sent by u5 at a fixed time. For such messages the content is not body text but the
// caption or file name shown with the attachment, and it may be empty.
QJsonObject mediaMessage(const QString &id, const QString &type, const QString &content, const QString &url)
{
    return QJsonObject {{"id", id}, {"sender_id", "u5"}, {"content", content}, {"message_type", type},
        {"media_url", url}, {"created_at", "2025-03-07T09:30:00Z"}};
}

// Opens room r1 ("Soporte", a group of 4) with the given messages.
InternalChatDetail *openRoom(ChatFixture &f, const QJsonArray &messages)
{
    // Besides r1, the list holds a direct room with u5, so a test can switch to it without loading
    // the rooms again.
    f.rooms(QJsonArray {QJsonObject {{"id", "r1"}, {"title", "Soporte"}, {"type", "group"}, {"members_count", 4}},
        QJsonObject {{"id", "d1"}, {"type", "direct"}, {"peer_id", "u5"}}});
    f.standIn()
        .on("GET", api("/users"))
        .json(QJsonObject {{"users", QJsonArray {QJsonObject {{"id", "u5"}, {"full_name", "Ana Ruiz"}}}}});
    f.messages(QStringLiteral("r1"), messages);
    // The answers and the selection are ready before the widget is shown, so its first load
    // already finds the room and its messages.
    f.container->set(selectedRoomProvider, std::optional<QString>("r1"));
    return f.show<InternalChatDetail>();
}

// Gives an empty string when the request had no such header, which is how the picture test shows
// that no token was sent.
QString bearerOf(const testsupport::StandInRequest &request)
{
    return QString::fromUtf8(request.header("Authorization"));
}

} // namespace

class TestInternalChatDetail : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void noRoomSelected_data()
    {
        QTest::addColumn<QString>("selected");
        QTest::newRow("nothing selected") << "";
        QTest::newRow("selection not among the rooms") << "gone";
    }
    void noRoomSelected()
    {
        QFETCH(QString, selected);
        ChatFixture f;
        QVERIFY(f.started());
        f.rooms(QJsonArray {QJsonObject {{"id", "r1"}, {"title", "Soporte"}}});
        // Only a non-empty id is set. Otherwise the provider keeps its initial value, as before
        // any room was picked.
        if (!selected.isEmpty()) {
            f.container->set(selectedRoomProvider, std::optional<QString>(selected));
        }
        auto *detail = f.show<InternalChatDetail>();
        QTRY_COMPARE(f.requests("GET", api("/chat/rooms")).size(), 1);
        // The expected state is also the one before the rooms arrive, so waiting for it would
        // prove nothing. The pause gives the answer time to arrive and, for "gone", to bring up a
        // room by mistake.
        QTest::qWait(100);
        QVERIFY(!detail->showsRoom());
        QVERIFY(detail->emptyDetail()->isVisible());
        QStringList texts;
        for (auto *label : detail->emptyDetail()->findChildren<QLabel *>()) {
            texts << label->text();
        }
        QVERIFY(texts.contains(QStringLiteral("Selecciona una sala")));
        QVERIFY(texts.contains(QStringLiteral("Elige una sala del chat interno para ver los mensajes.")));
    }

    void headerAndBubbles()
    {
        ChatFixture f;
        QVERIFY(f.started());
        // Handed over out of order: m2 is from 09:10, m1 from 09:05 and m3 from 09:11. The bubbles
        // must come out as m1, m2, m3.
        auto *detail = openRoom(f,
            QJsonArray {textMessage("m2", "me", "voy", "2025-03-07T09:10:00Z"),
                textMessage("m1", "u5", "<b>¿listos?</b>", "2025-03-07T09:05:33Z"),
                QJsonObject {{"id", "m3"}, {"sender_id", "u5"}, {"content", ""}, {"message_type", "file"},
                    {"created_at", "2025-03-07T09:11:00Z"}}});
        QTRY_COMPARE(detail->bubbles().size(), 3);
        QCOMPARE(detail->title(), QStringLiteral("Soporte"));
        QCOMPARE(detail->subtitle(), QStringLiteral("4 miembros"));
        const auto bubbles = detail->bubbles();
        QCOMPARE(bubbles.at(0)->message().id, QStringLiteral("m1")); // oldest first
        QCOMPARE(bubbles.at(0)->textLabel()->text(), QStringLiteral("<b>¿listos?</b>"));
        // What people type is shown as it stands. With automatic format detection the label would
        // take "<b>" for markup, hide the tags and let a message style itself.
        QCOMPARE(bubbles.at(0)->textLabel()->textFormat(), Qt::PlainText);
        // The name comes from the user list, a request of its own, so it can appear after the
        // bubble does.
        QTRY_COMPARE(bubbles.at(0)->senderName(), QStringLiteral("Ana Ruiz"));
        QCOMPARE(bubbles.at(1)->senderName(), QString()); // own message: no sender line
        QVERIFY(bubbles.at(1)->message().mine());
        // A file message with neither a name nor a URL still needs something to show, so its
        // bubble falls back to this fixed text.
        QCOMPARE(bubbles.at(2)->textLabel()->text(), QStringLiteral("📎 File"));
        QVERIFY(!snapshot(detail, QStringLiteral("chat/internal_chat_room")).isEmpty());

        // A direct room is titled by its peer and says so below.
        f.container->set(selectedRoomProvider, std::optional<QString>("d1"));
        f.messages(QStringLiteral("d1"), QJsonArray {});
        QTRY_COMPARE(detail->title(), QStringLiteral("Ana Ruiz"));
        QCOMPARE(detail->subtitle(), QStringLiteral("Mensaje directo"));
        // The title comes from the rooms and users, this label from the room's messages. The title
        // being right does not mean that the messages have arrived, so the label is waited for on
        // its own.
        QTRY_VERIFY(detail->noMessagesLabel()->isVisible());
        QCOMPARE(detail->noMessagesLabel()->text(), QStringLiteral("Sin mensajes. Escribe el primero."));
    }

    void sendText()
    {
        ChatFixture f;
        QVERIFY(f.started());
        f.standIn().on("POST", api("/chat/messages")).json(QJsonObject {{"ok", true}});
        auto *detail = openRoom(f, QJsonArray {textMessage("m1", "u5", "hola", "2025-03-07T09:05:00Z")});
        QTRY_COMPARE(detail->bubbles().size(), 1);
        QLineEdit *input = detail->composer()->input();
        // The spaces around the text are part of the test: the body below must carry "buenos días"
        // without them.
        input->insert(QStringLiteral("  buenos días  "));
        // Prepared before the key press, because a successful send makes the room load its
        // messages again, and that answer must already hold the new one.
        f.messages(QStringLiteral("r1"),
            QJsonArray {textMessage("m1", "u5", "hola", "2025-03-07T09:05:00Z"),
                textMessage("m2", "me", "buenos días", "2025-03-07T09:06:00Z")});
        QTest::keyClick(input, Qt::Key_Return);
        QTRY_COMPARE(f.requests("POST", api("/chat/messages")).size(), 1);
        const QJsonObject body = f.requests("POST", api("/chat/messages")).first().json().toObject();
        // The whole body is compared, so a missing, renamed or additional field fails here.
        QCOMPARE(body, (QJsonObject {{"room_id", "r1"}, {"content", "buenos días"}, {"type", "text"}}));
        QTRY_COMPARE(detail->bubbles().size(), 2);
        QCOMPARE(input->text(), QString());
        QVERIFY(!detail->isBusy());
        QVERIFY(input->isEnabled());
        // Sending refreshes the room list as well: one request from opening the room and one from
        // the send.
        QCOMPARE(f.requests("GET", api("/chat/rooms")).size(), 2);

        // Blank text sends nothing.
        QTest::keyClicks(input, QStringLiteral("   "));
        // This time the button is used instead of Return, so both ways of sending are exercised.
        QTest::mouseClick(detail->composer()->sendButton(), Qt::LeftButton);
        QTest::qWait(100);
        QCOMPARE(f.requests("POST", api("/chat/messages")).size(), 1);
    }

    // When the server refuses a message, the text must stay in the field so the user can send it
    // again without retyping. The clearing that sendText() checks may therefore happen only after
    // a good answer.
    void sendFailureKeepsTheText()
    {
        ChatFixture f;
        QVERIFY(f.started());
        f.standIn().on("POST", api("/chat/messages")).status(500).json(QJsonObject {});
        auto *detail = openRoom(f, QJsonArray {textMessage("m1", "u5", "hola", "2025-03-07T09:05:00Z")});
        QTRY_COMPARE(detail->bubbles().size(), 1);
        QTest::keyClicks(detail->composer()->input(), QStringLiteral("no llega"));
        QTest::mouseClick(detail->composer()->sendButton(), Qt::LeftButton);
        QTRY_COMPARE(snackText(detail), QStringLiteral("No se pudo enviar el mensaje"));
        QCOMPARE(detail->composer()->input()->text(), QStringLiteral("no llega"));
        QTRY_VERIFY(!detail->isBusy());
    }

    // The file name's extension alone decides the message type, without regard to case: "FOTO.JPG"
    // goes out as "image" although its content here is plain text.
    void attachFile_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("type");
        QTest::newRow("capital JPG is a picture") << "FOTO.JPG" << "image";
        QTest::newRow("archive is a file") << "copia.tar.gz" << "file";
    }
    void attachFile()
    {
        QFETCH(QString, fileName);
        QFETCH(QString, type);
        ChatFixture f;
        QVERIFY(f.started());
        const QString path = f.home->filePath(fileName);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("contenido del archivo");
        // Closing writes the buffered content to disk; the upload reads the file by its path and
        // would otherwise find it empty.
        file.close();
        f.openAnswer = PickedFile {fileName, path};
        f.standIn().on("POST", api("/storage/upload")).json(QJsonObject {{"id", "st-1"}});
        // The upload answers with an id and no URL, so a second request has to turn st-1 into an
        // address. That address, query included, must end up as media_url in the message.
        f.standIn()
            .on("GET", api("/storage/files/st-1/presigned"))
            .json(QJsonObject {{"url", "https://cdn.example/st-1?sig=abc"}});
        f.standIn().on("POST", api("/chat/messages")).json(QJsonObject {});
        auto *detail = openRoom(f, QJsonArray {textMessage("m1", "u5", "hola", "2025-03-07T09:05:00Z")});
        QTRY_COMPARE(detail->bubbles().size(), 1);
        // A draft is waiting while the file goes out. Attaching sends a message of its own and
        // must not take the draft along.
        QTest::keyClicks(detail->composer()->input(), QStringLiteral("borrador"));
        QTest::mouseClick(detail->composer()->attachButton(), Qt::LeftButton);
        QTRY_COMPARE(f.requests("POST", api("/chat/messages")).size(), 1);
        const auto upload = f.requests("POST", api("/storage/upload"));
        QCOMPARE(upload.size(), 1);
        bool sawFile = false;
        for (const auto &part : upload.first().multipartParts()) {
            // The form may carry other parts too; only the one named "file" has to match in both
            // name and content.
            if (part.name == QStringLiteral("file")) {
                sawFile = part.fileName == fileName && part.data == "contenido del archivo";
            }
        }
        QVERIFY(sawFile);
        const QJsonObject body = f.requests("POST", api("/chat/messages")).first().json().toObject();
        QCOMPARE(body,
            (QJsonObject {{"room_id", "r1"}, {"content", fileName}, {"media_url", "https://cdn.example/st-1?sig=abc"},
                {"type", type}}));
        // One load for opening the room and another after the attachment was sent.
        QTRY_COMPARE(f.requests("GET", api("/conversations/r1/messages")).size(), 2);
        QTRY_VERIFY(!detail->isBusy());
        QCOMPARE(detail->composer()->input()->text(), QStringLiteral("borrador")); // neither sent nor cleared
    }

    // Two ways for an upload to fail: the server accepts the file but returns neither a URL nor an
    // id to ask with, or it refuses the file outright.
    void attachProblems_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QJsonObject>("answer");
        QTest::addColumn<QString>("expected");
        QTest::newRow("upload without a URL") << 200 << QJsonObject {} << "El servidor no devolvió una URL para el archivo";
        QTest::newRow("upload refused with a message")
            << 413 << QJsonObject {{"message", "Archivo demasiado grande"}} << "No se pudo adjuntar: ";
    }
    void attachProblems()
    {
        QFETCH(int, status);
        QFETCH(QJsonObject, answer);
        QFETCH(QString, expected);
        ChatFixture f;
        QVERIFY(f.started());
        const QString path = f.home->filePath(QStringLiteral("nota.txt"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("x");
        file.close();
        f.openAnswer = PickedFile {QStringLiteral("nota.txt"), path};
        f.standIn().on("POST", api("/storage/upload")).status(status).json(answer);
        auto *detail = openRoom(f, QJsonArray {textMessage("m1", "u5", "hola", "2025-03-07T09:05:00Z")});
        QTRY_COMPARE(detail->bubbles().size(), 1);
        QTest::mouseClick(detail->composer()->attachButton(), Qt::LeftButton);
        QTRY_VERIFY(snackText(detail).startsWith(expected));
        if (status != 200) {
            // A refusal shows the status at the end, so 413 gives a text that starts with "No se
            // pudo adjuntar: " and ends with " (413)". What stands between the two is not
            // compared.
            QVERIFY2(snackText(detail).endsWith(QStringLiteral(" (%1)").arg(status)), qPrintable(snackText(detail)));
        } else {
            QCOMPARE(snackText(detail), expected);
        }
        QTRY_VERIFY(!detail->isBusy());
        // Without an address for the file no message may be posted, or the room would show an
        // attachment that nobody can open.
        QCOMPARE(f.requests("POST", api("/chat/messages")).size(), 0);
    }

    void pickerWithoutPathOrCancelled()
    {
        ChatFixture f;
        QVERIFY(f.started());
        auto *detail = openRoom(f, QJsonArray {textMessage("m1", "u5", "hola", "2025-03-07T09:05:00Z")});
        QTRY_COMPARE(detail->bubbles().size(), 1);
        // A picked file with a name but no path on disk cannot be read for the upload. Unlike a
        // cancelled picker, the user is told about it.
        f.openAnswer = PickedFile {QStringLiteral("x.pdf"), QString()};
        QTest::mouseClick(detail->composer()->attachButton(), Qt::LeftButton);
        QTRY_COMPARE(snackText(detail), QStringLiteral("No se pudo leer la ruta del archivo"));
        // With no answer set, the picker counts as cancelled. That must be silent: no upload, and
        // the room is not left busy.
        f.openAnswer.reset();
        QTest::mouseClick(detail->composer()->attachButton(), Qt::LeftButton);
        QTest::qWait(100);
        QCOMPARE(f.requests("POST", api("/storage/upload")).size(), 0);
        QVERIFY(!detail->isBusy());
    }

    // A server path is fetched from the API's origin with the bearer token; a picture on another origin is
    // fetched without it.
    void picturesCarryTheTokenOnlyToTheApi()
    {
        ChatFixture f;
        QVERIFY(f.started());
        // A second server running beside the first gives a separate origin, with its own record of
        // the requests it received.
        testsupport::PlatformStandIn other;
        QVERIFY(other.start());
        f.standIn().on("GET", "/media/own.png").bytes(pngBytes(), "image/png");
        other.on("GET", "/pics/far.png").bytes(pngBytes(30, 30), "image/png");
        const QString farUrl = other.baseUrl().toString() + QStringLiteral("/pics/far.png");
        // m1 has a path without a host, which must be resolved against the API's origin; m2 has a
        // full address on the other server.
        auto *detail = openRoom(f,
            QJsonArray {mediaMessage("m1", "image", "mapa.png", "/media/own.png"),
                mediaMessage("m2", "image", "", farUrl)});
        QTRY_COMPARE(detail->bubbles().size(), 2);
        QTRY_COMPARE(f.standIn().requestsTo("/media/own.png").size(), 1);
        QTRY_COMPARE(other.requestsTo("/pics/far.png").size(), 1);
        QCOMPARE(bearerOf(f.standIn().requestsTo("/media/own.png").first()), QStringLiteral("Bearer ") + kToken);
        // The token identifies the signed-in user to the platform, so a foreign server must not
        // get to see it, whatever URL a message contains.
        QCOMPARE(bearerOf(other.requestsTo("/pics/far.png").first()), QString());
        QTRY_COMPARE(detail->bubbles().at(0)->image()->state(), BubbleImage::State::loaded);
        QTRY_COMPARE(detail->bubbles().at(1)->image()->state(), BubbleImage::State::loaded);
        QVERIFY(detail->bubbles().at(0)->image()->downloadButton() != nullptr);

        // Tapping the picture opens the viewer with its caption, served from what was already fetched.
        QTest::mouseClick(detail->bubbles().at(0)->image(), Qt::LeftButton, {}, QPoint(20, 20));
        ImageViewer *viewer = nullptr;
        QTRY_VERIFY((viewer = f.host->findChild<ImageViewer *>()) != nullptr);
        QCOMPARE(viewer->title(), QStringLiteral("mapa.png"));
        QTRY_COMPARE(viewer->state(), ImageViewer::State::loaded);
        // Still one request after the viewer has loaded, so the bubble and the viewer share the
        // bytes.
        QCOMPARE(f.standIn().requestsTo("/media/own.png").size(), 1);
        QVERIFY(viewer->downloadButton() != nullptr);
        viewer->close();
    }

    // The server answers 404, so the bubble shows a chip in place of the picture. The message has
    // no caption either, which is why both the chip and the viewer use the name "Imagen".
    void brokenPictureFallsBackToAChip()
    {
        ChatFixture f;
        QVERIFY(f.started());
        f.standIn().on("GET", "/media/roto.png").status(404).bytes("no");
        auto *detail = openRoom(f, QJsonArray {mediaMessage("m1", "image", "", "/media/roto.png")});
        QTRY_COMPARE(detail->bubbles().size(), 1);
        BubbleImage *image = detail->bubbles().first()->image();
        QTRY_COMPARE(image->state(), BubbleImage::State::failed);
        QCOMPARE(image->fallbackChip()->name(), QStringLiteral("Imagen"));
        // The chip itself does not download here, because a click on it opens the viewer.
        // Downloading stays possible through the separate button, which has to remain visible in
        // spite of the failure.
        QVERIFY(!image->fallbackChip()->isDownloadable());
        QVERIFY(image->downloadButton() != nullptr && image->downloadButton()->isVisible());
        QTest::mouseClick(image->fallbackChip(), Qt::LeftButton);
        ImageViewer *viewer = nullptr;
        QTRY_VERIFY((viewer = f.host->findChild<ImageViewer *>()) != nullptr);
        QCOMPARE(viewer->title(), QStringLiteral("Imagen"));
        // The viewer tries the picture as well and has to end in its own failed state with a
        // message, not in endless loading.
        QTRY_COMPARE(viewer->state(), ImageViewer::State::failed);
        QCOMPARE(viewer->failureLabel()->text(), QStringLiteral("No se pudo cargar la imagen"));
        viewer->close();
    }

    // The chip's download goes through the save dialog; when it is cancelled the file lands in the
    // download folder under a plain name.
    void fileChipDownload()
    {
        ChatFixture f;
        QVERIFY(f.started());
        f.standIn().on("GET", "/media/doc.pdf").bytes("%PDF-1.4 contenido", "application/pdf");
        // The name is awkward on purpose and passes through three forms. The chip shows it
        // unchanged, the dialog is offered it with the outer spaces trimmed, and the file in the
        // download folder is called "informe_marzo_final.pdf", since "/" would be read as a folder
        // and ":" is not allowed in file names everywhere.
        auto *detail =
            openRoom(f, QJsonArray {mediaMessage("m1", "file", " informe/marzo:final.pdf ", "/media/doc.pdf")});
        QTRY_COMPARE(detail->bubbles().size(), 1);
        AttachChip *chip = detail->bubbles().first()->chip();
        QVERIFY(chip && chip->isDownloadable());
        QCOMPARE(chip->name(), QStringLiteral(" informe/marzo:final.pdf "));
        // No save answer has been set, so the dialog counts as cancelled and the download folder
        // is used.
        QTest::mouseClick(chip, Qt::LeftButton);
        const QString expected = QDir(f.downloads).filePath(QStringLiteral("informe_marzo_final.pdf"));
        QTRY_COMPARE(snackText(detail), QStringLiteral("Guardado en ") + expected);
        QCOMPARE(f.dialogTitles, QStringList {"Guardar archivo"});
        QCOMPARE(f.suggestedNames, QStringList {"informe/marzo:final.pdf"});
        QFile saved(expected);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), QByteArray("%PDF-1.4 contenido"));
        QCOMPARE(bearerOf(f.standIn().requestsTo("/media/doc.pdf").first()), QStringLiteral("Bearer ") + kToken);

        // Chosen in the dialog: written there.
        const QString chosen = f.home->filePath(QStringLiteral("elegido.pdf"));
        f.saveAnswer = chosen;
        QTest::mouseClick(chip, Qt::LeftButton);
        QTRY_VERIFY2(QFile::exists(chosen), qPrintable(snackText(detail)));
        QTRY_COMPARE(snackText(detail), QStringLiteral("Guardado en ") + chosen);
    }

    // A 403 is read as an expired link and gets its own advice in the current language. Other
    // statuses get the general text, of which only the start is compared because details follow
    // the colon.
    void downloadFailures_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("expectedStart");
        QTest::newRow("expired link") << 403 << "es" << "El enlace del adjunto caducó. Pide que lo envíen de nuevo.";
        QTest::newRow("expired link in English")
            << 403 << "en" << "The attachment link expired. Ask for it to be sent again.";
        QTest::newRow("other failure") << 404 << "es" << "No se pudo descargar: ";
    }
    void downloadFailures()
    {
        QFETCH(int, status);
        QFETCH(QString, locale);
        QFETCH(QString, expectedStart);
        ChatFixture f;
        QVERIFY(f.started());
        // Set before the room is opened, so its texts are made in the language under test.
        AppLocalizations::setLocale(QLocale(locale));
        f.standIn().on("GET", "/media/old.pdf").status(status).bytes("denied");
        auto *detail = openRoom(f, QJsonArray {mediaMessage("m1", "file", "viejo.pdf", "/media/old.pdf")});
        QTRY_COMPARE(detail->bubbles().size(), 1);
        QTest::mouseClick(detail->bubbles().first()->chip(), Qt::LeftButton);
        QTRY_VERIFY(snackText(detail).startsWith(expectedStart) && snackText(detail) != QStringLiteral("Descargando…"));
        // The file is fetched before the user is asked where to save it, so a failed download must
        // not open a dialog.
        QVERIFY(f.dialogTitles.isEmpty());
        // The locale is shared by the tests of this program, and the ones that follow expect
        // Spanish texts.
        AppLocalizations::setLocale(QLocale(QStringLiteral("es")));
    }

    // Shows when an existing file may be replaced. "SALA.TXT" is the very name the user picked, so
    // it is overwritten. Picking "sala" leads to "sala.txt", a name the user never confirmed, so a
    // file found there is kept and the export goes to "sala (2).txt".
    void exportRoom_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("existing");
        QTest::addColumn<QString>("written");
        QTest::newRow("suffix added") << "sala" << "" << "sala.txt";
        QTest::newRow("capital suffix kept, the chosen file replaced") << "SALA.TXT" << "SALA.TXT" << "SALA.TXT";
        QTest::newRow("a file under the added suffix is kept") << "sala" << "sala.txt" << "sala (2).txt";
    }
    void exportRoom()
    {
        QFETCH(QString, chosen);
        QFETCH(QString, existing);
        QFETCH(QString, written);
        ChatFixture f;
        QVERIFY(f.started());
        auto *detail = openRoom(f,
            QJsonArray {textMessage("m1", "u5", "hola", "2025-03-07T09:05:00Z"),
                textMessage("m2", "me", "voy", "2025-03-07T09:06:00Z")});
        QTRY_COMPARE(detail->bubbles().size(), 2);
        // The room is renamed after opening, so the export must use the current title. For the
        // suggested name each run of characters other than plain letters and digits becomes one
        // underscore: in "Sala Ñandú 2" the space with "Ñ" and the "ú" with the space each turn
        // into "_", which gives "Sala_and_2".
        f.rooms(QJsonArray {QJsonObject {{"id", "r1"}, {"title", "Sala Ñandú 2"}, {"members_count", 4}}});
        f.container->invalidate(internalRoomsProvider);
        QTRY_COMPARE(detail->title(), QStringLiteral("Sala Ñandú 2"));
        const QByteArray oldContent("contenido anterior mucho más largo que el nuevo");
        if (!existing.isEmpty()) {
            // The file object lives only in this block, so its content is flushed and the file
            // closed before the export looks at the folder.
            QFile old(f.home->filePath(existing));
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write(oldContent);
        }
        f.saveAnswer = f.home->filePath(chosen);
        // Taken after the renamed title has shown up, so requests made by that reload are not
        // blamed on the export.
        const int requestsBefore = f.env.standIn.requestCount();
        QTest::mouseClick(detail->exportButton(), Qt::LeftButton);
        const QString path = f.home->filePath(written);
        QTRY_COMPARE(snackText(detail), QStringLiteral("Chat guardado en ") + path);
        QCOMPARE(f.suggestedNames, QStringList {"chat-Sala_and_2.txt"});
        QCOMPARE(f.dialogTitles, QStringList {"Descargar chat"});
        QCOMPARE(f.env.standIn.requestCount(), requestsBefore); // the loaded list, no request
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 6); // five lines, each ended by a line feed
        QCOMPARE(lines.at(0), QStringLiteral("Chat interno: Sala Ñandú 2"));
        QVERIFY(lines.at(1).startsWith(QStringLiteral("Exportado: ")));
        QCOMPARE(lines.at(2), QString(40, QChar(0x2500)));
        // The message carries a sender id but no name, so the export writes the general "Usuario",
        // although the user list knows u5 as Ana Ruiz. Own messages are marked "Yo".
        QCOMPARE(lines.at(3), QStringLiteral("[09:05] Usuario: hola"));
        QCOMPARE(lines.at(4), QStringLiteral("[09:06] Yo: voy"));
        QCOMPARE(lines.at(5), QString());
        // Applies only to the case where the export had to step aside to "sala (2).txt": the older
        // file must be unchanged, byte for byte.
        if (!existing.isEmpty() && existing != written) {
            QFile old(f.home->filePath(existing));
            QVERIFY(old.open(QIODevice::ReadOnly));
            QCOMPARE(old.readAll(), oldContent);
        }
    }

    void exportEdgeCases()
    {
        ChatFixture f;
        QVERIFY(f.started());
        auto *detail = openRoom(f, QJsonArray {});
        QTRY_VERIFY(detail->noMessagesLabel()->isVisible());
        QTest::mouseClick(detail->exportButton(), Qt::LeftButton);
        QTRY_COMPARE(snackText(detail), QStringLiteral("No hay mensajes que exportar."));
        // An empty room is turned down before the user is asked for a file name.
        QVERIFY(f.dialogTitles.isEmpty());

        // A cancelled dialog writes nothing and says nothing.
        f.messages(QStringLiteral("r1"), QJsonArray {textMessage("m1", "u5", "hola", "2025-03-07T09:05:00Z")});
        f.container->invalidate(internalMessagesProvider);
        QTRY_COMPARE(detail->bubbles().size(), 1);
        // Clears the message of the first attempt, since the check below expects no text at all.
        // findChildren() returned a list of its own, so deleting the bars while looping over it
        // does not disturb the loop.
        for (auto *bar : detail->findChildren<SnackBar *>()) {
            delete bar;
        }
        QTest::mouseClick(detail->exportButton(), Qt::LeftButton);
        // The dialog did open, so the silence checked next comes from cancelling it and not from
        // the export having stopped earlier.
        QTRY_COMPARE(f.dialogTitles.size(), 1);
        QTest::qWait(100);
        QCOMPARE(snackText(detail), QString());

        // A folder that cannot be written to.
        f.saveAnswer = f.home->filePath(QStringLiteral("no/existe/aqui.txt"));
        QTest::mouseClick(detail->exportButton(), Qt::LeftButton);
        QTRY_COMPARE(snackText(detail), QStringLiteral("No se pudo descargar el chat"));
    }

    // A 403 on the messages gives a text about missing permission instead of a general one.
    // Retrying must load the messages in the same widget, without the room being selected again.
    void messagesFailureOffersRetry()
    {
        ChatFixture f;
        QVERIFY(f.started());
        f.rooms(QJsonArray {QJsonObject {{"id", "r1"}, {"title", "Soporte"}}});
        f.standIn().on("GET", api("/conversations/r1/messages")).status(403).json(QJsonObject {});
        f.container->set(selectedRoomProvider, std::optional<QString>("r1"));
        auto *detail = f.show<InternalChatDetail>();
        QTRY_COMPARE(detail->asyncView()->page(), AsyncView::Page::failure);
        QCOMPARE(detail->asyncView()->failureMessage(), QStringLiteral("No tienes permiso para ver esto."));
        f.messages(QStringLiteral("r1"), QJsonArray {textMessage("m1", "u5", "hola", "2025-03-07T09:05:00Z")});
        QTest::mouseClick(detail->asyncView()->retryButton(), Qt::LeftButton);
        QTRY_COMPARE(detail->bubbles().size(), 1);
    }

    // New messages move the view only for a reader who is already near the end. Someone who has
    // scrolled up must keep the place they are reading.
    void newMessagesScrollOnlyNearTheEnd()
    {
        ChatFixture f;
        QVERIFY(f.started());
        QJsonArray many;
        for (int i = 0; i < 40; ++i) {
            // The number is padded to two digits: i = 7 gives "m07" and the minute "09:07".
            // Without the padding the time would not be a valid ISO string.
            many.append(textMessage(QStringLiteral("m%1").arg(i, 2, 10, QLatin1Char('0')), "u5",
                QStringLiteral("mensaje %1").arg(i), QStringLiteral("2025-03-07T09:%1:00Z").arg(i, 2, 10, QLatin1Char('0'))));
        }
        auto *detail = openRoom(f, many);
        QTRY_COMPARE(detail->bubbles().size(), 40);
        QScrollBar *bar = detail->messageArea()->verticalScrollBar();
        // Makes sure the list is tall enough for the second half, where going back 400 pixels must
        // leave the view clear of both ends.
        QTRY_VERIFY(bar->maximum() > 600);
        QTRY_COMPARE(bar->value(), bar->maximum()); // a room opens at its end

        many.append(textMessage("m40", "u5", "nuevo", "2025-03-07T09:50:00Z"));
        f.messages(QStringLiteral("r1"), many);
        const int before = bar->maximum();
        f.container->invalidate(internalMessagesProvider);
        QTRY_COMPARE(detail->bubbles().size(), 41);
        // The bubble count changes before the layout has grown. Without this wait the next check
        // could pass on the old range, where the bar already stands at its maximum.
        QTRY_VERIFY(bar->maximum() > before);
        QTRY_COMPARE(bar->value(), bar->maximum());

        // 400 pixels above the end counts as reading older messages, so the next arrival must not
        // pull the view down.
        bar->setValue(bar->maximum() - 400);
        const int readerAt = bar->value();
        many.append(textMessage("m41", "u5", "otro", "2025-03-07T09:51:00Z"));
        f.messages(QStringLiteral("r1"), many);
        f.container->invalidate(internalMessagesProvider);
        QTRY_COMPARE(detail->bubbles().size(), 42);
        QTest::qWait(100);
        // A message added at the bottom does not shift what lies above it, so an unchanged bar
        // value means the same messages are still in view.
        QCOMPARE(bar->value(), readerAt);
    }

    // The detail side follows the same filter as the list side: "chat" creates the internal room,
    // and any other value drops it and brings back the conversation view.
    void chatDetailFollowsTheChannelFilter()
    {
        ChatFixture f;
        QVERIFY(f.started());
        f.rooms(QJsonArray {QJsonObject {{"id", "r1"}, {"title", "Soporte"}}});
        f.messages(QStringLiteral("r1"), QJsonArray {});
        f.container->set(selectedRoomProvider, std::optional<QString>("r1"));
        auto *detail = f.show<ChatDetail>();
        QVERIFY(detail->internalChat() == nullptr);
        QVERIFY(detail->conversation() != nullptr && detail->conversation()->isVisible());
        f.container->set(channelFilterProvider, QStringLiteral("chat"));
        QTRY_VERIFY(detail->internalChat() != nullptr);
        // The room was selected while the conversation was still shown; the newly created page has
        // to take up that selection by itself.
        QTRY_VERIFY(detail->internalChat()->showsRoom());
        // Unsent text serves as a marker. If the page were merely hidden and shown again, the
        // draft would still be there after the filter has gone away from "chat" and back.
        QTest::keyClicks(detail->internalChat()->composer()->input(), QStringLiteral("borrador"));
        f.container->set(channelFilterProvider, QString());
        QTRY_VERIFY(detail->internalChat() == nullptr);
        f.container->set(channelFilterProvider, QStringLiteral("chat"));
        QTRY_VERIFY(detail->internalChat() != nullptr);
        QCOMPARE(detail->internalChat()->composer()->input()->text(), QString()); // the old state was dropped
    }
};

QTEST_MAIN(TestInternalChatDetail)
#include "tst_internal_chat_detail.moc"

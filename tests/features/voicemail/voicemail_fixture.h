/*
 * Supplies what the voicemail tests share: the mailbox replies, the window with both panes, and
 * helpers to click a row and count requests. A test calls startVoicemail, makes the container,
 * mounts the panes and ends with stopVoicemail. The heard set ties the replies together, since the
 * read handler adds to it and the list handler consults it on each request.
 */
#pragma once

// The voicemail section over the stand-in: a mailbox of five messages (two unheard) whose heard flags follow the
// "read" requests the section sends, both panes in one window, and a private sound server with a null output so
// the messages really play.

#include "features/contactcenter/contactcenter_fixture.h"
#include "features/voicemail/voicemail_center.h"
#include "features/voicemail/voicemail_detail.h"
#include "services/telephony/audio/pulse_test_daemon.h"

#include <QHBoxLayout>
#include <QListView>
#include <QSet>

namespace tervanis::test {

// Ends in a slash so that an id and an action can be appended, as in vm-1/audio.
inline const QString voicemailMessagesPath = QStringLiteral("/api/v1/pbx/voicemail/messages/");

struct VoicemailFixture : ContactCenterFixture
{
    QSet<QString> heard;
    // The window owns both panes as their parent; these pointers are null before mountPanes and
    // after stopVoicemail.
    VoicemailCenter *center = nullptr;
    VoicemailDetail *detail = nullptr;

    // Leaves out is_read, which the list handler adds when a request comes in.
    static QJsonObject messageJson(const QString &id, const QString &name, const QString &number, int duration,
        const QString &createdAt)
    {
        return QJsonObject {{"id", id}, {"voicemail_box_id", "box-1001"}, {"caller_name", name},
            {"caller_number", number}, {"duration", duration}, {"created_at", createdAt}};
    }

    bool startVoicemail()
    {
        if (!start()) {
            return false;
        }
        // Set anew at each start, so a message heard in one test is unheard again in the next.
        heard = {QStringLiteral("vm-2"), QStringLiteral("vm-4"), QStringLiteral("vm-5")};
        // The box id is not looked at: any box gets the same five messages.
        standIn->on("GET", "/api/v1/pbx/voicemail/boxes/:id/messages")
            .handler([this](const testsupport::StandInRequest &) {
                QJsonArray messages {
                    messageJson("vm-1", "Carla Méndez", "+525598765432", 65, "2026-07-10T13:30:00Z"),
                    messageJson("vm-2", "  ", "+525533334444", 8, "2026-07-09T08:00:00"),
                    messageJson("vm-3", "Tienda Norte", "+525511110000", 120, "2026-07-08T10:00:00Z"),
                    messageJson("vm-4", "Bruno Díaz", "+525522220000", 3, "2026-07-07T10:00:00Z"),
                    messageJson("vm-5", "Ulises", "+525544440000", 14, "2026-07-06T10:00:00Z"),
                };
                // toObject gives a copy, so the changed message has to be assigned back through
                // the element reference.
                for (auto &&value : messages) {
                    QJsonObject message = value.toObject();
                    message.insert("is_read", heard.contains(message.value("id").toString()));
                    value = message;
                }
                return testsupport::StandInResponse::json(QJsonObject {{"messages", messages}});
            });
        standIn->on("POST", "/api/v1/pbx/voicemail/messages/:id/read")
            .handler([this](const testsupport::StandInRequest &request) {
                // Adding an id twice changes nothing, so a repeated read request does no harm
                // here.
                heard.insert(request.params.value(QStringLiteral("id")));
                return testsupport::StandInResponse::empty(204);
            });
        return true;
    }

    void mountPanes(QSize size = QSize(900, 640))
    {
        window = std::make_unique<QWidget>();
        window->setProperty("tvRole", QStringLiteral("page"));
        window->setAttribute(Qt::WA_StyledBackground);
        auto *row = new QHBoxLayout(window.get());
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        center = new VoicemailCenter(window.get());
        // The list keeps 320 pixels and the detail pane takes the rest, 580 at the default width
        // of 900.
        center->setFixedWidth(320);
        row->addWidget(center);
        detail = new VoicemailDetail(window.get());
        row->addWidget(detail, 1);
        window->resize(size);
        window->show();
    }

    int requestCount(const QByteArray &method, const QString &path) const
    {
        int count = 0;
        // requestsTo selects by path alone, so the method is compared here; GET and DELETE on one
        // path are counted apart.
        for (const auto &request : standIn->requestsTo(path)) {
            count += request.method == method ? 1 : 0;
        }
        return count;
    }

    // Clicks the row of a message in the list; false when it is not listed.
    bool clickRow(const QString &id)
    {
        QListView *list = center->listView();
        for (int row = 0; row < list->model()->rowCount(); ++row) {
            const QModelIndex index = list->model()->index(row, 0);
            // Reads the message id by role number, so Qt::UserRole + 1 has to remain the model's
            // id role.
            if (index.data(Qt::UserRole + 1).toString() == id) {
                // visualRect is in viewport coordinates, which is why the click goes to the
                // viewport; the row has to be scrolled into view.
                QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(index).center());
                return true;
            }
        }
        return false;
    }

    void stopVoicemail()
    {
        // Cleared before the base fixture stops, so neither pointer is left dangling.
        center = nullptr;
        detail = nullptr;
        stop();
    }
};

} // namespace tervanis::test

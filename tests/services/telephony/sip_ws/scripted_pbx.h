#pragma once

#include "core/network/app_failure.h"
#include "engine_party.h"
#include "support/sip_ws/raw_sip_peer.h"

#include <QSet>

#include <algorithm>

// A PBX that a test plays by hand over a real secure WebSocket, with the engine registered at it: the frames it
// sends and what the engine answered.
namespace tervanis::test {

// What a PBX offers a WebRTC client: G.711, ICE and DTLS written out.
inline const QByteArray kPbxOffer
    = "v=0\r\n"
      "o=pbx 1000 1000 IN IP4 127.0.0.1\r\n"
      "s=-\r\n"
      "c=IN IP4 127.0.0.1\r\n"
      "t=0 0\r\n"
      "m=audio 40000 UDP/TLS/RTP/SAVPF 0 101\r\n"
      "a=rtpmap:0 PCMU/8000\r\n"
      "a=rtpmap:101 telephone-event/8000\r\n"
      "a=ice-ufrag:pbxu\r\n"
      "a=ice-pwd:pbxpasswordpbxpasswordxx\r\n"
      "a=fingerprint:sha-256 "
      "AB:CD:EF:01:23:45:67:89:AB:CD:EF:01:23:45:67:89:AB:CD:EF:01:23:45:67:89:AB:CD:EF:01:23:45:67:89\r\n"
      "a=setup:actpass\r\n"
      "a=rtcp-mux\r\n"
      "a=candidate:1 1 UDP 2130706431 127.0.0.1 40000 typ host\r\n"
      "a=sendrecv\r\n";

using kit::sip::SipMessage;

// One call that the PBX the test plays places to the engine: its Call-ID, the caller's number and the engine's tag.
struct PbxCall
{
    QByteArray callId;
    QByteArray caller;
    QByteArray toTag;
    int cseq = 0;
};

// A request of the PBX on that call to the user agent under test.
inline QByteArray pbxRequest(PbxCall &call, const QByteArray &method, const QByteArray &extra = {},
    const QByteArray &body = {}, const QByteArray &contentType = {})
{
    const QByteArray cseq = QByteArray::number(++call.cseq);
    QByteArray frame = method + " sip:alice@ua.invalid;transport=ws SIP/2.0\r\n";
    frame += "Via: SIP/2.0/WSS pbx.invalid;branch=z9hG4bK" + call.callId + cseq + "\r\n";
    frame += "From: \"Front Desk\" <sip:" + call.caller + "@localhost>;tag=pbxtag\r\n";
    frame += "To: <sip:alice@localhost>" + (call.toTag.isEmpty() ? QByteArray() : ";tag=" + call.toTag) + "\r\n";
    frame += "Call-ID: " + call.callId + "\r\n";
    frame += "CSeq: " + cseq + ' ' + method + "\r\n";
    frame += "Contact: <sip:" + call.caller + "@pbx.invalid;transport=ws>\r\n" + extra;
    if (!body.isEmpty()) {
        frame += "Content-Type: " + contentType + "\r\n";
    }
    return frame + "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

// What a Replaces header names to take the call over: its Call-ID and both of its tags.
inline QByteArray replacesOf(const PbxCall &call)
{
    return call.callId + ";to-tag=" + call.toTag + ";from-tag=pbxtag";
}

// A report on the transfer asked for by `refer`.
inline QByteArray referNotify(
    PbxCall &call, const SipMessage &refer, const QByteArray &subscriptionState, const QByteArray &sipfrag)
{
    return pbxRequest(call, "NOTIFY",
        "Event: refer;id=" + QByteArray::number(refer.cseq()) + "\r\nSubscription-State: " + subscriptionState + "\r\n",
        sipfrag + "\r\n", "message/sipfrag;version=2.0");
}

inline QByteArray responseTo(const SipMessage &request, int status, const char *reason, const QByteArray &extra = {},
    const QByteArray &body = {})
{
    SipMessage response = SipMessage::response(status, QString::fromLatin1(reason));
    for (const char *name : {"Via", "From", "To", "Call-ID", "CSeq"}) {
        response.addHeader(QLatin1String(name), request.header(QLatin1String(name)));
    }
    response.addHeader(QStringLiteral("Contact"), QStringLiteral("<sip:100@pbx.invalid;transport=ws>"));
    for (const QByteArray &line : extra.split('\n')) {
        if (line.contains(':')) {
            response.addHeader(QString::fromUtf8(line.left(line.indexOf(':'))).trimmed(),
                QString::fromUtf8(line.mid(line.indexOf(':') + 1)).trimmed());
        }
    }
    if (!body.isEmpty()) {
        response.setBody(body, QStringLiteral("application/sdp"));
    }
    return response.toBytes();
}

inline QList<SipMessage> requests(const RawSipPeer &peer, const QString &method, const QByteArray &callId)
{
    QList<SipMessage> found;
    for (const SipMessage &message : peer.received) {
        if (message.isRequest() && message.method() == method && message.callId() == QLatin1String(callId)) {
            found << message;
        }
    }
    return found;
}

// The text of the failure an engine operation ended with.
inline QString failureText(const std::exception_ptr &failure)
{
    if (!failure) {
        return QStringLiteral("(none)");
    }
    try {
        std::rethrow_exception(failure);
    } catch (const AppFailure &error) {
        return error.message().value_or(QString());
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    } catch (...) { }
    return QStringLiteral("(unknown)");
}

// The engine registered at a PBX that the test plays by hand over a real WSS connection.
struct ScriptedPbx
{
    RawSipPeer peer;
    std::unique_ptr<EngineParty> alice;
    PbxCall first; // the PBX's first call, answered by the engine
    QString error; // what went wrong on the way there, if anything did
    QByteArray grantedExpires; // the registration's expiry in the PBX's answer; the one asked for when empty
    // When set, the engine's re-INVITEs (holds of its lines) are answered with this status while the PBX waits for
    // something else; 200 comes with an answer that keeps the media as it is.
    int reinviteAnswer = 0;
    QSet<QByteArray> answeredReinvites;

    explicit ScriptedPbx(const QString &folder, const QByteArray &granted = {}) : grantedExpires(granted)
    {
        error = start(folder);
        if (error.isEmpty()) {
            first = call("pbx-call-1", "100");
            if (!alice->lineIs(CallState::confirmed)) {
                error = QStringLiteral("the engine did not answer the call");
            }
        }
    }

    QString start(const QString &folder)
    {
        QString error;
        if (!peer.listen(&error)) {
            return error;
        }
        alice = std::make_unique<EngineParty>(folder, QStringLiteral("alice"), 440, peer.caFile());
        auto registering = alice->engine->registerAccount(
            EngineParty::credentials(peer.url(), QStringLiteral("alice"), QStringLiteral("alicepw")));
        if (!peer.waitForClient(10000) || !QTest::qWaitFor([this] { return !peer.received.isEmpty(); }, 10000)) {
            return QStringLiteral("the engine did not register");
        }
        answerRegister(peer.received.takeFirst());
        if (!QTest::qWaitFor([this] { return alice->state() == RegistrationState::registered; }, 5000)) {
            return QStringLiteral("the engine did not take the registration");
        }
        return {};
    }

    // The engine signs off with an un-REGISTER, answered as its REGISTER was, so nothing of it is left waiting.
    ~ScriptedPbx()
    {
        if (!alice || !alice->engine || !alice->engine->userAgent()->isConnected()) {
            return;
        }
        Running leaving(alice->engine->unregister());
        (void)QTest::qWaitFor(
            [this, &leaving] {
                for (qsizetype i = 0; i < peer.received.size(); ++i) {
                    if (peer.received.at(i).isRequest() && peer.received.at(i).method() == u"REGISTER") {
                        answerRegister(peer.received.takeAt(i));
                        break;
                    }
                }
                return leaving.done();
            },
            5000);
    }

    void answerRegister(const SipMessage &reg)
    {
        SipMessage registered = SipMessage::response(200, QStringLiteral("OK"));
        for (const char *name : {"Via", "From", "To", "Call-ID", "CSeq", "Contact"}) {
            registered.addHeader(QLatin1String(name), reg.header(QLatin1String(name)));
        }
        if (!grantedExpires.isEmpty() && reg.header("Expires") != u"0") {
            kit::sip::NameAddr contact = kit::sip::NameAddr::parse(reg.header("Contact"));
            contact.setParam(QStringLiteral("expires"), QString::fromLatin1(grantedExpires));
            registered.setHeader(QStringLiteral("Contact"), contact.toString());
        }
        peer.send(registered.toBytes());
    }

    // The PBX calls the engine from `caller` (with `extra` headers); the engine answers it when `answer`, else its
    // tag is the one of its ringing answer. The line's id is the Call-ID.
    PbxCall call(const QByteArray &callId, const QByteArray &caller, bool answer = true, const QByteArray &extra = {})
    {
        PbxCall call {callId, caller, {}, 0};
        const int lines = alice->lines().size();
        peer.send(pbxRequest(call, "INVITE", extra, kPbxOffer, "application/sdp"));
        if (!QTest::qWaitFor([&] { return alice->lines().size() > lines; }, 5000)) {
            return call;
        }
        if (!answer) {
            if (QTest::qWaitFor([&] { return peer.response(QString::fromLatin1(callId), 180).has_value(); }, 5000)) {
                call.toTag = kit::sip::NameAddr::parse(peer.response(QString::fromLatin1(callId), 180)->header("To"))
                                 .param("tag")
                                 .toUtf8();
            }
            return call;
        }
        finish(alice->engine->answer(QString::fromLatin1(callId)));
        if (!QTest::qWaitFor([&] { return peer.response(QString::fromLatin1(callId), 200).has_value(); }, 10000)) {
            return call;
        }
        call.toTag = kit::sip::NameAddr::parse(peer.response(QString::fromLatin1(callId), 200)->header("To"))
                         .param("tag")
                         .toUtf8();
        peer.send(pbxRequest(call, "ACK"));
        (void)QTest::qWaitFor([&] { return alice->lineIs(CallState::confirmed, lines); }, 5000);
        return call;
    }

    // The engine's next REFER on that call, once it came.
    std::optional<SipMessage> nextRefer(const PbxCall &call, int seen)
    {
        if (!QTest::qWaitFor([&] { return requests(peer, "REFER", call.callId).size() > seen; }, 5000)) {
            return std::nullopt;
        }
        return requests(peer, "REFER", call.callId).at(seen);
    }

    // The engine transfers `call` to `target` and the PBX accepts (202): the REFER, once the engine's operation has
    // ended; nothing when no REFER came or the operation did not end.
    std::optional<SipMessage> acceptedBlindTransfer(const PbxCall &call, const QString &target)
    {
        const int seen = int(requests(peer, "REFER", call.callId).size());
        Running transferring(alice->engine->blindTransfer(QString::fromLatin1(call.callId), target));
        const auto refer = nextRefer(call, seen);
        if (!refer) {
            return std::nullopt;
        }
        peer.send(responseTo(*refer, 202, "Accepted"));
        if (!QTest::qWaitFor([&] { return transferring.done(); }, 5000)) {
            return std::nullopt;
        }
        return refer;
    }

    // The PBX places the new call `taking`, which takes over the dialog that `replaces` names (an INVITE with
    // Replaces).
    void sendReplacing(PbxCall &taking, const QByteArray &replaces)
    {
        peer.send(pbxRequest(taking, "INVITE", "Replaces: " + replaces + "\r\n", kPbxOffer, "application/sdp"));
    }

    // The same, then the engine's final answer to that INVITE once it came.
    std::optional<SipMessage> takeOver(PbxCall &taking, const QByteArray &replaces)
    {
        sendReplacing(taking, replaces);
        return finalAnswer(taking, QStringLiteral("INVITE"), 10000);
    }

    // The engine's re-INVITEs not answered yet, answered with reinviteAnswer (when set).
    void answerReinvites()
    {
        if (reinviteAnswer == 0) {
            return;
        }
        for (qsizetype i = 0; i < peer.received.size(); ++i) {
            const SipMessage m = peer.received.at(i);
            const QByteArray key = m.callId().toUtf8() + ' ' + QByteArray::number(m.cseq());
            if (m.isRequest() && m.method() == u"INVITE"
                && !kit::sip::NameAddr::parse(m.header("To")).param("tag").isEmpty()
                && !answeredReinvites.contains(key)) {
                answeredReinvites.insert(key);
                peer.send(reinviteAnswer == 200 ? responseTo(m, 200, "OK", {}, kPbxOffer)
                                                : responseTo(m, reinviteAnswer, "Not Acceptable Here"));
            }
        }
    }

    // The engine's final answer to the PBX's latest `method` request on that call, once it came.
    std::optional<SipMessage> finalAnswer(const PbxCall &call, const QString &method, int timeoutMs = 5000)
    {
        const quint32 cseq = quint32(call.cseq);
        std::optional<SipMessage> found;
        (void)QTest::qWaitFor(
            [&] {
                answerReinvites();
                for (const SipMessage &m : std::as_const(peer.received)) {
                    if (!m.isRequest() && m.status() >= 200 && m.callId() == QLatin1String(call.callId)
                        && m.cseq() == cseq && m.cseqMethod() == method) {
                        found = m;
                        return true;
                    }
                }
                return false;
            },
            timeoutMs);
        return found;
    }

    // Whatever the engine did in answer to the frames sent so far has reached the PBX: an OPTIONS round trip on the
    // same connection.
    bool settled(PbxCall &call)
    {
        peer.send(pbxRequest(call, "OPTIONS"));
        const QByteArray cseq = QByteArray::number(call.cseq);
        return QTest::qWaitFor(
            [&] {
                answerReinvites();
                return std::any_of(peer.received.cbegin(), peer.received.cend(), [&](const SipMessage &m) {
                    return !m.isRequest() && m.cseqMethod() == u"OPTIONS" && m.callId() == QLatin1String(call.callId)
                        && m.cseq() == cseq.toUInt();
                });
            },
            5000);
    }
};

} // namespace tervanis::test

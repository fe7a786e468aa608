/*
 * Feeds fixed SIP frames, URIs, addresses, status lines, digest challenges and SDP texts to the
 * parsing and rewriting functions and compares what comes back, with no socket or server involved.
 * Most slots come in pairs: the one ending in _data fills a table, and Qt Test runs its partner
 * once for each row, handing over the columns through QFETCH by name. Tables that mix accepted and
 * refused input mark a refusal with a value no good row uses, such as an empty string, 0 or -1.
 * The SDP slots have no table; they chain the rewriting functions on one description and check
 * both what was changed and what had to stay. The slots share nothing but the two constants at the
 * top, so they can run alone and in any order.
 */
#include "kit/sip_ws/sdp_adapter.h"
#include "kit/sip_ws/sip_digest.h"
#include "kit/sip_ws/sip_message.h"

#include <QTest>
#include <QElapsedTimer>

using namespace kit::sip;

namespace {

// One frame that packs several hard cases together: two Via values on one line, the compact names
// f, t and i for From, To and Call-ID, a comma inside a quoted display name, a Subject folded onto
// a second line, and five bytes after the body. Content-Length 4 covers just "v=0" and its LF, so
// EXTRA must not reach the body. Changing any of these lines takes a case away from the tests that
// parse it.
const QByteArray invite = "INVITE sip:bob@example.com SIP/2.0\r\n"
                          "Via: SIP/2.0/WSS df7jal23ls0d.invalid;branch=z9hG4bKnashds7, SIP/2.0/TLS proxy;branch=z9hG4bK2\r\n"
                          "f: \"Alice, A.\" <sip:alice@example.com>;tag=1928301774\r\n"
                          "t: <sip:bob@example.com>\r\n"
                          "i: a84b4c76e66710\r\n"
                          "CSeq: 314159 INVITE\r\n"
                          "Contact: <sip:alice@df7jal23ls0d.invalid;transport=ws>\r\n"
                          "Subject: a folded\r\n"
                          "  header\r\n"
                          "Content-Type: application/sdp\r\n"
                          "Content-Length: 4\r\n\r\n"
                          "v=0\nEXTRA";

// Payload types 0 and 8 have no rtpmap and the section has no a=mid, which are the gaps the
// adapter has to cope with. The direction stands in the audio section, not at the session level.
const QByteArray pbxOffer = "v=0\r\n"
                            "o=pbx 1 1 IN IP4 10.0.0.1\r\n"
                            "s=-\r\n"
                            "c=IN IP4 10.0.0.1\r\n"
                            "t=0 0\r\n"
                            "m=audio 4000 UDP/TLS/RTP/SAVPF 0 8 101\r\n"
                            "a=rtpmap:101 telephone-event/8000\r\n"
                            "a=fmtp:101 0-16\r\n"
                            "a=sendonly\r\n";

} // namespace

// A column name in a _data slot must match the variable name in its partner's QFETCH, and the type
// must match too, since both are looked up at run time and a mismatch shows up as a failing test
// rather than a compile error.
class TestSipMessage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parsesRequestWithCompactFormsAndFolding()
    {
        const auto message = SipMessage::parse(invite);
        QVERIFY(message);
        QVERIFY(message->isRequest());
        QCOMPARE(message->method(), QStringLiteral("INVITE"));
        QCOMPARE(message->callId(), QStringLiteral("a84b4c76e66710"));
        QCOMPARE(message->cseq(), 314159u);
        QCOMPARE(message->cseqMethod(), QStringLiteral("INVITE"));
        // The comma between the two Via values splits them although they share a line, while the
        // comma inside the quoted name of From must not split anything. The lower-case name also
        // shows that header lookup ignores case.
        QCOMPARE(message->headerValues("via").size(), 2);
        QCOMPARE(message->topViaBranch(), QStringLiteral("z9hG4bKnashds7"));
        QCOMPARE(message->header("Subject"), QStringLiteral("a folded header"));
        QCOMPARE(message->body(), QByteArray("v=0\n")); // the body is cut at Content-Length
        // The frame writes this header as "f", so finding it as "From" proves that the compact
        // name was mapped to the long one.
        const NameAddr from = NameAddr::parse(message->header("From"));
        QCOMPARE(from.displayName, QStringLiteral("Alice, A."));
        QCOMPARE(from.uri, QStringLiteral("sip:alice@example.com"));
        QCOMPARE(from.param("tag"), QStringLiteral("1928301774"));
    }

    // The second serialisation is compared with the first and not with the input, because the
    // input cannot come back byte for byte: its surplus bytes after the body are gone once it is
    // parsed.
    void roundTripKeepsWhatWasParsed()
    {
        const auto first = SipMessage::parse(invite);
        QVERIFY(first);
        const auto second = SipMessage::parse(first->toBytes());
        QVERIFY(second);
        QCOMPARE(second->toBytes(), first->toBytes());
        QCOMPARE(second->header("Content-Length"), QStringLiteral("4"));
    }

    void refusesMalformed_data()
    {
        QTest::addColumn<QByteArray>("frame");
        // A complete set of good headers without the closing blank line, which each row adds for
        // itself where it wants one. A row then breaks one thing, so a refusal can be put down to
        // that one fault.
        const QByteArray headers = "Via: SIP/2.0/WSS h.invalid;branch=z9hG4bK1\r\nFrom: <sip:a@b>;tag=1\r\n"
                                   "To: <sip:b@b>\r\nCall-ID: x\r\nCSeq: 1 OPTIONS\r\n";
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("no blank line") << QByteArray("OPTIONS sip:b@b SIP/2.0\r\n" + headers);
        // The length is given because the data starts with a NUL: without it the constructor would
        // stop there and the row would repeat the empty one. Three noise bytes and two CRLF pairs
        // make 7.
        QTest::newRow("binary noise") << QByteArray("\x00\xff\xfe\r\n\r\n", 7);
        QTest::newRow("wrong version") << QByteArray("OPTIONS sip:b@b SIP/3.0\r\n" + headers + "\r\n");
        QTest::newRow("status not a number") << QByteArray("SIP/2.0 2x0 OK\r\n" + headers + "\r\n");
        QTest::newRow("status out of range") << QByteArray("SIP/2.0 999 Odd\r\n" + headers + "\r\n");
        QTest::newRow("header without colon") << QByteArray("OPTIONS sip:b@b SIP/2.0\r\n" + headers + "Bad\r\n\r\n");
        // replace() changes the array it is called on, so it works on a copy and the shared
        // headers stay whole for the rows below.
        QTest::newRow("missing Call-ID")
            << QByteArray("OPTIONS sip:b@b SIP/2.0\r\n" + QByteArray(headers).replace("Call-ID: x\r\n", "") + "\r\n");
        QTest::newRow("CSeq without number")
            << QByteArray("OPTIONS sip:b@b SIP/2.0\r\n" + QByteArray(headers).replace("CSeq: 1", "CSeq: x") + "\r\n");
        // The headers say "CSeq: 1 OPTIONS", so a BYE start line contradicts them.
        QTest::newRow("CSeq method differs") << QByteArray("BYE sip:b@b SIP/2.0\r\n" + headers + "\r\n");
        // The body has 5 bytes where 50 are announced. Too short a body is refused, whereas too
        // long a one is cut, as the INVITE test shows.
        QTest::newRow("Content-Length beyond body")
            << QByteArray("OPTIONS sip:b@b SIP/2.0\r\n" + headers + "Content-Length: 50\r\n\r\nshort");
        QTest::newRow("negative Content-Length")
            << QByteArray("OPTIONS sip:b@b SIP/2.0\r\n" + headers + "Content-Length: -1\r\n\r\n");
        // The value alone is already maxSize bytes long, so the start line and the other headers
        // push the frame past the limit whatever that limit is.
        QTest::newRow("oversize") << QByteArray("OPTIONS sip:b@b SIP/2.0\r\n" + headers + "X: "
                                                + QByteArray(SipMessage::maxSize, 'a') + "\r\n\r\n");
    }

    void refusesMalformed()
    {
        QFETCH(QByteArray, frame);
        QVERIFY(!SipMessage::parse(frame));
    }

    // A line ended by LF alone is told apart (it is answered 400), without the message's lines being cut there.
    void bareLineFeeds_data()
    {
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<bool>("bare");
        QTest::addColumn<QString>("subject");
        const QByteArray start = "OPTIONS sip:b@b SIP/2.0\r\nVia: SIP/2.0/WSS h.invalid;branch=z9hG4bK1\r\n"
                                 "From: <sip:a@b>;tag=1\r\nTo: <sip:b@b>\r\nCall-ID: x\r\nCSeq: 1 OPTIONS\r\n";
        // Just the line ends of the head count: the LF that ends the body line must leave the flag
        // false.
        QTest::newRow("CRLF throughout, LF in the body") << start + "Subject: s\r\n\r\nv=0\n" << false << "s";
        QTest::newRow("a header ended by LF") << start + "Subject: s\nX: 1\r\n\r\n" << true << "s";
        // The text after the LF has no colon, so it is joined to the value with a space, as a
        // folded line would be. In the row above, "X: 1" has the shape of a header and stays out
        // of the Subject.
        QTest::newRow("a header broken by LF") << start + "Subject: s\nsecond\r\n\r\n" << true << "s second";
        // The search text includes "Via" and the CRLF, so it matches the end of the start line and
        // not the "SIP/2.0/WSS" inside the Via header.
        QTest::newRow("the start line ended by LF") << QByteArray(start).replace("SIP/2.0\r\nVia", "SIP/2.0\nVia")
                + "Subject: s\r\n\r\n" << true << "s";
        QTest::newRow("the blank line a lone LF") << start + "Subject: s\r\n\n" << true << "s";
        QTest::newRow("LF alone throughout")
            << QByteArray(start + "Subject: s\r\n\r\n").replace("\r\n", "\n") << true << "s";
    }
    void bareLineFeeds()
    {
        QFETCH(QByteArray, frame);
        QFETCH(bool, bare);
        QFETCH(QString, subject);
        const auto message = SipMessage::parse(frame);
        QVERIFY(message);
        QCOMPARE(message->hasBareLineFeed(), bare);
        QCOMPARE(message->header("Subject"), subject);
        // Reading the Call-ID as well shows that a bare LF elsewhere does not spoil the headers
        // around it.
        QCOMPARE(message->callId(), QStringLiteral("x"));
    }

    void parsesSipUris_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("headers");
        // Port 0 means that the text names no port; the parser does not fill in a default.
        QTest::newRow("plain") << "sip:bob@example.com" << true << "bob" << "example.com" << 0 << "";
        QTest::newRow("port and params") << "sip:100@10.0.0.1:5060;transport=ws" << true << "100" << "10.0.0.1" << 5060
                                         << "";
        // The headers part is expected with its escapes untouched: %3B and %3D must not be
        // decoded, or toString() could not give the same text back.
        QTest::newRow("replaces header") << "sip:carol@h?Replaces=abc%3Bto-tag%3D1" << true << "carol" << "h" << 0
                                         << "Replaces=abc%3Bto-tag%3D1";
        QTest::newRow("ipv6") << "sip:a@[::1]:5062" << true << "a" << "[::1]" << 5062 << "";
        // This parser refuses tel, while parseSingleAddress accepts it in the table further down.
        QTest::newRow("tel scheme") << "tel:+123" << false << "" << "" << 0 << "";
        QTest::newRow("no host") << "sip:bob@" << false << "" << "" << 0 << "";
        QTest::newRow("bad port") << "sip:bob@h:99999" << false << "" << "" << 0 << "";
        QTest::newRow("angle bracket injection") << "sip:bob@h>x" << false << "" << "" << 0 << "";
    }

    void parsesSipUris()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        const auto uri = SipUri::parse(text);
        QCOMPARE(uri.has_value(), valid);
        // Refused rows leave the other columns empty, so they are read for valid ones alone. QTEST
        // compares a value with the column of that name in the current row.
        if (valid) {
            QTEST(uri->user, "user");
            QTEST(uri->host, "host");
            QTEST(uri->port, "port");
            QTEST(uri->headers, "headers");
            // Writing the parsed parts back must give the input exactly, which catches a parameter
            // or an escape that was dropped even though no column names it.
            QCOMPARE(uri->toString(), text);
        }
    }

    // What a peer may ask us to call (a transfer's Refer-To): one well-formed SIP, SIPS or tel address.
    void addressesAPeerMayAskFor_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("uri"); // empty: refused
        QTest::newRow("addr-spec") << "sip:carol@localhost" << "sip:carol@localhost";
        QTest::newRow("name-addr") << "<sip:carol@localhost>" << "sip:carol@localhost";
        // A parameter after the closing bracket belongs to the header and is left out of the URI,
        // so ";x=1" goes. One inside the brackets, like ";transport=tls" in the next row, is part
        // of the URI and stays.
        QTest::newRow("quoted name, parameter") << "\"Carol, Q.\" <sip:carol@localhost>;x=1" << "sip:carol@localhost";
        QTest::newRow("token name, sips, port, parameter")
            << "Carol Q <sips:carol@example.com:5061;transport=tls>" << "sips:carol@example.com:5061;transport=tls";
        QTest::newRow("no user") << "<sip:example.com>" << "sip:example.com";
        QTest::newRow("IPv4 host") << "<sip:carol@127.0.0.1>" << "sip:carol@127.0.0.1";
        QTest::newRow("IPv6 host and port") << "<sip:carol@[::1]:5060>" << "sip:carol@[::1]:5060";
        QTest::newRow("escaped Replaces header")
            << "<sip:carol@h?Replaces=a%40b%3Bto-tag%3D1%3Bfrom-tag%3D2>" << "sip:carol@h?Replaces=a%40b%3Bto-tag%3D1%3Bfrom-tag%3D2";
        QTest::newRow("telephone user") << "<sip:+1555;ext=2@h;user=phone>" << "sip:+1555;ext=2@h;user=phone";
        QTest::newRow("global tel number") << "<tel:+1-555-0100>" << "tel:+1-555-0100";
        QTest::newRow("local tel number with context") << "<tel:7042;phone-context=example.com>"
                                                       << "tel:7042;phone-context=example.com";
        // Without angle brackets what follows ";" belongs to the header.
        QTest::newRow("addr-spec with a header parameter") << "tel:7042;phone-context=example.com" << "tel:7042";
        QTest::newRow("unclosed <") << "<sip:carol@localhost" << "";
        QTest::newRow("> before <") << ">sip:carol@localhost<" << "";
        // The explicit length of 22 carries the text past the NUL. Without it the string would end
        // at "<sip:ca" and be refused for its missing bracket instead.
        QTest::newRow("NUL") << QString::fromUtf8("<sip:ca\0rol@localhost>", 22) << "";
        // QString::fromUtf8 puts a replacement character where the bytes are not valid UTF-8, so
        // the parser sees that character and not the broken byte.
        QTest::newRow("broken UTF-8") << QString::fromUtf8("<sip:ca\xffrol@localhost>") << "";
        QTest::newRow("broken UTF-8 in the name") << QString::fromUtf8("\"\xff\" <sip:carol@localhost>") << "";
        QTest::newRow("non-ASCII user") << QStringLiteral("<sip:jos\u00e9@localhost>") << "";
        QTest::newRow("space in the user") << "<sip:ca rol@localhost>" << "";
        QTest::newRow("[::1 without ]") << "<sip:carol@[::1>" << "";
        QTest::newRow("IPv4 out of range") << "<sip:carol@999.1.1.1>" << "";
        QTest::newRow("label ending in -") << "<sip:carol@bad-.example>" << "";
        QTest::newRow("host label with _ (as PBXs name hosts)") << "<sip:1002@pbx_1.corp.local>"
                                                                << "sip:1002@pbx_1.corp.local";
        QTest::newRow("unescaped @ in the Call-ID of a Replaces header")
            << "<sip:1002@h?Replaces=abc@10.0.0.1%3Bto-tag%3D1%3Bfrom-tag%3D2>"
            << "sip:1002@h?Replaces=abc@10.0.0.1%3Bto-tag%3D1%3Bfrom-tag%3D2";
        // The line break stays escaped as %0D%0A in the expected URI. Decoding it here would put a
        // real line break into whatever header the URI is written to.
        QTest::newRow("unescaped @ and a line break in a Replaces header")
            << "<sip:1002@h?Replaces=abc@h%0D%0AX:1%3Bto-tag%3D1%3Bfrom-tag%3D2>"
            << "sip:1002@h?Replaces=abc@h%0D%0AX:1%3Bto-tag%3D1%3Bfrom-tag%3D2";
        QTest::newRow("unescaped < in a Replaces header") << "<sip:1002@h?Replaces=a<b%3Bto-tag%3D1>"
                                                          << "";
        QTest::newRow("_ with a space in the host") << "<sip:1002@pbx_1 .corp>"
                                                    << "";
        QTest::newRow("empty host") << "<sip:carol@>" << "";
        QTest::newRow("empty user") << "<sip:@localhost>" << "";
        QTest::newRow("bad escape") << "<sip:ca%zzrol@localhost>" << "";
        QTest::newRow("parameter without name") << "<sip:carol@localhost;=x>" << "";
        QTest::newRow("header without value") << "<sip:carol@localhost?Replaces>" << "";
        QTest::newRow("two addresses") << "<sip:carol@localhost>, <sip:dave@localhost>" << "";
        QTest::newRow("two angle pairs") << "<sip:carol@localhost> <sip:dave@localhost>" << "";
        QTest::newRow("text after the address") << "<sip:carol@localhost> junk" << "";
        QTest::newRow("unclosed quote") << "\"Carol <sip:carol@localhost>" << "";
        QTest::newRow("60 kB user part") << "<sip:" + QString(60000, 'a') + "@localhost>" << "";
        // This row and the next pin the limit from both sides: 257 characters are refused and 256
        // accepted.
        QTest::newRow("257-character user part") << "<sip:" + QString(257, 'a') + "@localhost>" << "";
        QTest::newRow("256-character user part") << "<sip:" + QString(256, 'a') + "@localhost>"
                                                 << "sip:" + QString(256, 'a') + "@localhost";
        QTest::newRow("http address") << "<http://localhost/carol>" << "";
        QTest::newRow("tel without digits") << "<tel:+-->" << "";
        QTest::newRow("tel with a letter") << "<tel:+1555x>" << "";
    }
    void addressesAPeerMayAskFor()
    {
        QFETCH(QString, text);
        QFETCH(QString, uri);
        const auto address = parseSingleAddress(text);
        // An empty uri column stands for a refusal, so having a result must agree exactly with the
        // column being filled.
        QCOMPARE(address.has_value(), !uri.isEmpty());
        if (address) {
            QCOMPARE(address->uri, uri);
            // The two functions must agree: a URI taken out of an address has to pass the check
            // for a bare URI as well.
            QVERIFY(isWellFormedUri(uri));
        }
    }

    void statusLines_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("status"); // 0: not a status line
        QTest::newRow("200 OK") << "SIP/2.0 200 OK" << 200;
        QTest::newRow("100 Trying") << "SIP/2.0 100 Trying" << 100;
        // An empty reason after the space is accepted, and so is a line that ends right after the
        // three digits. Anything but a space in fourth place is refused, as "2000" and "200OK"
        // show.
        QTest::newRow("699, empty reason") << "SIP/2.0 699 " << 699;
        QTest::newRow("99999") << "SIP/2.0 99999 Odd" << 0;
        QTest::newRow("700") << "SIP/2.0 700 Odd" << 0;
        // The accepted range is 100 to 699. The row has three digits, so it is the value 99 that
        // rules it out, not the length.
        QTest::newRow("099") << "SIP/2.0 099 Odd" << 0;
        QTest::newRow("-200") << "SIP/2.0 -200 Odd" << 0;
        // "+20" fills three places and a lenient number parser would read it as 20, so the places
        // have to be checked as digits.
        QTest::newRow("+20") << "SIP/2.0 +20 Odd" << 0;
        QTest::newRow("1") << "SIP/2.0 1 Odd" << 0;
        QTest::newRow("2001") << "SIP/2.0 2001 OK" << 0;
        QTest::newRow("no reason phrase, no space after the status") << "SIP/2.0 200" << 200;
        QTest::newRow("a fourth digit instead of the space") << "SIP/2.0 2000" << 0;
        QTest::newRow("a letter instead of the space") << "SIP/2.0 200OK" << 0;
        QTest::newRow("other version") << "SIP/3.0 200 OK" << 0;
        QTest::newRow("leading space") << " SIP/2.0 200 OK" << 0;
        QTest::newRow("garbage") << "garbage" << 0;
    }
    void statusLines()
    {
        QFETCH(QString, line);
        QFETCH(int, status);
        const auto parsed = parseStatusLine(line);
        // 0 can stand for a refused line because no accepted status is below 100.
        QCOMPARE(parsed ? parsed->first : 0, status);
    }

    void deltaSecondsAreHeldToTheirMaximum_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("seconds"); // -1: not a delta-seconds value
        QTest::newRow("600") << "600" << 600;
        QTest::newRow("blanks around") << " 90 " << 90;
        QTest::newRow("the maximum") << "86400" << 86400;
        QTest::newRow("7 digits past the maximum") << "4295000" << 86400;
        // 4294967297 is 2^32 + 1, so arithmetic that wrapped at 32 bits would give 1 second
        // instead of the maximum. The 25 digits of the next row do not fit in 64 bits either, and
        // they too must end at 86400 rather than count as malformed.
        QTest::newRow("10 digits") << "4294967297" << 86400;
        QTest::newRow("25 digits") << QString(25, '9') << 86400;
        QTest::newRow("negative") << "-5" << -1;
        QTest::newRow("plus sign") << "+5" << -1;
        QTest::newRow("letters after") << "12a" << -1;
        QTest::newRow("empty") << "" << -1;
    }
    void deltaSecondsAreHeldToTheirMaximum()
    {
        QFETCH(QString, text);
        QFETCH(int, seconds);
        // Too large a number is lowered to the maximum, but a malformed one gives no value at all.
        // The -1 put in its place cannot be mistaken for a result, since signs are refused.
        QCOMPARE(deltaSeconds(text, 86400).value_or(-1), seconds);
    }

    void digestAnswersChallenges_data()
    {
        QTest::addColumn<QString>("challenge");
        // An empty response means that no Authorization value may be produced for the challenge.
        QTest::addColumn<QString>("response");
        // RFC 2617 section 3.5 example (with the SIP method and URI swapped in: hashes computed independently).
        QTest::newRow("qop auth, MD5")
            << R"(Digest realm="testrealm@host.com", qop="auth,auth-int", nonce="dcd98b7102dd2f0e8b11d0f600bfb0c093", opaque="5ccc069c403ebaf9f0171e9517f40e41")"
            << "6629fae49393a05397450978507c4ef1";
        // The realm and nonce are those of the row above, yet the hash differs: with qop=auth the
        // digest also covers the nonce count, the cnonce and the qop value, and without qop it
        // leaves them out.
        QTest::newRow("no qop") << R"(Digest realm="testrealm@host.com", nonce="dcd98b7102dd2f0e8b11d0f600bfb0c093")"
                                << "670fd8c2df070c60b045671b8b24ff02";
        // The first row offers auth beside auth-int and gets an answer; with auth-int alone there
        // is nothing to choose and the result is empty.
        QTest::newRow("auth-int only") << R"(Digest realm="r", nonce="n", qop="auth-int")" << "";
        QTest::newRow("unknown algorithm") << R"(Digest realm="r", nonce="n", algorithm=SHA-512-256)" << "";
        QTest::newRow("not digest") << R"(Basic realm="r")" << "";
        QTest::newRow("no nonce") << R"(Digest realm="r")" << "";
    }

    void digestAnswersChallenges()
    {
        QFETCH(QString, challenge);
        QFETCH(QString, response);
        // The method, URI, credentials, nonce count and cnonce are the same for all rows. The
        // cnonce is passed in rather than drawn at random, which is what makes a fixed expected
        // hash possible.
        const QString header
            = digestAuthorization(challenge, "GET", "/dir/index.html", {"Mufasa", "Circle Of Life"}, 1, "0a4f113b");
        if (response.isEmpty()) {
            QVERIFY(header.isEmpty());
        } else {
            QVERIFY2(header.contains("response=\"" + response + '"'), qPrintable(header));
            QVERIFY(header.startsWith("Digest username=\"Mufasa\""));
        }
    }

    void sdpAdapterFixesPbxOffers()
    {
        const QByteArray fixed = sdp::withMids(pbxOffer);
        QVERIFY(fixed.contains("a=mid:0\r\n"));
        QCOMPARE(sdp::withMids(fixed), fixed); // idempotent
        QCOMPARE(sdp::direction(pbxOffer), sdp::Direction::SendOnly);
        const QByteArray resumed = sdp::withDirection(pbxOffer, sdp::Direction::SendRecv);
        QCOMPARE(sdp::direction(resumed), sdp::Direction::SendRecv);
        // The old direction line has to go and not just be joined by the new one, or the section
        // would state two directions.
        QVERIFY(!resumed.contains("a=sendonly"));
        const QList<sdp::Codec> codecs = sdp::codecs(pbxOffer);
        // The count of 3 includes telephone-event, which comes from its rtpmap line.
        QCOMPARE(codecs.size(), 3); // PCMU and PCMA have static payload types without rtpmap
        QCOMPARE(codecs[0].name, QStringLiteral("PCMU"));
        QCOMPARE(codecs[1].name, QStringLiteral("PCMA"));
        QCOMPARE(sdp::telephoneEvent(pbxOffer, 8000)->payloadType, 101);
        // The clock rate must match as well: the offer has telephone-event at 8000, so asking for
        // 48000 finds nothing.
        QVERIFY(!sdp::telephoneEvent(pbxOffer, 48000));
    }

    // Every section of a description is rewritten, and only what belongs to it.
    void sdpAdapterRewritesEachSection()
    {
        // The three sections differ in their mid on purpose: the first has an empty one, the
        // second has "v1" and the third has none. Payload type 96 means Opus in the audio section
        // and VP8 in the video section, so a rewrite that ignores section borders would be
        // noticed.
        const QByteArray offer = "v=0\r\no=x 1 1 IN IP4 1.1.1.1\r\ns=-\r\na=sendonly\r\nt=0 0\r\n"
                                 "m=audio 4000 RTP/AVP 0 8 96 101\r\na=rtpmap:96 opus/48000/2\r\n"
                                 "a=rtpmap:96 OPUS/48000/2\r\na=rtpmap:101 telephone-event/8000\r\na=fmtp:101 0-16\r\n"
                                 "a=rtcp-fb:96 nack\r\na=mid:\r\n"
                                 "m=video 0 RTP/AVP 96\r\na=mid:v1\r\na=recvonly\r\na=rtpmap:96 VP8/90000\r\n"
                                 "m=audio 0 RTP/AVP 0\r\n";
        // An empty mid is filled in place, an existing one is kept and a missing one is added at
        // the end of its section. The number is the section's position counted from 0, so the
        // third section gets 2 although just two mids were assigned.
        QCOMPARE(sdp::withMids(offer),
            QByteArray("v=0\r\no=x 1 1 IN IP4 1.1.1.1\r\ns=-\r\na=sendonly\r\nt=0 0\r\n"
                       "m=audio 4000 RTP/AVP 0 8 96 101\r\na=rtpmap:96 opus/48000/2\r\n"
                       "a=rtpmap:96 OPUS/48000/2\r\na=rtpmap:101 telephone-event/8000\r\na=fmtp:101 0-16\r\n"
                       "a=rtcp-fb:96 nack\r\na=mid:0\r\n"
                       "m=video 0 RTP/AVP 96\r\na=mid:v1\r\na=recvonly\r\na=rtpmap:96 VP8/90000\r\n"
                       "m=audio 0 RTP/AVP 0\r\na=mid:2\r\n"));
        // The first audio section says nothing: the session level does.
        QCOMPARE(sdp::direction(offer), sdp::Direction::SendOnly);
        const QByteArray resumed = sdp::withDirection(offer, sdp::Direction::SendRecv);
        // Three is one for each section: the session-level a=sendonly is removed without a
        // replacement there, and the sections that had no direction of their own gain one.
        QCOMPARE(resumed.count("a=sendrecv\r\n"), 3);
        QVERIFY(!resumed.contains("a=sendonly") && !resumed.contains("a=recvonly"));
        QVERIFY(resumed.contains("a=rtpmap:96 VP8/90000\r\na=sendrecv\r\nm=audio 0 RTP/AVP 0\r\na=sendrecv\r\n"));
        const QList<sdp::Codec> codecs = sdp::codecs(offer);
        // The four are types 0, 8, 96 and 101 of the first audio section. The video section's 96
        // is not mixed in, so index 2 is Opus.
        QCOMPARE(codecs.size(), 4);
        QCOMPARE(codecs[2].name, QStringLiteral("OPUS")); // the later rtpmap of a type wins
        QCOMPARE(codecs[2].channels, 2);
        QCOMPARE(sdp::telephoneEvent(offer, 8000)->payloadType, 101);
        // Dropping a type takes its number off the m= line and removes its rtpmap, fmtp and
        // rtcp-fb lines with it; a leftover line would describe a type that is no longer offered.
        const QByteArray narrowed = sdp::withPayloadTypes(offer, {0, 101});
        QVERIFY(narrowed.contains("m=audio 4000 RTP/AVP 0 101\r\na=rtpmap:101 telephone-event/8000\r\na=fmtp:101"));
        QVERIFY(!narrowed.contains("opus") && !narrowed.contains("nack"));
        QVERIFY(narrowed.contains("a=rtpmap:96 VP8/90000")); // another section's lines stay
    }

    // A peer may write its DTLS and ICE attributes once for the session; webrtcbin reads them per section.
    void sdpAdapterCopiesSessionTransportIntoEachSection()
    {
        const QByteArray offer = "v=0\r\no=x 1 1 IN IP4 1.1.1.1\r\ns=-\r\nt=0 0\r\na=setup:actpass\r\n"
                                 "a=fingerprint:sha-256 AA\r\na=fingerprint:sha-1 BB\r\na=ice-ufrag:u\r\na=ice-pwd:p\r\n"
                                 "m=audio 9 UDP/TLS/RTP/SAVPF 0\r\na=mid:0\r\n"
                                 "m=video 9 UDP/TLS/RTP/SAVPF 96\r\na=mid:1\r\na=setup:passive\r\n";
        // A section's own attribute wins, so the video section keeps a=setup:passive and gains the
        // other three. Of the two session fingerprints the first alone is copied. The copies go to
        // the end of the section in session order, and the session lines themselves stay.
        QCOMPARE(sdp::withMediaLevelTransport(offer),
            QByteArray("v=0\r\no=x 1 1 IN IP4 1.1.1.1\r\ns=-\r\nt=0 0\r\na=setup:actpass\r\n"
                       "a=fingerprint:sha-256 AA\r\na=fingerprint:sha-1 BB\r\na=ice-ufrag:u\r\na=ice-pwd:p\r\n"
                       "m=audio 9 UDP/TLS/RTP/SAVPF 0\r\na=mid:0\r\na=setup:actpass\r\n"
                       "a=fingerprint:sha-256 AA\r\na=ice-ufrag:u\r\na=ice-pwd:p\r\n"
                       "m=video 9 UDP/TLS/RTP/SAVPF 96\r\na=mid:1\r\na=setup:passive\r\n"
                       "a=fingerprint:sha-256 AA\r\na=ice-ufrag:u\r\na=ice-pwd:p\r\n"));
        // Repeats at the session level and thousands of sections cost one copy per section, in one pass.
        QByteArray large = "v=0\r\ns=-\r\nt=0 0\r\n" + QByteArray("a=ice-ufrag:u\r\n").repeated(5000);
        // The session level has 5000 equal lines and there are 5000 sections. One copy each gives
        // 5000 + 5000 = 10000 lines, where copying every repeat into every section would give 25
        // million more.
        large += QByteArray("m=audio 9 RTP/AVP 0\r\n").repeated(5000);
        QElapsedTimer clock;
        clock.start();
        const QByteArray copied = sdp::withMediaLevelTransport(large);
        QCOMPARE(copied.count("a=ice-ufrag:u\r\n"), 10000);
        // The time limit is there to catch work that grows with lines times sections; the count
        // above would not show it.
        QVERIFY2(clock.elapsed() < 500, qPrintable(QString::number(clock.elapsed())));
    }

    void sdpAdapterRestoresWhatWebrtcbinDrops()
    {
        const QByteArray answer = "v=0\r\no=- 77 0 IN IP4 0.0.0.0\r\ns=-\r\nt=0 0\r\nm=audio 9 UDP/TLS/RTP/SAVPF 0\r\n"
                                  "c=IN IP4 0.0.0.0\r\na=rtpmap:0 PCMU/8000\r\na=mid:0\r\na=sendrecv\r\n";
        const QByteArray withDtmf = sdp::withTelephoneEvent(answer, 101, 8000);
        QVERIFY(withDtmf.contains("m=audio 9 UDP/TLS/RTP/SAVPF 0 101\r\n"));
        QVERIFY(withDtmf.contains("a=rtpmap:101 telephone-event/8000\r\na=fmtp:101 0-16\r\n"));
        // Adding the same event again must change nothing, so a caller need not know whether it is
        // already there.
        QCOMPARE(sdp::withTelephoneEvent(withDtmf, 101, 8000), withDtmf);
        // Candidates are held without the leading "a=", which is added on writing and taken off on
        // reading; the comparison with candidates() below relies on that.
        const QStringList gathered{"candidate:1 1 UDP 2015363327 127.0.0.1 40000 typ host"};
        const QByteArray filled = sdp::withCandidates(withDtmf, gathered);
        QVERIFY(filled.contains("a=candidate:1 1 UDP 2015363327 127.0.0.1 40000 typ host\r\n"));
        QVERIFY(filled.contains("c=IN IP4 127.0.0.1\r\n"));
        QVERIFY(filled.contains("m=audio 40000 "));
        QCOMPARE(sdp::candidates(filled), gathered);
        const QByteArray own = sdp::withOrigin(filled, 5, 2);
        QVERIFY(own.contains("o=- 5 2 IN IP4 0.0.0.0\r\n"));
        QVERIFY(!own.contains("o=- 77"));
    }
};

// Starts the tests with a QCoreApplication, so they need no display.
QTEST_GUILESS_MAIN(TestSipMessage)
#include "tst_sip_message.moc"

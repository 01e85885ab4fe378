#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <optional>
#include <vector>

#include "../settings/SettingsWidgetTestSupport.h"
#include "async/TaskHandle.h"
#include "ui/QtMainExecutor.h"
#include "ui/SystemHttpsPosting.h"
#include "ui/models/HTTPFeedbackClient.h"

// The feedback client over real TLS against scripted servers on 127.0.0.1 (and nowhere else), with a
// certificate made for the test.
namespace quorvane {
namespace {

constexpr int kWaitMs = 20'000;

// A self-signed certificate for IP 127.0.0.1, made once in a temporary folder.
struct TestCertificate {
    QTemporaryDir folder;
    QSslCertificate certificate;
    QSslKey key;

    TestCertificate() {
        QProcess openssl;
        openssl.setWorkingDirectory(folder.path());
        openssl.start(QStringLiteral("openssl"),
                      {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                       "-keyout", "key.pem", "-out", "cert.pem", "-days", "2", "-subj", "/CN=127.0.0.1",
                       "-addext", "subjectAltName=IP:127.0.0.1"});
        openssl.waitForFinished(kWaitMs);
        QFile certFile(folder.filePath("cert.pem"));
        QFile keyFile(folder.filePath("key.pem"));
        if (certFile.open(QIODevice::ReadOnly)) certificate = QSslCertificate(certFile.readAll(), QSsl::Pem);
        if (keyFile.open(QIODevice::ReadOnly)) key = QSslKey(keyFile.readAll(), QSsl::Ec, QSsl::Pem);
    }

    static const TestCertificate& shared() {
        static TestCertificate instance;
        return instance;
    }
};

// An HTTPS server on 127.0.0.1 that answers every complete request with one scripted response.
class ScriptedServer {
public:
    ScriptedServer() {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setLocalCertificate(TestCertificate::shared().certificate);
        tls.setPrivateKey(TestCertificate::shared().key);
        tls.setPeerVerifyMode(QSslSocket::VerifyNone);
        server_.setSslConfiguration(tls);
        QObject::connect(&server_, &QTcpServer::pendingConnectionAvailable, [this] { accept(); });
        server_.listen(QHostAddress::LocalHost, 0);
    }

    QString base() const { return QStringLiteral("https://127.0.0.1:%1").arg(server_.serverPort()); }

    // `response` is sent whole after the request; `streamed` body bytes follow it in chunks as the client
    // takes them.
    QByteArray response;
    qint64 streamed = 0;
    bool silent = false;

    int connections = 0;
    QByteArray request;
    bool requestComplete = false;
    bool disconnected = false;

private:
    void accept() {
        while (auto* socket = qobject_cast<QSslSocket*>(server_.nextPendingConnection())) {
            ++connections;
            QObject::connect(socket, &QIODevice::readyRead, socket, [this, socket] { read(*socket); });
            QObject::connect(socket, &QIODevice::bytesWritten, socket, [this, socket] { feed(*socket); });
            QObject::connect(socket, &QAbstractSocket::disconnected, socket, [this, socket] {
                disconnected = true;
                socket->deleteLater();
            });
        }
    }

    void read(QSslSocket& socket) {
        request += socket.readAll();
        const auto end = request.indexOf("\r\n\r\n");
        if (end < 0 || requestComplete) return;
        const auto lengthAt = request.toLower().indexOf("content-length:");
        const auto length =
            lengthAt < 0 ? 0
                         : request.mid(lengthAt + 15, request.indexOf("\r\n", lengthAt) - lengthAt - 15)
                               .trimmed()
                               .toLongLong();
        if (request.size() < end + 4 + length) return;
        requestComplete = true;
        if (silent) return;
        socket.write(response);
        feed(socket);
    }

    void feed(QSslSocket& socket) {
        if (!requestComplete || silent) return;
        while (sentStream_ < streamed && socket.bytesToWrite() < 64 * 1024) {
            const qint64 chunk = std::min<qint64>(16 * 1024, streamed - sentStream_);
            socket.write(QByteArray(chunk, 'x'));
            sentStream_ += chunk;
        }
    }

    QSslServer server_;
    qint64 sentStream_ = 0;
};

QByteArray answer(int status, const QByteArray& body, const QByteArray& extraHeaders = {}) {
    return "HTTP/1.1 " + QByteArray::number(status) +
           " Status\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) +
           "\r\n" + extraHeaders + "\r\n" + body;
}

Task<void> storeResult(Task<FeedbackSendResult> task, std::optional<FeedbackSendResult>& out) {
    out = co_await std::move(task);
}

class FeedbackHttpsTest : public ::testing::Test {
protected:
    void SetUp() override {
        settingsTestApplication();
        ASSERT_FALSE(TestCertificate::shared().certificate.isNull()) << "openssl made no certificate";
        trusted.setCaCertificates({TestCertificate::shared().certificate});
    }

    // An aborted exchange can leave Qt's HTTP thread tidying up when the application object goes, and
    // what it holds then leaks; ending the manager after each test, while the application lives, waits
    // for that thread. The next test makes a new one.
    void TearDown() override { delete &sharedNetworkAccess(); }

    std::optional<FeedbackSendResult> send(const QString& base, QSslConfiguration tls,
                                           HTTPFeedbackClient::Timeouts timeouts = {}) {
        SystemHttpsPosting https(sharedNetworkAccess(), std::move(tls));
        HTTPFeedbackClient client(HTTPFeedbackClient::serviceBaseURL(base.toStdString()), https, timeouts);
        std::optional<FeedbackSendResult> result;
        auto handle = spawn(executor, storeResult(client.send(request), result));
        EXPECT_TRUE(QTest::qWaitFor([&] { return handle.isDone(); }, kWaitMs));
        return result;
    }

    QObject receiver;
    QtMainExecutor executor{receiver};
    QSslConfiguration trusted = QSslConfiguration::defaultConfiguration();
    FeedbackRequest request{.requestID = *Uuid::parse("886313E1-3B8A-5372-9B90-0C9AEE199E5D"),
                            .category = FeedbackDraft::Category::idea,
                            .message = "More layouts",
                            .appVersion = std::nullopt,
                            .osVersion = std::nullopt};
};

TEST_F(FeedbackHttpsTest, ScriptedAnswersMapToTheirOutcomes) {
    using E = FeedbackError;
    const auto failed = FeedbackSendResult::failed;
    struct Case {
        const char* name;
        QByteArray response;
        FeedbackSendResult expected;
        qint64 streamed = 0;
        bool closedEarly = false;
    };
    const QByteArray headOnly =
        "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n";
    const Case cases[] = {
        {"accepted", answer(200, R"({"accepted":true})"), FeedbackSendResult::accepted()},
        {"not accepted", answer(200, R"({"accepted":false})"), failed(E::invalidResponse)},
        {"empty object", answer(200, "{}"), failed(E::invalidResponse)},
        {"accepted as text", answer(200, R"({"accepted":"yes"})"), failed(E::invalidResponse)},
        {"rate limited", answer(429, R"({"error":"rate_limited"})"), failed(E::rateLimited)},
        {"429 without code", answer(429, "{}"), failed(E::unavailable)},
        {"conflict", answer(409, R"({"error":"request_conflict"})"), failed(E::requestConflict)},
        {"409 without code", answer(409, "{}"), failed(E::unavailable)},
        {"invalid request", answer(400, R"({"error":"invalid_request"})"), failed(E::invalidRequest)},
        {"400 without code", answer(400, "{}"), failed(E::unavailable)},
        {"500 empty", answer(500, ""), failed(E::invalidResponse)},
        {"500 with a code", answer(500, R"({"error":"rate_limited"})"), failed(E::unavailable)},
        // The announced length alone ends it: the server never sends the body.
        {"1025 bytes announced", "HTTP/1.1 200 OK\r\nContent-Length: 1025\r\n\r\n",
         failed(E::invalidResponse), 0, true},
        // Without a length, the 1025th byte ends it although the server keeps the connection open.
        {"1025 bytes without a length", headOnly, failed(E::invalidResponse), 1025, true},
        {"10 MB announced", answer(200, QByteArray(10 * 1024 * 1024, ' ')), failed(E::invalidResponse), 0,
         true},
        {"10 MB streamed without a length", headOnly, failed(E::invalidResponse), 10 * 1024 * 1024, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServer server;
        server.response = c.response;
        server.streamed = c.streamed;
        EXPECT_EQ(send(server.base(), trusted), c.expected);
        EXPECT_TRUE(server.requestComplete);
        // The server never closes; a client that kept reading, or kept the connection, would not either.
        if (c.closedEarly) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return server.disconnected; }, kWaitMs));
        }
    }
}

TEST_F(FeedbackHttpsTest, TheRequestCarriesTheWireHeadersAndJson) {
    ScriptedServer server;
    server.response = answer(200, R"({"accepted":true})");
    ASSERT_EQ(send(server.base() + "/api/", trusted), FeedbackSendResult::accepted());
    const auto head = server.request.left(server.request.indexOf("\r\n\r\n")).toLower();
    EXPECT_TRUE(server.request.startsWith("POST /api/v1/feedback HTTP/1.1\r\n"))
        << server.request.constData();
    EXPECT_TRUE(head.contains("\r\ncontent-type: application/json"));
    EXPECT_TRUE(head.contains("\r\nuser-agent: quorvane\r\n"));
    EXPECT_TRUE(server.request.endsWith(QByteArray::fromStdString(request.json())));
}

TEST_F(FeedbackHttpsTest, ARedirectIsNotFollowed) {
    ScriptedServer second;
    ScriptedServer first;
    first.response = answer(302, "{}", "Location: " + second.base().toUtf8() + "/v1/feedback\r\n");
    EXPECT_EQ(send(first.base(), trusted), FeedbackSendResult::failed(FeedbackError::unavailable));
    QCoreApplication::processEvents();
    EXPECT_EQ(second.connections, 0);
}

TEST_F(FeedbackHttpsTest, RefusedAddressesOpenNoConnection) {
    ScriptedServer server;
    const auto port = server.base().section(':', -1);
    for (const QString& base :
         {"http://127.0.0.1:" + port, "https://user:secret@127.0.0.1:" + port, QString()}) {
        SCOPED_TRACE(base.toStdString());
        EXPECT_EQ(send(base, trusted), FeedbackSendResult::failed(FeedbackError::invalidConfiguration));
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(server.connections, 0);
}

TEST_F(FeedbackHttpsTest, TheSystemCaSetRefusesTheTestCertificate) {
    ScriptedServer server;
    server.response = answer(200, R"({"accepted":true})");
    EXPECT_EQ(send(server.base(), QSslConfiguration::defaultConfiguration()),
              FeedbackSendResult::failed(FeedbackError::unavailable));
    EXPECT_FALSE(server.requestComplete);
}

TEST_F(FeedbackHttpsTest, ASilentServerTimesOut) {
    using namespace std::chrono_literals;
    for (const auto& timeouts : {HTTPFeedbackClient::Timeouts{.transfer = 300ms, .exchange = 60s},
                                 HTTPFeedbackClient::Timeouts{.transfer = 15s, .exchange = 300ms}}) {
        ScriptedServer server;
        server.silent = true;
        EXPECT_EQ(send(server.base(), trusted, timeouts),
                  FeedbackSendResult::failed(FeedbackError::unavailable));
    }
}

TEST_F(FeedbackHttpsTest, CancellingMidTransferEndsAsCancelledAndClosesTheConnection) {
    ScriptedServer server;
    server.silent = true;
    SystemHttpsPosting https(sharedNetworkAccess(), trusted);
    HTTPFeedbackClient client(HTTPFeedbackClient::serviceBaseURL(server.base().toStdString()), https);
    std::optional<FeedbackSendResult> result;
    auto handle = spawn(executor, storeResult(client.send(request), result));
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.requestComplete; }, kWaitMs));
    handle.cancel();
    ASSERT_TRUE(QTest::qWaitFor([&] { return handle.isDone(); }, kWaitMs));
    EXPECT_EQ(result, FeedbackSendResult::cancelled());
    EXPECT_TRUE(QTest::qWaitFor([&] { return server.disconnected; }, kWaitMs));
}

}  // namespace
}  // namespace quorvane

/*
 * Sends one HTTPS POST through Qt's network classes and turns its signals into a single awaited
 * result: a response, a failure or a cancellation. The reply's handlers, the deadline timer and
 * the cancellation handler share one Exchange; they record why a transfer is being stopped and
 * then abort the reply. Each of these ways out leads to the reply's finished signal, where the
 * result is worked out and the waiting coroutine resumed. A flag must therefore be set before the
 * abort that it explains.
 */
#include "ui/SystemHttpsPosting.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <chrono>
#include <memory>

#include "async/OneShot.h"
#include "async/TaskContext.h"

namespace quorvane {
namespace {

// Rounds up, so a short positive duration does not become zero: 300 microseconds gives 1 ms. Zero
// would turn Qt's transfer timeout off.
std::chrono::milliseconds milliseconds(Duration duration) {
    return std::chrono::ceil<std::chrono::milliseconds>(duration);
}

// One transfer's progress, shared by the reply's handlers and the cancellation handler.
struct Exchange {
    // Becomes null when Qt deletes the reply, so handlers test it before use.
    QPointer<QNetworkReply> reply;
    std::size_t cap = 0;
    std::string body;
    bool exceedsCap = false;
    bool cancelled = false;
    bool timedOut = false;
    bool finished = false;
    OneShot<HttpsPostResult> done;

    // Stops reading as soon as the announced or received body passes the cap.
    void stopOverCap() {
        // Set before the abort, which can run the finished handler before it returns; result()
        // needs the flag to tell a capped response from a failed one.
        exceedsCap = true;
        if (reply) reply->abort();
    }

    void readAvailable() {
        if (!reply || exceedsCap) return;
        // Asks for one byte more than the cap allows, which is how an overrun is noticed. With a
        // cap of 10 and 8 bytes held it reads up to 3; if 3 arrive, the body is 11 long, is cut to
        // 10 and the transfer stops. A body of exactly 10 passes.
        const QByteArray chunk = reply->read(static_cast<qint64>(cap + 1 - body.size()));
        body.append(chunk.constData(), static_cast<std::size_t>(chunk.size()));
        if (body.size() > cap) {
            body.resize(cap);
            stopOverCap();
        }
    }

    void checkAnnouncedLength() {
        if (!reply || exceedsCap) return;
        // Ends an oversized reply before its body is read. Without a usable length header, the
        // count in readAvailable decides.
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toULongLong() > cap) stopOverCap();
    }

    HttpsPostResult result() const {
        // The reasons recorded here come before the reply's own state, because an abort leaves an
        // error code that does not say who asked for it. A deadline that passes in mid-body is
        // thus a failure even though a status had arrived.
        if (cancelled) return HttpsPostResult::cancelled();
        if (timedOut || !reply) return HttpsPostResult::failed();
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // A reply cut short by the cap still carries the status it announced.
        const bool isResponse = status.isValid() && (reply->error() == QNetworkReply::NoError || exceedsCap ||
                                                     reply->error() >= QNetworkReply::ContentAccessDenied);
        if (!isResponse) return HttpsPostResult::failed();
        return HttpsPostResult{
            .kind = HttpsPostResult::Kind::response,
            .response = HttpsPostResponse{.status = status.toInt(),
                                          .finalURL = reply->url().toString().toStdString(),
                                          .body = body,
                                          .bodyExceedsCap = exceedsCap}};
    }
};

}  // namespace

// The application owns the manager and deletes it. The QPointer then turns null, so a call under a
// later application creates a new one instead of using a dead pointer.
QNetworkAccessManager& sharedNetworkAccess() {
    static QPointer<QNetworkAccessManager> network;
    if (!network) network = new QNetworkAccessManager(QCoreApplication::instance());
    return *network;
}

SystemHttpsPosting::SystemHttpsPosting(QNetworkAccessManager& network, QSslConfiguration tls)
    : network_(network), tls_(std::move(tls)) {}

Task<HttpsPostResult> SystemHttpsPosting::post(HttpsPostRequest request) {
    const CancellationToken token = co_await currentCancellationToken();
    if (token.isCancelled()) co_return HttpsPostResult::cancelled();

    QNetworkRequest message(QUrl(QString::fromStdString(request.url), QUrl::StrictMode));
    // A redirect is handed back as a response with its 3xx status, so the body and headers are not
    // sent on to another address.
    message.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    message.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    message.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    // Limits how long the transfer may stall without progress, while the deadline timer below
    // limits the whole exchange. This abort sets no flag and ends as a failure through the reply's
    // error code.
    message.setTransferTimeout(static_cast<int>(milliseconds(request.transferTimeout).count()));
    message.setSslConfiguration(tls_);
    for (const auto& [name, value] : request.headers) {
        message.setRawHeader(QByteArray::fromStdString(name), QByteArray::fromStdString(value));
    }

    auto exchange = std::make_shared<Exchange>();
    exchange->cap = request.responseBodyCap;
    QNetworkReply* reply = network_.post(message, QByteArray::fromStdString(request.body));
    exchange->reply = reply;
    // Qt buffers no more than the cap and one byte beyond it on our behalf.
    reply->setReadBufferSize(static_cast<qint64>(request.responseBodyCap + 1));

    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply,
                     [exchange] { exchange->checkAnnouncedLength(); });
    QObject::connect(reply, &QIODevice::readyRead, reply, [exchange] { exchange->readAvailable(); });
    QObject::connect(reply, &QNetworkReply::finished, reply, [exchange] {
        // Collects bytes still buffered at the end before the result is built. `finished` is set
        // before the coroutine resumes, so a cancellation from then on does nothing.
        exchange->readAvailable();
        exchange->finished = true;
        exchange->done.resume(exchange->result());
        // Deferred because this runs inside the reply's own signal.
        exchange->reply->deleteLater();
    });
    // A child of the reply, so it cannot fire once the reply is deleted.
    auto* deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    QObject::connect(deadline, &QTimer::timeout, reply, [exchange] {
        exchange->timedOut = true;
        if (exchange->reply) exchange->reply->abort();
    });
    deadline->start(milliseconds(request.exchangeDeadline));

    // Cancellation comes from the main thread, where the reply lives.
    CancellationRegistration registration = token.onCancel([exchange] {
        if (exchange->finished || !exchange->reply) return;
        exchange->cancelled = true;
        exchange->reply->abort();
    });
    HttpsPostResult result = co_await exchange->done;
    // Drops the cancellation handler and its share of the Exchange once the result is in.
    registration.reset();
    co_return result;
}

}  // namespace quorvane

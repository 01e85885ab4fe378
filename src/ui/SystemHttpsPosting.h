#pragma once

#include <QSslConfiguration>

#include "platform/HttpsPosting.h"

class QNetworkAccessManager;

namespace quorvane {

// The process's one network access manager, owned by the application object.
QNetworkAccessManager& sharedNetworkAccess();

// HTTPS POSTs through Qt Network: peers verified against `tls`'s CA set (the system store by default),
// certificate errors never ignored, the response body streamed against its cap. Main thread.
class SystemHttpsPosting final : public HttpsPosting {
public:
    explicit SystemHttpsPosting(QNetworkAccessManager& network,
                                QSslConfiguration tls = QSslConfiguration::defaultConfiguration());

    Task<HttpsPostResult> post(HttpsPostRequest request) override;

private:
    QNetworkAccessManager& network_;
    QSslConfiguration tls_;
};

}  // namespace quorvane

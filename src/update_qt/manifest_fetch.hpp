#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <nlohmann/json.hpp>

class QNetworkReply;

namespace clearvane {

// Names the environment variable that points the update check at a test server. Only
// loopback addresses are taken from it.
inline constexpr const char* UPDATE_MANIFEST_URL_ENV = "CLEARVANE_UPDATE_MANIFEST_URL";

// True for an https address with a host, and for an http address whose host is a loopback
// address (test servers). Everything else is never fetched or opened.
bool update_address_allowed(const QUrl& url);
bool is_loopback_host(const QString& host);

// The manifest address: the build setting, or the environment's loopback address.
QString update_manifest_address();

// Either the manifest object or the failure's message.
struct ManifestResult {
    std::optional<nlohmann::ordered_json> manifest;
    std::string error;
};

// One GET of the update manifest on the owner's thread, through Qt's asynchronous client:
// "Accept: application/json", "User-Agent: Clearvane/{version}", certificates verified,
// redirects followed only to allowed addresses and never from https to http, the body capped
// at UPDATE_MANIFEST_MAX_BYTES and the whole exchange at the time-out. Deleting the request
// abandons it; its callback then never runs.
class ManifestRequest : public QObject {
    Q_OBJECT
  public:
    using Done = std::function<void(ManifestResult)>;

    explicit ManifestRequest(QObject* parent = nullptr);
    ~ManifestRequest() override;

    // `done` runs exactly once, later, on this object's thread. One request per object.
    void start(const QString& url, std::chrono::milliseconds timeout, Done done);
    bool running() const { return static_cast<bool>(done_); }

  private:
    void on_ready_read();
    void on_meta_data();
    void on_redirected(const QUrl& target);
    void on_finished();
    // Ends the exchange with our own message instead of the client's.
    void fail(const QString& message);
    void deliver(ManifestResult result);

    QNetworkAccessManager manager_;
    QPointer<QNetworkReply> reply_;
    QTimer deadline_;
    QByteArray body_;
    QString failure_;
    std::chrono::milliseconds timeout_{0};
    Done done_;
};

// Starts a request owned by `parent`.
ManifestRequest* fetch_update_manifest(QObject* parent, const QString& url,
                                       std::chrono::milliseconds timeout,
                                       ManifestRequest::Done done);

}  // namespace clearvane

/*
 * Fetches the update manifest with Qt's network client and hands the caller either the parsed
 * object or an error text. start() checks the address, sends the GET and connects the reply's
 * signals; the handlers gather the body, watch its size and rule on redirects. A time-out, an
 * oversized body or a refused redirect goes through fail(), which aborts the reply so that
 * on_finished() does the ending. From there deliver() runs the callback, which may delete the
 * request.
 */
#include "update_qt/manifest_fetch.hpp"

#include <utility>

#include <QHostAddress>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QtGlobal>
#if QT_CONFIG(ssl)
#include <QSslConfiguration>
#include <QSslSocket>
#endif

#include "storage/app_info.hpp"
#include "update/update_check.hpp"

namespace clearvane {

namespace {

// A longer chain ends in Qt's own error, reported through errorString().
constexpr int MAX_REDIRECTS = 10;

QString seconds_text(std::chrono::milliseconds timeout) {
    // Six significant digits without trailing zeros: 10000 ms reads "10" and 1500 ms reads "1.5".
    return QString::number(static_cast<double>(timeout.count()) / 1000.0, 'g', 6);
}

}  // namespace

bool is_loopback_host(const QString& host) {
    if (host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0) return true;
    // No name lookup is made: a host name other than localhost gives a null address and is
    // refused, wherever it would resolve.
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

bool update_address_allowed(const QUrl& url) {
    if (!url.isValid() || url.host().isEmpty()) return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QStringLiteral("https")) return true;
    return scheme == QStringLiteral("http") && is_loopback_host(url.host());
}

QString update_manifest_address() {
    const QString override_text = qEnvironmentVariable(UPDATE_MANIFEST_URL_ENV).trimmed();
    if (!override_text.isEmpty()) {
        const QUrl url(override_text, QUrl::StrictMode);
        // Both tests are needed, since the first alone also accepts https to any host. A refused
        // value is logged and the build's address is used.
        if (update_address_allowed(url) && is_loopback_host(url.host())) return override_text;
        qWarning("%s ignored: only loopback addresses are accepted", UPDATE_MANIFEST_URL_ENV);
    }
    // The size is passed along because a string_view need not end in a null character.
    return QString::fromUtf8(UPDATE_MANIFEST_URL.data(),
                             static_cast<qsizetype>(UPDATE_MANIFEST_URL.size()));
}

ManifestRequest::ManifestRequest(QObject* parent) : QObject(parent) {
    deadline_.setSingleShot(true);
    // timeout_ is read when the timer fires, so this one connection serves whatever time-out
    // start() is given.
    connect(&deadline_, &QTimer::timeout, this, [this] {
        fail(QStringLiteral("The update server did not answer within %1 seconds.")
                 .arg(seconds_text(timeout_)));
    });
}

ManifestRequest::~ManifestRequest() {
    done_ = nullptr;
    if (reply_) {
        // Disconnected first, because abort() emits finished() at once and would enter
        // on_finished() during destruction.
        reply_->disconnect(this);
        reply_->abort();
        delete reply_;
    }
}

void ManifestRequest::start(const QString& url_text, std::chrono::milliseconds timeout, Done done) {
    done_ = std::move(done);
    timeout_ = timeout;
    const QUrl url(url_text, QUrl::StrictMode);
    if (!update_address_allowed(url)) {
        // Plain http would let anyone on the path rewrite the answer.
        const QString message =
            QStringLiteral("Update manifest address must be an https address: %1").arg(url_text);
        // The zero timer makes the callback run after start() has returned, as it does for a sent
        // request. With this object as context, deleting it cancels the call.
        QTimer::singleShot(0, this, [this, message] {
            deliver({std::nullopt, message.toStdString()});
        });
        return;
    }

    QNetworkRequest request(url);
    request.setRawHeader("Accept", "application/json");
    request.setRawHeader("User-Agent",
                         QByteArray("Clearvane/") + QByteArray::fromStdString(APP_VERSION));
    // Qt holds each redirect until redirectAllowed() is emitted, which on_redirected() does for
    // accepted targets.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(MAX_REDIRECTS);
#if QT_CONFIG(ssl)
    if (url.scheme().compare(QStringLiteral("https"), Qt::CaseInsensitive) == 0) {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
        request.setSslConfiguration(tls);
    }
#endif
    // A proxy must not stand between the program and a server on this machine.
    if (is_loopback_host(url.host())) manager_.setProxy(QNetworkProxy::NoProxy);

    body_.clear();
    failure_.clear();
    reply_ = manager_.get(request);
    reply_->setReadBufferSize(static_cast<qint64>(UPDATE_MANIFEST_MAX_BYTES) + 1);
    connect(reply_, &QNetworkReply::readyRead, this, &ManifestRequest::on_ready_read);
    connect(reply_, &QNetworkReply::metaDataChanged, this, &ManifestRequest::on_meta_data);
    connect(reply_, &QNetworkReply::redirected, this, &ManifestRequest::on_redirected);
    connect(reply_, &QNetworkReply::finished, this, &ManifestRequest::on_finished);
    // Started once and not renewed by progress, so redirects and a slow body share the one
    // time-out.
    deadline_.start(timeout);
}

void ManifestRequest::on_meta_data() {
    // Refuses by the announced length before the body is gathered. The header may be absent, so
    // on_ready_read() counts the bytes as well.
    const QVariant length = reply_->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid() && length.toLongLong() > static_cast<qint64>(UPDATE_MANIFEST_MAX_BYTES)) {
        fail(QStringLiteral("Update server sent a manifest larger than 1 MiB."));
    }
}

void ManifestRequest::on_ready_read() {
    body_ += reply_->readAll();
    // A body of exactly 1048576 bytes still passes.
    if (body_.size() > static_cast<qsizetype>(UPDATE_MANIFEST_MAX_BYTES)) {
        fail(QStringLiteral("Update server sent a manifest larger than 1 MiB."));
    }
}

void ManifestRequest::on_redirected(const QUrl& target) {
    const QUrl from = reply_->url();
    const QUrl to = from.resolved(target);
    // update_address_allowed() accepts http to a loopback host, so a step from https to such an
    // address is caught by this test alone.
    const bool downgrade =
        from.scheme().compare(QStringLiteral("https"), Qt::CaseInsensitive) == 0 &&
        to.scheme().compare(QStringLiteral("https"), Qt::CaseInsensitive) != 0;
    if (!update_address_allowed(to) || downgrade) {
        fail(QStringLiteral("Update server redirected to an address that is not allowed: %1")
                 .arg(to.toString()));
        return;
    }
    emit reply_->redirectAllowed();
}

void ManifestRequest::fail(const QString& message) {
    // The first failure keeps its message, and a time-out after the end finds no reply.
    if (!reply_ || !failure_.isEmpty()) return;
    // Must be set before abort(), which runs on_finished() before it returns. The callback may
    // delete this object in that call, so callers touch no member after fail().
    failure_ = message;
    reply_->abort();  // finishes the reply, which delivers the failure
}

void ManifestRequest::on_finished() {
    QNetworkReply* reply = reply_;
    if (reply == nullptr) return;
    deadline_.stop();
    // The reply is let go before the callback can delete this object. It is still emitting its
    // signal, hence deleteLater().
    reply->disconnect(this);
    reply_ = nullptr;
    reply->deleteLater();

    ManifestResult result;
    // Looked at first, since an aborted reply also reports an error and its text would replace
    // ours.
    if (!failure_.isEmpty()) {
        result.error = failure_.toStdString();
    } else if (reply->error() != QNetworkReply::NoError) {
        result.error = reply->errorString().toStdString();
    } else {
        // Takes the bytes that came after the last readyRead, so the size is tested again.
        body_ += reply->readAll();
        if (body_.size() > static_cast<qsizetype>(UPDATE_MANIFEST_MAX_BYTES)) {
            result.error = "Update server sent a manifest larger than 1 MiB.";
        } else {
            try {
                result.manifest = parse_update_manifest(body_.toStdString());
            } catch (const UpdateCheckError& error) {
                result.error = error.what();
            }
        }
    }
    body_.clear();
    deliver(std::move(result));
}

void ManifestRequest::deliver(ManifestResult result) {
    if (!done_) return;
    // Moved to a local so that the callable survives deletion of this object, and running() is
    // already false while it runs.
    Done done = std::move(done_);
    done_ = nullptr;
    done(std::move(result));  // may delete this object: touch nothing after it
}

ManifestRequest* fetch_update_manifest(QObject* parent, const QString& url,
                                       std::chrono::milliseconds timeout,
                                       ManifestRequest::Done done) {
    // The parent owns the request, which stays alive after delivery until it or its parent is
    // deleted.
    auto* request = new ManifestRequest(parent);
    request->start(url, timeout, std::move(done));
    return request;
}

}  // namespace clearvane

/*
 * Runs ManifestRequest against real local servers and checks what the caller gets back: a parsed
 * manifest or an error text. Most tests register answers on the fixture's server, call fetch(),
 * which turns the event loop until the callback fires, and then look at the result and at what the
 * server recorded. A TLS server with a self-signed certificate covers the certificate check. The
 * last tests cover the rules for which addresses may be used, without any transfer.
 */
#include "update_qt/manifest_fetch.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#ifndef _WIN32
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#endif
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>

#include "http_test_server.hpp"
#include "storage/app_info.hpp"
#include "support/qt_wait.hpp"
#include "support/temp_tree.hpp"
#include "update/update_check.hpp"

namespace clearvane::testing {
namespace {

using namespace std::chrono_literals;

// Starts one request and waits for its answer, checking the callback's contract on the way: it
// must not run inside start(), not even for an address refused at once, and it must run exactly
// once. The lambda refers to locals, which stay alive because the request is destroyed before
// them.
ManifestResult fetch(const QString& url, std::chrono::milliseconds timeout = 5s) {
    std::optional<ManifestResult> answer;
    int calls = 0;
    ManifestRequest request;
    request.start(url, timeout, [&](ManifestResult result) {
        ++calls;
        answer = std::move(result);
    });
    EXPECT_FALSE(answer.has_value()) << "answered before returning to the event loop";
    EXPECT_TRUE(wait_until([&] { return answer.has_value(); })) << "no answer";
    // A second answer would show up here.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(calls, 1);
    // If no answer came, a failure result is returned, so the calling test goes on with its own
    // checks instead of reading an empty optional.
    return answer.value_or(ManifestResult{std::nullopt, "no answer"});
}

#ifndef _WIN32
// A certificate for 127.0.0.1 that nobody vouches for, with its key, in PEM form.
std::pair<QByteArray, QByteArray> self_signed_identity() {
    // Collects what a PEM writer produces in a memory BIO. The data pointer belongs to the BIO, so
    // the bytes are copied into the QByteArray before the BIO is freed.
    auto pem_of = [](auto write) {
        BIO* bio = BIO_new(BIO_s_mem());
        write(bio);
        char* data = nullptr;
        const long size = BIO_get_mem_data(bio, &data);
        QByteArray pem(data, static_cast<qsizetype>(size));
        BIO_free(bio);
        return pem;
    };
    EVP_PKEY* key = EVP_RSA_gen(2048);
    X509* cert = X509_new();
    // The field counts from zero, so 2 stands for X.509 version 3.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    // Valid from an hour ago until an hour from now, so the dates give no reason to refuse it.
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    // Issuer and subject are the same name and the certificate is signed with its own key, which
    // makes it self-signed. The signature covers the fields set above, so signing has to come
    // last.
    X509_set_issuer_name(cert, name);
    X509_sign(cert, key, EVP_sha256());
    const QByteArray cert_pem = pem_of([cert](BIO* bio) { PEM_write_bio_X509(bio, cert); });
    const QByteArray key_pem = pem_of([key](BIO* bio) {
        PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
    });
    // The certificate holds its own reference to the key, so both are released here.
    X509_free(cert);
    EVP_PKEY_free(key);
    return {cert_pem, key_pem};
}
#endif

// Gives each test a fresh server on its own port, so request and connection counts start at zero.
class ManifestFetchTest : public ::testing::Test {
  protected:
    QCoreApplication& app = core_app();  // before the server, which needs the event loop
    HttpTestServer server;
};

// Pins what goes over the wire: one connection with one GET, the JSON accept header, and a user
// agent built from the running version.
TEST_F(ManifestFetchTest, OneGetWithTheTwoHeaders) {
    server.set_json("/updates/windows-stable.json", R"({"latest_version": "1.2.0"})");
    const ManifestResult result = fetch(server.url("/updates/windows-stable.json"));
    ASSERT_TRUE(result.manifest.has_value()) << result.error;
    EXPECT_EQ((*result.manifest)["latest_version"], "1.2.0");

    ASSERT_EQ(server.requests().size(), 1u);
    const HttpTestServer::Request& request = server.requests()[0];
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.path, "/updates/windows-stable.json");
    // The server stores header names in lower case, so the lookup does not depend on how the
    // client spells them.
    EXPECT_EQ(request.headers.at("accept"), "application/json");
    EXPECT_EQ(request.headers.at("user-agent").toStdString(), "Clearvane/" + APP_VERSION);
    EXPECT_EQ(server.connections(), 1);
}

// Every answer of the server and what the check makes of it.
TEST_F(ManifestFetchTest, ServerAnswers) {
    const QByteArray html =
        "<!DOCTYPE html>\n<html><head><title>Service maintenance</title>"
        "</head><body><p>" +
        QByteArray(400, 'm') + "</p></body></html>";
    server.set_json("/manifest.json", R"({"version": "2.0"})");
    HttpTestServer::Response page;
    page.headers = {{"Content-Type", "text/html"}};
    page.body = html;
    server.set_response("/html", page);
    server.set_json("/array", R"([{"latest_version": "9.0"}])");
    server.set_json("/bom", "\xEF\xBB\xBF{\"latest_version\": \"9.0\"}");
    server.set_json("/empty", "");
    // One Response serves two redirects. set_response() takes it by value, so changing the header
    // afterwards leaves the first one as it was. The first target is relative and stays on this
    // server; the second is plain http on another host and must be refused.
    HttpTestServer::Response moved;
    moved.status = 302;
    moved.reason = "Found";
    moved.headers = {{"Location", "/manifest.json"}};
    server.set_response("/redirect", moved);
    moved.headers = {{"Location", "http://updates.example.com/manifest.json"}};
    server.set_response("/redirect-away", moved);
    HttpTestServer::Response error;
    error.status = 500;
    error.reason = "Internal Server Error";
    // A perfectly good manifest under status 500: the status has to win over the body.
    error.body = R"({"latest_version": "9.0"})";
    server.set_response("/broken", error);

    struct Case {
        const char* path;
        std::string latest;  // empty: fails with `error`
        std::string error;
    };
    const std::string invalid = "Update server returned invalid JSON: ";
    const Case cases[] = {
        {"/manifest.json", "2.0", ""},
        {"/redirect", "2.0", ""},
        {"/html", "", invalid + html.left(160).toStdString()},
        {"/array", "", "Update server returned an unexpected manifest format."},
        {"/bom", "", invalid + "\xEF\xBB\xBF{\"latest_version\": \"9.0\"}"},
        {"/empty", "", invalid},
        {"/redirect-away", "",
         "Update server redirected to an address that is not allowed: "
         "http://updates.example.com/manifest.json"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const ManifestResult result = fetch(server.url(QString::fromLatin1(c.path)));
        if (c.latest.empty()) {
            EXPECT_FALSE(result.manifest.has_value());
            EXPECT_EQ(result.error, c.error);
        } else {
            ASSERT_TRUE(result.manifest.has_value()) << result.error;
            // fetch() returns the manifest as it was sent, so the key is version, as in the served
            // JSON; the fallback from latest_version belongs to a later step.
            EXPECT_EQ((*result.manifest)["version"], c.latest);
        }
    }

    // HTTP error statuses fail with the client's own text, whatever the body holds.
    for (const char* path : {"/not-there", "/broken"}) {
        const ManifestResult result = fetch(server.url(QString::fromLatin1(path)));
        EXPECT_FALSE(result.manifest.has_value()) << path;
        // The error must name the address that failed, which is recognised here by its path.
        EXPECT_NE(result.error.find(path), std::string::npos) << result.error;
    }
    const ManifestResult missing = fetch(server.url("/not-there"));
    EXPECT_NE(missing.error.find("Not Found"), std::string::npos) << missing.error;
}

// The same body of more than 5 MiB is served in two ways. With a Content-Length the excess can be
// seen from the header; without one it shows only as the bytes come in. Both must end in the same
// message.
TEST_F(ManifestFetchTest, LargeBodiesAreRefusedWithoutReadingThemWhole) {
    const QByteArray five_mib =
        "{\"latest_version\": \"1.0\", \"pad\": \"" + QByteArray(5 * 1024 * 1024, 'x') + "\"}";
    HttpTestServer::Response huge;
    huge.headers = {{"Content-Type", "application/json"}};
    huge.body = five_mib;
    server.set_response("/announced", huge);
    huge.omit_length = true;
    server.set_response("/streamed", huge);
    // Just at the limit still reads.
    HttpTestServer::Response limit;
    limit.body = "{\"latest_version\": \"1.0\", \"pad\": \"\"}";
    // Fills the pad string to hit the limit exactly. The frame is 36 bytes, so the limit minus 36
    // letters go in two places before the end, just inside the closing quote and brace.
    limit.body.insert(
        limit.body.size() - 2,
        QByteArray(static_cast<qsizetype>(UPDATE_MANIFEST_MAX_BYTES) - limit.body.size(), 'y'));
    server.set_response("/limit", limit);

    for (const char* path : {"/announced", "/streamed"}) {
        const ManifestResult result = fetch(server.url(QString::fromLatin1(path)));
        EXPECT_FALSE(result.manifest.has_value()) << path;
        EXPECT_EQ(result.error, "Update server sent a manifest larger than 1 MiB.") << path;
    }
    const ManifestResult at_limit = fetch(server.url("/limit"));
    // The error is cut to 200 characters, so that a failure cannot flood the test output.
    ASSERT_TRUE(at_limit.manifest.has_value()) << at_limit.error.substr(0, 200);
    EXPECT_EQ((*at_limit.manifest)["latest_version"], "1.0");
}

// The server takes the request and stays silent, so the timeout is the one thing that can end it.
// 400 ms must appear in the message as 0.4 seconds.
TEST_F(ManifestFetchTest, SilentServerTimesOut) {
    HttpTestServer::Response silent;
    silent.never_answer = true;
    server.set_response("/silent", silent);
    QElapsedTimer clock;
    clock.start();
    const ManifestResult result = fetch(server.url("/silent"), 400ms);
    EXPECT_FALSE(result.manifest.has_value());
    EXPECT_EQ(result.error, "The update server did not answer within 0.4 seconds.");
    // The lower bound is a little under 400 because timers may fire slightly early. The upper one
    // shows that the given timeout was used and not the 5 seconds that fetch() has by default.
    EXPECT_GE(clock.elapsed(), 350);
    EXPECT_LT(clock.elapsed(), 5000);
}

TEST_F(ManifestFetchTest, NoServerFailsWithTheClientText) {
    QString url;
    {
        // This server exists just long enough to obtain a port. Once the block ends nothing
        // listens there, so the connection attempt should be refused.
        HttpTestServer gone;
        url = gone.url("/manifest.json");
    }
    const ManifestResult result = fetch(url);
    EXPECT_FALSE(result.manifest.has_value());
    EXPECT_FALSE(result.error.empty());
}

// Refused before any connection is made: plain http to another host, other schemes, an https
// address without a host, and an empty one. The error repeats the address as given.
TEST_F(ManifestFetchTest, InsecureAddressesAreNeverFetched) {
    const QString port = QString::number(server.port());
    for (const QString& url :
         {QStringLiteral("http://updates.example.com/manifest.json"),
          "ftp://127.0.0.1:" + port + "/manifest.json", QStringLiteral("file:///etc/passwd"),
          QStringLiteral("https:///no-host.json"), QStringLiteral("")}) {
        const ManifestResult result = fetch(url);
        EXPECT_FALSE(result.manifest.has_value()) << url.toStdString();
        EXPECT_EQ(result.error,
                  "Update manifest address must be an https address: " + url.toStdString());
    }
    EXPECT_EQ(server.connections(), 0);
}

// Deleting a request that is under way must cancel its callback, since the callback may refer to
// things that are gone by then.
TEST_F(ManifestFetchTest, DeletedRequestNeverAnswers) {
    HttpTestServer::Response held;
    held.answer_later = true;
    held.body = R"({"latest_version": "1.0"})";
    server.set_response("/held", held);
    bool answered = false;
    auto request = std::make_unique<ManifestRequest>();
    request->start(server.url("/held"), 5s, [&](ManifestResult) { answered = true; });
    // The server records a request and holds its answer in the same call, so once the count is 1
    // there is an answer to release.
    ASSERT_TRUE(wait_until([&] { return server.requests().size() == 1; }));
    EXPECT_TRUE(request->running());
    // The order matters: the request goes first and the answer is sent afterwards, so it arrives
    // with nobody left to take it.
    request.reset();
    server.release_held();
    // The condition is never true, so this keeps the event loop running for the full time and
    // gives a stray answer its chance to show up.
    wait_until([] { return false; }, 300);
    EXPECT_FALSE(answered);
}

// Certificates are always checked: a server whose certificate nobody vouches for never
// sees the request.
TEST_F(ManifestFetchTest, UntrustedCertificateFailsTheCheck) {
#ifdef _WIN32
    GTEST_SKIP() << "the test server's certificate is made with OpenSSL, which the Windows "
                    "build does not have; SchannelIsTheTlsBackend checks the Windows side";
#else
    if (!QSslSocket::supportsSsl()) GTEST_SKIP() << "no TLS backend in this Qt";
    const auto [cert_pem, key_pem] = self_signed_identity();
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(QSslCertificate(cert_pem, QSsl::Pem));
    tls.setPrivateKey(QSslKey(key_pem, QSsl::Rsa, QSsl::Pem));
    // Unreadable PEM data would give null objects and a handshake that fails for the wrong reason,
    // so both are checked before the server starts.
    ASSERT_FALSE(tls.localCertificate().isNull());
    ASSERT_FALSE(tls.privateKey().isNull());
    QSslServer tls_server;
    tls_server.setSslConfiguration(tls);
    ASSERT_TRUE(tls_server.listen(QHostAddress::LocalHost, 0));
    int handshakes = 0;
    QByteArray received;
    QObject::connect(&tls_server, &QSslServer::startedEncryptionHandshake,
                     [&](QSslSocket*) { ++handshakes; });
    // Gathers whatever the client sends once encryption is up; for a refused certificate this has
    // to stay empty.
    QObject::connect(&tls_server, &QTcpServer::pendingConnectionAvailable, [&] {
        while (QTcpSocket* socket = tls_server.nextPendingConnection()) {
            QObject::connect(socket, &QTcpSocket::readyRead,
                             [&received, socket] { received += socket->readAll(); });
        }
    });

    const ManifestResult result =
        fetch(QStringLiteral("https://127.0.0.1:%1/m.json").arg(tls_server.serverPort()));
    EXPECT_FALSE(result.manifest.has_value());
    EXPECT_NE(result.error.find("SSL"), std::string::npos) << result.error;
    // One handshake proves that the client did reach the server, so the failure is not a plain
    // connection error, and that it did not try again. The empty buffer below shows that the
    // request was not sent.
    EXPECT_EQ(handshakes, 1);
    EXPECT_TRUE(received.isEmpty()) << received.toStdString();
#endif
}

#ifdef _WIN32
// The update check reads HTTPS through the system's own TLS: the Schannel plugin that
// ships beside the program, with certificate checks of the system's trust store.
TEST_F(ManifestFetchTest, SchannelIsTheTlsBackend) {
    // Asserted first, as the name of the backend says little when there is no TLS support.
    ASSERT_TRUE(QSslSocket::supportsSsl()) << "no TLS plugin found beside the program";
    EXPECT_EQ(QSslSocket::activeBackend(), QStringLiteral("schannel"));
}
#endif

// https is allowed for any host in the table, while http is allowed just for the local machine:
// localhost, ::1 and addresses in 127.x.x.x.
TEST(UpdateAddresses, HttpsOrLoopbackOnly) {
    struct Case {
        const char* url;
        bool allowed;
    };
    const Case cases[] = {
        {"https://clearvane.app/updates/windows-stable.json", true},
        {"HTTPS://clearvane.app/x.json", true},
        {"http://127.0.0.1:8080/x.json", true},
        {"http://127.8.9.10/x.json", true},
        {"http://localhost:9000/x.json", true},
        {"http://[::1]:9000/x.json", true},
        {"http://clearvane.app/x.json", false},
        {"http://127.0.0.1.example.com/x.json", false},
        {"http://localhost.example.com/x.json", false},
        {"http://10.0.0.1/x.json", false},
        {"file:///tmp/x.json", false},
        {"javascript:alert(1)", false},
        {"https://", false},
        {"", false},
    };
    for (const Case& c : cases) {
        // Strict parsing makes a malformed address invalid instead of repairing it, so the rule
        // judges the text as it was written.
        EXPECT_EQ(update_address_allowed(QUrl(QString::fromLatin1(c.url), QUrl::StrictMode)),
                  c.allowed)
            << c.url;
    }
}

// The environment variable can redirect the check to the local machine and nowhere else; with
// other values the built-in address is used, without an error.
TEST(UpdateAddresses, EnvironmentOverrideTakesOnlyLoopback) {
    const QString built_in = QString::fromUtf8(UPDATE_MANIFEST_URL.data(),
                                               static_cast<qsizetype>(UPDATE_MANIFEST_URL.size()));
    struct Case {
        const char* value;
        QString expected;
    };
    // This is stricter than the general rule above: https to another host may be fetched, but it
    // is not accepted as an override. An empty value counts as no override.
    const Case cases[] = {
        {"http://127.0.0.1:4567/m.json", QStringLiteral("http://127.0.0.1:4567/m.json")},
        {"https://localhost/m.json", QStringLiteral("https://localhost/m.json")},
        {"https://evil.example.com/m.json", built_in},
        {"http://evil.example.com/m.json", built_in},
        {"file:///tmp/m.json", built_in},
        {"", built_in},
    };
    for (const Case& c : cases) {
        // Lives for one pass of the loop, so the value is in place during the call and does not
        // reach the next case.
        ScopedEnv env(UPDATE_MANIFEST_URL_ENV, c.value);
        EXPECT_EQ(update_manifest_address(), c.expected) << c.value;
    }
}

}  // namespace
}  // namespace clearvane::testing

#pragma once

#include <map>
#include <utility>
#include <vector>

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>

namespace clearvane::testing {

// A small HTTP/1.1 server on 127.0.0.1 for the update check's tests: one canned answer per
// path, every connection and request recorded. Runs on the test's thread, so the test's
// event processing drives it.
class HttpTestServer : public QObject {
    Q_OBJECT
  public:
    struct Response {
        int status = 200;
        QByteArray reason = "OK";
        QList<std::pair<QByteArray, QByteArray>> headers;
        QByteArray body;
        bool never_answer = false;  // keeps the connection open and silent
        bool answer_later = false;  // holds the answer until release_held() is called
        bool omit_length = false;   // no Content-Length: the body ends when the connection does
    };
    struct Request {
        QByteArray method;
        QByteArray path;
        std::map<QByteArray, QByteArray> headers;  // names in lower case
    };

    HttpTestServer();
    ~HttpTestServer() override;

    quint16 port() const { return server_.serverPort(); }
    QString url(const QString& path) const;
    void set_response(const QByteArray& path, Response response);
    // A JSON answer with the right content type.
    void set_json(const QByteArray& path, const QByteArray& body);
    // Sends every held answer now.
    void release_held();

    int connections() const { return connections_; }
    const std::vector<Request>& requests() const { return requests_; }

  private:
    void on_connection();
    void on_data(QTcpSocket* socket);
    void answer(QTcpSocket* socket, const Response& response);

    QTcpServer server_;
    std::map<QByteArray, Response> responses_;
    std::map<QTcpSocket*, QByteArray> pending_;
    std::vector<std::pair<QPointer<QTcpSocket>, Response>> held_;
    std::vector<Request> requests_;
    int connections_ = 0;
};

}  // namespace clearvane::testing

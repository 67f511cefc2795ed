/*
 * Answers HTTP requests with the responses registered by path and records what arrives. A new
 * connection gets a read handler that gathers bytes until the header block is complete, stores the
 * request, and then sends, holds or withholds the answer. Everything runs through Qt signals, so
 * the event loop must be turning for anything to happen.
 */
#include "http_test_server.hpp"

#include <stdexcept>

#include <QHostAddress>

namespace clearvane::testing {

// Port 0 lets the system pick a free one, so servers can exist side by side; port() has the real
// number once listen() succeeds.
HttpTestServer::HttpTestServer() {
    if (!server_.listen(QHostAddress::LocalHost, 0)) {
        throw std::runtime_error("test server could not listen: " +
                                 server_.errorString().toStdString());
    }
    connect(&server_, &QTcpServer::newConnection, this, &HttpTestServer::on_connection);
}

HttpTestServer::~HttpTestServer() {
    server_.close();
}

QString HttpTestServer::url(const QString& path) const {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path);
}

void HttpTestServer::set_response(const QByteArray& path, Response response) {
    responses_[path] = std::move(response);
}

void HttpTestServer::set_json(const QByteArray& path, const QByteArray& body) {
    Response response;
    response.headers = {{"Content-Type", "application/json"}};
    response.body = body;
    set_response(path, response);
}

void HttpTestServer::release_held() {
    // The list is moved out first, so held_ is already empty while the answers go out. A socket
    // deleted in the meantime reads as null and is skipped.
    auto held = std::move(held_);
    held_.clear();
    for (auto& [socket, response] : held) {
        if (!socket) continue;
        response.answer_later = false;
        answer(socket, response);
    }
}

void HttpTestServer::on_connection() {
    // One signal may stand for several waiting connections, hence the loop.
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
        ++connections_;
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { on_data(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            // The buffer goes before the socket does, so a later socket at the same address cannot
            // inherit old bytes.
            pending_.erase(socket);
            socket->deleteLater();
        });
    }
}

void HttpTestServer::on_data(QTcpSocket* socket) {
    QByteArray& buffer = pending_[socket];
    buffer += socket->readAll();
    // A request may arrive in pieces; until the blank line is there, the bytes wait in the buffer
    // for the next call.
    const qsizetype end = buffer.indexOf("\r\n\r\n");
    if (end < 0) return;
    const QList<QByteArray> lines = buffer.left(end).split('\n');
    buffer.remove(0, end + 4);

    Request request;
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    request.method = first.value(0);
    request.path = first.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon <= 0) continue;
        request.headers[lines[i].left(colon).trimmed().toLower()] =
            lines[i].mid(colon + 1).trimmed();
    }
    // Recorded before the answer is chosen, so silent and held requests count too.
    requests_.push_back(request);

    const auto found = responses_.find(request.path);
    Response response;
    if (found != responses_.end()) {
        response = found->second;
    } else {
        response.status = 404;
        response.reason = "Not Found";
        response.body = "<html><body>Not here</body></html>";
    }
    if (response.never_answer) return;
    if (response.answer_later) {
        held_.emplace_back(socket, response);
        return;
    }
    answer(socket, response);
}

void HttpTestServer::answer(QTcpSocket* socket, const Response& response) {
    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + response.reason +
                      "\r\nConnection: close\r\n";
    if (!response.omit_length) {
        head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    }
    for (const auto& [name, value] : response.headers) head += name + ": " + value + "\r\n";
    socket->write(head + "\r\n" + response.body);
    // Bytes still waiting are written before the connection closes. Without a Content-Length, this
    // close is what marks the end of the body.
    socket->disconnectFromHost();
}

}  // namespace clearvane::testing

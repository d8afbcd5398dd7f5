/*
 * Lets one process per user and data folder take the files of later starts. start() tries a lock
 * file in the folder: the holder listens on a local socket whose name both sides derive from user
 * and folder, and another start sends its paths there as lines of text and waits for "ok".
 * parseHandOver() judges the message on both ends. A start that can neither lock nor hand over
 * runs alone. Received paths reach the handler from the event loop.
 */
#include "app/shell/instance_guard.h"

#include <chrono>
#include <thread>

#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>

#include "platform/core/paths.h"

namespace partivona {
namespace {

constexpr const char* kLockFileName = "Partivona.lock";
constexpr int kHandOverMs = 5000;     // a first start between its lock and its listening, or busy
constexpr int kConnectPauseMs = 100;
const QByteArray kEnd = QByteArrayLiteral("end\n");
const QByteArray kOk = QByteArrayLiteral("ok\n");

// Control characters are refused because a newline would split a path into two lines of the
// message. The path must be absolute, as the receiver may have another working directory. The cast
// lets UTF-8 bytes above 0x7F through where char is signed.
bool plainPath(const QByteArray& path) {
    if (!path.startsWith('/')) return false;
    for (const char c : path)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
    return true;
}

}  // namespace

InstanceGuard::~InstanceGuard() {
    if (server_) server_->close();
}

QString InstanceGuard::serverName(const std::string& dataFolder) {
    // canonicalPath() resolves symbolic links, so two routes to one folder give one name. It is
    // empty for a folder that does not exist, and the raw text is hashed then.
    const QByteArray folder = QDir(QString::fromStdString(dataFolder)).canonicalPath().toUtf8();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(QByteArray::number(static_cast<qulonglong>(::getuid())));
    hash.addData(QByteArrayLiteral("\n"));
    hash.addData(folder.isEmpty() ? QByteArray::fromStdString(dataFolder) : folder);
    return QStringLiteral("partivona-") + QString::fromLatin1(hash.result().toHex().left(24));
}

std::optional<std::vector<std::string>> InstanceGuard::parseHandOver(const QByteArray& message) {
    if (!message.endsWith(kEnd) || message.size() > kMaxHandOverBytes) return std::nullopt;
    // "open\t/a\nend\n" loses its last 4 bytes and splits into "open\t/a" and an empty line, which
    // is dropped. A bare "end\n" gives an empty list, valid for a start without files.
    QList<QByteArray> lines = message.left(message.size() - kEnd.size()).split('\n');
    if (!lines.isEmpty() && lines.back().isEmpty()) lines.removeLast();  // the newline before "end"
    std::vector<std::string> paths;
    for (const QByteArray& line : lines) {
        if (!line.startsWith("open\t")) return std::nullopt;
        const QByteArray path = line.mid(5);
        if (!plainPath(path) || static_cast<int>(paths.size()) >= kMaxHandOverPaths) return std::nullopt;
        paths.push_back(path.toStdString());
    }
    return paths;
}

bool InstanceGuard::handOver(const QString& server, const std::vector<std::string>& paths, int timeoutMs) {
    QByteArray message;
    for (const std::string& path : paths) message += "open\t" + QByteArray::fromStdString(path) + '\n';
    message += kEnd;
    if (!parseHandOver(message)) return false;  // nothing the first would take
    QLocalSocket socket;
    socket.connectToServer(server);
    if (!socket.waitForConnected(timeoutMs)) return false;
    socket.write(message);
    if (!socket.waitForBytesWritten(timeoutMs)) return false;
    QByteArray answer;
    while (answer.size() < kOk.size()) {
        if (!socket.waitForReadyRead(timeoutMs)) return false;
        answer += socket.readAll();
    }
    return answer.startsWith(kOk);
}

void InstanceGuard::listen(const QString& name) {
    // This relies on start() calling with the lock held: otherwise a running listener's socket
    // could be taken away.
    QLocalServer::removeServer(name);  // a socket file left by a start that crashed
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(name)) return;
    QObject::connect(server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server_->nextPendingConnection()) {
            // A message can arrive in several reads, so each connection gathers its own bytes
            // until the end mark.
            auto buffer = std::make_shared<QByteArray>();
            QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QLocalSocket::readyRead, this, [this, socket, buffer] {
                *buffer += socket->readAll();
                if (buffer->size() > kMaxHandOverBytes) {
                    socket->abort();
                    return;
                }
                if (!buffer->endsWith(kEnd)) return;
                const auto paths = parseHandOver(*buffer);
                buffer->clear();
                if (!paths) {
                    socket->abort();
                    return;
                }
                // Answered before the handler runs, so the sender need not wait while the paths
                // are dealt with.
                socket->write(kOk);
                socket->flush();
                socket->disconnectFromServer();
                if (onPaths_) onPaths_(*paths);
            });
        }
    });
}

InstanceGuard::Role InstanceGuard::start(const std::string& dataFolder, const std::vector<std::string>& paths,
                                         PathsHandler onPaths) {
    onPaths_ = std::move(onPaths);
    const QString name = serverName(dataFolder);
    lock_ = std::make_unique<QLockFile>(QString::fromStdString(platform::joinPath(dataFolder, kLockFileName)));
    // Held for the program's whole life: only a lock whose process has gone is stale.
    lock_->setStaleLockTime(0);
    if (lock_->tryLock(0)) {
        listen(name);
        return Role::First;
    }
    // Read before reset() destroys the lock. Only LockFailedError means that another process holds
    // it; a folder that cannot be written, for one, gives Alone at once.
    const bool held = lock_->error() == QLockFile::LockFailedError;
    lock_.reset();
    if (!held) return Role::Alone;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kHandOverMs);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return Role::Alone;
        // A failed try may only mean that the first process is not listening yet, so it is
        // repeated after a pause of 100 ms until the 5 seconds are over.
        if (handOver(name, paths, static_cast<int>(left.count()))) return Role::HandedOver;
        std::this_thread::sleep_for(std::chrono::milliseconds(kConnectPauseMs));
    }
}

}  // namespace partivona

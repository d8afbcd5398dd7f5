// One running program per user and data folder. The first start holds a lock file in the data folder and
// listens on a local socket named from the user and the data folder; a later start finds the lock held,
// hands its paths to the first over the socket (the first opens them and comes to the front) and ends.
// Starts with other data folders (parallel tests) never meet.
//
// Hand-over message (UTF-8 lines): "open<TAB><absolute path>" for each path, then "end"; the answer "ok".
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QLockFile>
#include <QObject>

class QLocalServer;

namespace partivona {

// Limits of a hand-over (anything beyond is refused whole).
inline constexpr int kMaxHandOverPaths = 256;
inline constexpr qint64 kMaxHandOverBytes = 1024 * 1024;

class InstanceGuard : public QObject {
public:
    enum class Role {
        First,       // this start holds the lock and listens
        HandedOver,  // a running first instance took the paths: end this start
        Alone,       // the lock is held but no first instance answered: run without the guard
    };
    using PathsHandler = std::function<void(const std::vector<std::string>& paths)>;

    InstanceGuard() = default;
    ~InstanceGuard() override;

    // Takes the lock of the data folder or hands the paths to its holder. onPaths runs on this thread for
    // every later hand-over while this start is the first.
    Role start(const std::string& dataFolder, const std::vector<std::string>& paths, PathsHandler onPaths);

    // The socket name of a data folder for the current user.
    static QString serverName(const std::string& dataFolder);
    // Sends the paths to the first instance and waits for its answer (any thread; bounded by timeoutMs).
    static bool handOver(const QString& server, const std::vector<std::string>& paths, int timeoutMs);
    // The paths of a complete hand-over message; nullopt when it is malformed or incomplete.
    static std::optional<std::vector<std::string>> parseHandOver(const QByteArray& message);

private:
    void listen(const QString& name);

    std::unique_ptr<QLockFile> lock_;
    QLocalServer* server_ = nullptr;
    PathsHandler onPaths_;
};

}  // namespace partivona

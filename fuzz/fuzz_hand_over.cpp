// A later start of the program hands its paths to the running one over a local socket: any message must be
// taken whole or refused.
#include <cstdint>

#include <QByteArray>

#include "app/shell/instance_guard.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray message(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    if (const auto paths = partivona::InstanceGuard::parseHandOver(message))
        for (const std::string& path : *paths)
            if (path.empty() || path.front() != '/') __builtin_trap();
    return 0;
}

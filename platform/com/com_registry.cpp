/*
 * Keeps the registrations in two ini files, with one section per library or class named by the
 * text of its id. Each call opens its file anew through open(), so nothing is cached between
 * calls. The writing functions change the profile in deferred mode and return what flush()
 * reports. ComContext finds a module through ModuleOfClass, which reads the InprocServer value
 * that RegisterClass wrote.
 */
#include "platform/com/com_registry.h"

#include <exception>

#include "platform/core/ini_profile.h"
#include "platform/core/paths.h"

namespace platform::com {
namespace {

constexpr const char* kFolder = "ComRegistry";
constexpr const char* kTypeLibFile = "TypeLib.ini";
constexpr const char* kClassFile = "Classes.ini";

// The profile of one registry file; nullopt when the folder cannot be made or the file cannot be read.
std::optional<IniProfile> open(const char* file) {
    // The folder is made here if needed, even when the caller only wants to read.
    const std::string dir = registryDir();
    if (dir.empty()) return std::nullopt;
    try {
        return IniProfile(joinPath(dir, file));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::string version(std::uint16_t major, std::uint16_t minor) {
    // Major 1 and minor 0 give "1.0"; UnRegisterTypeLib compares this text, so both sides must
    // build it here.
    return std::to_string(major) + "." + std::to_string(minor);
}

}  // namespace

std::string registryDir() {
    const std::string data = dataDir();
    if (data.empty()) return {};
    const std::string dir = joinPath(data, kFolder);
    return ensureDir(dir) ? dir : std::string{};
}

bool RegisterTypeLib(const TypeLibRegistration& lib) {
    std::optional<IniProfile> ini = open(kTypeLibFile);
    if (!ini) return false;
    const std::string section = toString(lib.libId);
    ini->setDeferred(true);
    ini->deleteSection(section);
    ini->writeString(section, "Name", lib.name);
    ini->writeString(section, "Version", version(lib.major, lib.minor));
    ini->writeString(section, "Module", lib.modulePath);
    return ini->flush();
}

bool UnRegisterTypeLib(const Guid& libId, std::uint16_t major, std::uint16_t minor) {
    std::optional<IniProfile> ini = open(kTypeLibFile);
    if (!ini) return false;
    const std::string section = toString(libId);
    // Only the registered version can be removed: with "2.0" on file, a request for 1.0 returns
    // false and leaves the section alone.
    if (ini->getString(section, "Version") != version(major, minor)) return false;
    ini->setDeferred(true);
    ini->deleteSection(section);
    return ini->flush();
}

bool RegisterClass(const ClassRegistration& cls) {
    std::optional<IniProfile> ini = open(kClassFile);
    if (!ini) return false;
    const std::string section = toString(cls.clsid);
    ini->setDeferred(true);
    // The old section goes first because the optional keys below are skipped when unset; otherwise
    // a ProgID or ToolboxBitmap from an earlier registration would remain.
    ini->deleteSection(section);
    if (!cls.progId.empty()) ini->writeString(section, "ProgID", cls.progId);
    ini->writeString(section, "TypeName", cls.typeName);
    ini->writeString(section, "InprocServer", cls.modulePath);
    ini->writeString(section, "ThreadingModel", cls.threading);
    if (cls.toolboxBitmap) ini->writeInt(section, "ToolboxBitmap", cls.toolboxBitmap);
    // A status with its top bit set turns negative here; casting it back to unsigned restores the
    // same bits.
    if (cls.miscStatus) ini->writeInt(section, "MiscStatus", static_cast<std::int32_t>(cls.miscStatus));
    if (cls.typeLib) {
        ini->writeString(section, "TypeLib", toString(*cls.typeLib));
        ini->writeString(section, "Version", version(cls.major, cls.minor));
    }
    return ini->flush();
}

bool UnregisterClass(const Guid& clsid) {
    std::optional<IniProfile> ini = open(kClassFile);
    if (!ini) return false;
    ini->setDeferred(true);
    ini->deleteSection(toString(clsid));
    return ini->flush();
}

std::optional<std::string> ModuleOfClass(const Guid& clsid) {
    const std::string module = ClassValue(clsid, "InprocServer");
    // An unreadable file, an unknown class and an empty module path all arrive as an empty string
    // and end as nullopt.
    if (module.empty()) return std::nullopt;
    return module;
}

std::string ClassValue(const Guid& clsid, const std::string& key) {
    std::optional<IniProfile> ini = open(kClassFile);
    return ini ? ini->getString(toString(clsid), key) : std::string{};
}

}  // namespace platform::com

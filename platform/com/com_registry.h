// Registration of components into a per-user registry: the folder "ComRegistry" of the per-user data
// folder, with "TypeLib.ini" (a section per type library: name, version, module) and "Classes.ini" (a
// section per class id: ProgID, type name, module, toolbox bitmap, threading, miscellaneous status, type
// library and version). Every write goes to disk at once; a failure leaves the old file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/com/guid.h"

namespace platform::com {

struct TypeLibRegistration {
    Guid libId;
    std::string name;
    std::uint16_t major = 1, minor = 0;
    std::string modulePath;
};

struct ClassRegistration {
    Guid clsid;
    std::string progId;            // empty for property pages
    std::string typeName;
    std::string modulePath;
    std::int32_t toolboxBitmap = 0;  // 0: none (property pages)
    std::string threading = "Apartment";
    std::uint32_t miscStatus = 0;
    std::optional<Guid> typeLib;
    std::uint16_t major = 1, minor = 0;
};

// The registry folder; empty when the data folder cannot be made.
std::string registryDir();

bool RegisterTypeLib(const TypeLibRegistration& lib);
bool UnRegisterTypeLib(const Guid& libId, std::uint16_t major, std::uint16_t minor);
bool RegisterClass(const ClassRegistration& cls);
bool UnregisterClass(const Guid& clsid);

// The registered module of a class; nullopt when it is not registered.
std::optional<std::string> ModuleOfClass(const Guid& clsid);
// A registered value of a class ("ProgID", "TypeName", "MiscStatus" ...); empty when there is none.
std::string ClassValue(const Guid& clsid, const std::string& key);

}  // namespace platform::com

// Creation of components by class id: the module registered for the class is loaded once with dlopen,
// its class object asked for a new instance. Modules stay loaded while any of them says it cannot be
// unloaded (FreeUnusedModules asks). An unloaded module's handle is released but its code and data stay
// mapped (RTLD_NODELETE): its static state, the heap it points to and any thread it left running outlive
// the handle, also at exit.
//
// Threads: user-interface thread only.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "platform/com/control.h"

namespace platform::com {

class ComContext {
public:
    ComContext() = default;
    ~ComContext();  // unloads what FreeUnusedModules would
    ComContext(const ComContext&) = delete;
    ComContext& operator=(const ComContext&) = delete;

    // A new object of the class: REGDB_E_CLASSNOTREG when it is not registered, CO_E_DLLNOTFOUND when
    // its module cannot be loaded, else what the module's class object says.
    HRESULT CreateInstance(const Guid& clsid, ControlSite* site, std::unique_ptr<ComObject>& object);
    // The same for a control; E_FAIL when the object is no control.
    HRESULT CreateControl(const Guid& clsid, ControlSite* site, std::unique_ptr<Control>& control);
    // Unloads every module whose DllCanUnloadNow says S_OK; how many were unloaded.
    int FreeUnusedModules();
    // Loads a module (once) and returns its handle; null when it cannot be loaded.
    void* LoadModule(const std::string& path);
    // An entry point of a loaded module; null when it has none.
    static void* EntryPoint(void* module, const char* name);

private:
    std::map<std::string, void*> modules_;
};

// The program's context.
ComContext& comContext();

}  // namespace platform::com

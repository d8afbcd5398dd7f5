/*
 * Turns a class id into a live object: the registry gives the module's path, LoadModule opens it
 * or reuses its handle, and the module's class factory makes the object. The handles in modules_
 * are shared by all these steps and leave the map only in FreeUnusedModules.
 */
#include "platform/com/com_module.h"

#include <dlfcn.h>

#include <new>

#include "platform/com/com_registry.h"

namespace platform::com {

ComContext::~ComContext() { FreeUnusedModules(); }

void* ComContext::LoadModule(const std::string& path) {
    if (auto it = modules_.find(path); it != modules_.end()) return it->second;
    // RTLD_NOW makes a module with unresolved functions fail here instead of at a later call. A
    // failed load is not remembered, so the next request tries again.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!handle) return nullptr;
    modules_.emplace(path, handle);
    return handle;
}

void* ComContext::EntryPoint(void* module, const char* name) { return module ? dlsym(module, name) : nullptr; }

HRESULT ComContext::CreateInstance(const Guid& clsid, ControlSite* site, std::unique_ptr<ComObject>& object) {
    object.reset();
    const std::optional<std::string> path = ModuleOfClass(clsid);
    if (!path) return REGDB_E_CLASSNOTREG;
    void* module = LoadModule(*path);
    // EntryPoint passes a null module through as null, so the check below covers both a failed
    // load and a missing export.
    auto getClassObject = reinterpret_cast<DllGetClassObjectFn>(EntryPoint(module, "DllGetClassObject"));
    if (!getClassObject) return CO_E_DLLNOTFOUND;
    ClassFactory* factory = nullptr;
    const HRESULT hr = getClassObject(&clsid, &factory);
    if (!succeeded(hr)) return hr;
    if (!factory) return E_POINTER;
    try {
        return factory->CreateInstance(site, object);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT ComContext::CreateControl(const Guid& clsid, ControlSite* site, std::unique_ptr<Control>& control) {
    control.reset();
    std::unique_ptr<ComObject> object;
    const HRESULT hr = CreateInstance(clsid, site, object);
    if (!succeeded(hr)) return hr;
    auto* asControl = dynamic_cast<Control*>(object.get());
    if (!asControl) return E_FAIL;
    // Ownership moves only after the cast has succeeded; on E_FAIL the object is still held by its
    // unique_ptr and destroyed on return.
    object.release();
    control.reset(asControl);
    return S_OK;
}

int ComContext::FreeUnusedModules() {
    int unloaded = 0;
    for (auto it = modules_.begin(); it != modules_.end();) {
        auto canUnload = reinterpret_cast<DllCanUnloadNowFn>(EntryPoint(it->second, "DllCanUnloadNow"));
        // A module that does not export DllCanUnloadNow is closed like one that answers S_OK.
        if (canUnload && canUnload() != S_OK) {
            ++it;
            continue;
        }
        dlclose(it->second);
        it = modules_.erase(it);
        ++unloaded;
    }
    return unloaded;
}

ComContext& comContext() {
    static ComContext context;
    return context;
}

}  // namespace platform::com

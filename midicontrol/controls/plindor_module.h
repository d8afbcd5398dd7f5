// The module: its objects built at load in a fixed order and torn down in reverse at unload, the class
// factories of the three controls and their property pages, the type library, and the entry points.
//
// Load order: a spare stream device and a spare track (unused); the file song; the Recomposer reader;
// the file control's and its page's class factories; the application object; the play and staging
// songs; the play control's and page's factories; the record song; the record control's and page's
// factories. Each step is reported to the trace (a test hook).
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "platform/com/control.h"

class CStrmDev;
class CTrack;

namespace plindor {

class CRecomposer;

// One step of the load or the unload, by name (for example "file song"); a test hook.
using ModuleTraceHook = void (*)(const char* step);

// The property pages: empty, captioned "General".
class VarlPropPage : public platform::com::PropertyPage {
public:
    VarlPropPage(std::string typeName, std::uint32_t captionId) : typeName_(std::move(typeName)), captionId_(captionId) {}
    std::string Caption() const override { return "General"; }
    const std::string& typeName() const { return typeName_; }
    std::uint32_t captionId() const { return captionId_; }

private:
    std::string typeName_;
    std::uint32_t captionId_;
};

// The number of objects made by the factories that still live.
std::atomic<int>& liveObjects();

}  // namespace plindor

// The entry points (C linkage, found with dlsym).
extern "C" {
platform::com::HRESULT DllGetClassObject(const platform::com::Guid* clsid, platform::com::ClassFactory** factory);
platform::com::HRESULT DllCanUnloadNow();
platform::com::HRESULT DllRegisterServer();
platform::com::HRESULT DllUnregisterServer();
// The type library: the four coclasses with their interfaces (the fourth is listed, not creatable).
const platform::com::TypeLibInfo* DllGetTypeLib();
// Test hooks: the steps of the load so far, one per line, and a hook that hears the later ones.
const char* PlindorModuleTrace();
void PlindorSetTraceHook(plindor::ModuleTraceHook hook);
}

/*
 * Builds the module's shared state when the library is loaded and answers the entry points through
 * which a host finds, registers and creates the controls. One static PlindorModule fills the
 * shared context with its songs and owns six factories; DllGetClassObject hands one out by class
 * id, and the objects it makes are counted while they live. DllCanUnloadNow reads that count, and
 * registration walks the same six factories. Loading and unloading record named steps in a trace,
 * the unload in the opposite order of the load.
 */
#include "midicontrol/controls/plindor_module.h"

#include <dlfcn.h>

#include <new>
#include <vector>

#include "midicontrol/controls/varl_file_ctrl.h"
#include "midicontrol/controls/varl_interface.h"
#include "midicontrol/controls/varl_play_ctrl.h"
#include "midicontrol/controls/varl_rec_ctrl.h"
#include "midicontrol/devices/strm_dev.h"
#include "midicontrol/files/recomposer.h"
#include "midicontrol/song/plindor_context.h"
#include "midicontrol/song/score.h"
#include "platform/com/com_registry.h"

namespace plindor {
namespace com = platform::com;
namespace {

// Toolbox bitmaps of the controls (ids of the module's resources).
constexpr std::int32_t kFileToolboxBitmap = 1;
constexpr std::int32_t kPlayToolboxBitmap = 2;
constexpr std::int32_t kRecToolboxBitmap = 3;

// An object made by a factory, counted while it lives.
template <typename T> class Counted final : public T {
public:
    // The count rises only once T is fully built, so a constructor of T that throws leaves it
    // unchanged.
    template <typename... A> explicit Counted(A&&... args) : T(std::forward<A>(args)...) { ++liveObjects(); }
    ~Counted() override { --liveObjects(); }
};

// Pairs a class id and its registration data with a plain function pointer that makes the object.
// Lambdas without captures convert to Make, so a maker carries no state of its own.
class Factory final : public com::ClassFactory {
public:
    using Make = std::unique_ptr<com::ComObject> (*)(com::ControlSite*);
    Factory(const com::Guid& clsid, com::ClassRegistration registration, Make make)
        : clsid_(clsid), registration_(std::move(registration)), make_(make) {}

    com::HRESULT CreateInstance(com::ControlSite* site, std::unique_ptr<com::ComObject>& object) override {
        // Lack of memory becomes a result code here instead of an exception in the host, and the
        // caller's pointer is left empty.
        try {
            object = make_(site);
            return com::S_OK;
        } catch (const std::bad_alloc&) {
            object.reset();
            return com::E_OUTOFMEMORY;
        }
    }
    const com::Guid& clsid() const { return clsid_; }
    com::ClassRegistration registration(const std::string& modulePath) const {
        // Works on a copy: the stored registration carries no module path, which is filled in for
        // each request.
        com::ClassRegistration r = registration_;
        r.modulePath = modulePath;
        return r;
    }

private:
    com::Guid clsid_;
    com::ClassRegistration registration_;
    Make make_;
};

com::ClassRegistration controlRegistration(const com::Guid& clsid, const char* progId, const char* typeName,
                                           std::int32_t bitmap) {
    com::ClassRegistration r;
    r.clsid = clsid;
    r.progId = progId;
    r.typeName = typeName;
    r.toolboxBitmap = bitmap;
    r.miscStatus = varl::kControlMiscStatus;
    // The same library id and version are used by DllRegisterServer and makeTypeLib, so the three
    // places have to change together.
    r.typeLib = varl::kTypeLibId;
    r.major = varl::kTypeLibMajor;
    r.minor = varl::kTypeLibMinor;
    return r;
}

// A page gets just its class id and type name; the program id, type library and control status
// keep their defaults.
com::ClassRegistration pageRegistration(const com::Guid& clsid, const char* typeName) {
    com::ClassRegistration r;
    r.clsid = clsid;
    r.typeName = typeName;
    return r;
}

// Caption string ids of the pages.
constexpr std::uint32_t kFilePageCaption = 200;
constexpr std::uint32_t kPlayPageCaption = 201;
constexpr std::uint32_t kRecPageCaption = 202;

struct Trace {
    std::string text;  // the steps of the load, one per line
    ModuleTraceHook hook = nullptr;
    // The text grows whether or not a hook is set, so steps that ran before the hook came can
    // still be read from it.
    void step(const char* name) {
        text += name;
        text += '\n';
        if (hook) hook(name);
    }
};

// The first call comes at the latest from the constructor of theModule, so the trace is complete
// before that object is. It is therefore destroyed after it, and the unload steps can still be
// written.
Trace& trace() {
    static Trace t;
    return t;
}

// The application object of the module: its start and end do nothing of their own.
class CVarneloApp {};

// The module's objects.
class PlindorModule {
public:
    PlindorModule() {
        Trace& t = trace();
        spareDevice_ = std::make_unique<CStrmDev>(nullptr, -1);
        spareTrack_ = std::make_unique<CTrack>();
        t.step("spare device and track");
        PlindorContext& context = plindorContext();
        // The context may already hold songs, so devices are closed and all songs dropped before
        // any is made. Each song is then made at its own step: the file song here, the play songs
        // and the record song further down.
        context.closeAllDevices();
        context.dropRecordSong();
        context.dropPlaySongs();
        context.dropFileSong();
        context.makeFileSong();
        t.step("file song");
        recomposer_ = std::make_unique<CRecomposer>();
        t.step("recomposer reader");
        // Only the maker is stored here; no control exists until a host calls CreateInstance. The
        // play and record factories follow the same pattern: a control's maker passes the site on,
        // a page's maker ignores it.
        fileFactory_ = std::make_unique<Factory>(
            varl::kClsidVarlFile,
            controlRegistration(varl::kClsidVarlFile, varl::kProgIdVarlFile, "VarlFile Control", kFileToolboxBitmap),
            [](com::ControlSite* site) -> std::unique_ptr<com::ComObject> {
                return std::make_unique<Counted<CVarlFileCtrl>>(site);
            });
        filePageFactory_ = std::make_unique<Factory>(
            varl::kClsidVarlFilePropPage, pageRegistration(varl::kClsidVarlFilePropPage, "VarlFile Property Page"),
            [](com::ControlSite*) -> std::unique_ptr<com::ComObject> {
                return std::make_unique<Counted<VarlPropPage>>("VarlFile Property Page", kFilePageCaption);
            });
        t.step("file factories");
        app_ = std::make_unique<CVarneloApp>();
        t.step("application");
        context.makePlaySongs();
        t.step("play songs");
        playFactory_ = std::make_unique<Factory>(
            varl::kClsidVarlPlay,
            controlRegistration(varl::kClsidVarlPlay, varl::kProgIdVarlPlay, "VarlPlay Control", kPlayToolboxBitmap),
            [](com::ControlSite* site) -> std::unique_ptr<com::ComObject> {
                return std::make_unique<Counted<CVarlPlayCtrl>>(site);
            });
        playPageFactory_ = std::make_unique<Factory>(
            varl::kClsidVarlPlayPropPage, pageRegistration(varl::kClsidVarlPlayPropPage, "VarlPlay Property Page"),
            [](com::ControlSite*) -> std::unique_ptr<com::ComObject> {
                return std::make_unique<Counted<VarlPropPage>>("VarlPlay Property Page", kPlayPageCaption);
            });
        t.step("play factories");
        context.makeRecordSong();
        t.step("record song");
        recFactory_ = std::make_unique<Factory>(
            varl::kClsidVarlRec,
            controlRegistration(varl::kClsidVarlRec, varl::kProgIdVarlRec, "VarlRec Control", kRecToolboxBitmap),
            [](com::ControlSite* site) -> std::unique_ptr<com::ComObject> {
                return std::make_unique<Counted<CVarlRecCtrl>>(site);
            });
        recPageFactory_ = std::make_unique<Factory>(
            varl::kClsidVarlRecPropPage, pageRegistration(varl::kClsidVarlRecPropPage, "VarlRec Property Page"),
            [](com::ControlSite*) -> std::unique_ptr<com::ComObject> {
                return std::make_unique<Counted<VarlPropPage>>("VarlRec Property Page", kRecPageCaption);
            });
        t.step("record factories");
    }

    // The members are reset by hand because the songs live in the context: each song has to go
    // after the factories made later than it and before those made earlier, which plain member
    // destruction could not interleave.
    ~PlindorModule() {
        Trace& t = trace();
        PlindorContext& context = plindorContext();
        // No callback of a device may run while the songs go.
        context.closeAllDevices();
        recPageFactory_.reset();
        recFactory_.reset();
        t.step("record factories");
        context.dropRecordSong();
        t.step("record song");
        playPageFactory_.reset();
        playFactory_.reset();
        t.step("play factories");
        context.dropPlaySongs();
        t.step("play songs");
        app_.reset();
        t.step("application");
        filePageFactory_.reset();
        fileFactory_.reset();
        t.step("file factories");
        recomposer_.reset();
        t.step("recomposer reader");
        context.dropFileSong();
        t.step("file song");
        spareTrack_.reset();
        spareDevice_.reset();
        t.step("spare device and track");
        // The context outlives this object; it is left with songs again for whatever runs after.
        context.reset();
    }

    // The factories stay owned by the module. This is also the order of registration, so it
    // decides which classes are already written when a later one fails.
    std::vector<Factory*> factories() const {
        return {fileFactory_.get(), filePageFactory_.get(), playFactory_.get(),
                playPageFactory_.get(), recFactory_.get(), recPageFactory_.get()};
    }

private:
    std::unique_ptr<CStrmDev> spareDevice_;
    std::unique_ptr<CTrack> spareTrack_;
    std::unique_ptr<CRecomposer> recomposer_;
    std::unique_ptr<Factory> fileFactory_, filePageFactory_;
    std::unique_ptr<CVarneloApp> app_;
    std::unique_ptr<Factory> playFactory_, playPageFactory_;
    std::unique_ptr<Factory> recFactory_, recPageFactory_;
};

// Built when the module is loaded, destroyed when it is unloaded.
PlindorModule theModule;

std::string modulePath() {
    Dl_info info{};
    // dladdr finds the loaded file that contains the address of DllRegisterServer, which is this
    // module itself; an empty path means that the lookup failed.
    if (dladdr(reinterpret_cast<void*>(&DllRegisterServer), &info) == 0 || !info.dli_fname) return {};
    return info.dli_fname;
}

com::TypeLibInfo makeTypeLib() {
    com::TypeLibInfo lib;
    lib.name = varl::kTypeLibName;
    lib.major = varl::kTypeLibMajor;
    lib.minor = varl::kTypeLibMinor;
    auto coclass = [](const char* name, const char* help, const com::InterfaceInfo& dispatch,
                      const com::InterfaceInfo& events) {
        return com::CoclassInfo{name, help, true, dispatch, events};
    };
    lib.coclasses.push_back(
        coclass("VarlFile", "VarlFile Control", CVarlFileCtrl::DispatchTypeInfo(), CVarlFileCtrl::EventTypeInfo()));
    lib.coclasses.push_back(
        coclass("VarlPlay", "VarlPlay Control", CVarlPlayCtrl::DispatchTypeInfo(), CVarlPlayCtrl::EventTypeInfo()));
    lib.coclasses.push_back(
        coclass("VarlRec", "VarlRec Control", CVarlRecCtrl::DispatchTypeInfo(), CVarlRecCtrl::EventTypeInfo()));
    // Written out without the helper because it differs from the other three: it is marked as not
    // creatable, its interface is described from a list of members, and its event interface is
    // empty.
    com::CoclassInfo func{"VarlFunc", "VarlFunc Control", false,
                          com::describeInterface("_DVarlFunc", varl::func::LoadFile, varl::func::AnalySMF,
                                                 varl::func::AboutBox),
                          com::InterfaceInfo{"_DVarlFuncEvents", {}}};
    lib.coclasses.push_back(std::move(func));
    return lib;
}

}  // namespace

// A local static, ready on first use whichever object or entry point comes first; being atomic, it
// loses no count when objects are made and freed on different threads.
std::atomic<int>& liveObjects() {
    static std::atomic<int> count{0};
    return count;
}

}  // namespace plindor

namespace com = platform::com;

extern "C" {

com::HRESULT DllGetClassObject(const com::Guid* clsid, com::ClassFactory** factory) {
    // Both pointers are checked before the out pointer is cleared, and it stays null unless a
    // class id matches. The factory handed out still belongs to the module, so the caller must not
    // delete it.
    if (!clsid || !factory) return com::E_POINTER;
    *factory = nullptr;
    for (plindor::Factory* f : plindor::theModule.factories())
        if (f->clsid() == *clsid) {
            *factory = f;
            return com::S_OK;
        }
    return com::CLASS_E_CLASSNOTAVAILABLE;
}

// Only objects made by the factories count; a factory handed out by DllGetClassObject does not
// keep the module loaded.
com::HRESULT DllCanUnloadNow() { return plindor::liveObjects().load() == 0 ? com::S_OK : com::S_FALSE; }

com::HRESULT DllRegisterServer() {
    try {
        const std::string path = plindor::modulePath();
        // The type library goes first, then the classes. The first failure ends the call with a
        // code for its step, and what was registered before it is not undone here.
        if (!com::RegisterTypeLib({varl::kTypeLibId, varl::kTypeLibName, varl::kTypeLibMajor, varl::kTypeLibMinor, path}))
            return com::SELFREG_E_TYPELIB;
        for (plindor::Factory* f : plindor::theModule.factories())
            if (!com::RegisterClass(f->registration(path))) return com::SELFREG_E_CLASS;
        return com::S_OK;
    } catch (const std::bad_alloc&) {
        return com::E_OUTOFMEMORY;
    }
}

com::HRESULT DllUnregisterServer() {
    try {
        // A failure at the type library returns before a class is touched.
        if (!com::UnRegisterTypeLib(varl::kTypeLibId, varl::kTypeLibMajor, varl::kTypeLibMinor))
            return com::SELFREG_E_TYPELIB;
        for (plindor::Factory* f : plindor::theModule.factories())
            if (!com::UnregisterClass(f->clsid())) return com::SELFREG_E_CLASS;
        return com::S_OK;
    } catch (const std::bad_alloc&) {
        return com::E_OUTOFMEMORY;
    }
}

const com::TypeLibInfo* DllGetTypeLib() {
    // Built on the first call and kept, so each caller gets the same pointer, valid until the
    // module unloads.
    static const com::TypeLibInfo lib = plindor::makeTypeLib();
    return &lib;
}

// Points into the growing text: a later step may move it, so a caller that needs the string longer
// has to copy it.
const char* PlindorModuleTrace() { return plindor::trace().text.c_str(); }

void PlindorSetTraceHook(plindor::ModuleTraceHook hook) { plindor::trace().hook = hook; }

}  // extern "C"

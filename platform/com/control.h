// Components and their hosts: objects made by a module's class factories, controls with their site, and
// event sinks. A module is a shared library loaded with dlopen (com_module.h) that exports
// DllGetClassObject, DllCanUnloadNow, DllRegisterServer and DllUnregisterServer with the C linkage
// below.
//
// Window ids: small integers the host hands out for its windows and for each control's window, never
// reused in a run, so that a 16-bit value carries one exactly. Messages posted to a control's window id
// come back to the control (Control::OnWindowMessage) on the host's user-interface thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "platform/com/dispatch.h"
#include "platform/com/guid.h"
#include "platform/com/variant.h"

class CDC;

namespace platform::ui {
class MessagePresenter;
struct UiContext;
}  // namespace platform::ui
namespace platform::midi {
struct MidiContext;
}  // namespace platform::midi

namespace platform::com {

// What the host gives a control: its window, message posting, the pump and repainting.
class ControlSite {
public:
    virtual ~ControlSite() = default;
    // The control's window id.
    virtual std::uint32_t windowId() const = 0;
    // Posts a message to a window of the host; any thread; never blocks.
    virtual void postMessage(std::uint32_t window, std::uint32_t message, std::uintptr_t wParam,
                             std::intptr_t lParam) = 0;
    // Hands the pending messages of the host to its message loop once (user-interface thread).
    virtual void pumpOneMessage() = 0;
    // Runs task on the user-interface thread soon; any thread; never blocks.
    virtual void runOnUiThread(std::function<void()> task) = 0;
    // The control's window is to be painted again.
    virtual void invalidate() = 0;
    // Whether the host has a main window (boxes are shown only then).
    virtual bool hasMainWindow() const = 0;
    // Where the control's message boxes go; null: the layer's default.
    virtual platform::ui::MessagePresenter* messagePresenter() = 0;
    // The program's user-interface and MIDI state. A module carries its own copies of those layers; it
    // uses these instead, so that the program's string table, title, SoundFont and devices reach it.
    // Null: the module keeps its own.
    virtual platform::ui::UiContext* programUiContext() { return nullptr; }
    virtual platform::midi::MidiContext* programMidiContext() { return nullptr; }
};

// Receives the events of a control, by dispatch id (user-interface thread).
class EventSink {
public:
    virtual ~EventSink() = default;
    virtual void OnEvent(DISPID id, std::span<const Variant> args) = 0;
};

// An object made by a class factory. Its code lives in the module: it must be destroyed before the
// module is unloaded.
class ComObject {
public:
    virtual ~ComObject() = default;
};

class Control : public ComObject {
public:
    // Calls a member by dispatch id (user-interface thread).
    virtual HRESULT Invoke(DISPID id, InvokeKind kind, std::span<const Variant> args, Variant& result,
                           ExcepInfo* excep = nullptr) = 0;
    // The dispatch interface and the event interface as type information lists them.
    virtual const InterfaceInfo& DispatchInfo() const = 0;
    virtual const InterfaceInfo& EventInfo() const = 0;
    // Draws the control into bounds.
    virtual void OnDraw(CDC& dc, int left, int top, int right, int bottom) = 0;
    // A message posted to the control's window id.
    virtual void OnWindowMessage(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) {
        (void)message, (void)wParam, (void)lParam;
    }
    virtual std::uint32_t MiscStatus() const = 0;

    // Connects a sink (not owned); it hears the control's events until it is disconnected.
    void Advise(EventSink* sink);
    void Unadvise(EventSink* sink);

protected:
    void FireEvent(DISPID id, std::vector<Variant> args);

private:
    std::vector<EventSink*> sinks_;
};

// A property page (it holds nothing here but its caption).
class PropertyPage : public ComObject {
public:
    virtual std::string Caption() const = 0;
};

class ClassFactory {
public:
    virtual ~ClassFactory() = default;
    // A new object; the site is given to controls (may be null for pages). Failure: null and a result.
    virtual HRESULT CreateInstance(ControlSite* site, std::unique_ptr<ComObject>& object) = 0;
};

// Typed calls through a description ------------------------------------------------------------------

template <typename R> struct Returned { using type = R; };
template <> struct Returned<void> { using type = std::monostate; };

template <typename R> struct CallResult {
    HRESULT hr = E_FAIL;
    typename Returned<R>::type value{};
    ExcepInfo excep;
    bool ok() const { return succeeded(hr); }
};

// Calls a method with arguments of exactly its description's types (anything else does not compile).
template <DISPID Id, typename R, typename... Args, typename... Given>
CallResult<R> Call(Control& control, const Method<Id, R, Args...>&, Given&&... given) {
    static_assert(sizeof...(Args) == sizeof...(Given), "wrong number of arguments");
    static_assert((std::is_same_v<std::decay_t<Given>, Args> && ...), "argument type does not match");
    const std::vector<Variant> args{Variant(std::in_place_type<Args>, std::forward<Given>(given))...};
    Variant result;
    CallResult<R> out;
    out.hr = control.Invoke(Id, InvokeKind::Method, args, result, &out.excep);
    if constexpr (!std::is_void_v<R>) {
        if (out.ok()) {
            if (const R* v = std::get_if<R>(&result)) out.value = *v;
            else out.hr = DISP_E_TYPEMISMATCH;
        }
    }
    return out;
}

template <DISPID Id, typename T> CallResult<T> Get(Control& control, const Property<Id, T>&) {
    Variant result;
    CallResult<T> out;
    out.hr = control.Invoke(Id, InvokeKind::PropertyGet, {}, result, &out.excep);
    if (out.ok()) {
        if (const T* v = std::get_if<T>(&result)) out.value = *v;
        else out.hr = DISP_E_TYPEMISMATCH;
    }
    return out;
}

template <DISPID Id, typename T> HRESULT Put(Control& control, const Property<Id, T>&, T value) {
    const std::vector<Variant> args{Variant(std::in_place_type<T>, value)};
    Variant result;
    return control.Invoke(Id, InvokeKind::PropertyPut, args, result, nullptr);
}

// The module's entry points.
using DllGetClassObjectFn = HRESULT (*)(const Guid* clsid, ClassFactory** factory);
using DllGetTypeLibFn = const TypeLibInfo* (*)();
using DllCanUnloadNowFn = HRESULT (*)();
using DllRegisterServerFn = HRESULT (*)();

}  // namespace platform::com

// Dispatch by dispatch id: results, type information, and the typed descriptions of methods, properties
// and events that a component and its callers share. A description names the dispatch id and the C++
// types of the arguments and the result; a component binds a member function to it and a caller calls
// through it, so a mismatch on either side does not compile.
#pragma once

#include <cstdint>
#include <functional>
#include <new>
#include <span>
#include <stdexcept>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "platform/com/variant.h"

namespace platform::com {

using HRESULT = std::int32_t;
using DISPID = std::int32_t;

// Results, with the values of the system's component layer.
inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
inline constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
inline constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
inline constexpr HRESULT DISP_E_MEMBERNOTFOUND = static_cast<HRESULT>(0x80020003u);
inline constexpr HRESULT DISP_E_TYPEMISMATCH = static_cast<HRESULT>(0x80020005u);
inline constexpr HRESULT DISP_E_UNKNOWNNAME = static_cast<HRESULT>(0x80020006u);
inline constexpr HRESULT DISP_E_EXCEPTION = static_cast<HRESULT>(0x80020009u);
inline constexpr HRESULT DISP_E_BADPARAMCOUNT = static_cast<HRESULT>(0x8002000Eu);
inline constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = static_cast<HRESULT>(0x80040111u);
inline constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154u);
inline constexpr HRESULT CO_E_DLLNOTFOUND = static_cast<HRESULT>(0x800401F8u);
inline constexpr HRESULT SELFREG_E_TYPELIB = static_cast<HRESULT>(0x80040200u);
inline constexpr HRESULT SELFREG_E_CLASS = static_cast<HRESULT>(0x80040201u);

inline constexpr DISPID DISPID_ABOUTBOX = -552;

inline bool succeeded(HRESULT hr) { return hr >= 0; }

enum class InvokeKind : std::uint8_t { Method, PropertyGet, PropertyPut };

// Thrown by a component's method to fail the call with DISP_E_EXCEPTION (an automation exception).
class DispatchException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What a failed call says besides its result.
struct ExcepInfo {
    std::string description;
};

// One member of a dispatch interface as type information lists it.
struct FuncDesc {
    DISPID id = 0;
    std::string name;
    InvokeKind kind = InvokeKind::Method;
    std::vector<VarType> params;
    VarType result = VarType::Empty;
};

// A dispatch or event interface: its name and the members listed by name.
struct InterfaceInfo {
    std::string name;
    std::vector<FuncDesc> members;
    const FuncDesc* find(DISPID id, InvokeKind kind) const;
    const FuncDesc* find(const std::string& memberName) const;
};

// A coclass of a type library.
struct CoclassInfo {
    std::string name;
    std::string helpText;
    bool creatable = true;  // false: listed, no class object
    InterfaceInfo dispatch;
    InterfaceInfo events;
};

struct TypeLibInfo {
    std::string name;
    std::uint16_t major = 1, minor = 0;
    std::vector<CoclassInfo> coclasses;
};

// The typed descriptions ------------------------------------------------------------------------------

template <DISPID Id, typename R, typename... Args> struct Method {
    static constexpr DISPID id = Id;
    static constexpr InvokeKind kind = InvokeKind::Method;
    using Result = R;
    using Arguments = std::tuple<Args...>;
    const char* name;
    bool listed = true;  // false: reachable by id, not in the type information
};

// A read and write property of type T.
template <DISPID Id, typename T> struct Property {
    static constexpr DISPID id = Id;
    using Type = T;
    const char* name;
};

template <DISPID Id, typename... Args> struct Event {
    static constexpr DISPID id = Id;
    using Arguments = std::tuple<Args...>;
    const char* name;
};

namespace detail {
template <typename T> const T* get(const Variant& v) { return std::get_if<T>(&v); }

template <typename Tuple, std::size_t... I>
bool unpack([[maybe_unused]] std::span<const Variant> args, [[maybe_unused]] Tuple& out, std::index_sequence<I...>) {
    return ((get<std::tuple_element_t<I, Tuple>>(args[I]) &&
             (std::get<I>(out) = *get<std::tuple_element_t<I, Tuple>>(args[I]), true)) && ...);
}

template <typename... Args> std::vector<VarType> paramTypes(std::tuple<Args...>*) {
    return {VarTypeOf<Args>::value...};
}
}  // namespace detail

// The dispatch table of a component class T: members bound to typed descriptions.
template <typename T> class DispatchTable {
public:
    using Invoker = std::function<HRESULT(T&, std::span<const Variant>, Variant&)>;

    explicit DispatchTable(std::string name) { info_.name = std::move(name); }

    template <DISPID Id, typename R, typename... Args, typename Fn>
    DispatchTable& method(const Method<Id, R, Args...>& m, Fn T::*fn) {
        static_assert(std::is_same_v<Fn, R(Args...)>, "member does not match its dispatch description");
        add(Id, InvokeKind::Method, m.name, m.listed, {VarTypeOf<Args>::value...}, VarTypeOf<R>::value,
            [fn](T& self, std::span<const Variant> args, Variant& result) -> HRESULT {
                (void)args;
                std::tuple<Args...> values;
                if (!detail::unpack(args, values, std::index_sequence_for<Args...>{})) return DISP_E_TYPEMISMATCH;
                if constexpr (std::is_void_v<R>) {
                    std::apply([&](Args... a) { (self.*fn)(a...); }, values);
                    result = std::monostate{};
                } else {
                    result = std::apply([&](Args... a) { return (self.*fn)(a...); }, values);
                }
                return S_OK;
            });
        return *this;
    }

    template <DISPID Id, typename V> DispatchTable& property(const Property<Id, V>& p, V T::*member) {
        add(Id, InvokeKind::PropertyGet, p.name, true, {}, VarTypeOf<V>::value,
            [member](T& self, std::span<const Variant>, Variant& result) -> HRESULT {
                result = self.*member;
                return S_OK;
            });
        add(Id, InvokeKind::PropertyPut, p.name, true, {VarTypeOf<V>::value}, VarType::Empty,
            [member](T& self, std::span<const Variant> args, Variant&) -> HRESULT {
                const V* v = std::get_if<V>(&args[0]);
                if (!v) return DISP_E_TYPEMISMATCH;
                self.*member = *v;
                self.OnPropertyChanged(Id);
                return S_OK;
            });
        return *this;
    }

    // Calls a member: DISP_E_MEMBERNOTFOUND, DISP_E_BADPARAMCOUNT, DISP_E_TYPEMISMATCH, or the call's
    // result (DISP_E_EXCEPTION when it threw DispatchException; then excep says why; E_OUTOFMEMORY when
    // memory ran out).
    HRESULT invoke(T& self, DISPID id, InvokeKind kind, std::span<const Variant> args, Variant& result,
                   ExcepInfo* excep) const {
        for (const Entry& e : entries_) {
            if (e.desc.id != id || e.desc.kind != kind) continue;
            if (args.size() != e.desc.params.size()) return DISP_E_BADPARAMCOUNT;
            try {
                return e.invoker(self, args, result);
            } catch (const DispatchException& failure) {
                if (excep) excep->description = failure.what();
                return DISP_E_EXCEPTION;
            } catch (const std::bad_alloc&) {
                return E_OUTOFMEMORY;
            }
        }
        return DISP_E_MEMBERNOTFOUND;
    }

    // The members listed by name (type information).
    const InterfaceInfo& info() const { return info_; }

private:
    struct Entry {
        FuncDesc desc;
        Invoker invoker;
    };
    void add(DISPID id, InvokeKind kind, const char* name, bool listed, std::vector<VarType> params, VarType result,
             Invoker invoker) {
        FuncDesc desc{id, name, kind, std::move(params), result};
        if (listed) info_.members.push_back(desc);
        entries_.push_back({std::move(desc), std::move(invoker)});
    }

    InterfaceInfo info_;
    std::vector<Entry> entries_;
};

// Type information of an interface given as typed descriptions (the events, and interfaces with no
// implementation).
template <typename... Descs> InterfaceInfo describeInterface(std::string name, const Descs&... descs) {
    InterfaceInfo info{std::move(name), {}};
    auto addOne = [&](const auto& d) {
        using D = std::decay_t<decltype(d)>;
        FuncDesc f;
        f.id = D::id;
        f.name = d.name;
        f.params = detail::paramTypes(static_cast<typename D::Arguments*>(nullptr));
        if constexpr (requires { typename D::Result; }) {
            f.result = VarTypeOf<typename D::Result>::value;
            f.kind = D::kind;
        }
        info.members.push_back(std::move(f));
    };
    (addOne(descs), ...);
    return info;
}

}  // namespace platform::com

/*
 * Turns ids and value types into text, looks members up in type information and hands a control's
 * events to its sinks. The look-ups return pointers into the member list, which last only while
 * that list is unchanged. Sinks are held unowned and hear an event in the order they were
 * connected.
 */
#include <algorithm>
#include <cstdio>

#include "platform/com/control.h"
#include "platform/com/dispatch.h"
#include "platform/com/guid.h"
#include "platform/com/variant.h"

namespace platform::com {

std::string toString(const Guid& g) {
    std::string text = "{";
    for (std::size_t i = 0; i < g.bytes.size(); ++i) {
        // Dashes before bytes 4, 6, 8 and 10 group the digits 8-4-4-4-12. Registry sections are
        // named by this text, so another form would miss existing entries.
        if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02X", g.bytes[i]);
        text += hex;
    }
    return text + "}";
}

const char* typeName(VarType type) {
    switch (type) {
    case VarType::Empty: return "void";
    case VarType::Short: return "short";
    case VarType::Long: return "long";
    case VarType::String: return "string";
    case VarType::ShortRef: return "short*";
    case VarType::LongRef: return "long*";
    case VarType::Bytes: return "bytes";
    }
    return "?";
}

const FuncDesc* InterfaceInfo::find(DISPID id, InvokeKind kind) const {
    for (const FuncDesc& f : members)
        if (f.id == id && f.kind == kind) return &f;
    return nullptr;
}

const FuncDesc* InterfaceInfo::find(const std::string& memberName) const {
    for (const FuncDesc& f : members)
        if (f.name == memberName) return &f;
    return nullptr;
}

void Control::Advise(EventSink* sink) {
    if (sink && std::find(sinks_.begin(), sinks_.end(), sink) == sinks_.end()) sinks_.push_back(sink);
}

void Control::Unadvise(EventSink* sink) { std::erase(sinks_, sink); }

void Control::FireEvent(DISPID id, std::vector<Variant> args) {
    // A sink may disconnect itself while it hears the event.
    const std::vector<EventSink*> sinks = sinks_;
    // The second look-up skips a sink that an earlier one disconnected; a sink connected meanwhile
    // first hears the next event.
    for (EventSink* sink : sinks)
        if (std::find(sinks_.begin(), sinks_.end(), sink) != sinks_.end()) sink->OnEvent(id, args);
}

}  // namespace platform::com

// Command routing. Every command is a numeric id (the resource's menu and accelerator ids). A target keeps a
// table of command handlers and update handlers by id range; a command goes along the route of the moment
// (view, document, child frame, main frame, application) to the first target with a handler for it, and
// its state is set by the first target with an update handler. A command that no target on the route
// handles is disabled.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace partivona {

using CommandId = std::uint32_t;

// The state an update handler gives a command (the framework's command UI).
class CCmdUI {
public:
    explicit CCmdUI(CommandId id) : m_nID(id) {}

    void Enable(bool on = true) { enabled_ = on; }
    // 0 unchecked, 1 checked (2, indeterminate, shows as checked).
    void SetCheck(int check = 1) { checked_ = check; }
    void SetText(const std::string& text) { text_ = text; }
    // A menu entry that is not shown (the unused entries of a list).
    void SetVisible(bool on) { visible_ = on; }

    bool enabled() const { return enabled_; }
    bool visible() const { return visible_; }
    int checked() const { return checked_; }
    const std::optional<std::string>& text() const { return text_; }

    const CommandId m_nID;

private:
    bool enabled_ = true;
    bool visible_ = true;
    int checked_ = 0;
    std::optional<std::string> text_;
};

class CCmdTarget {
public:
    using Handler = std::function<void(CommandId id)>;
    using UpdateHandler = std::function<void(CCmdUI& ui)>;

    CCmdTarget() = default;
    CCmdTarget(const CCmdTarget&) = delete;
    CCmdTarget& operator=(const CCmdTarget&) = delete;
    virtual ~CCmdTarget() = default;

    // Runs the handler of id; false when this target has none.
    bool OnCommand(CommandId id);
    // Runs the update handler of id; false when this target has none.
    bool OnUpdateCommand(CCmdUI& ui);
    bool HasHandler(CommandId id) const { return findHandler(id) != nullptr; }

protected:
    // Table entries; the first entry that covers an id answers for it.
    void onCommand(CommandId id, Handler handler) { onCommandRange(id, id, std::move(handler)); }
    void onCommandRange(CommandId first, CommandId last, Handler handler);
    void onUpdate(CommandId id, UpdateHandler update) { onUpdateRange(id, id, std::move(update)); }
    void onUpdateRange(CommandId first, CommandId last, UpdateHandler update);

private:
    template <typename F>
    struct Entry {
        CommandId first;
        CommandId last;
        F call;
    };
    const Handler* findHandler(CommandId id) const;

    std::vector<Entry<Handler>> handlers_;
    std::vector<Entry<UpdateHandler>> updates_;
};

// A route: the targets a command visits, in order (null entries are skipped).
using CommandRoute = std::vector<CCmdTarget*>;

// Sends the command along the route; false when no target handles it.
bool RouteCommand(const CommandRoute& route, CommandId id);
// The command's state along the route: the first update handler decides; without one the command is enabled
// when a target on the route handles it, else disabled.
CCmdUI RouteUpdate(const CommandRoute& route, CommandId id);

}  // namespace partivona

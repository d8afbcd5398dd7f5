/*
 * Looks up commands and their states in id-range tables and walks a route of targets until one
 * answers. The two walks use separate tables, so the target that runs a command need not be the
 * one that decides how it looks.
 */
#include "app/shell/command_target.h"

namespace partivona {

void CCmdTarget::onCommandRange(CommandId first, CommandId last, Handler handler) {
    handlers_.push_back({first, last, std::move(handler)});
}

void CCmdTarget::onUpdateRange(CommandId first, CommandId last, UpdateHandler update) {
    updates_.push_back({first, last, std::move(update)});
}

const CCmdTarget::Handler* CCmdTarget::findHandler(CommandId id) const {
    for (const auto& entry : handlers_)
        if (id >= entry.first && id <= entry.last) return &entry.call;
    return nullptr;
}

bool CCmdTarget::OnCommand(CommandId id) {
    const Handler* handler = findHandler(id);
    if (!handler) return false;
    // A copy: the handler may change this target's tables or end the target's life.
    const Handler call = *handler;
    call(id);
    return true;
}

bool CCmdTarget::OnUpdateCommand(CCmdUI& ui) {
    for (const auto& entry : updates_)
        if (ui.m_nID >= entry.first && ui.m_nID <= entry.last) {
            // Called in place, not from a copy as in OnCommand, so an update handler must not add
            // entries to updates_.
            entry.call(ui);
            return true;
        }
    return false;
}

bool RouteCommand(const CommandRoute& route, CommandId id) {
    for (CCmdTarget* target : route)
        if (target && target->OnCommand(id)) return true;
    return false;
}

CCmdUI RouteUpdate(const CommandRoute& route, CommandId id) {
    CCmdUI ui(id);
    for (CCmdTarget* target : route)
        if (target && target->OnUpdateCommand(ui)) return ui;
    // Reached only when no update handler covers the id; HasHandler then asks without running the
    // command.
    bool handled = false;
    for (CCmdTarget* target : route)
        if (target && target->HasHandler(id)) handled = true;
    ui.Enable(handled);
    return ui;
}

}  // namespace partivona

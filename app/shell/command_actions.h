// The commands as Qt sees them: one QAction per command id, triggered into the command route and updated
// from it; and the idle pass, which runs once after each turn of the event loop in which something happened.
#pragma once

#include <functional>
#include <map>

#include <QObject>

#include "app/shell/command_target.h"

class QAction;

namespace partivona {

class CommandActions {
public:
    using Dispatch = std::function<bool(CommandId)>;
    using Update = std::function<CCmdUI(CommandId)>;

    // The actions belong to owner (a QObject that outlives their use).
    CommandActions(QObject* owner, Dispatch dispatch, Update update);

    // The command's action, made on first use.
    QAction* action(CommandId id);
    // Sets every action's enabled and checked state and text from the route.
    void updateAll();
    const std::map<CommandId, QAction*>& all() const { return actions_; }

private:
    QObject* owner_;
    Dispatch dispatch_;
    Update update_;
    std::map<CommandId, QAction*> actions_;
};

// Runs `pass` once after any turn of the event loop in which something happened (and once after it is made):
// input, a timer, a posted call, a window change. It watches every event and queues one pass for the next
// turn unless one is queued already. Paint, update, layout and polish events do not count: they carry out
// what happened before (the pass's own repaints among them), so an untouched window stays idle. The pass
// itself and what it sends directly do not count; what else it posts counts again.
class IdleDriver : public QObject {
public:
    explicit IdleDriver(std::function<void()> pass);
    ~IdleDriver() override;

    // Runs the pass now (tests, and the loop's own queued call).
    void runPass();
    int passes() const { return passes_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void()> pass_;
    bool queued_ = false;
    bool inPass_ = false;
    int passes_ = 0;
};

}  // namespace partivona

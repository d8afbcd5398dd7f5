#include "app/shell/command_actions.h"

#include <QAction>
#include <QCoreApplication>
#include <QEvent>

namespace partivona {

CommandActions::CommandActions(QObject* owner, Dispatch dispatch, Update update)
    : owner_(owner), dispatch_(std::move(dispatch)), update_(std::move(update)) {}

QAction* CommandActions::action(CommandId id) {
    const auto it = actions_.find(id);
    if (it != actions_.end()) return it->second;
    auto* action = new QAction(owner_);
    action->setData(static_cast<qulonglong>(id));
    // Shortcuts are the accelerator table's: the menu shows them, the key goes through the pre-translation.
    action->setShortcutContext(Qt::WidgetShortcut);
    QObject::connect(action, &QAction::triggered, owner_, [this, id] { dispatch_(id); });
    actions_.emplace(id, action);
    return action;
}

void CommandActions::updateAll() {
    for (const auto& [id, action] : actions_) {
        const CCmdUI ui = update_(id);
        action->setEnabled(ui.enabled());
        action->setVisible(ui.visible());
        action->setCheckable(ui.checked() != 0 || action->isCheckable());
        action->setChecked(ui.checked() != 0);
        if (ui.text()) action->setText(QString::fromStdString(*ui.text()));
    }
}

IdleDriver::IdleDriver(std::function<void()> pass) : pass_(std::move(pass)) {
    if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(this);
    // The first pass follows start-up whether or not anything happens.
    queued_ = true;
    QMetaObject::invokeMethod(this, [this] { runPass(); }, Qt::QueuedConnection);
}

IdleDriver::~IdleDriver() {
    if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(this);
}

void IdleDriver::runPass() {
    queued_ = false;
    inPass_ = true;
    ++passes_;
    pass_();
    inPass_ = false;
}

namespace {

// Events that only carry out drawing, layout and styling already asked for: none of them is new work. The
// pass itself repaints what changed, so counting these would queue pass after pass.
bool followsEarlierWork(const QObject* watched, const QEvent& event) {
    switch (event.type()) {
    case QEvent::Paint:
    case QEvent::UpdateRequest:
    case QEvent::UpdateLater:
    case QEvent::LayoutRequest:
    case QEvent::Polish:
    case QEvent::PolishRequest:
    case QEvent::ChildPolished:
        return true;
    case QEvent::Timer:
        // A window's own timer paces its update requests.
        return watched->isWindowType();
    default:
        return false;
    }
}

}  // namespace

bool IdleDriver::eventFilter(QObject* watched, QEvent* event) {
    if (watched != this && !inPass_ && !queued_ && !followsEarlierWork(watched, *event)) {
        queued_ = true;
        QMetaObject::invokeMethod(this, [this] { runPass(); }, Qt::QueuedConnection);
    }
    return false;
}

}  // namespace partivona

// Message boxes on screen: the system's box styles and answers through QMessageBox.
#pragma once

#include <QMessageBox>

#include "platform/ui/message_box.h"

namespace partivona {

class QtMessagePresenter : public platform::ui::MessagePresenter {
public:
    int present(const platform::ui::Message& message) override;
    void beep(std::uint32_t type) override;
};

// The box a message shows: icon, buttons (in the system's order) and default button.
void configureMessageBox(QMessageBox& box, const platform::ui::Message& message);
// The system's answer (IDOK ...) for a button of such a box.
int answerOf(QMessageBox::StandardButton button);

}  // namespace partivona

// Shared pieces of the dialog tests: the message and help recorders, and the pictures for a person to look
// at (PARTIVONA_LOOK_DIR=folder keeps them there).
#pragma once

#include <cstdlib>

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QWidget>

#include "app/shell/help_opener.h"
#include "platform/ui/message_box.h"

namespace partivona::testing_dialogs {

inline void look(QWidget& dialog, const char* name) {
    dialog.show();
    QApplication::processEvents();
    const QImage picture = dialog.grab().toImage();
    EXPECT_FALSE(picture.isNull());
    if (const char* dir = std::getenv("PARTIVONA_LOOK_DIR")) picture.save(QString(dir) + "/" + name + ".png");
}

class DialogTest : public ::testing::Test {
public:
    void SetUp() override { platform::ui::uiContext().presenter = &presenter; }
    void TearDown() override { platform::ui::uiContext().reset(); }

    // The texts of the boxes shown so far.
    std::vector<std::string> shownTexts() const {
        std::vector<std::string> texts;
        for (const auto& m : presenter.shown) texts.push_back(m.text);
        return texts;
    }

    platform::ui::RecordingMessagePresenter presenter;
    RecordingHelpOpener help;
};

}  // namespace partivona::testing_dialogs

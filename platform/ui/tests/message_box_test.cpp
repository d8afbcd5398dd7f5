/*
 * Drives the message functions through the shared UiContext, first with a recording presenter and
 * then without one. The fixture resets the context around each of its tests, because it is one
 * object for the whole process and settings would otherwise leak into the next test. The last test
 * uses no fixture and does its own reset.
 */
#include "platform/ui/message_box.h"

#include <gtest/gtest.h>

#include <map>

namespace platform::ui {
namespace {

class MessageBoxTest : public ::testing::Test {
protected:
    void SetUp() override {
        uiContext().reset();
        uiContext().presenter = &recorder_;
    }
    // Drops the pointer to recorder_ before the fixture object and its recorder are destroyed.
    void TearDown() override { uiContext().reset(); }

    RecordingMessagePresenter recorder_;
};

TEST_F(MessageBoxTest, StringIdShowsItsNumberUntilATableIsInstalled) {
    EXPECT_EQ(showMessage(61921, MB_OK | MB_ICONSTOP), IDOK);
    ASSERT_EQ(recorder_.shown.size(), 1u);
    EXPECT_EQ(recorder_.shown[0].stringId, 61921u);
    EXPECT_EQ(recorder_.shown[0].text, "61921");
    EXPECT_EQ(recorder_.shown[0].caption, "Partivona");
    EXPECT_EQ(recorder_.shown[0].style, MB_OK | MB_ICONSTOP);

    const std::map<std::uint32_t, std::string> table = {{61923, "新しいバージョンのファイルです。"}};
    // Captures table by reference, which holds as long as the source is called within this test;
    // TearDown() then removes it.
    uiContext().strings = [&](std::uint32_t id) -> std::optional<std::string> {
        const auto it = table.find(id);
        if (it == table.end()) return std::nullopt;
        return it->second;
    };
    uiContext().applicationTitle = "Partivona 2.1";
    showMessage(61923);
    showMessage(5);
    ASSERT_EQ(recorder_.shown.size(), 3u);
    EXPECT_EQ(recorder_.shown[1].text, "新しいバージョンのファイルです。");
    EXPECT_EQ(recorder_.shown[1].caption, "Partivona 2.1");
    EXPECT_EQ(recorder_.shown[2].text, "5");
}

TEST_F(MessageBoxTest, AnswersComeFromThePresenter) {
    recorder_.answers = {IDNO, IDYES};
    EXPECT_EQ(showMessageText("Out of Memory !!!", MB_YESNO), IDNO);
    EXPECT_EQ(showMessageText("again", MB_YESNO, "Engine"), IDYES);
    EXPECT_EQ(recorder_.shown[1].caption, "Engine");
    EXPECT_EQ(recorder_.shown[1].stringId, 0u);
    // Both queued answers are used up, so the default button answers: index 1 of the Yes/No box is
    // IDNO.
    EXPECT_EQ(showMessageText("queue empty", MB_YESNO | MB_DEFBUTTON2), IDNO);
}

TEST(MessageBoxDefaults, DefaultButtonAnswersWithoutPresenter) {
    struct Case {
        std::uint32_t style;
        int answer;
    };
    const Case cases[] = {
        {MB_OK, IDOK},
        {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
        {MB_YESNO | MB_ICONQUESTION, IDYES},
        {MB_YESNO | MB_DEFBUTTON2, IDNO},
        {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
        {MB_YESNO | MB_DEFBUTTON3, IDYES},   // no third button: the first
        {MB_RETRYCANCEL, IDRETRY},
        {0x000E, IDOK},                       // unknown box type
    };
    for (const Case& c : cases) EXPECT_EQ(defaultAnswer(c.style), c.answer) << std::hex << c.style;

    // Leaves no presenter and no string source, so the box goes to stderr with the id as its text
    // and the default title.
    uiContext().reset();
    testing::internal::CaptureStderr();
    EXPECT_EQ(showMessage(130, MB_YESNO | MB_DEFBUTTON2), IDNO);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Partivona: 130\n");
}

}  // namespace
}  // namespace platform::ui

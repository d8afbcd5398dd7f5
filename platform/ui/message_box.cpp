/*
 * Turns a string id or a ready text into a Message and gets an answer for it from the installed
 * presenter, or from the style's default button after printing to stderr. Both show functions end
 * in present(), which supplies a missing caption. Presenter, strings and title live in one
 * UiContext that is looked up again on each call, so a change to it or a switch by
 * useProgramUiContext() counts from the next call.
 */
#include "platform/ui/message_box.h"

#include <array>
#include <cstdio>

namespace platform::ui {
namespace {

// Buttons of each box type, in their order on screen.
constexpr std::array<std::array<int, 3>, 6> kButtons = {{
    {IDOK, 0, 0},
    {IDOK, IDCANCEL, 0},
    {IDABORT, IDRETRY, IDIGNORE},
    {IDYES, IDNO, IDCANCEL},
    {IDYES, IDNO, 0},
    {IDRETRY, IDCANCEL, 0},
}};

int present(Message message) {
    UiContext& context = uiContext();
    if (message.caption.empty()) message.caption = context.applicationTitle;
    if (context.presenter) return context.presenter->present(message);
    std::fprintf(stderr, "%s: %s\n", message.caption.c_str(), message.text.c_str());
    return defaultAnswer(message.style);
}

}  // namespace

namespace {

UiContext*& programContext() {
    static UiContext* program = nullptr;
    return program;
}

}  // namespace

UiContext& uiContext() {
    static UiContext context;
    UiContext* program = programContext();
    return program ? *program : context;
}

// The pointer is not owned: the program's context must outlive its use here, or be taken back with
// null first.
void useProgramUiContext(UiContext* program) { programContext() = program; }

std::optional<std::string> findString(std::uint32_t id) {
    const StringSource& strings = uiContext().strings;
    return strings ? strings(id) : std::nullopt;
}

std::string loadString(std::uint32_t id) { return findString(id).value_or(std::to_string(id)); }

int showMessage(std::uint32_t stringId, std::uint32_t style) {
    return present(Message{stringId, loadString(stringId), {}, style});
}

int showMessageText(const std::string& text, std::uint32_t style, const std::string& caption) {
    return present(Message{0, text, caption, style});
}

void messageBeep(std::uint32_t type) {
    if (MessagePresenter* presenter = uiContext().presenter) presenter->beep(type);
}

int defaultAnswer(std::uint32_t style) {
    const std::uint32_t type = style & MB_TYPEMASK;
    if (type >= kButtons.size()) return IDOK;
    const auto& buttons = kButtons[type];
    // The default-button bits sit one byte up, so the shift gives a button index: MB_YESNO |
    // MB_DEFBUTTON2 is 0x0104, type 4 and index 1, which answers IDNO.
    const std::size_t wanted = (style & MB_DEFMASK) >> 8;
    // A default button the box does not have falls back to the first.
    if (wanted < buttons.size() && buttons[wanted] != 0) return buttons[wanted];
    return buttons[0];
}

int RecordingMessagePresenter::present(const Message& message) {
    shown.push_back(message);
    if (answers.empty()) return defaultAnswer(message.style);
    const int answer = answers.front();
    answers.pop_front();
    return answer;
}

}  // namespace platform::ui

// Message boxes by string id. Every module shows its messages through this one function; what puts them
// on screen is a presenter that the program installs (the Qt dialogs), and tests install a recording one.
// No presenter installed: the message goes to the standard error stream and the box's default button
// answers.
//
// Texts are UTF-8. Until the program installs its string table (a string source), a string id is shown
// as its number.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace platform::ui {

// Box styles and answers, with the values of the system's message boxes.
inline constexpr std::uint32_t MB_OK = 0x0000;
inline constexpr std::uint32_t MB_OKCANCEL = 0x0001;
inline constexpr std::uint32_t MB_ABORTRETRYIGNORE = 0x0002;
inline constexpr std::uint32_t MB_YESNOCANCEL = 0x0003;
inline constexpr std::uint32_t MB_YESNO = 0x0004;
inline constexpr std::uint32_t MB_RETRYCANCEL = 0x0005;
inline constexpr std::uint32_t MB_TYPEMASK = 0x000F;
inline constexpr std::uint32_t MB_ICONSTOP = 0x0010;
inline constexpr std::uint32_t MB_ICONQUESTION = 0x0020;
inline constexpr std::uint32_t MB_ICONEXCLAMATION = 0x0030;
inline constexpr std::uint32_t MB_ICONINFORMATION = 0x0040;
inline constexpr std::uint32_t MB_ICONMASK = 0x00F0;
inline constexpr std::uint32_t MB_DEFBUTTON2 = 0x0100;
inline constexpr std::uint32_t MB_DEFBUTTON3 = 0x0200;
inline constexpr std::uint32_t MB_DEFMASK = 0x0F00;

inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

// One box as the presenter gets it.
struct Message {
    std::uint32_t stringId = 0;  // 0 when the text was given directly
    std::string text;
    std::string caption;         // the program's title unless the caller named one
    std::uint32_t style = MB_OK;
};

// Shows a box and returns the button chosen (IDOK ...). Called on the user-interface thread.
class MessagePresenter {
public:
    virtual ~MessagePresenter() = default;
    virtual int present(const Message& message) = 0;
    // Sounds the system beep of a type (the values of the system's message beeps); silent by default.
    virtual void beep(std::uint32_t /*type*/) {}
};

// Looks up a string id in the program's string table; nullopt when there is no such string.
using StringSource = std::function<std::optional<std::string>(std::uint32_t id)>;

// The state of this layer: set once at start-up by the program (tests set and reset it).
struct UiContext {
    MessagePresenter* presenter = nullptr;  // not owned
    StringSource strings;
    std::string applicationTitle = "Partivona";

    void reset() { *this = UiContext{}; }
};
UiContext& uiContext();
// A shared library that carries its own copy of this layer (a component module the program loads) uses
// the program's state from here on: uiContext() answers with it, so the program's string table, presenter
// and title reach the module. Null goes back to the copy's own state.
void useProgramUiContext(UiContext* program);

// The string table's text of a string id; nullopt when there is none (or no table yet).
std::optional<std::string> findString(std::uint32_t id);
// The text of a string id: the string table's text, or the id in decimal when the table has none.
std::string loadString(std::uint32_t id);

// Shows the text of string id with the given style; returns the button chosen.
int showMessage(std::uint32_t stringId, std::uint32_t style = MB_OK);
// Shows a text that is not in the string table (for example a library's own message).
int showMessageText(const std::string& text, std::uint32_t style = MB_OK, const std::string& caption = {});

// The system beep through the presenter; nothing without one.
void messageBeep(std::uint32_t type);

// The answer of a box that nobody answers: its default button.
int defaultAnswer(std::uint32_t style);

// A presenter for tests: records every box and answers from a queue (then with the default button).
class RecordingMessagePresenter : public MessagePresenter {
public:
    int present(const Message& message) override;
    void beep(std::uint32_t type) override { beeps.push_back(type); }

    std::vector<Message> shown;
    std::vector<std::uint32_t> beeps;
    std::deque<int> answers;
};

}  // namespace platform::ui

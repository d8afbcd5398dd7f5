// Command, string and resource ids shared by the program's parts (the numbers of the resource bundle).
#pragma once

#include <cstdint>

namespace platform::ui {

// Framework commands.
inline constexpr std::uint32_t ID_FILE_NEW = 57600;
inline constexpr std::uint32_t ID_FILE_OPEN = 57601;
inline constexpr std::uint32_t ID_FILE_CLOSE = 57602;
inline constexpr std::uint32_t ID_FILE_SAVE = 57603;
inline constexpr std::uint32_t ID_FILE_SAVE_AS = 57604;
inline constexpr std::uint32_t ID_FILE_PRINT_SETUP = 57606;
inline constexpr std::uint32_t ID_APP_ABOUT = 57664;
inline constexpr std::uint32_t ID_APP_EXIT = 57665;
inline constexpr std::uint32_t ID_HELP = 9;  // a dialog's help command

// Application commands.
inline constexpr std::uint32_t ID_OPEN_TEMPLATE = 30841;
inline constexpr std::uint32_t ID_HELP_CONTENTS = 26313;
inline constexpr std::uint32_t ID_NEW_SCORE = 26322;
inline constexpr std::uint32_t ID_LOAD_PAGE_IMAGES = 60001;
inline constexpr std::uint32_t ID_RECOGNITION_WIZARD = 60000;

// Resources.
inline constexpr std::uint32_t IDR_MAINFRAME = 125;        // main menu and accelerators
inline constexpr std::uint32_t IDR_SCORETYPE = 20023;      // document template
inline constexpr std::uint32_t IDD_ABOUTBOX = 20100;
inline constexpr std::uint32_t IDB_WIZARD_STATES = 460;    // state icons of the wizard's list, 15 px each

// Strings.
inline constexpr std::uint32_t IDS_UNTITLED = 181;         // name of a new score before its number
inline constexpr std::uint32_t AFX_IDS_APP_TITLE = 57344;  // the program's title in captions
inline constexpr std::uint32_t IDS_OPEN_FILTER = 50119;    // File Open's filter
inline constexpr std::uint32_t IDS_TEMPLATE_FILTER = 50002;
inline constexpr std::uint32_t IDS_ABOUT_TEXT = 62025;
inline constexpr std::uint32_t IDS_ABOUT_STAMP_LABEL = 62170;
inline constexpr std::uint32_t IDS_PITCH_NAME_FIRST = 42777;  // twelve pitch names, 42777 to 42788
inline constexpr std::uint32_t IDS_PITCH_NAME_LAST = 42788;

}  // namespace platform::ui

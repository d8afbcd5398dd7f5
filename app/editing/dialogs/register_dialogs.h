// Installs the editing dialogs in the program document's dialog table: pitch (25060), file information
// (26308) and the selected-note report (30801). The program calls it once while it fills its document
// services.
#pragma once

namespace platform {
class IniProfile;
}

namespace partivona {

class HelpOpener;
class PitchOps;
struct DocServices;

// ops, profile and help must outlive the services (the application's own).
void registerEditingDialogs(DocServices& services, PitchOps& ops, platform::IniProfile& profile, HelpOpener* help);

}  // namespace partivona

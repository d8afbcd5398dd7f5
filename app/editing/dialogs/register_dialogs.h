// Installs the editing dialogs in the program document's dialog table: pitch (25060), file information
// (26308), the selected-note report (30801), the lyrics dialog (471), measure insertion (25068) and
// deletion (25069), tempo (25070), key (25071) and time signature (25072), measure numbers (25075), measures per system (26263), systems per page
// (25085), page insertion (25077) and deletion (25082), staff insertion (25078), deletion (25079),
// attributes (26253) and connections (25081). The program calls it once while it fills its document
// services.
#pragma once

#include <functional>
#include <string>

#include "app/editing/dialogs/staff_ins_del_dlg.h"

namespace partivona {

class HelpOpener;
class PitchOps;
struct DocServices;

// What the dialogs use of the program, asked each time a dialog opens: the settings profile's path (the
// profile is read afresh, so that it never writes back values that others changed meanwhile) and the
// help opener (null: no help).
struct EditingDialogHost {
    std::function<std::string()> profilePath;
    std::function<HelpOpener*()> help = [] { return nullptr; };
    // The drum map editor for one drum staff (null: none; the drum kinds' settings stay disabled).
    DrumTableChooser drumTables;
};

// ops must outlive the services (the application's own).
void registerEditingDialogs(DocServices& services, PitchOps& ops, EditingDialogHost host);

}  // namespace partivona

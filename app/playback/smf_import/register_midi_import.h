// Installs the MIDI file import as the program document's open route for ".mid" and ".rmi" files.
#pragma once

#include <functional>

class QWidget;

namespace partivona {

struct DocServices;
class SmfImportOps;

// The route sets the MIDI-file-read switch, runs CDlgSMFRead over the document's engine document and, after
// a completed import, takes the staves' volume and pan from their first measures. ops must outlive the
// services; parent gives the dialog's parent window (null: none).
void registerMidiImport(DocServices& services, SmfImportOps& ops, std::function<QWidget*()> parent);

}  // namespace partivona

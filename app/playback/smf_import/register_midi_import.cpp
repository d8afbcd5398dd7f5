/*
 * Runs the MIDI import dialog over a program document's engine document and, when it ends with
 * IDOK, passes the first-measure volume and pan on to the staves.
 */
#include "app/playback/smf_import/register_midi_import.h"

#include "app/playback/smf_import/dlg_smf_read.h"
#include "app/shell/doc_services.h"
#include "app/shell/dravel_doc.h"
#include "engine/editing/undo_history.h"
#include "platform/ui/message_box.h"

namespace partivona {

void registerMidiImport(DocServices& services, SmfImportOps& ops, std::function<QWidget*()> parent) {
    // The lambda owns parent and calls it at each import, so the window is looked up when the
    // dialog opens.
    services.runMidiImport = [&ops, parent = std::move(parent)](CDravelDoc& doc, const std::string& path,
                                                                int noteKind, int /*channelToStaff*/) {
        SetMidiFileRead(1);
        CDlgSMFRead dialog(doc.engine(), &doc, path, noteKind, ops, parent ? parent() : nullptr);
        const int result = dialog.DoModal();
        if (result == platform::ui::IDOK) applyFirstMeasureVolumePan(doc.engine());
        return result;
    };
}

}  // namespace partivona

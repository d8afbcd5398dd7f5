// Re-recognition of a document's page images (command 62346): the images' rotations recorded, the batch
// dialog run over the active child frame's document, and the images tied to the new pages afterwards.
#pragma once

#include <functional>

namespace partivona {

class CChildFrame;
class CDravelView;
struct DocServices;

// Runs the command for the child frame that was active when it was chosen. Refused while playing; nothing
// without page images or when the save question is cancelled. True when at least one page was recognised.
bool ReRecognisePageImages(CChildFrame& frame, const std::function<void(CDravelView&)>& attachScoreEditor = {});

// The main frame's command 62346 runs ReRecognisePageImages; attachScoreEditor binds a view's score editor
// to the engine document that the first recognised page made (empty: no editor to bind). The views and the
// frame timer read the recognition workers' busy flag, and leave their work while a recognition runs.
void registerReRecognition(DocServices& services, std::function<void(CDravelView&)> attachScoreEditor = {});

}  // namespace partivona

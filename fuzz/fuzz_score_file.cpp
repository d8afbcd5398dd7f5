// Score files come from disk and from other people: reading any bytes must fail cleanly (with its message)
// or give a document that can be written again.
#include <cstdint>

#include "app/shell/score_file.h"
#include "engine/editing/kv_doc.h"
#include "engine/model/engine_context.h"
#include "platform/core/byte_stream.h"
#include "platform/ui/message_box.h"

namespace {

// Answers every box at once (the default presenter would print each one).
class SilentPresenter : public platform::ui::MessagePresenter {
public:
    int present(const platform::ui::Message& message) override { return platform::ui::defaultAnswer(message.style); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static SilentPresenter presenter;
    platform::ui::uiContext().presenter = &presenter;
    partivona::ScoreFileBlocks blocks;
    CKvDoc doc;
    doc.askRebuildPages_ = [] { return true; };
    platform::ByteReader in(data, size);
    if (partivona::ReadScoreFile(blocks, doc, in, partivona::ScoreFileType::Zmf) == 1) {
        platform::ByteWriter out;
        partivona::WriteScoreFile(partivona::ScoreFileType::Zmf, blocks, doc, out);
    }
    quorbel::resetEngineContext();
    return 0;
}

// Build tool: writes the sample score and the piano template into a program folder.
//
//   partivona_make_samples PROGRAM_FOLDER

#include <cstdio>
#include <filesystem>
#include <string>

#include "app/shell/sample_scores.h"
#include "app/shell/score_file.h"
#include "engine/editing/kv_doc.h"

namespace {

// Builds the score in a fresh document and block set, then saves it; the save is skipped when make
// fails. Either failure prints the path and returns false.
bool write(const std::filesystem::path& folder, const char* relative, int type,
           bool (*make)(CKvDoc&, partivona::ScoreFileBlocks&)) {
    CKvDoc doc;
    partivona::ScoreFileBlocks blocks;
    const std::filesystem::path path = folder / relative;
    std::error_code ec;
    // Passing ec keeps a failed creation from throwing. Its value is not read, so only a failing
    // make or save decides the result.
    std::filesystem::create_directories(path.parent_path(), ec);
    if (!make(doc, blocks) || !partivona::SaveScoreFile(path.string(), type, blocks, doc)) {
        std::fprintf(stderr, "partivona_make_samples: %s could not be written\n", path.c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s PROGRAM_FOLDER\n", argv[0]);
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    // The && stops at the first failure: the template is not attempted when the sample score
    // fails, and the exit code is then 1.
    const bool ok = write(folder, partivona::kSampleScorePath, partivona::ScoreFileType::Zmf, partivona::MakeSampleScore) &&
                    write(folder, partivona::kPianoTemplatePath, partivona::ScoreFileType::Template,
                          partivona::MakePianoTemplate);
    return ok ? 0 : 1;
}

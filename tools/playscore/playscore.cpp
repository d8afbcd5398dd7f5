// playscore SCORE OUT.wav [OUT.mid]: plays a score file through the program's play control into the
// built-in synthesizer and writes what it sounds like; with OUT.mid also the score's MIDI export.
// The SoundFont is the system's General MIDI one (PARTIVONA_SOUNDFONT names another).
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/shell/score_file.h"
#include "engine/editing/kv_doc.h"
#include "engine/model/engine_context.h"
#include "tools/playscore/score_render.h"

namespace {

int typeOf(const std::string& path) {
    const std::string tail = path.size() >= 4 ? path.substr(path.size() - 4) : path;
    if (tail == ".tpl") return 2;
    if (tail == ".zmf") return 6;
    return 3;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: playscore SCORE OUT.wav [OUT.mid]\n");
        return 2;
    }
    // The control module is registered in a folder of this run, never in the user's.
    const std::filesystem::path data = std::filesystem::temp_directory_path() / ("playscore_" + std::to_string(::getpid()));
    std::filesystem::create_directories(data);
    ::setenv("PARTIVONA_DATA_DIR", data.c_str(), 1);
    quorbel::resetEngineContext();
    int rc = 0;
    {
        CKvDoc doc;
        partivona::ScoreFileBlocks blocks;
        if (partivona::LoadScoreFile(argv[1], blocks, doc, typeOf(argv[1])) != 1) {
            std::fprintf(stderr, "playscore: cannot read %s\n", argv[1]);
            rc = 1;
        } else {
            std::array<std::string, 6> texts;
            for (int i = 0; i < 6; ++i)
                texts[static_cast<std::size_t>(i)] = blocks.text(static_cast<partivona::HeaderText>(i));
            const char* font = std::getenv("PARTIVONA_SOUNDFONT");
            const playscore::RenderResult r = playscore::renderScore(doc, texts, argv[2], argc > 3 ? argv[3] : "", font ? font : "");
            if (!r.ok) {
                std::fprintf(stderr, "playscore: %s\n", r.error.c_str());
                rc = 1;
            } else {
                std::printf("%s: %.2f s\n", argv[2], r.seconds);
            }
        }
    }
    quorbel::resetEngineContext();
    std::filesystem::remove_all(data);
    return rc;
}

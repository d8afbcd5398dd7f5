// encdump FILE: reads an Encore file and prints every record of the model (texts as UTF-8), then the
// result of the read and its last progress step. Exit status: 0 read, 1 not read, 2 no file.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/import/enc_doc.h"
#include "engine/import/load_progress.h"
#include "platform/core/codepage.h"

namespace {

struct LastStep : quorbel::LoadProgress {
    int percent = -1;
    std::string text;
    void OnLoadProgress(int p, const char* t) override {
        percent = p;
        if (t) text = t;
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: encdump FILE\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "encdump: cannot open %s\n", argv[1]);
        return 2;
    }
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

    CEncDoc doc;
    LastStep progress;
    const int result = doc.Read(&progress, bytes);

    std::string dump;
    doc.PrintOutOfStatus(dump);
    doc.PrintOutText(dump);
    const std::string utf8 = platform::codePageToUtf8(dump);
    std::fwrite(utf8.data(), 1, utf8.size(), stdout);
    std::printf("Read: %d\nLast progress: %d \"%s\"\n", result, progress.percent, progress.text.c_str());
    return result == 1 ? 0 : 1;
}

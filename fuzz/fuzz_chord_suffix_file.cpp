// Suffix definition files are edited by hand and written by other versions: reading any bytes must be
// safe, and every suffix read must survive the document record. The input is the file's content; it is
// read through the engine's harmony folder as the program reads it.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/harmony/chord_list.h"
#include "engine/harmony/chord_symbol.h"
#include "engine/harmony/harmony_files.h"
#include "engine/model/engine_context.h"
#include "platform/core/byte_stream.h"
#include "platform/testing/scratch_dir.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

const std::string& folder() {
    static const std::string path = [] {
        const std::filesystem::path root = platform::testing::scratchRoot("partivona_fuzz_suffix");
        std::filesystem::create_directories(root / quorbel::kDefaultHarmonyFolder);
        return root.string();
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    quorbel::engineContext().globals.szCurDirectory = folder();
    const std::string file = (std::filesystem::path(folder()) / quorbel::kDefaultHarmonyFolder / "fuzz.txt").string();
    if (std::FILE* f = std::fopen(file.c_str(), "wb")) {
        if (size > 0) std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    CChordSurfixProc table;
    const int read = table.ReadSurfixInfos(quorbel::kDefaultHarmonyFolder, "fuzz.txt");
    check(read == (size <= quorbel::kMaxHarmonyFileBytes ? 1 : 0));

    // Every suffix survives its record; its display parts stay within their bounds.
    auto pos = table.GetFirstSurfixPos();
    while (const CChordSurfix* s = table.GetNextSurfix(pos)) {
        check(s->m_nTensionNum >= 0 && s->m_nTensionNum <= 3);
        check(s->m_Info.GetSize() <= 255);
        platform::ByteWriter out;
        s->WriteToMem(out);
        platform::ByteReader in(out.buffer());
        CChordSurfix back;
        check(back.ReadFromMem(in) == 1 && in.atEnd());
        check(back.GetShortName() == s->GetShortName() || s->GetRealName().size() > 32767);
        check(back.m_Info == s->m_Info);
    }
    quorbel::MemoryListBox box;
    table.SetSurfixNamesToList(box);
    check(static_cast<std::size_t>(box.count()) == table.GetCount());
    box.select(box.count() - 1);
    table.GetCurSurfixFromListSel(box);
    table.SetCurSurfixSelInList(box);

    // The same bytes as a suffix record and as an old suffix text.
    platform::ByteReader record(data, size);
    CChordSurfix fromRecord;
    fromRecord.ReadFromMem(record);
    CChordSymbol chord;
    chord.AnalyzeOldSurfixName(std::string(reinterpret_cast<const char*>(data), std::min<std::size_t>(size, 4096)));
    quorbel::resetEngineContext();
    return 0;
}

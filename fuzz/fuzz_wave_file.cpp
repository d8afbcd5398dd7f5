// Wave files come from anywhere: loading any bytes must fail cleanly or give data the recogniser
// can analyse without harm.

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/testing/scratch_dir.h"
#include "platform/ui/message_box.h"
#include "wave/kv_wave_to_midi.h"
#include "wave/wave_file.h"

namespace {

constexpr std::uint64_t kMaxAnalysedSamples = 4 * 8000;  // four seconds at the analysis rate keep each run short

class Silent : public platform::ui::MessagePresenter {
public:
    int present(const platform::ui::Message&) override { return platform::ui::IDOK; }
};

class Analyser : public CKvWaveToMidi {
public:
    Analyser() { Initialize(); }
    void analyse(const CKvWaveData& data) {
        // The loaded data is put into the device's wave data before the recognition runs, and
        // noise removal follows on its result.
        m_pDevice->GetWaveData()->Assign(data);
        CalcRecogResult();
        RemoveNoise();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Static because the context still holds this pointer after the call returns.
    static Silent silent;
    platform::ui::uiContext().presenter = &silent;
    static const std::string path = (platform::testing::scratchRoot("partivona_fuzz_wave") / "input.wav").string();
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        if (size > 0) std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    CKvWaveData wave;
    // Length in samples at 8000 a second, with a zero block size or rate taken as 1 to avoid
    // dividing by zero: 176400 bytes of 2-byte frames at 44100 give 88200 frames, so 16000.
    const auto analysed = [&] {
        const WAVEFORMATEX& f = wave.GetFormat();
        const std::uint64_t frames = wave.GetSize() / (f.nBlockAlign ? f.nBlockAlign : 1u);
        return frames * 8000 / (f.nSamplesPerSec ? f.nSamplesPerSec : 1u);
    };
    if (wave.LoadWaveFile(path) && analysed() <= kMaxAnalysedSamples) {
        static Analyser analyser;
        analyser.analyse(wave);
    }
    // The plain reader gets the same file even when the load above refused it.
    CWaveFile file;
    if (file.OpenRead(path)) {
        std::vector<std::uint8_t> all;
        file.ReadAll(all);
        std::uint8_t piece[300];
        // With small frames, three samples before the end leave fewer than the 300 bytes asked
        // for.
        file.SeekSamples(-3, CWaveFile::kFromEnd);
        file.Read(piece, sizeof piece);
    }
    return 0;
}

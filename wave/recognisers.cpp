// The two recogniser classes: their devices and what differs between them.
#include <algorithm>

#include "platform/audio/pcm.h"
#include "wave/kv_wave_to_midi.h"
#include "wave/wave_recog.h"

namespace {

// At 8000 Hz a block lasts 32 ms. CalcNoiseEnergy and RemoveNoise both work in blocks of this
// length, so the threshold set by the one can be compared with the sums of the other.
constexpr int kNoiseBlock = 256;                 // samples per energy block
constexpr std::uint32_t kAnalysisRate = 8000;

}  // namespace

// ---- CKvWaveToMidi ----

CKvWaveToMidi::CKvWaveToMidi() : PitchRecogniser(SampleChoice::SecondChannel, false) {}

// The device's destructor stops what runs and empties its data.
CKvWaveToMidi::~CKvWaveToMidi() { m_pDevice.reset(); }

void CKvWaveToMidi::Initialize() {
    m_pDevice.reset();
    m_pDevice = std::make_unique<CKvWaveDevice>();
    m_dReal.fill(0.0);
    m_dImag.fill(0.0);
    m_arrFrame.clear();
}

int CKvWaveToMidi::RecordStart(int) {
    if (!m_pDevice) return 0;
    ResetData();
    samplesReady_ = false;
    return m_pDevice->RecordStart();
}

int CKvWaveToMidi::RecordStop() { return m_pDevice ? m_pDevice->RecordStop() : 0; }
int CKvWaveToMidi::PlayStart() { return m_pDevice ? m_pDevice->PlayStart() : 0; }
int CKvWaveToMidi::PlayStop() { return m_pDevice ? m_pDevice->PlayStop() : 0; }

int CKvWaveToMidi::LoadWaveFile(const std::string& path) {
    samplesReady_ = false;
    return m_pDevice && m_pDevice->LoadWaveFile(path) ? 1 : 0;
}

int CKvWaveToMidi::SaveWaveFile(const std::string& path) { return m_pDevice ? m_pDevice->SaveWaveFile(path) : 0; }

// Only an idle device has its data emptied; while it records or plays the buffer stays, though the
// converted samples are dropped in any case.
void CKvWaveToMidi::ResetData() {
    samplesReady_ = false;
    if (m_pDevice && m_pDevice->GetState() == CKvWaveDevice::kIdle) m_pDevice->GetWaveData()->Resize(0);
}

int CKvWaveToMidi::IsExistData() const { return m_pDevice ? m_pDevice->IsExistData() : 0; }
double CKvWaveToMidi::GetMicLevel() const { return m_pDevice ? m_pDevice->GetMicVolume() : 0.0; }
double CKvWaveToMidi::GetNoiseEnergy() const { return m_pDevice ? m_pDevice->GetNoiseEnergy() : 0.0; }

void CKvWaveToMidi::SetNoiseEnergy(double energy) {
    if (m_pDevice) m_pDevice->SetNoiseEnergy(energy);
}

void CKvWaveToMidi::SetNoiseData(const CKvWaveData& noise) { noise_ = noise; }

// Without a device the result is Ready with no bytes, so the analysis succeeds and finds nothing.
// Otherwise bytes is a view into the device's own buffer, valid until that is resized or replaced;
// scratch is not needed here.
vextrum::PitchRecogniser::HeldAudio CKvWaveToMidi::heldAudio(std::vector<std::uint8_t>&) {
    HeldAudio held;
    if (!m_pDevice) return held;
    const int state = m_pDevice->GetState();
    if (state == CKvWaveDevice::kRecording || state == CKvWaveDevice::kMeasuringNoise) {
        held.status = HeldAudio::Status::Busy;
        return held;
    }
    const CKvWaveData* data = m_pDevice->GetWaveData();
    held.format = data->GetFormat();
    held.bytes = std::span<const std::uint8_t>(data->GetData(), data->GetSize());
    return held;
}

// Sets the threshold to twice the mean energy per 256-sample block, energy being the sum of
// squares. For example, 512 samples of value 10 sum to 51200 over 2 blocks, which gives 2 x 25600
// = 51200.
void CKvWaveToMidi::CalcNoiseEnergy() {
    if (noise_.IsEmpty()) return;
    std::vector<std::int16_t> samples;
    const bool readable =
        toAnalysisSamples(noise_.GetFormat(), std::span<const std::uint8_t>(noise_.GetData(), noise_.GetSize()), samples);
    // Emptied only after the conversion, which reads this buffer, but before the early return, so
    // a recording is used up even when it is unreadable or too short.
    noise_.Resize(0);
    const std::size_t blocks = samples.size() / kNoiseBlock;
    if (!readable || blocks == 0) return;
    double sum = 0;
    for (const std::int16_t s : samples) sum += static_cast<double>(s) * s;
    m_dNoiseThreshold = 2 * (sum / static_cast<double>(blocks));
}

// Judges loudness on the converted samples but silences the held data in its own format and rate.
// The frame list and the converted samples are dropped first, since they describe the data as it
// was.
void CKvWaveToMidi::RemoveNoise() {
    m_arrFrame.clear();
    samplesReady_ = false;
    if (!m_pDevice || m_pDevice->GetState() != CKvWaveDevice::kIdle) return;
    CKvWaveData* data = m_pDevice->GetWaveData();
    std::vector<std::int16_t> samples;
    if (data->IsEmpty() ||
        !toAnalysisSamples(data->GetFormat(), std::span<const std::uint8_t>(data->GetData(), data->GetSize()), samples))
        return;
    const WAVEFORMATEX format = data->GetFormat();
    // 8-bit PCM is unsigned with its zero level at 0x80; filling it with 0 would put the quiet
    // stretch at the negative extreme.
    const bool unsigned8 = format.wFormatTag == WAVE_FORMAT_PCM && format.wBitsPerSample == 8;
    const std::uint64_t rate = format.nSamplesPerSec;
    double sum = 0;
    data->OpenCursor();
    for (std::size_t i = 0; i < samples.size(); ++i) {
        sum += static_cast<double>(samples[i]) * samples[i];
        if (i == 0 || i % kNoiseBlock != 0) continue;
        if (sum < m_dNoiseThreshold) {
            // The 256 analysis samples before this one, as frames of the held data.
            const std::uint64_t from = (i - kNoiseBlock) * rate / kAnalysisRate;
            // Both ends are rounded down from the same product, so neighbouring blocks meet
            // without gap or overlap: at 44100 Hz, i = 512 gives frames 1411 to 2822, and the next
            // block starts at 2822.
            const std::uint64_t to = i * rate / kAnalysisRate;
            data->CloseCursor();
            data->OpenCursor();
            data->MoveCursor(static_cast<int>(std::min<std::uint64_t>(from, 0x7FFFFFFF)));
            data->FillSamples(unsigned8 ? 0x80 : 0, static_cast<int>(std::min<std::uint64_t>(to - from, 0x7FFFFFFF)));
        }
        sum = 0;
    }
    data->CloseCursor();
}

// ---- CWaveRecog ----

CWaveRecog::CWaveRecog() : PitchRecogniser(SampleChoice::ChannelMean, true) {}

CWaveRecog::~CWaveRecog() { m_pDevice.reset(); }

void CWaveRecog::Initialize() {
    m_pDevice.reset();
    m_pDevice = std::make_unique<CWaveDevice>();
    m_dReal.fill(0.0);
    m_dImag.fill(0.0);
    m_arrFrame.clear();
}

void CWaveRecog::RecordStart(int) {
    if (!m_pDevice) return;
    ResetData();
    const WAVEFORMATEX format = platform::audio::kDefaultWaveFormat;
    m_pDevice->RecordStart(&format);
}

void CWaveRecog::RecordStop() {
    samplesReady_ = false;
    if (m_pDevice) m_pDevice->RecordStop();
}

void CWaveRecog::PlayStart() {
    if (m_pDevice) m_pDevice->PlayStart();
}

void CWaveRecog::PlayStop() {
    if (m_pDevice) m_pDevice->PlayStop();
}

int CWaveRecog::LoadWaveFile(const std::string& path) {
    samplesReady_ = false;
    return m_pDevice && m_pDevice->LoadFile(path) ? 1 : 0;
}

int CWaveRecog::SaveWaveFile(const std::string& path) { return m_pDevice ? m_pDevice->SaveFile(path) : 0; }

void CWaveRecog::ResetData() {
    samplesReady_ = false;
    if (m_pDevice && m_pDevice->GetState() == CWaveDevice::kIdle && m_pDevice->GetWaveFile())
        m_pDevice->GetWaveFile()->Close();
}

// Returns 1 when there is no device, no file or a file without data, and 0 when data is held;
// CKvWaveToMidi::IsExistData returns 0 without a device.
int CWaveRecog::IsExistData() const {
    if (!m_pDevice) return 1;
    CWaveFile* file = m_pDevice->GetWaveFile();
    return !file || file->GetDataSize() == 0 ? 1 : 0;
}

double CWaveRecog::GetMicLevel() const { return m_pDevice ? m_pDevice->GetMicVolume() : 0.0; }

// The file is read into scratch and bytes points there, so the caller must keep scratch unchanged
// while it uses the result. No device, no file or a failed read gives Ready with no bytes.
vextrum::PitchRecogniser::HeldAudio CWaveRecog::heldAudio(std::vector<std::uint8_t>& scratch) {
    HeldAudio held;
    if (!m_pDevice) return held;
    const int state = m_pDevice->GetState();
    if (state == CWaveDevice::kRecording || state == CWaveDevice::kStopping) {
        held.status = HeldAudio::Status::Busy;
        return held;
    }
    CWaveFile* file = m_pDevice->GetWaveFile();
    if (!file || !file->ReadAll(scratch)) return held;
    held.format = file->GetFormat();
    held.bytes = scratch;
    return held;
}

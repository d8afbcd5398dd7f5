// Frame pitch analysis: frames, transform, autocorrelation, peaks, candidates and clean-up.
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <new>

#include "platform/audio/pcm.h"
#include "wave/pitch_recogniser.h"

namespace vextrum {
namespace {

constexpr double kPi = 3.1415926535;  // the analysis's own value of pi
constexpr int kSampleRate = 8000;
constexpr int kAnalysisBlockAlign = 4;  // 16-bit stereo
constexpr std::size_t kChunkFrames = 4096;  // frames decoded and converted at a time
constexpr int kLog2FrameSize = 11;
constexpr int kHalfSpectrum = PitchRecogniser::kFrameSize / 2;
constexpr int kFirstLag = 2;
constexpr int kLastLag = 255;
constexpr double kMinPeakRatio = 0.3;   // a peak's value against its predecessor in a chain
constexpr double kMaxPeakRatio = 3.0;
constexpr double kMinSpacing = 0.85;    // lag distance against the chain's period
constexpr double kMaxSpacing = 1.15;
constexpr double kWeakShare = 5.0;      // frames under mean strength / 5 lose their pitch
// Neighbour ratios of AdjustFrames.
constexpr double kAbsent = 10.0;
constexpr double kLow = 0.94;
constexpr double kHigh = 1.06;
constexpr double kFillLow = 0.95;
constexpr double kFillHigh = 1.05;
constexpr double kFundamentalShare = 0.7;  // strength against the winner's that still counts as equal
constexpr double kWellMin = 1.03;       // RemoveWells: ratios from here on are checked
constexpr double kWellTolerance = 0.03;
constexpr int kWellMaxFrames = 2;       // longer runs at a multiple of the frequency before are notes
constexpr double kPeriodicDip = 0.2;    // the normalised difference under which a lag is a period
constexpr double kSameFrequency = 0.03; // the period and the chosen candidate agree within this share
// Onsets: energy windows of 16 ms every 8 ms.
constexpr int kLevelHop = 64;
constexpr int kLevelWindow = 128;
constexpr int kLevelMsPerHop = 8;
constexpr int kRiseLookBack = 6;        // windows before the rise whose lowest level counts
constexpr int kRiseLookAhead = 3;       // windows from the rise whose highest level counts
constexpr double kRiseFactor = 4.0;     // energy (an amplitude step of 6 dB)
constexpr double kOnsetFloor = 0.05;    // against the mean level: quieter rises are noise
constexpr int kFrameMs = 32;

bool within(double v, double lo, double hi) { return v >= lo && v <= hi; }

}  // namespace

PitchRecogniser::PitchRecogniser(SampleChoice choice, bool keepEmptyNotes)
    : choice_(choice), keepEmptyNotes_(keepEmptyNotes) {}

bool PitchRecogniser::toAnalysisSamples(const WAVEFORMATEX& format, std::span<const std::uint8_t> bytes,
                                        std::vector<std::int16_t>& out) {
    namespace pa = platform::audio;
    out.clear();
    const WAVEFORMATEX& analysis = pa::kDefaultWaveFormat;
    const bool asAnalysed = format.wFormatTag == analysis.wFormatTag && format.nChannels == analysis.nChannels &&
                            format.nSamplesPerSec == analysis.nSamplesPerSec &&
                            format.wBitsPerSample == analysis.wBitsPerSample && format.nBlockAlign == analysis.nBlockAlign;
    if (asAnalysed) {
        const std::size_t frames = bytes.size() / kAnalysisBlockAlign;
        out.resize(frames);
        const std::uint8_t* p = bytes.data();
        for (std::size_t i = 0; i < frames; ++i, p += kAnalysisBlockAlign) {
            const auto left = static_cast<std::int16_t>(static_cast<std::uint16_t>(p[0] | (p[1] << 8)));
            const auto right = static_cast<std::int16_t>(static_cast<std::uint16_t>(p[2] | (p[3] << 8)));
            out[i] = choice_ == SampleChoice::SecondChannel ? right : static_cast<std::int16_t>((left + right) / 2);
        }
        return true;
    }
    if (!pa::isReadableFormat(format)) return false;
    // Only the analysed sample is converted to 8000 Hz: the second channel or the mean of both (a mono
    // channel is both), taken before the rate conversion, which treats every channel alike.
    const std::size_t frames = pa::framesIn(format, bytes.size());
    const unsigned channels = format.nChannels;
    const WAVEFORMATEX mono16 = {WAVE_FORMAT_PCM, 1, kSampleRate, kSampleRate * 2, 2, 16, 0};
    pa::Resampler resampler(format.nSamplesPerSec, kSampleRate, 1);
    decoded_.resize(kChunkFrames * channels);
    picked_.resize(kChunkFrames);
    out.reserve(static_cast<std::size_t>(static_cast<std::uint64_t>(frames) * kSampleRate / format.nSamplesPerSec + 1));
    const auto drain = [&] {
        while (const std::size_t n = resampler.pull(picked_.data(), kChunkFrames)) {
            encoded_.resize(n * 2);
            pa::encodeFrames(mono16, picked_.data(), n, encoded_.data());
            for (std::size_t i = 0; i < n; ++i)
                out.push_back(static_cast<std::int16_t>(static_cast<std::uint16_t>(encoded_[2 * i] | (encoded_[2 * i + 1] << 8))));
        }
    };
    for (std::size_t done = 0; done < frames;) {
        const std::size_t n = std::min(kChunkFrames, frames - done);
        pa::decodeFrames(format, bytes.data() + done * format.nBlockAlign, n, decoded_.data());
        for (std::size_t i = 0; i < n; ++i) {
            const float* frame = decoded_.data() + i * channels;
            picked_[i] = channels == 1 ? frame[0]
                         : choice_ == SampleChoice::SecondChannel ? frame[1]
                                                                  : (frame[0] + frame[1]) / 2;
        }
        resampler.push(picked_.data(), n);
        drain();
        done += n;
    }
    resampler.finish();
    drain();
    return true;
}

PitchRecogniser::Prepared PitchRecogniser::prepareSamples() {
    samplesReady_ = false;
    samples_.clear();
    const HeldAudio held = heldAudio(scratch_);
    if (held.status == HeldAudio::Status::Busy) return Prepared::Busy;
    Prepared result = Prepared::Ok;
    if (!held.bytes.empty() && !toAnalysisSamples(held.format, held.bytes, samples_)) result = Prepared::Unreadable;
    std::vector<std::uint8_t>().swap(scratch_);
    samplesReady_ = result == Prepared::Ok;
    return result;
}

int PitchRecogniser::CalcRecogResult() {
    m_arrFrame.clear();
    m_arrBlock.clear();
    m_arrMidiBlock.clear();
    try {
        if (prepareSamples() != Prepared::Ok) return 0;
        analyseFrames();
        CalcSection();
        ConvertToMidiBlock();
    } catch (const std::bad_alloc&) {
        m_arrFrame.clear();
        m_arrBlock.clear();
        m_arrMidiBlock.clear();
        return 0;
    }
    return 1;
}

void PitchRecogniser::PitchAnalisys() {
    m_arrFrame.clear();
    try {
        if (prepareSamples() == Prepared::Ok) analyseFrames();
    } catch (const std::bad_alloc&) {
        m_arrFrame.clear();
    }
}

void PitchRecogniser::analyseFrames() {
    m_arrFrame.clear();
    // S = bytes / (block align x 256); frames 1 .. S - 1.
    const std::size_t s = samples_.size() / kHop;
    if (s < 2) return;
    m_arrFrame.reserve(s - 1);
    for (std::size_t n = 1; n < s; ++n) {
        FramePitchAnalisys(static_cast<int>(n));
        m_arrFrame.push_back(frame_);
    }
    AdjustFrameResult();
    MarkOnsets();
}

void PitchRecogniser::MarkOnsets() {
    const std::size_t count = samples_.size() < kLevelWindow ? 0 : (samples_.size() - kLevelWindow) / kLevelHop + 1;
    levels_.assign(count, 0.0);
    double total = 0;
    for (std::size_t k = 0; k < count; ++k) {
        double sum = 0;
        for (std::size_t i = k * kLevelHop; i < k * kLevelHop + kLevelWindow; ++i)
            sum += static_cast<double>(samples_[i]) * samples_[i];
        levels_[k] = sum;
        total += sum;
    }
    if (count < kRiseLookBack + kRiseLookAhead || total <= 0) return;
    const double floor = kOnsetFloor * total / static_cast<double>(count);
    const int gapMs = (3 * noteUnitMs()) / 5;
    int lastMs = std::numeric_limits<int>::min() / 2;
    for (std::size_t k = kRiseLookBack; k + kRiseLookAhead <= count; ++k) {
        const double before = *std::min_element(levels_.begin() + static_cast<std::ptrdiff_t>(k - kRiseLookBack),
                                                levels_.begin() + static_cast<std::ptrdiff_t>(k));
        const double after = *std::max_element(levels_.begin() + static_cast<std::ptrdiff_t>(k),
                                               levels_.begin() + static_cast<std::ptrdiff_t>(k + kRiseLookAhead));
        if (after < floor || after < kRiseFactor * before) continue;
        const int ms = static_cast<int>(k) * kLevelMsPerHop + kLevelWindow / 2 / (kSampleRate / 1000);
        if (ms - lastMs < gapMs) continue;
        lastMs = ms;
        const int frame = (ms - kFrameCentreMs + kFrameMs / 2) / kFrameMs;
        if (frame >= 1 && frame < static_cast<int>(m_arrFrame.size())) m_arrFrame[static_cast<std::size_t>(frame)].bOnset = 1;
    }
}

int PitchRecogniser::FramePitchAnalisys(int n) {
    if (!samplesReady_) prepareSamples();
    if (!InitFrameParams(n)) return 0;
    CalcCorrelation();
    CalcFrameFreq(GetPeakParams());
    return frame_.bVoiced ? frame_.nFreq[0] : 0;
}

int PitchRecogniser::InitFrameParams(int n) {
    m_dReal.fill(0.0);
    m_dImag.fill(0.0);
    std::fill(std::begin(m_nPeakLag), std::end(m_nPeakLag), 0);
    std::fill(std::begin(m_dPeakValue), std::end(m_dPeakValue), 0.0);
    peakCount_ = 0;
    frame_ = FRAME_RESULT{};
    frame_.bSilent = 1;
    if (n < 1) return 0;
    const std::size_t start = static_cast<std::size_t>(n - 1) * kHop;
    if (start >= samples_.size()) return 0;
    const std::size_t count = std::min<std::size_t>(kFrameSize, samples_.size() - start);
    for (std::size_t i = 0; i < count; ++i) {
        const std::int16_t v = samples_[start + i];
        m_dReal[i] = v;
        if (v != 0) frame_.bSilent = 0;
    }
    return frame_.bSilent ? 0 : 1;
}

void PitchRecogniser::buildTwiddles(int n) {
    const int h0 = n / 2;
    cos_.resize(static_cast<std::size_t>(h0));
    sin_.resize(static_cast<std::size_t>(h0));
    // k pi / h of every stage equals (k 2^j) pi / h0 exactly, so one table serves all stages.
    for (int k = 0; k < h0; ++k) {
        const double angle = static_cast<double>(k) * kPi / h0;
        cos_[static_cast<std::size_t>(k)] = std::cos(angle);
        sin_[static_cast<std::size_t>(k)] = std::sin(angle);
    }
    twiddleSize_ = n;
}

int PitchRecogniser::FFT(int n, int m, int inverse) {
    if (n < 2) return 999;
    if (m < 1) {
        m = 0;
        while (m < 30 && (1 << m) < n) ++m;
    }
    if (m > 30 || (1 << m) != n || n > kFrameSize) return 1;
    if (twiddleSize_ != n) buildTwiddles(n);
    const double sign = inverse == 1 ? 1.0 : -1.0;
    double* re = m_dReal.data();
    double* im = m_dImag.data();
    for (int span = n, stride = 1; span >= 2; span /= 2, stride *= 2) {
        const int half = span / 2;
        for (int k = 0; k < half; ++k) {
            const auto t = static_cast<std::size_t>(k * stride);
            const double c = cos_[t];
            const double d = sign * sin_[t];
            for (int j = span; j <= n; j += span) {
                const int a = j - span + k;
                const int b = a + half;
                const double x = re[a] - re[b];
                const double y = im[a] - im[b];
                re[a] += re[b];
                im[a] += im[b];
                re[b] = x * c - y * d;
                im[b] = x * d + y * c;
            }
        }
    }
    // Bit-reversal order.
    for (int i = 0, j = 0; i < n - 1; ++i) {
        if (i < j) {
            std::swap(re[i], re[j]);
            std::swap(im[i], im[j]);
        }
        int k = n / 2;
        while (k <= j) {
            j -= k;
            k /= 2;
        }
        j += k;
    }
    const double dn = n;
    for (int i = 0; i < n; ++i) {
        re[i] /= dn;
        im[i] /= dn;
    }
    return 0;
}

void PitchRecogniser::CalcCorrelation() {
    FFT(kFrameSize, kLog2FrameSize, 0);
    for (int i = 0; i < kHalfSpectrum; ++i) m_dReal[i] = m_dReal[i] * m_dReal[i] + m_dImag[i] * m_dImag[i];
    for (int i = kHalfSpectrum; i < kFrameSize; ++i) m_dReal[i] = 0.0;
    m_dImag.fill(0.0);
    FFT(kFrameSize, kLog2FrameSize, 1);
}

int PitchRecogniser::GetPeakParams() {
    m_nPeakLag[0] = 0;
    m_dPeakValue[0] = m_dReal[0];
    int count = 0;
    for (int lag = kFirstLag; lag <= kLastLag && count < kMaxPeaks - 1; ++lag) {
        const double r = m_dReal[lag];
        if (r > m_dReal[lag + 1] && r > m_dReal[lag - 1] && r > 0) {
            ++count;
            m_nPeakLag[count] = lag;
            m_dPeakValue[count] = r;
        }
    }
    peakCount_ = count;
    return count;
}

void PitchRecogniser::CalcFrameFreq(int peaks) {
    peaks = std::clamp(peaks, 0, kMaxPeaks - 1);
    int found = 0;
    for (int i = 1; i <= peaks / 2 && found < kMaxCandidates; ++i) {
        int hits = 0;
        double strength = 0;
        int ref = 0;
        int lastLag = 0;
        const double period = m_nPeakLag[i];
        for (int j = i; j <= peaks - 1;) {
            if (!within(m_dPeakValue[j] / m_dPeakValue[ref], kMinPeakRatio, kMaxPeakRatio)) {
                ++j;
                continue;
            }
            int next = -1;
            for (int k = j + 1; k <= peaks - 1; ++k) {
                const double spacing = period / (m_nPeakLag[k] - m_nPeakLag[j]);
                if (within(m_dPeakValue[k] / m_dPeakValue[j], kMinPeakRatio, kMaxPeakRatio) && spacing > kMinSpacing &&
                    spacing < kMaxSpacing) {
                    next = k;
                    break;
                }
            }
            if (next < 0) {
                ++j;
                continue;
            }
            ++hits;
            lastLag = m_nPeakLag[next];
            if (hits == 1) strength += m_dPeakValue[j];
            ref = j;
            j = next;
        }
        if (hits >= 1) {
            frame_.nFreq[found] = ((hits + 1) * kSampleRate) / lastLag;
            frame_.dPower[found] = strength / 2;
            ++found;
        }
    }
    if (found == 0) return;
    frame_.bVoiced = 1;
    for (int a = 0; a < found; ++a)
        for (int b = a + 1; b < found; ++b)
            if (frame_.dPower[a] < frame_.dPower[b]) {
                std::swap(frame_.dPower[a], frame_.dPower[b]);
                std::swap(frame_.nFreq[a], frame_.nFreq[b]);
            }
    PreferFundamental(found);
    // A shorter period than the chosen candidate's means the chains missed it (a high note's period
    // of a few lags). A longer one is left alone: a frame over two notes repeats only at a multiple
    // of both periods.
    const double periodic = periodicFrequency();
    if (periodic > frame_.nFreq[0] * (1 + kSameFrequency)) frame_.nFreq[0] = static_cast<int>(std::lround(periodic));
}

double PitchRecogniser::periodicFrequency() const {
    // m_dReal holds the frame's circular autocorrelation r: the difference of the frame and its shift
    // by t is d(t) = 2 (r(0) - r(t)). Normalised by its mean over the lags up to t, it dips near 0 at
    // every period; the first dip is the fundamental's.
    const double r0 = m_dReal[0];
    if (r0 <= 0) return 0;
    const auto d = [&](int t) { return 2 * (r0 - m_dReal[static_cast<std::size_t>(t)]); };
    std::array<double, kLastLag + 2> norm{};
    norm[0] = 1;
    double sum = 0;
    for (int t = 1; t <= kLastLag + 1; ++t) {
        sum += d(t);
        norm[static_cast<std::size_t>(t)] = sum > 0 ? d(t) * t / sum : 1;
    }
    // The first dip under kPeriodicDip, taken at its bottom between whole lags: a parabola through
    // the lowest lag and its neighbours (a period of 4.5 lags falls between two and dips at neither).
    const auto at = [&](int t) { return norm[static_cast<std::size_t>(t)]; };
    for (int t = kFirstLag; t <= kLastLag; ++t) {
        if (at(t) > at(t - 1) || at(t) > at(t + 1)) continue;
        const double a = at(t - 1);
        const double b = at(t);
        const double c = at(t + 1);
        const double bend = a - 2 * b + c;
        const double shift = bend > 0 ? std::clamp(0.5 * (a - c) / bend, -0.5, 0.5) : 0.0;
        const double bottom = b - 0.25 * (a - c) * shift;
        if (bottom >= kPeriodicDip) continue;
        double period = t + shift;
        // A peak of r at twice, four times ... the period, placed the same way, divides its error by
        // the multiple: a high note's period of a few lags is then known to a small fraction of a lag.
        for (int k = 2; period * k < kLastLag; k *= 2) {
            int peak = static_cast<int>(std::lround(period * k));
            for (const int near : {peak - 1, peak + 1})
                if (m_dReal[static_cast<std::size_t>(near)] > m_dReal[static_cast<std::size_t>(peak)]) peak = near;
            const double ra = m_dReal[static_cast<std::size_t>(peak - 1)];
            const double rb = m_dReal[static_cast<std::size_t>(peak)];
            const double rc = m_dReal[static_cast<std::size_t>(peak + 1)];
            const double curve = ra - 2 * rb + rc;
            if (curve >= 0 || rb < ra || rb < rc) break;
            const double refined = (peak + std::clamp(0.5 * (ra - rc) / curve, -0.5, 0.5)) / k;
            if (std::abs(refined - period) > 0.5 / (k / 2)) break;
            period = refined;
        }
        return kSampleRate / period;
    }
    return 0;
}

void PitchRecogniser::PreferFundamental(int found) {
    // A chain over every second (third ...) period meets lags that round closer to the true peaks
    // than the period's own chain, so it can score a little higher and win with a fraction of the
    // pitch. A candidate at a whole multiple of the winner's frequency with nearly its strength is
    // the fundamental: the highest such one moves to the front.
    int best = 0;
    for (int b = 1; b < found; ++b) {
        if (frame_.dPower[b] < kFundamentalShare * frame_.dPower[0] || frame_.nFreq[0] <= 0) continue;
        const double r = static_cast<double>(frame_.nFreq[b]) / frame_.nFreq[0];
        double frac = r - std::trunc(r);
        if (frac > 0.5) frac = 1 - frac;
        if (r >= 2 - kWellTolerance && frac < kWellTolerance && frame_.nFreq[b] > frame_.nFreq[best]) best = b;
    }
    if (best == 0) return;
    std::rotate(frame_.nFreq, frame_.nFreq + best, frame_.nFreq + best + 1);
    std::rotate(frame_.dPower, frame_.dPower + best, frame_.dPower + best + 1);
}

void PitchRecogniser::AdjustFrameResult() {
    double sum = 0;
    int count = 0;
    for (const FRAME_RESULT& f : m_arrFrame)
        if (f.dPower[0] > 0) {
            sum += f.dPower[0];
            ++count;
        }
    if (count > 0) {
        const double threshold = sum / count / kWeakShare;
        for (FRAME_RESULT& f : m_arrFrame)
            if (f.dPower[0] < threshold) {
                f.bVoiced = 0;
                f.nFreq[0] = 0;
            }
    }
    AdjustFrames();
    RemoveWells();
}

void PitchRecogniser::AdjustFrames() {
    const int count = static_cast<int>(m_arrFrame.size());
    const auto f = [this](int i) -> int& { return m_arrFrame[static_cast<std::size_t>(i)].nFreq[0]; };
    const auto ratio = [](int neighbour, int own) { return neighbour == 0 ? kAbsent : static_cast<double>(neighbour) / own; };
    const auto absent = [](double r) { return r == kAbsent; };
    const auto low = [](double r) { return r < kLow; };
    const auto high = [](double r) { return r > kHigh; };
    // A neighbour pair that marks f(i) as an outlier; the second and third pairs also need X ~ Y
    // when both are high.
    const auto odd = [&](double x, double y, bool checkClose) {
        if (low(x) && absent(y)) return true;
        if (low(y) && absent(x)) return true;
        if (high(x) && high(y) && !absent(x) && !absent(y)) {
            if (!checkClose) return true;
            const double xy = x / y;
            if (xy > kLow && xy < kHigh) return true;
        }
        return low(x) && low(y);
    };
    for (int i = 2; i < count - 2; ++i) {
        if (f(i) == 0) {
            if (f(i - 1) != 0 && f(i + 1) != 0) {
                const double r = static_cast<double>(f(i - 1)) / f(i + 1);
                if (r > kFillLow && r < kFillHigh) f(i) = f(i - 1);
            }
            continue;
        }
        if (f(i - 1) == 0 && f(i + 1) == 0 && (f(i + 2) == 0 || f(i - 2) == 0)) {
            f(i) = 0;
            continue;
        }
        const double p1 = ratio(f(i - 1), f(i));
        const double n1 = ratio(f(i + 1), f(i));
        const double p2 = ratio(f(i - 2), f(i));
        const double n2 = ratio(f(i + 2), f(i));
        if (odd(p1, n1, false)) f(i) = f(i - 1) != 0 ? f(i - 1) : f(i + 1);
        else if (odd(p1, n2, true)) f(i) = f(i - 1) != 0 ? f(i - 1) : f(i + 2);
        else if (odd(n1, p2, true)) f(i) = f(i - 2) != 0 ? f(i - 2) : f(i + 1);
    }
}

void PitchRecogniser::RemoveWells() {
    // Frames locked on a harmonic or subharmonic: a run of at most kWellMaxFrames frames at a whole
    // multiple or fraction of the frame before, which the next frame leaves (or the data ends), takes
    // the frame before's frequency. A longer run is a leap to another note.
    const auto multiple = [](int a, int b) {
        double r = static_cast<double>(a) / b;
        if (r < 1) r = 1 / r;
        if (r < kWellMin) return false;
        double frac = r - std::trunc(r);
        if (frac > 0.5) frac = 1 - frac;
        return frac < kWellTolerance;
    };
    const std::size_t n = m_arrFrame.size();
    const auto f = [this](std::size_t i) -> int& { return m_arrFrame[i].nFreq[0]; };
    for (std::size_t i = 1; i < n; ++i) {
        const int prev = f(i - 1);
        if (prev == 0 || f(i) == 0 || !multiple(f(i), prev)) continue;
        std::size_t end = i;
        while (end < n && end - i < kWellMaxFrames && f(end) != 0 && multiple(f(end), prev)) ++end;
        if (end < n && f(end) != 0 && multiple(f(end), prev)) continue;  // longer than a well
        for (std::size_t k = i; k < end; ++k) f(k) = prev;
        i = end - 1;
    }
}

}  // namespace vextrum

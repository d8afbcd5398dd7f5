/*
 * Converts audio between wave formats by turning samples into floats, filtering them to a new rate
 * and packing them back into bytes. The whole-block conversion at the end drives the rest: it
 * decodes a chunk, pushes it into a resampler, pulls what is ready, maps that to stereo and
 * encodes it. The resampler keeps absolute input and output positions as integers, so chunk
 * boundaries do not shift the timing. Its input must be ended before the last frames come out. The
 * codecs do not check the format themselves, so the readable-format test has to come first.
 */
#include "platform/audio/pcm.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <numeric>

namespace platform::audio {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kCutoffShare = 0.9;   // pass band: 90 % of the lower Nyquist frequency
constexpr double kZeroCrossings = 12;  // filter half-width in zero crossings of the cut-off sinc
constexpr int kPhases = 128;           // kernel points per input frame (linear interpolation between)
constexpr std::size_t kChunkFrames = 4096;
// Erasing the front of a vector moves everything behind it, so small erasures after each pull
// would cost far more than rare large ones.
constexpr std::size_t kCompactFrames = 8192;  // consumed input dropped in pieces of at least this
constexpr std::uint64_t kMaxBankPhases = 4096;  // more output phases: taps computed per output

int sampleBytes(const WAVEFORMATEX& f) { return f.wBitsPerSample / 8; }

float finiteOrZero(float v) { return std::isfinite(v) ? v : 0.0f; }

// Rounds before clamping, so a value that rounds past the limit is still caught: 32767.6 becomes
// 32768, then 32767. The bounds must fit T, because the cast comes last.
template <typename T>
T clampRound(double v, double lo, double hi) {
    v = std::round(v);
    return static_cast<T>(std::clamp(v, lo, hi));
}

}  // namespace

bool isReadableFormat(const WAVEFORMATEX& f) {
    if (f.nChannels < 1 || f.nChannels > 2) return false;
    if (f.nSamplesPerSec < kMinSampleRate || f.nSamplesPerSec > kMaxSampleRate) return false;
    bool sizeOk = false;
    if (f.wFormatTag == WAVE_FORMAT_PCM)
        sizeOk = f.wBitsPerSample == 8 || f.wBitsPerSample == 16 || f.wBitsPerSample == 24 || f.wBitsPerSample == 32;
    else if (f.wFormatTag == WAVE_FORMAT_IEEE_FLOAT)
        sizeOk = f.wBitsPerSample == 32;
    // A larger block align is accepted as padding after the samples. 16-bit stereo needs at least
    // 4. This also rules out a block align of 0, which framesIn divides by.
    return sizeOk && f.nBlockAlign >= f.nChannels * sampleBytes(f);
}

std::size_t framesIn(const WAVEFORMATEX& f, std::size_t bytes) {
    return isReadableFormat(f) ? bytes / f.nBlockAlign : 0;
}

// Samples are put together byte by byte in little-endian order, so the input needs no alignment.
// Each frame starts at a multiple of nBlockAlign, which skips padding, while out simply runs on.
void decodeFrames(const WAVEFORMATEX& f, const std::uint8_t* bytes, std::size_t frames, float* out) {
    const unsigned channels = f.nChannels;
    const bool isFloat = f.wFormatTag == WAVE_FORMAT_IEEE_FLOAT;
    for (std::size_t i = 0; i < frames; ++i) {
        const std::uint8_t* p = bytes + i * f.nBlockAlign;
        for (unsigned c = 0; c < channels; ++c, ++out) {
            switch (f.wBitsPerSample) {
            // 8-bit samples are unsigned with silence at 128: 0 gives -1.0 and 255 gives 127/128.
            case 8: *out = static_cast<float>(p[0] - 128) / 128.0f; p += 1; break;
            case 16: {
                const auto v = static_cast<std::int16_t>(static_cast<std::uint16_t>(p[0] | (p[1] << 8)));
                *out = static_cast<float>(v) / 32768.0f;
                p += 2;
                break;
            }
            case 24: {
                std::int32_t v = p[0] | (p[1] << 8) | (p[2] << 16);
                // Extends the sign of a 24-bit value held in 32 bits: 0xFFFFFF is 16777215, and
                // subtracting 16777216 gives -1.
                if (v & 0x800000) v -= 0x1000000;
                *out = static_cast<float>(v) / 8388608.0f;
                p += 3;
                break;
            }
            default: {
                // The same 32 bits are read as a float or as a signed integer. NaN and infinity
                // become 0, since one of them would spoil every filter sum it enters. Finite
                // floats beyond -1..1 pass through here and are clipped only in encodeFrames.
                const std::uint32_t u = static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
                                        (static_cast<std::uint32_t>(p[2]) << 16) |
                                        (static_cast<std::uint32_t>(p[3]) << 24);
                *out = isFloat ? finiteOrZero(std::bit_cast<float>(u))
                               : static_cast<float>(static_cast<double>(static_cast<std::int32_t>(u)) / 2147483648.0);
                p += 4;
                break;
            }
            }
        }
    }
}

void encodeFrames(const WAVEFORMATEX& f, const float* in, std::size_t frames, std::uint8_t* bytes) {
    const unsigned channels = f.nChannels;
    const bool isFloat = f.wFormatTag == WAVE_FORMAT_IEEE_FLOAT;
    for (std::size_t i = 0; i < frames; ++i) {
        std::uint8_t* p = bytes + i * f.nBlockAlign;
        std::memset(p, 0, f.nBlockAlign);
        for (unsigned c = 0; c < channels; ++c, ++in) {
            // The finite test comes first because std::clamp passes NaN through, and casting NaN
            // to an integer is undefined. Working in double keeps the 32-bit limit 2147483647
            // exact, which a float cannot hold.
            const double v = std::isfinite(*in) ? std::clamp(static_cast<double>(*in), -1.0, 1.0) : 0.0;
            switch (f.wBitsPerSample) {
            case 8: p[0] = clampRound<std::uint8_t>(v * 128.0 + 128.0, 0, 255); p += 1; break;
            case 16: {
                // The scale matches decodeFrames, so a decoded 16-bit sample encodes to the same
                // value. Full scale is uneven: -1.0 gives -32768, but 1.0 gives 32768 and is
                // clamped to 32767.
                const auto s = static_cast<std::uint16_t>(clampRound<std::int16_t>(v * 32768.0, -32768, 32767));
                p[0] = static_cast<std::uint8_t>(s);
                p[1] = static_cast<std::uint8_t>(s >> 8);
                p += 2;
                break;
            }
            case 24: {
                const auto s = static_cast<std::uint32_t>(clampRound<std::int32_t>(v * 8388608.0, -8388608, 8388607));
                p[0] = static_cast<std::uint8_t>(s);
                p[1] = static_cast<std::uint8_t>(s >> 8);
                p[2] = static_cast<std::uint8_t>(s >> 16);
                p += 3;
                break;
            }
            default: {
                const std::uint32_t s =
                    isFloat ? std::bit_cast<std::uint32_t>(static_cast<float>(v))
                            : static_cast<std::uint32_t>(clampRound<std::int32_t>(v * 2147483648.0, -2147483648.0, 2147483647.0));
                for (int b = 0; b < 4; ++b) p[b] = static_cast<std::uint8_t>(s >> (8 * b));
                p += 4;
                break;
            }
            }
        }
    }
}

// Works only for counts of 1 and 2: any unequal pair whose input is not mono is read as two values
// per frame and written as one.
void mapChannels(const float* in, unsigned inChannels, float* out, unsigned outChannels, std::size_t frames) {
    if (inChannels == outChannels) {
        std::copy(in, in + frames * inChannels, out);
    } else if (inChannels == 1) {
        for (std::size_t i = 0; i < frames; ++i) out[2 * i] = out[2 * i + 1] = in[i];
    } else {
        for (std::size_t i = 0; i < frames; ++i) out[i] = 0.5f * (in[2 * i] + in[2 * i + 1]);
    }
}

Resampler::Resampler(std::uint32_t srcRate, std::uint32_t dstRate, unsigned channels)
    : src_(srcRate), dst_(dstRate), channels_(channels) {
    // A share of the input's Nyquist frequency, lowered when the output rate is smaller. For 44100
    // to 8000 it is 0.9 x 0.1814 = 0.1633, which makes the half-width 73.5 input frames and reach_
    // 74. When the rate goes up it stays at 0.9, and reach_ is 14.
    cutoff_ = kCutoffShare * std::min(1.0, static_cast<double>(dst_) / src_);
    if (src_ == dst_) {
        reach_ = 0;
    } else {
        const double halfWidth = kZeroCrossings / cutoff_;
        reach_ = static_cast<std::int64_t>(std::ceil(halfWidth));
        // The two extra points cover distance reach_ itself and the neighbour that tap()
        // interpolates towards. Points past the half-width keep the zero that resize gave them.
        kernel_.resize(static_cast<std::size_t>(reach_) * kPhases + 2);
        for (std::size_t i = 0; i < kernel_.size(); ++i) {
            const double x = static_cast<double>(i) / kPhases;
            if (x >= halfWidth) break;
            const double arg = kPi * cutoff_ * x;
            // The centre point is set directly because the formula would be 0/0 there. The window
            // falls from 1 at the centre to 0 at the half-width, and the factor cutoff_ keeps the
            // gain for a constant signal close to 1.
            const double sinc = i == 0 ? 1.0 : std::sin(arg) / arg;
            const double u = x / halfWidth;
            const double window = 0.42 + 0.5 * std::cos(kPi * u) + 0.08 * std::cos(2 * kPi * u);
            kernel_[i] = static_cast<float>(cutoff_ * sinc * window);
        }
        // The fractional position of outputs repeats after dst / gcd frames, so the weights can be
        // computed once. 44100 to 8000 has gcd 100, hence 80 phases of 148 taps. With too many
        // phases bankPhases_ stays 0, and pull() calls tap() for each weight instead.
        const std::uint64_t phases = dst_ / std::gcd(src_, dst_);
        if (phases <= kMaxBankPhases) {
            const auto taps = static_cast<std::size_t>(2 * reach_);
            bank_.resize(static_cast<std::size_t>(phases) * taps);
            for (std::uint64_t p = 0; p < phases; ++p) {
                const double frac = static_cast<double>(p * src_ % dst_) / dst_;
                // Tap j belongs to input frame ip - reach_ + 1 + j, so the distance falls by one
                // per tap. pull() relies on this order when it walks weights and samples together.
                for (std::size_t j = 0; j < taps; ++j)
                    bank_[p * taps + j] = static_cast<float>(tap(static_cast<double>(reach_ - 1) - static_cast<double>(j) + frac));
            }
            bankPhases_ = phases;
        }
    }
    inputBase_ = 0;
    inputEnd_ = 0;
    acc_.resize(channels_);
}

// The filter is symmetric, so only the absolute distance counts. The result is interpolated
// between two kernel points, or 0 past the table's end: a distance of -1.5 reads point 192
// exactly.
double Resampler::tap(double distance) const {
    const double d = std::abs(distance) * kPhases;
    const auto i = static_cast<std::size_t>(d);
    if (i + 1 >= kernel_.size()) return 0.0;
    const double frac = d - static_cast<double>(i);
    return kernel_[i] + (kernel_[i + 1] - kernel_[i]) * frac;
}

void Resampler::push(const float* frames, std::size_t count) {
    input_.insert(input_.end(), frames, frames + count * channels_);
    inputEnd_ += static_cast<std::int64_t>(count);
}

void Resampler::finish() { finished_ = true; }

std::size_t Resampler::available() const {
    // Before finish() an output counts only once the reach_ input frames after its position have
    // arrived. The division rounds up because output 0 sits at input 0. With 4096 frames pushed at
    // 44100 to 8000, end is 4022 and 730 outputs are ready.
    const std::int64_t end = finished_ ? inputEnd_ : inputEnd_ - reach_;
    if (end <= 0) return 0;
    const std::uint64_t total = (static_cast<std::uint64_t>(end) * dst_ + src_ - 1) / src_;
    return total > next_ ? static_cast<std::size_t>(total - next_) : 0;
}

std::size_t Resampler::inputNeeded(std::size_t frames) const {
    if (frames == 0) return 0;
    // Mirrors available(): the last wanted output needs input up to its own position plus reach_.
    // The first output at 44100 to 8000 needs 0 + 74 + 1 = 75 frames.
    const std::uint64_t last = next_ + frames - 1;
    const auto at = static_cast<std::int64_t>(last * src_ / dst_);
    return static_cast<std::size_t>(std::max<std::int64_t>(0, at + reach_ + 1 - inputEnd_));
}

// next_ moves on with every frame written, so the next call continues at the right position and
// phase whatever maxFrames was.
std::size_t Resampler::pull(float* out, std::size_t maxFrames) {
    const std::size_t count = std::min(maxFrames, available());
    const std::size_t ch = channels_;
    const auto frameAt = [&](std::int64_t k) -> const float* {
        if (k < inputBase_ || k >= inputEnd_) return nullptr;
        return input_.data() + static_cast<std::size_t>(k - inputBase_) * ch;
    };
    std::vector<double>& acc = acc_;
    for (std::size_t n = 0; n < count; ++n, ++next_) {
        const std::uint64_t scaled = next_ * src_;
        const auto ip = static_cast<std::int64_t>(scaled / dst_);
        if (reach_ == 0) {
            const float* x = frameAt(ip);
            for (std::size_t c = 0; c < ch; ++c) out[n * ch + c] = x ? x[c] : 0.0f;
            continue;
        }
        const double frac = static_cast<double>(scaled % dst_) / dst_;
        std::fill(acc.begin(), acc.end(), 0.0);
        // The window is cut to the frames that exist, so positions before the start or after the
        // end count as silence. For the first output at 44100 to 8000, first is -73 and from is 0.
        const std::int64_t first = ip - reach_ + 1;
        const std::int64_t from = std::max(first, inputBase_);
        const std::int64_t to = std::min(ip + reach_ + 1, inputEnd_);
        if (bankPhases_ > 0 && from < to) {
            // Skips the weights of frames cut off at the front (73 of them in that first output),
            // so w[0] matches the sample at from.
            const float* w = bank_.data() + (next_ % bankPhases_) * static_cast<std::uint64_t>(2 * reach_) +
                             static_cast<std::size_t>(from - first);
            const float* x = frameAt(from);
            const auto count = static_cast<std::size_t>(to - from);
            if (ch == 1) {
                double sum = 0;
                for (std::size_t j = 0; j < count; ++j) sum += static_cast<double>(w[j]) * x[j];
                acc[0] = sum;
            } else {
                for (std::size_t j = 0; j < count; ++j)
                    for (std::size_t c = 0; c < ch; ++c) acc[c] += static_cast<double>(w[j]) * x[j * ch + c];
            }
        } else {
            for (std::int64_t k = from; k < to; ++k) {
                const float* x = frameAt(k);
                const double w = tap(static_cast<double>(ip - k) + frac);
                for (std::size_t c = 0; c < ch; ++c) acc[c] += w * x[c];
            }
        }
        for (std::size_t c = 0; c < ch; ++c) out[n * ch + c] = static_cast<float>(acc[c]);
    }
    // Input before the next output's window is no longer needed.
    const auto keepFrom = static_cast<std::int64_t>(next_ * src_ / dst_) - reach_ + 1;
    if (keepFrom - inputBase_ >= static_cast<std::int64_t>(kCompactFrames)) {
        const auto drop = static_cast<std::size_t>(keepFrom - inputBase_);
        const std::size_t dropValues = std::min(drop * ch, input_.size());
        input_.erase(input_.begin(), input_.begin() + static_cast<std::ptrdiff_t>(dropValues));
        inputBase_ += static_cast<std::int64_t>(dropValues / ch);
    }
    return count;
}

bool convertToDefaultFormat(const WAVEFORMATEX& f, std::span<const std::uint8_t> data, std::vector<std::uint8_t>& out) {
    // Cleared first, so a rejected format leaves out empty. For the same reason data must not
    // point into out.
    out.clear();
    const WAVEFORMATEX& d = kDefaultWaveFormat;
    if (f.wFormatTag == d.wFormatTag && f.nChannels == d.nChannels && f.nSamplesPerSec == d.nSamplesPerSec &&
        f.wBitsPerSample == d.wBitsPerSample && f.nBlockAlign == d.nBlockAlign) {
        // A frame of the default format is 4 bytes, so 10 bytes are cut to 8.
        out.assign(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(data.size() / 4 * 4));
        return true;
    }
    if (!isReadableFormat(f)) return false;
    const std::size_t frames = framesIn(f, data.size());
    // Rounding down and adding one covers the resampler's rounded-up frame count. The product is
    // taken in 64 bits so that long blocks do not overflow.
    out.reserve(static_cast<std::size_t>(static_cast<std::uint64_t>(frames) * d.nSamplesPerSec / f.nSamplesPerSec + 1) * 4);
    // Channels are resampled as they are (mono once) and mapped to stereo afterwards.
    Resampler resampler(f.nSamplesPerSec, d.nSamplesPerSec, f.nChannels);
    std::vector<float> decoded(kChunkFrames * f.nChannels);
    std::vector<float> resampled(kChunkFrames * f.nChannels);
    std::vector<float> stereo(kChunkFrames * 2);
    // Loops until pull() returns 0, because one pushed chunk can yield several: at 1000 Hz the
    // first 4096 frames give 32656 output frames, which takes eight pulls.
    const auto drain = [&] {
        while (const std::size_t n = resampler.pull(resampled.data(), kChunkFrames)) {
            mapChannels(resampled.data(), f.nChannels, stereo.data(), 2, n);
            const std::size_t at = out.size();
            out.resize(at + n * 4);
            encodeFrames(d, stereo.data(), n, out.data() + at);
        }
    };
    for (std::size_t done = 0; done < frames;) {
        const std::size_t n = std::min(kChunkFrames, frames - done);
        decodeFrames(f, data.data() + done * f.nBlockAlign, n, decoded.data());
        resampler.push(decoded.data(), n);
        drain();
        done += n;
    }
    // Releases the outputs still waiting for later input; without it the tail is lost. A 50-frame
    // block at 44100 Hz yields nothing before this call and 10 frames after it.
    resampler.finish();
    drain();
    return true;
}

}  // namespace platform::audio

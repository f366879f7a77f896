// Movie soundtracks: blocks of banded, run-length coded coefficients turned into samples
// by an inverse cosine or real Fourier transform, cross-faded with the previous block.
#include <algorithm>
#include <numbers>

#include "audio/bink_internal.h"

namespace {

// Turns the bits of an audio packet into interleaved float samples. Bink_SetUpAudio fixes block
// size, scale and band edges and must run first. Bink_DecodeAudio then loops over blocks:
// ReadCoefficients fills the shared coefficient array, Transform turns it into samples, and the
// block's start is blended with the tail kept from the block before. That tail lives in
// BinkAudioState across packets, so packets must be decoded in file order with the same state.
constexpr uint32_t kCriticalFrequencies[25] = {100,  200,  300,  400,  510,  630,  770,  920,   1080,
                                               1270, 1480, 1720, 2000, 2320, 2700, 3150, 3700,  4400,
                                               5300, 6400, 7700, 9500, 12000, 15500, 24500};
constexpr uint32_t kRunLengths[16] = {2, 3, 4, 5, 6, 8, 9, 10, 11, 12, 13, 14, 15, 16, 32, 64};
constexpr size_t kMaxPacketSamples = 0x2000000 / sizeof(float);

// In place, unnormalised, size a power of two.
void InverseFourier(std::vector<std::complex<double>>& a) {
  const size_t n = a.size();
  // Bit-reversal reordering: j is i with its bits mirrored, kept by a carry that runs from the top
  // bit down. For n = 8, i = 1 pairs with j = 4 and i = 3 with j = 6. Swapping only when i < j
  // keeps a pair from being swapped back.
  for (size_t i = 1, j = 0; i < n; ++i) {
    size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j |= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  for (size_t len = 2; len <= n; len <<= 1) {
    const double angle = 2 * std::numbers::pi / double(len);
    const std::complex<double> step(std::cos(angle), std::sin(angle));
    for (size_t start = 0; start < n; start += len) {
      std::complex<double> w(1, 0);
      for (size_t m = 0; m < len / 2; ++m) {
        const std::complex<double> t = w * a[start + m + len / 2];
        a[start + m + len / 2] = a[start + m] - t;
        a[start + m] += t;
        w *= step;
      }
    }
  }
}

void ReadCoefficients(BinkAudioState& s, BinkBitReader& bits) {
  std::vector<float>& c = s.coefficients;
  const uint32_t n = s.frameLength;
  std::fill(c.begin(), c.end(), 0.0f);
  c[0] = bits.ReadFloat() * s.scale;
  c[1] = bits.ReadFloat() * s.scale;
  const uint32_t bands = uint32_t(s.bandEdges.size() - 1);
  for (uint32_t b = 0; b < bands; ++b) {
    // The clamp bounds the step size: at 95 the exponential is about 2 million, before the scale.
    const uint32_t v = std::min<uint32_t>(bits.Read(8), 95);
    s.quantisers[b] = std::exp(float(v) * 0.15289165f) * s.scale;
  }
  const std::vector<uint32_t>& edges = s.bandEdges;
  uint32_t i = 2, j = 0;
  float q = s.quantisers[0];
  while (i < n) {
    // Without the flag a run covers 8 coefficients; with it, index 0 gives 16 and index 15 gives
    // 512. The end is cut to n, since runs start at 2 and need not land on n.
    const uint32_t run = bits.ReadBit() ? 8 * kRunLengths[bits.Read(4)] : 8;
    const uint32_t end = std::min(i + run, n);
    const uint32_t width = bits.Read(4);
    if (width == 0) {
      // A zero-width run leaves the cleared coefficients alone, but the band cursor must still
      // catch up. With edges 2, 8, 14, 22 and end 18, j stops at 2, band 2's quantiser is taken
      // and j becomes 3. The last edge equals n, which end never passes, so the search stays
      // inside the array.
      if (edges[j] < end) {
        while (edges[j + 1] < end) ++j;
        q = s.quantisers[j];
        ++j;
      }
      i = end;
      continue;
    }
    for (; i < end; ++i) {
      if (i == edges[j]) {
        q = s.quantisers[j];
        ++j;
      }
      const uint32_t magnitude = bits.Read(width);
      // A sign bit follows only a non-zero magnitude; reading one after a zero would misalign all
      // later bits.
      if (magnitude == 0) {
        c[i] = 0.0f;
      } else {
        const float value = float(magnitude) * q;
        c[i] = bits.ReadBit() ? -value : value;
      }
    }
  }
}

void Transform(BinkAudioState& s, std::vector<float>& y) {
  const std::vector<float>& c = s.coefficients;
  std::vector<std::complex<double>>& t = s.transform;
  const uint32_t n = s.frameLength;
  std::fill(t.begin(), t.end(), std::complex<double>());
  if (s.dct) {
    // The cosine transform is done as a Fourier transform of twice the length. Mirrored conjugates
    // make the result real, bin n stays zero, and only the first n outputs are kept.
    t[0] = {2.0 * c[0], 0.0};
    for (uint32_t k = 1; k < n; ++k) {
      const double angle = double(k) * std::numbers::pi / (2.0 * n);
      t[k] = double(c[k]) * std::complex<double>(std::cos(angle), std::sin(angle));
      t[2 * n - k] = std::conj(t[k]);
    }
    InverseFourier(t);
    const float inverse = 1.0f / float(n);
    for (uint32_t m = 0; m < n; ++m) y[m] = float(t[m].real() * inverse);
  } else {
    // c[1] is the real value of the middle bin, not a partner of c[0]; real and imaginary pairs
    // start at c[2]. The upper half mirrors the lower as conjugates, so the output is real.
    t[0] = {c[0], 0.0};
    t[n / 2] = {c[1], 0.0};
    for (uint32_t j = 1; j < n / 2; ++j) {
      t[j] = {c[2 * j], -double(c[2 * j + 1])};
      t[n - j] = {c[2 * j], double(c[2 * j + 1])};
    }
    InverseFourier(t);
    for (uint32_t m = 0; m < n; ++m) y[m] = float(t[m].real() * 0.5);
  }
}

}  // namespace

void Bink_SetUpAudio(BinkAudioState& s, uint32_t sampleRate, uint32_t channels, bool dct) {
  const uint32_t baseBits = sampleRate < 22050 ? 9 : sampleRate < 44100 ? 10 : 11;
  s.sampleRate = sampleRate;
  s.channels = channels;
  s.dct = dct ? 1 : 0;
  // Without the DCT the channels share one interleaved block, so it grows with their number: 44100
  // Hz stereo gives 4096 values in one block, while the DCT gives two blocks of 2048.
  s.frameLength = (dct ? 1u : channels) << baseBits;
  s.channelBlocks = dct ? channels : 1;
  const uint32_t bandRate = dct ? sampleRate : sampleRate * channels;
  s.overlapLength = s.frameLength / 16;
  s.firstBlock = 1;
  // Transform divides by n on the DCT path and halves on the other; the numerators here cancel
  // that, so both end at 1 / (sqrt(n) * 32768).
  s.scale = float((dct ? double(s.frameLength) : 2.0) / (std::sqrt(double(s.frameLength)) * 32768.0));

  const uint32_t half = (bandRate + 1) / 2;
  uint32_t bands = 25;
  // Uses only as many bands as reach half the rate: 22050 gives half 11025, first covered by
  // 12000, so 23 bands.
  for (uint32_t n = 1; n <= 24; ++n) {
    if (half <= kCriticalFrequencies[n - 1]) {
      bands = n;
      break;
    }
  }
  s.bandEdges.assign(bands + 1, 0);
  // Edges start at 2 because the first two coefficients are sent as plain floats, outside the
  // bands.
  s.bandEdges[0] = 2;
  for (uint32_t i = 1; i < bands; ++i)
    s.bandEdges[i] = uint32_t(uint64_t(s.frameLength) * kCriticalFrequencies[i - 1] / half) & ~1u;
  s.bandEdges[bands] = s.frameLength;

  for (uint32_t k = 0; k < 2; ++k) {
    s.overlap[k].assign(k < s.channelBlocks ? s.overlapLength : 0, 0.0f);
    s.block[k].assign(k < s.channelBlocks ? s.frameLength : 0, 0.0f);
  }
  s.transform.assign(dct ? 2 * size_t(s.frameLength) : s.frameLength, {});
  s.coefficients.assign(s.frameLength, 0.0f);
}

void Bink_DecodeAudio(BinkAudioState& s, BinkBitReader& bits, std::vector<float>& samples) {
  while (bits.Left() != 0) {
    if (samples.size() >= kMaxPacketSamples) Bink_Fail("Bink audio packet too large");
    if (s.dct) bits.Skip(2);
    for (uint32_t k = 0; k < s.channelBlocks; ++k) {
      std::vector<float>& y = s.block[k];
      ReadCoefficients(s, bits);
      Transform(s, y);
      // The weight rises from old to new over the overlap: in mono with 128 samples, sample 0 is
      // all old and sample 127 is 127/128 new. The very first block has no tail to blend with.
      if (!s.firstBlock) {
        const uint32_t c = s.overlapLength * s.channelBlocks;
        for (uint32_t i = 0; i < s.overlapLength; ++i) {
          const uint32_t w = k + s.channelBlocks * i;
          y[i] = (float(w) * y[i] + float(c - w) * s.overlap[k][i]) / float(c);
        }
      }
      std::copy(y.end() - s.overlapLength, y.end(), s.overlap[k].begin());
    }
    s.firstBlock = 0;
    bits.Align32();
    // The tail is held back, since it comes out blended into the next block: 2048 values yield
    // 1920.
    const uint32_t count = s.frameLength - s.overlapLength;
    for (uint32_t m = 0; m < count; ++m) {
      for (uint32_t k = 0; k < s.channelBlocks; ++k) {
        const float v = s.block[k][m];
        if (!std::isfinite(v)) Bink_Fail("invalid Bink audio sample");
        samples.push_back(v);
      }
    }
  }
}

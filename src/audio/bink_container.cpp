// Movie file layout: header, track tables, frame index, frame packets, and the entry points.
#include <algorithm>
#include <cstring>
#include <new>

#include "audio/bink_internal.h"

namespace {

// Checks a movie's header and index, then decodes one frame per call behind the public entry
// points. ParseHeader validates the file, chooses the audio track, builds the frame offsets and
// has SetUpVideo allocate planes and bundles. DecodeFrame reads one packet, lets WalkAudio consume
// the sound at its front and decodes the planes from what is left. Failed checks throw through
// Bink_Fail; Bink_Open and Bink_DecodeFrame catch that, keep the text and return false. Frames
// come strictly in order, since currentFrame only moves forward.
constexpr uint32_t kHeaderSize = 44;
constexpr uint32_t kAlphaFlag = 0x00100000;

uint32_t Le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

uint32_t RoundUp16(uint32_t v) { return (v + 15) & ~15u; }

}  // namespace

// Does not return, so code after a check may rely on the condition having held.
void Bink_Fail(const char* message) { throw BinkError(message); }

void BinkDecoder::ParseHeader(const BinkSource& src, int32_t audioTrackId) {
  source = src;
  if (!source.read || source.size < kHeaderSize) Bink_Fail("truncated Bink header");
  uint8_t header[kHeaderSize];
  if (!source.read(source.handle, 0, header, kHeaderSize)) Bink_Fail("truncated Bink file");
  if (std::memcmp(header, "BIKi", 4) != 0) Bink_Fail("unsupported Bink revision (expected BIKi)");

  const uint32_t sizeField = Le32(header + 4);
  const uint32_t largest = Le32(header + 12);
  const uint32_t flags = Le32(header + 36);
  info.frameCount = Le32(header + 8);
  info.width = Le32(header + 20);
  info.height = Le32(header + 24);
  info.rateNumerator = Le32(header + 28);
  info.rateDenominator = Le32(header + 32);
  trackCount = Le32(header + 40);

  // The size field leaves out the first 8 bytes. The sum is 64-bit so that a huge field cannot
  // wrap, and the file may be longer than the movie.
  const uint64_t movieSize = uint64_t(sizeField) + 8;
  if (sizeField < 36 || movieSize > source.size || largest > 0x4000000u || largest > movieSize)
    Bink_Fail("invalid Bink file size");
  if (info.frameCount == 0 || info.frameCount > 1000000 || trackCount > 256) Bink_Fail("invalid Bink frame/track count");
  if (info.width == 0 || info.width > 4096 || info.height == 0 || info.height > 4096 ||
      uint64_t(info.width) * info.height > 8847360)
    Bink_Fail("invalid Bink dimensions");
  // Accepts 0.1 to 1000 frames per second, and the length in milliseconds must fit 32 bits: a
  // million frames at 0.1 per second would be 10^10 and is refused. The 64-bit copies keep these
  // products from overflowing.
  const uint64_t num = info.rateNumerator, den = info.rateDenominator;
  if (num == 0 || den == 0 || den * 1000 < num || num * 10 < den ||
      uint64_t(info.frameCount) * den * 1000 / num > 0xFFFFFFFFu)
    Bink_Fail("invalid Bink frame rate/duration");
  if (flags & ~kAlphaFlag) Bink_Fail("unsupported Bink video flags");

  // Three words per track, then one per frame: 2 tracks and 100 frames take 424 bytes. The track
  // words are three arrays in a row, with formats starting at 4 * trackCount and identifiers at 8
  // * trackCount.
  const uint64_t indexSize = uint64_t(info.frameCount) * 4 + uint64_t(trackCount) * 12;
  if (kHeaderSize + indexSize > movieSize) Bink_Fail("truncated Bink frame index");
  std::vector<uint8_t> index(indexSize, 0);
  if (kHeaderSize + indexSize > source.size ||
      !source.read(source.handle, kHeaderSize, index.data(), uint32_t(indexSize)))
    Bink_Fail("truncated Bink file");

  audioTrack = -1;
  if (trackCount > 0 && audioTrackId >= 0) {
    audioTrack = 0;
    for (uint32_t t = 0; t < trackCount; ++t)
      if (int32_t(Le32(&index[8 * trackCount + 4 * t])) == audioTrackId) audioTrack = int32_t(t);
  }
  if (audioTrack >= 0) {
    // The low 16 bits are the sample rate, bit 29 selects stereo and bit 28 the cosine transform.
    const uint32_t format = Le32(&index[4 * trackCount + 4 * uint32_t(audioTrack)]);
    info.audioSampleRate = format & 0xFFFF;
    info.audioChannels = (format & (1u << 29)) ? 2 : 1;
    if (info.audioSampleRate < 1000 || info.audioSampleRate > 48000) Bink_Fail("invalid Bink sample rate");
    Bink_SetUpAudio(audio, info.audioSampleRate, info.audioChannels, (format & (1u << 28)) != 0);
  }

  // The extra last entry is the movie's end, so a frame's size is the next offset minus its own,
  // for the last frame too.
  frameOffsets.resize(size_t(info.frameCount) + 1);
  const uint8_t* words = &index[12 * trackCount];
  // The lowest bit of an index word is not part of the offset and is cleared.
  for (uint32_t i = 0; i < info.frameCount; ++i) frameOffsets[i] = Le32(words + 4 * i) & ~1u;
  frameOffsets[info.frameCount] = uint32_t(movieSize);
  if (frameOffsets[0] < kHeaderSize + indexSize) Bink_Fail("Bink frame overlaps header/index");
  for (uint32_t i = 0; i < info.frameCount; ++i) {
    const uint32_t size = frameOffsets[i + 1] - frameOffsets[i];
    // A falling offset makes the unsigned difference wrap, so the order is tested as well. Keeping
    // size within `largest`, itself at most 64 MiB, also bounds the packet buffer.
    if (size == 0 || frameOffsets[i + 1] < frameOffsets[i] || size > largest) Bink_Fail("invalid Bink frame offset/size");
  }

  SetUpVideo(flags);
  // Set last, so a header that fails part way never counts as open.
  isOpen = 1;
}

void BinkDecoder::SetUpVideo(uint32_t flags) {
  width = info.width;
  height = info.height;
  hasAlpha = (flags & kAlphaFlag) ? 1 : 0;
  for (int p = 0; p < (hasAlpha ? 4 : 3); ++p) {
    const bool chroma = p == 1 || p == 2;
    BinkPlane& plane = planes[p];
    // Planes are padded to multiples of 16: a 100 x 50 movie gets 112 x 64 luma and 64 x 32
    // chroma, so stride and visible width differ.
    plane.paddedWidth = RoundUp16(chroma ? (width + 1) / 2 : width);
    plane.paddedHeight = RoundUp16(chroma ? (height + 1) / 2 : height);
    plane.current.assign(size_t(plane.paddedWidth) * plane.paddedHeight, 0);
    plane.previous.assign(plane.current.size(), 0);
  }
  // Each bundle gets 64 bytes per 8 x 8 luma block, 307200 for 640 x 480. The bundles point into
  // this one vector, so resizing it later would leave them dangling.
  const size_t slice = size_t((width + 7) / 8) * ((height + 7) / 8) * 64;
  bundleStorage.assign(slice * kBundleCount, 0);
  for (int i = 0; i < kBundleCount; ++i) {
    bundles[i].start = bundleStorage.data() + slice * i;
    bundles[i].end = bundles[i].start + slice;
  }
}

void BinkDecoder::WalkAudio(size_t& position, BinkFrameOutput& output) {
  // Unchosen tracks are stepped over too, because their lengths are the only way to find where the
  // video begins.
  for (uint32_t t = 0; t < trackCount; ++t) {
    if (packet.size() - position < 4) Bink_Fail("truncated Bink audio length");
    const uint32_t length = Le32(&packet[position]);
    position += 4;
    // A non-empty block starts with a 4-byte output size, so lengths 1 to 3 are impossible.
    // Position never passes the packet's end, which keeps the subtraction from wrapping.
    if (length > packet.size() - position || (length >= 1 && length <= 3)) Bink_Fail("invalid Bink audio length");
    if (length != 0 && int32_t(t) == audioTrack) {
      const uint32_t decodedBytes = Le32(&packet[position]);
      // The reported size counts 2 bytes per sample and must hold whole sample frames, though the
      // output is float: 7680 bytes of stereo are 3840 floats.
      if (decodedBytes > 0x1000000u || decodedBytes % (2 * audio.channels) != 0)
        Bink_Fail("invalid Bink audio output size");
      BinkBitReader bits(&packet[position + 4], length - 4);
      const size_t before = output.samples.size();
      Bink_DecodeAudio(audio, bits, output.samples);
      const size_t expected = before + decodedBytes / 2;
      if (output.samples.size() < expected) Bink_Fail("Bink audio output shorter than reported");
      // Whole blocks may decode to more than was reported; the surplus is cut off.
      output.samples.resize(expected);
    }
    position += length;
  }
}

void BinkDecoder::DecodeFrame(BinkFrameOutput& output) {
  if (isOpen != 1 || currentFrame >= info.frameCount) Bink_Fail("end of Bink movie");
  const uint32_t offset = frameOffsets[currentFrame];
  const uint32_t size = frameOffsets[currentFrame + 1] - offset;
  packet.resize(size);
  // Testing the offset first keeps size - offset from wrapping.
  if (offset > source.size || source.size - offset < size || !source.read(source.handle, offset, packet.data(), size))
    Bink_Fail("truncated Bink file");
  output.samples.clear();

  size_t position = 0;
  WalkAudio(position, output);

  BinkBitReader bits(packet.data() + position, packet.size() - position);
  // The planes share one bit reader, so each begins where the one before ended and the order is
  // fixed: alpha if present, luma, then plane 2 before plane 1. Skipping alpha would misplace the
  // rest.
  if (hasAlpha) {
    bits.Skip(32);
    DecodePlane(bits, 3, false);
  }
  bits.Skip(32);
  DecodePlane(bits, 0, false);
  DecodePlane(bits, 2, true);
  DecodePlane(bits, 1, true);

  output.pixels.resize(size_t(width) * height * 4);
  ConvertPicture(output.pixels);
  // The swap must follow the conversion and keeps this picture as the reference for the next
  // frame. Planes without alpha just swap empty vectors.
  for (BinkPlane& plane : planes) plane.current.swap(plane.previous);
  ++currentFrame;
}

void BinkDecoderDelete::operator()(BinkDecoder* decoder) const { delete decoder; }

BinkHolder& Bink_NewDecoder(BinkHolder& holder) {
  holder.reset(new BinkDecoder());
  return holder;
}

void Bink_DeleteDecoder(BinkHolder& holder) { holder.reset(); }

bool Bink_Open(BinkHolder& holder, const BinkSource& source, int32_t audioTrackId) {
  BinkDecoder* fresh = new (std::nothrow) BinkDecoder();
  if (!fresh) return false;
  // The holder takes ownership before parsing, so that after a failure Bink_GetError can still
  // read the text from this decoder.
  holder.reset(fresh);
  try {
    fresh->ParseHeader(source, audioTrackId);
    return true;
  } catch (const std::exception& e) {
    fresh->errorText = e.what();
    fresh->isOpen = 0;
    return false;
  }
}

bool Bink_DecodeFrame(BinkHolder& holder, BinkFrameOutput& output) {
  if (!holder) {
    output.pixels.clear();
    output.samples.clear();
    return false;
  }
  BinkDecoder& d = *holder;
  try {
    d.DecodeFrame(output);
    return true;
  } catch (const std::exception& e) {
    // The next call overwrites this text with the end-of-movie message, so the caller must fetch
    // the cause before trying again.
    d.errorText = e.what();
    d.isOpen = 0;
    output.pixels.clear();
    output.samples.clear();
    return false;
  }
}

const MovieInfo& Bink_GetInfo(const BinkHolder& holder) {
  // A static empty record lets the returned reference stay valid without a decoder.
  static const MovieInfo kNone;
  return holder ? holder->info : kNone;
}

const std::string& Bink_GetError(const BinkHolder& holder) {
  static const std::string kNone;
  return holder ? holder->errorText : kNone;
}

BinkPlaneView Bink_GetPlane(const BinkHolder& holder, int plane) {
  BinkPlaneView view;
  if (!holder || plane < 0 || plane > 3) return view;
  const BinkDecoder& d = *holder;
  const BinkPlane& p = d.planes[plane];
  // Empty for a missing alpha plane and before the header has been accepted; the view then keeps
  // its null data.
  if (p.previous.empty()) return view;
  const bool chroma = plane == 1 || plane == 2;
  view.data = p.previous.data();  // the last decoded picture became the reference
  view.stride = p.paddedWidth;
  view.width = chroma ? (d.width + 1) / 2 : d.width;
  view.height = chroma ? (d.height + 1) / 2 : d.height;
  return view;
}

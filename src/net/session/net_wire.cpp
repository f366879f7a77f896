/*
 * Turns session records into bytes and back. Writers append to a caller's vector; readers pull the
 * same fields in the same order through Take, which does the bounds check and clears the reader's
 * ok flag on a shortfall. Since ok stays cleared, a record reader can decode field after field and
 * test it once at the end. Nothing in the bytes names a field, so a change to a writer's order or
 * widths needs the same change in its reader. The text, secret and digest helpers keep no state.
 */
#include "net/session/net_wire.h"

#include <cstring>

void Net_PutU8(NetBytes& out, uint8_t v) { out.push_back(v); }
// Low byte first, whatever the host's own order: 0x1234 goes out as 34 12.
void Net_PutU16(NetBytes& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void Net_PutU32(NetBytes& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void Net_PutGuid(NetBytes& out, const uint8_t guid[16]) { out.insert(out.end(), guid, guid + 16); }
// The length goes first and no terminator follows: "ab" becomes 02 00 00 00 61 62.
void Net_PutString(NetBytes& out, std::string_view text) {
  Net_PutU32(out, static_cast<uint32_t>(text.size()));
  out.insert(out.end(), text.begin(), text.end());
}
void Net_PutBlock(NetBytes& out, const uint8_t* data, size_t size) {
  Net_PutU32(out, static_cast<uint32_t>(size));
  // An empty block is just its four length bytes; data is not touched then and may be null.
  if (size) out.insert(out.end(), data, data + size);
}

// Null data counts as zero bytes whatever size says, so the first read fails instead of following
// the null pointer.
NetReader NetReader_Make(const uint8_t* data, size_t size) { return NetReader{data, data ? size : 0, true}; }

namespace {
// The bytes of the next n, or null (and the reader failed) when they are not there.
const uint8_t* Take(NetReader* r, size_t n) {
  // Comparing n with what is left, rather than moving the cursor first, keeps a huge n from
  // overflowing the pointer.
  if (!r->ok || r->left < n) {
    r->ok = false;
    return nullptr;
  }
  const uint8_t* at = r->cursor;
  r->cursor += n;
  r->left -= n;
  return at;
}
}  // namespace

uint8_t Net_GetU8(NetReader* r) {
  const uint8_t* p = Take(r, 1);
  return p ? p[0] : 0;
}
uint16_t Net_GetU16(NetReader* r) {
  const uint8_t* p = Take(r, 2);
  return p ? static_cast<uint16_t>(p[0] | p[1] << 8) : 0;
}
uint32_t Net_GetU32(NetReader* r) {
  const uint8_t* p = Take(r, 4);
  // Each byte is widened before its shift; as a plain int, a top byte of 0x80 or more would be
  // shifted into the sign bit.
  return p ? (uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24) : 0;
}
void Net_GetGuid(NetReader* r, uint8_t out[16]) {
  const uint8_t* p = Take(r, 16);
  if (p)
    std::memcpy(out, p, 16);
  else
    std::memset(out, 0, 16);
}
std::string Net_GetString(NetReader* r, size_t maxLength) {
  uint32_t n = Net_GetU32(r);
  // The length is judged before anything is built from it, so a false length costs no allocation.
  if (!r->ok || n > maxLength || n > r->left) {
    r->ok = false;
    return {};
  }
  // All n bytes are consumed even when a NUL cuts the text, so the next field starts in the right
  // place: length 5 holding "ab", NUL, "cd" yields "ab" and moves on by 5.
  const uint8_t* p = Take(r, n);
  size_t used = 0;
  while (used < n && p[used] != 0) ++used;
  return std::string(reinterpret_cast<const char*>(p), used);
}
NetBytes Net_GetBlock(NetReader* r) {
  uint32_t n = Net_GetU32(r);
  if (!r->ok || n > kNetMaxBlock || n > r->left) {
    r->ok = false;
    return {};
  }
  const uint8_t* p = Take(r, n);
  return NetBytes(p, p + n);
}

void Net_PutSessionDesc(NetBytes& out, const SessionDesc& desc, uint32_t currentPlayers, std::string_view name,
                        std::string_view password) {
  Net_PutU32(out, desc.flags);
  Net_PutGuid(out, desc.instance);
  Net_PutGuid(out, desc.application);
  Net_PutU32(out, desc.maxPlayers);
  // The player count comes from the argument; desc.currentPlayers is not sent, and neither are the
  // size and the two pointers.
  Net_PutU32(out, currentPlayers);
  Net_PutU32(out, desc.reserved1);
  Net_PutU32(out, desc.reserved2);
  for (uint32_t v : desc.user) Net_PutU32(out, v);
  // Cut to the limit Net_ReadSessionDesc applies; a longer text would make the receiver refuse the
  // whole block.
  Net_PutString(out, name.substr(0, kNetMaxText));
  Net_PutString(out, password.substr(0, kNetMaxText));
}

std::string Net_PrintableText(std::string_view text) {
  std::string out(text);
  // The cast matters where char is signed: bytes from 0x80 up would compare as negative and turn
  // into '?', spoiling UTF-8 names.
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  return out;
}

bool Net_ReadSessionDesc(NetReader* r, SessionDesc* out, std::string* name, std::string* password) {
  // Decoded into a local first, so a block that fails leaves the caller's three outputs as they
  // were.
  SessionDesc d{};
  d.size = 88;
  d.flags = Net_GetU32(r);
  Net_GetGuid(r, d.instance);
  Net_GetGuid(r, d.application);
  d.maxPlayers = Net_GetU32(r);
  d.currentPlayers = Net_GetU32(r);
  d.reserved1 = Net_GetU32(r);
  d.reserved2 = Net_GetU32(r);
  for (uint32_t& v : d.user) v = Net_GetU32(r);
  std::string n = Net_GetString(r, kNetMaxText);
  std::string p = Net_GetString(r, kNetMaxText);
  if (!r->ok) return false;
  *out = d;
  *name = Net_PrintableText(n);
  *password = std::move(p);  // a secret, compared byte for byte: left as it came
  return true;
}

void Net_PutPlayer(NetBytes& out, const NetPlayer& player) {
  Net_PutU32(out, player.id);
  Net_PutU8(out, player.machine);
  Net_PutString(out, std::string_view(player.shortName).substr(0, kNetMaxPlayerName));
  Net_PutString(out, std::string_view(player.longName).substr(0, kNetMaxPlayerName));
  Net_PutBlock(out, player.data.data(), player.data.size());
}

bool Net_ReadPlayer(NetReader* r, NetPlayer* out) {
  NetPlayer p;
  p.id = Net_GetU32(r);
  p.machine = Net_GetU8(r);
  p.shortName = Net_PrintableText(Net_GetString(r, kNetMaxPlayerName));
  p.longName = Net_PrintableText(Net_GetString(r, kNetMaxPlayerName));
  p.data = Net_GetBlock(r);
  // Id 0x00030007 belongs to machine 3 and to no other. A record refused for its id leaves r->ok
  // set, so callers must go by the return value.
  if (!r->ok || p.id == 0 || p.machine == 0 || (p.id >> 16) != p.machine) return false;
  *out = std::move(p);
  return true;
}

void Net_PutMachineTable(NetBytes& out, const std::map<uint8_t, NetMachineEntry>& table) {
  Net_PutU8(out, static_cast<uint8_t>(table.size()));
  for (const auto& [id, m] : table) {
    Net_PutU8(out, id);
    // The address is copied as it lies in memory, not through Net_PutU32, because it is already in
    // network order; the reader copies it back the same way.
    const auto* a = reinterpret_cast<const uint8_t*>(&m.address);
    out.insert(out.end(), a, a + 4);
    Net_PutU16(out, m.port);
    out.insert(out.end(), m.verifier, m.verifier + 32);
  }
}

bool Net_ReadMachineTable(NetReader* r, std::map<uint8_t, NetMachineEntry>* out) {
  uint8_t count = Net_GetU8(r);
  if (!r->ok || count > kNetMaxMachines) {
    r->ok = false;
    return false;
  }
  std::map<uint8_t, NetMachineEntry> table;
  for (uint8_t i = 0; i < count; ++i) {
    NetMachineEntry m;
    m.id = Net_GetU8(r);
    const uint8_t* a = Take(r, 4);
    if (a) std::memcpy(&m.address, a, 4);
    m.port = Net_GetU16(r);
    const uint8_t* v = Take(r, 32);
    // This test must stay ahead of the copy below, since v is null when the packet runs short.
    if (!r->ok) return false;
    std::memcpy(m.verifier, v, 32);
    if (m.id == 0) {
      r->ok = false;
      return false;
    }
    // A repeated id overwrites the earlier entry, so the table can end up smaller than count.
    table[m.id] = m;
  }
  *out = std::move(table);
  return true;
}

std::string Net_GuidKey(const uint8_t guid[16]) {
  static const char kHex[] = "0123456789abcdef";
  std::string key;
  for (int i = 0; i < 16; ++i) {
    key += kHex[guid[i] >> 4];
    key += kHex[guid[i] & 15];
  }
  return key;
}

bool Net_SameSecret(std::string_view a, std::string_view b) {
  size_t n = a.size() > b.size() ? a.size() : b.size();
  // A length difference is recorded up front because missing bytes read as 0 below; without it "a"
  // would equal "a" followed by a NUL. The loop has no early exit, which keeps the time
  // independent of where the texts differ.
  unsigned diff = a.size() == b.size() ? 0u : 1u;
  for (size_t i = 0; i < n; ++i) {
    unsigned x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0u;
    unsigned y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0u;
    diff |= x ^ y;
  }
  return diff == 0;
}

namespace {
constexpr uint32_t kSha256K[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// n must be 1 to 31, as a shift by 32 is undefined; the callers pass constants from 2 to 25.
uint32_t Rotr(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

void Sha256Block(uint32_t h[8], const uint8_t* block) {
  uint32_t w[64];
  // SHA-256 reads its words high byte first, the opposite of the integers packed above.
  for (int i = 0; i < 16; ++i)
    w[i] = uint32_t{block[4 * i]} << 24 | uint32_t{block[4 * i + 1]} << 16 | uint32_t{block[4 * i + 2]} << 8 |
           block[4 * i + 3];
  for (int i = 16; i < 64; ++i) {
    uint32_t s0 = Rotr(w[i - 15], 7) ^ Rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
    uint32_t s1 = Rotr(w[i - 2], 17) ^ Rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
    w[i] = w[i - 16] + s0 + w[i - 7] + s1;
  }
  uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], k = h[7];
  for (int i = 0; i < 64; ++i) {
    uint32_t t1 = k + (Rotr(e, 6) ^ Rotr(e, 11) ^ Rotr(e, 25)) + ((e & f) ^ (~e & g)) + kSha256K[i] + w[i];
    uint32_t t2 = (Rotr(a, 2) ^ Rotr(a, 13) ^ Rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
    // The order of these moves matters: each variable must be read by its neighbour before it is
    // overwritten.
    k = g;
    g = f;
    f = e;
    e = d + t1;
    d = c;
    c = b;
    b = a;
    a = t1 + t2;
  }
  h[0] += a;
  h[1] += b;
  h[2] += c;
  h[3] += d;
  h[4] += e;
  h[5] += f;
  h[6] += g;
  h[7] += k;
}
}  // namespace

void Net_Sha256(const uint8_t* data, size_t size, uint8_t out[32]) {
  uint32_t h[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  size_t whole = size / 64 * 64;
  for (size_t at = 0; at < whole; at += 64) Sha256Block(h, data + at);
  uint8_t tail[128] = {};
  size_t rest = size - whole;
  if (rest) std::memcpy(tail, data + whole, rest);
  tail[rest] = 0x80;
  // The tail needs 9 bytes beyond the rest: the 0x80 mark and the 8-byte bit count. A rest of 55
  // still fits one block, while 56 needs two.
  size_t tailSize = rest + 9 <= 64 ? 64 : 128;
  uint64_t bits = uint64_t{size} * 8;
  for (int i = 0; i < 8; ++i) tail[tailSize - 1 - i] = static_cast<uint8_t>(bits >> (8 * i));
  for (size_t at = 0; at < tailSize; at += 64) Sha256Block(h, tail + at);
  for (int i = 0; i < 8; ++i)
    for (int j = 0; j < 4; ++j) out[4 * i + j] = static_cast<uint8_t>(h[i] >> (24 - 8 * j));
}

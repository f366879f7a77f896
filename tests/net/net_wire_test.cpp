// The session's byte layouts: the bounded reader, the description block, player records,
// the machine table and the digest that guards a rejoin. Expected bytes are written out
// by hand from the layouts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "net/session/net_wire.h"

namespace {

// Reads two hex digits per byte. An odd last digit is dropped, and a pair that does not start with
// a hex digit makes std::stoul throw, which fails the test.
NetBytes Hex(const std::string& text) {
  NetBytes out;
  for (size_t i = 0; i + 1 < text.size(); i += 2) out.push_back(static_cast<uint8_t>(std::stoul(text.substr(i, 2), nullptr, 16)));
  return out;
}

TEST(NetWire, NumbersAreLittleEndianAndAShortReadFailsForGood) {
  NetBytes b;
  Net_PutU8(b, 0xab);
  Net_PutU16(b, 0x1234);
  Net_PutU32(b, 0xdeadbeef);
  EXPECT_EQ(b, Hex("ab3412efbeadde"));

  // The three writes made 1 + 2 + 4 = 7 bytes, and the same three reads use up exactly those, so
  // ok is still true at the last one. Only the read after them fails: it gives 0 and clears ok.
  NetReader r = NetReader_Make(b.data(), b.size());
  EXPECT_EQ(Net_GetU8(&r), 0xab);
  EXPECT_EQ(Net_GetU16(&r), 0x1234);
  EXPECT_EQ(Net_GetU32(&r), 0xdeadbeefu);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(Net_GetU8(&r), 0);  // past the end
  EXPECT_FALSE(r.ok);

  // Two bytes left, a 32-bit read fails, and the reader stays failed though one byte
  // would still be there.
  const uint8_t two[2] = {7, 9};
  NetReader s = NetReader_Make(two, 2);
  // Asks for four bytes where two are left. The result is 0, not a number built from the bytes 7
  // and 9.
  EXPECT_EQ(Net_GetU32(&s), 0u);
  EXPECT_FALSE(s.ok);
  EXPECT_EQ(Net_GetU8(&s), 0);
}

TEST(NetWire, TextsAndBlocksStayInsideThePacket) {
  // Each text is a 32-bit little-endian length followed by that many bytes, so 03000000 616263 is
  // "abc". A length must pass two limits, the caller's maximum and the bytes left in the packet.
  // In the huge length row the maximum equals the length, so only the two bytes left can refuse
  // it. A NUL shortens the text but is no error.
  struct Case {
    const char* name;
    const char* bytes;
    size_t max;
    bool ok;
    std::string text;
  } cases[] = {
      {"plain", "03000000616263", 255, true, "abc"},
      {"empty", "00000000", 255, true, ""},
      {"at the maximum", "03000000616263", 3, true, "abc"},
      {"above the maximum", "03000000616263", 2, false, ""},
      {"exactly the bytes left", "0400000061626364", 255, true, "abcd"},
      {"length past the end", "05000000616263", 255, false, ""},
      {"huge length", "ffffffff6162", 0xffffffffu, false, ""},
      {"NUL ends it", "0400000061006263", 255, true, "a"},
      {"short length field", "030000", 255, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NetBytes b = Hex(c.bytes);
    NetReader r = NetReader_Make(b.data(), b.size());
    std::string got = Net_GetString(&r, c.max);
    // Checking ok as well as the text matters, because a failed read returns an empty string, just
    // as a valid text of length 0 does.
    EXPECT_EQ(r.ok, c.ok);
    EXPECT_EQ(got, c.text);
  }

  NetBytes block = Hex("020000000102");
  NetReader r = NetReader_Make(block.data(), block.size());
  EXPECT_EQ(Net_GetBlock(&r), Hex("0102"));
  // A block longer than 65536 fails even when the bytes are there.
  NetBytes big;
  // The writer accepts the 65537 bytes, one above the limit, so the refusal comes from the reader.
  // The temporary vector lives until the end of the statement, long enough for the call to use its
  // data.
  Net_PutBlock(big, std::vector<uint8_t>(65537, 1).data(), 65537);
  NetReader rb = NetReader_Make(big.data(), big.size());
  EXPECT_TRUE(Net_GetBlock(&rb).empty());
  EXPECT_FALSE(rb.ok);
}

TEST(NetWire, DescriptionBlockLayout) {
  SessionDesc d{};
  d.flags = 0x2064;
  // Distinct bytes in both ids, 00 to 0f and f0 to ff, make a swapped or shifted field show up in
  // the comparison.
  for (int i = 0; i < 16; ++i) {
    d.instance[i] = static_cast<uint8_t>(i);
    d.application[i] = static_cast<uint8_t>(0xf0 + i);
  }
  d.maxPlayers = 8;
  d.currentPlayers = 99;  // the block carries the count given, not this
  d.reserved1 = 1;
  d.reserved2 = 2;
  d.user[0] = 3;
  d.user[3] = 0x01020304;
  NetBytes b;
  Net_PutSessionDesc(b, d, 5, "Rally", "pw");
  // Numbers are little-endian, so flags 0x2064 become 64 20 00 00 and user[3] ends as 04 03 02 01.
  // The two texts come last, each behind its own length. In all the block is 4 + 32 + 16 + 16 + 9
  // + 6 = 83 bytes.
  NetBytes expected = Hex(
      "64200000"
      "000102030405060708090a0b0c0d0e0f"
      "f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff"
      "08000000"
      "05000000"
      "01000000"
      "02000000"
      "03000000" "00000000" "00000000" "04030201"
      "05000000" "52616c6c79"
      "02000000" "7077");
  EXPECT_EQ(b, expected);

  SessionDesc back{};
  std::string name, password;
  NetReader r = NetReader_Make(b.data(), b.size());
  ASSERT_TRUE(Net_ReadSessionDesc(&r, &back, &name, &password));
  // The block begins with the flags and carries no size, so the 88 is filled in by the reader.
  EXPECT_EQ(back.size, 88u);
  EXPECT_EQ(back.currentPlayers, 5u);
  EXPECT_EQ(back.user[3], 0x01020304u);
  EXPECT_EQ(std::memcmp(back.instance, d.instance, 16), 0);
  EXPECT_EQ(name, "Rally");
  EXPECT_EQ(password, "pw");

  // Cut anywhere, the block does not read and the output stays as it was.
  for (size_t cut = 0; cut < b.size(); ++cut) {
    SessionDesc untouched{};
    untouched.flags = 77;
    std::string n = "kept";
    NetReader c = NetReader_Make(b.data(), cut);
    EXPECT_FALSE(Net_ReadSessionDesc(&c, &untouched, &n, &password)) << cut;
    EXPECT_EQ(untouched.flags, 77u);
    EXPECT_EQ(n, "kept");
  }
}

TEST(NetWire, PlayerRecordIsValidOnlyWhenItsIdBelongsToItsMachine) {
  // An id holds its machine number in bits 16 to 23 and a serial in the low 16 bits: 0x00020001 is
  // machine 2, serial 1. It is valid when the top byte is 0, the machine is not 0 and the separate
  // machine byte agrees with it.
  struct Case {
    const char* name;
    uint32_t id;
    uint8_t machine;
    bool valid;
  } cases[] = {
      {"machine 2, serial 1", 0x00020001, 2, true},
      {"machine 255, serial 65535", 0x00ffffff, 255, true},
      {"id 0", 0, 0, false},
      {"machine byte differs", 0x00020001, 3, false},
      {"top byte set", 0x01020001, 2, false},
      {"machine 0", 0x00000005, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NetPlayer p;
    p.id = c.id;
    p.machine = c.machine;
    p.shortName = "AB";
    p.longName = "Driver";
    p.data = {1, 2, 3};
    NetBytes b;
    // Writing does not check the id, so the invalid rows reach the reader as complete records and
    // fail there.
    Net_PutPlayer(b, p);
    NetPlayer back;
    NetReader r = NetReader_Make(b.data(), b.size());
    EXPECT_EQ(Net_ReadPlayer(&r, &back), c.valid);
    if (c.valid) {
      EXPECT_EQ(back.id, c.id);
      EXPECT_EQ(back.longName, "Driver");
      EXPECT_EQ(back.data, p.data);
    }
  }
  // id 0x00020001, machine 2, short name claiming 9 bytes with 2 left: the record is invalid.
  NetBytes lying = Hex("01000200" "02" "09000000" "4142");
  NetPlayer back;
  NetReader r = NetReader_Make(lying.data(), lying.size());
  EXPECT_FALSE(Net_ReadPlayer(&r, &back));
}

TEST(NetWire, MachineTableIsReplacedWholeOrNotAtAll) {
  std::map<uint8_t, NetMachineEntry> table;
  NetMachineEntry a;
  a.id = 1;
  NetMachineEntry b;
  b.id = 2;
  const uint8_t ip[4] = {10, 0, 0, 2};
  std::memcpy(&b.address, ip, 4);
  b.port = 28620;
  b.verifier[0] = 0xaa;
  table[1] = a;
  table[2] = b;
  NetBytes bytes;
  Net_PutMachineTable(bytes, table);
  // One count byte, then 39 bytes per machine: id 1, address 4, port 2, verifier 32. The second
  // entry therefore starts at offset 1 + 39 = 40. Its port 28620 is 0x6fcc, stored as cc 6f.
  ASSERT_EQ(bytes.size(), 1u + 2 * 39);
  EXPECT_EQ(NetBytes(bytes.begin(), bytes.begin() + 8), Hex("02" "01" "00000000" "0000"));
  EXPECT_EQ(NetBytes(bytes.begin() + 40, bytes.begin() + 48), Hex("02" "0a000002" "cc6f" "aa"));

  std::map<uint8_t, NetMachineEntry> read;
  NetReader r = NetReader_Make(bytes.data(), bytes.size());
  ASSERT_TRUE(Net_ReadMachineTable(&r, &read));
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(read[2].port, 28620);
  EXPECT_EQ(read[2].verifier[0], 0xaa);

  // Parentheses make this one byte of value 17, the count. All 17 entries follow in full, with
  // non-zero ids, so the number of entries is what gets the table refused.
  NetBytes seventeen(1, 17);
  for (int i = 1; i <= 17; ++i) {
    seventeen.push_back(static_cast<uint8_t>(i));
    seventeen.insert(seventeen.end(), 38, 0);
  }
  NetBytes zeroId = bytes;
  // Offset 40 is the id of the second entry. The first entry is still good, so the reader meets
  // the error with one machine already read.
  zeroId[40] = 0;
  NetBytes shortOne(bytes.begin(), bytes.end() - 1);
  struct Case {
    const char* name;
    const NetBytes* bytes;
  } bad[] = {{"17 entries", &seventeen}, {"machine id 0", &zeroId}, {"short", &shortOne}};
  for (const Case& c : bad) {
    SCOPED_TRACE(c.name);
    // A fresh copy of the two-machine table for each row, so that a table changed by one failed
    // read cannot affect the next row.
    std::map<uint8_t, NetMachineEntry> kept = read;
    NetReader br = NetReader_Make(c.bytes->data(), c.bytes->size());
    EXPECT_FALSE(Net_ReadMachineTable(&br, &kept));
    EXPECT_EQ(kept.size(), 2u);
  }
}

TEST(NetWire, DigestAndSecretComparison) {
  // The digest is SHA-256. The 56-character text needs a second 64-byte block, since the padding
  // byte and the 8-byte length no longer fit behind it.
  struct Case {
    std::string text;
    const char* digest;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    uint8_t out[32];
    Net_Sha256(reinterpret_cast<const uint8_t*>(c.text.data()), c.text.size(), out);
    EXPECT_EQ(NetBytes(out, out + 32), Hex(c.digest));
  }
  EXPECT_TRUE(Net_SameSecret("secret", "secret"));
  EXPECT_FALSE(Net_SameSecret("secret", "secreT"));
  // Equal over the first six characters, so a comparison that stopped at the shorter length would
  // wrongly accept it.
  EXPECT_FALSE(Net_SameSecret("secret", "secret2"));
  EXPECT_FALSE(Net_SameSecret("", "x"));
  EXPECT_TRUE(Net_SameSecret("", ""));
}

}  // namespace

// SHA-256 as FIPS 180-4 defines it: 512-bit blocks, 64 rounds, the message
// padded with a 1 bit, zeros and its length in bits.
#include "catalog/deep_sha256.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#if defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace {

// Computes SHA-256 digests of data given in pieces or of a whole host file. Sha256::update counts
// the bytes, fills up a partial block left in buf_ and passes whole 64-byte blocks to blocks(),
// which runs either the processor's SHA instructions or the portable rounds on h_. Between calls
// used_ stays below 64, and both update and the padding in hex() rely on that. hex() ends the
// message by feeding the padding through update, so an object gives one digest and takes no more
// data afterwards.
constexpr uint32_t kRound[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

// n must be 1 to 31, since 0 would shift by 32, which is undefined; the calls here use 2 to 25.
constexpr uint32_t rotr(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

void portable_block(uint32_t* state, const uint8_t* p) {
  uint32_t w[64];
  // Words are built high byte first whatever the machine's byte order: 61 62 63 80 becomes
  // 0x61626380.
  for (int i = 0; i < 16; ++i)
    w[i] = static_cast<uint32_t>(p[4 * i]) << 24 | static_cast<uint32_t>(p[4 * i + 1]) << 16 |
           static_cast<uint32_t>(p[4 * i + 2]) << 8 | p[4 * i + 3];
  for (int i = 16; i < 64; ++i) {
    const uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
    const uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
    w[i] = w[i - 16] + s0 + w[i - 7] + s1;
  }
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4], f = state[5], g = state[6], h = state[7];
  for (int i = 0; i < 64; ++i) {
    const uint32_t t1 = h + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) + kRound[i] + w[i];
    const uint32_t t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
    h = g;
    g = f;
    f = e;
    e = d + t1;
    d = c;
    c = b;
    b = a;
    a = t1 + t2;
  }
  // The result is added to the old state, not put in its place; this chains each block to the ones
  // before. The sums wrap at 32 bits, as the algorithm needs.
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
  state[4] += e;
  state[5] += f;
  state[6] += g;
  state[7] += h;
}

#if defined(__x86_64__)
// The SHA extensions: the state as the pairs ABEF and CDGH, four rounds per
// two sha256rnds2, the schedule of the next four words by sha256msg1 and
// sha256msg2 from the last sixteen.
__attribute__((target("sha,sse4.1,ssse3"))) void sha_ni_blocks(uint32_t* state, const uint8_t* p, size_t count) {
  // Reverses the bytes within each 32-bit word, because the message is big-endian and the load is
  // little-endian.
  const __m128i swap = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
  __m128i tmp = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0xB1);  // CDAB
  __m128i s1 = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state + 4)), 0x1B);  // EFGH
  __m128i s0 = _mm_alignr_epi8(tmp, s1, 8);   // ABEF
  s1 = _mm_blend_epi16(s1, tmp, 0xF0);        // CDGH
  for (; count > 0; --count, p += 64) {
    const __m128i save0 = s0, save1 = s1;
    __m128i w[4];
    for (int i = 0; i < 4; ++i)
      w[i] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i)), swap);
    // Each turn does four rounds. w is a ring of the last sixteen schedule words, where w[g & 3]
    // holds words 4g to 4g+3.
    for (int g = 0; g < 16; ++g) {
      __m128i msg = _mm_add_epi32(w[g & 3], _mm_loadu_si128(reinterpret_cast<const __m128i*>(kRound + 4 * g)));
      // Two rounds use the low two words of msg. The new ABEF lands in s1 while the old s0 now
      // serves as CDGH, so the second call swaps the arguments and each variable has its own role
      // again.
      s1 = _mm_sha256rnds2_epu32(s1, s0, msg);
      msg = _mm_shuffle_epi32(msg, 0x0E);
      s0 = _mm_sha256rnds2_epu32(s0, s1, msg);
      // The turn with g = 11 makes words 60 to 63, the last ones needed.
      if (g < 12) {
        // Words 4(g+4) .. 4(g+4)+3 from words 4g .. 4g+15.
        __m128i next = _mm_sha256msg1_epu32(w[g & 3], w[(g + 1) & 3]);
        // The shift by 4 bytes picks words 4g+9 to 4g+12, which are the w[i - 7] terms for i from
        // 4g+16.
        next = _mm_add_epi32(next, _mm_alignr_epi8(w[(g + 3) & 3], w[(g + 2) & 3], 4));
        w[g & 3] = _mm_sha256msg2_epu32(next, w[(g + 3) & 3]);
      }
    }
    s0 = _mm_add_epi32(s0, save0);
    s1 = _mm_add_epi32(s1, save1);
  }
  tmp = _mm_shuffle_epi32(s0, 0x1B);     // FEBA
  s1 = _mm_shuffle_epi32(s1, 0xB1);      // DCHG
  s0 = _mm_blend_epi16(tmp, s1, 0xF0);   // DCBA
  s1 = _mm_alignr_epi8(s1, tmp, 8);      // HGFE
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state), s0);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state + 4), s1);
}

// The SSSE3 and SSE4.1 bits are taken out of c before the second query overwrites it. Both are
// needed besides the SHA bit, because sha_ni_blocks also shuffles, aligns and blends with them.
bool cpu_has_sha() {
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
  const bool ssse3 = c & (1u << 9), sse41 = c & (1u << 19);
  if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
  return ssse3 && sse41 && (b & (1u << 29));
}
// Set during static initialization. A digest computed before that sees false and takes the
// portable path, with the same result.
const bool kHaveSha = cpu_has_sha();
#else
const bool kHaveSha = false;
#endif

bool force_portable = false;

}  // namespace

// Asked on every blocks() call, so switching in the middle of a message is harmless: both paths
// keep h_ in the same word order.
bool sha256_accelerated() { return kHaveSha && !force_portable; }
void sha256_force_portable(bool on) { force_portable = on; }

Sha256::Sha256()
    : h_{0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19} {}

void Sha256::blocks(const uint8_t* p, size_t count) {
#if defined(__x86_64__)
  if (sha256_accelerated()) {
    sha_ni_blocks(h_, p, count);
    return;
  }
#endif
  for (; count > 0; --count, p += 64) portable_block(h_, p);
}

void Sha256::update(const void* data, size_t n) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  bytes_ += n;
  if (used_) {
    // With 60 bytes waiting and 10 new ones, take is 4: the block is hashed and the other 6 go to
    // the start of buf_ below.
    const size_t take = n < 64 - used_ ? n : 64 - used_;
    std::memcpy(buf_ + used_, p, take);
    used_ += take;
    p += take;
    n -= take;
    if (used_ < 64) return;
    blocks(buf_, 1);
    used_ = 0;
  }
  // Whole blocks are hashed straight from the caller's memory; only the rest, at most 63 bytes, is
  // copied.
  blocks(p, n / 64);
  p += n / 64 * 64;
  n %= 64;
  std::memcpy(buf_, p, n);
  used_ = n;
}

std::string Sha256::hex() {
  // Taken before the padding, because update counts the padding bytes too.
  const uint64_t bits = bytes_ * 8;
  const uint8_t one = 0x80, zero = 0;
  // Zeros follow until 8 bytes of the block remain for the length. "abc" takes 0x80, 52 zeros and
  // the length, one block in all. With 60 bytes waiting, the zeros fill that block and run on to
  // byte 56 of another.
  update(&one, 1);
  while (used_ != 56) update(&zero, 1);
  uint8_t len[8];
  for (int i = 0; i < 8; ++i) len[i] = static_cast<uint8_t>(bits >> (56 - 8 * i));
  // These 8 bytes complete the block, so update hashes it at once and h_ is final.
  update(len, 8);
  std::string out;
  char digits[9];
  for (uint32_t v : h_) {
    std::snprintf(digits, sizeof digits, "%08x", v);
    out += digits;
  }
  return out;
}

// hex and size are set only on success, and why only on failure.
bool sha256_host_file(const std::string& path, std::string* hex, uint64_t* size, std::string* why) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    *why = std::strerror(errno);
    return false;
  }
  Sha256 s;
  uint64_t total = 0;
  // Its size is a multiple of 64, so full reads leave nothing over to be copied into the hash's
  // own buffer.
  static thread_local uint8_t buf[1 << 16];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
    s.update(buf, n);
    total += n;
  }
  // fread returns 0 both at the end and on an error; only ferror tells them apart. The error text
  // is fetched before fclose, which may change errno.
  const bool bad = std::ferror(f) != 0;
  if (bad) *why = std::strerror(errno);
  std::fclose(f);
  if (bad) return false;
  *hex = s.hex();
  *size = total;
  return true;
}

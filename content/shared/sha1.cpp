/*
 * Wraps the libcrypto EVP SHA-1 digest as an init, update and final sequence. The context owns its
 * EVP_MD_CTX through a deleter and keeps an initialised flag, so Update or Final without a prior
 * Init throws logic_error, and Final resets the context so each new digest needs Init again. The
 * stream and file helpers hash in fixed blocks and return the digest as lowercase hex.
 */
#include "content/sha1.h"

#include <openssl/evp.h>

#include <fstream>
#include <istream>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace content {

void TSHA1Context::Free::operator()(evp_md_ctx_st* ctx) const { EVP_MD_CTX_free(ctx); }

TSHA1Context::TSHA1Context() : md_(EVP_MD_CTX_new()) {
  if (!md_) throw std::bad_alloc();
}

TSHA1Context::~TSHA1Context() = default;

void SHA1Init(TSHA1Context& context) {
  if (EVP_DigestInit_ex(context.md_.get(), EVP_sha1(), nullptr) != 1)
    throw std::runtime_error("SHA-1 is not available in libcrypto");
  context.count_ = 0;
  context.initialised_ = true;
}

void SHA1Update(TSHA1Context& context, const void* data, std::size_t length) {
  if (!context.initialised_) throw std::logic_error("SHA1Update on a context without SHA1Init");
  // A zero length returns before libcrypto is called and leaves the count unchanged.
  if (length == 0) return;
  if (EVP_DigestUpdate(context.md_.get(), data, length) != 1)
    throw std::runtime_error("SHA-1 update failed");
  context.count_ += length;
}

void SHA1Final(TSHA1Context& context, TSHA1Digest& digest) {
  if (!context.initialised_) throw std::logic_error("SHA1Final on a context without SHA1Init");
  unsigned int size = 0;
  const int ok = EVP_DigestFinal_ex(context.md_.get(), digest.data(), &size);
  // Reset cleanses the digest state, so no message-dependent bytes remain.
  EVP_MD_CTX_reset(context.md_.get());
  context.count_ = 0;
  context.initialised_ = false;
  // Checked only after the reset, so the context is left reset and uninitialised even when
  // finalising fails.
  if (ok != 1 || size != digest.size()) throw std::runtime_error("SHA-1 final failed");
}

std::string SHA1DigestToHex(const TSHA1Digest& digest) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  text.reserve(digest.size() * 2);
  for (std::uint8_t b : digest) {
    // High nibble first: byte 0xA5 gives "a5".
    text.push_back(kHex[b >> 4]);
    text.push_back(kHex[b & 0x0f]);
  }
  return text;
}

std::string SHA1OfStream(std::istream& stream) {
  TSHA1Context context;
  SHA1Init(context);
  std::vector<char> block(kSHA1FileBlockSize);
  for (;;) {
    stream.read(block.data(), static_cast<std::streamsize>(block.size()));
    const auto got = static_cast<std::size_t>(stream.gcount());
    SHA1Update(context, block.data(), got);
    // A short read means end of stream or an error; a stream whose length is an exact multiple of
    // the block size ends with a read of zero bytes, which Update ignores.
    if (got < block.size()) break;
  }
  // Reaching the end sets failbit too, so only failbit without eofbit, or badbit, counts as a read
  // error.
  if (stream.bad() || (stream.fail() && !stream.eof()))
    throw std::runtime_error("read error while hashing");
  TSHA1Digest digest{};
  SHA1Final(context, digest);
  return SHA1DigestToHex(digest);
}

std::optional<std::string> SHA1OfFile(const std::filesystem::path& file) {
  std::error_code ec;
  // A folder opens as a stream that reads as empty; it has no digest.
  if (!std::filesystem::is_regular_file(file, ec)) return std::nullopt;
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  try {
    return SHA1OfStream(in);
  } catch (const std::runtime_error&) {
    return std::nullopt;
  }
}

}  // namespace content

#pragma once
// SHA-1 fingerprints of model and shader files. The compression runs in
// libcrypto; the API, the block size callers read files in, and the hex form
// are ours, since stored profiles and backups compare against these texts.
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>

struct evp_md_ctx_st;

namespace content {

using TSHA1Digest = std::array<std::uint8_t, 20>;

// Running SHA-1 state, owned by the caller. SHA1Final wipes it; it must be
// initialised again before further use.
class TSHA1Context {
 public:
  TSHA1Context();
  ~TSHA1Context();
  TSHA1Context(const TSHA1Context&) = delete;
  TSHA1Context& operator=(const TSHA1Context&) = delete;

  // Bytes fed since the last SHA1Init.
  std::uint64_t Count() const { return count_; }
  bool Initialised() const { return initialised_; }

 private:
  friend void SHA1Init(TSHA1Context&);
  friend void SHA1Update(TSHA1Context&, const void*, std::size_t);
  friend void SHA1Final(TSHA1Context&, TSHA1Digest&);
  struct Free {
    void operator()(evp_md_ctx_st* ctx) const;
  };
  std::unique_ptr<evp_md_ctx_st, Free> md_;
  std::uint64_t count_ = 0;
  bool initialised_ = false;
};

void SHA1Init(TSHA1Context& context);
// Throws std::logic_error on a context that is not initialised.
void SHA1Update(TSHA1Context& context, const void* data, std::size_t length);
// Writes the digest and wipes the context. Throws std::logic_error on a
// context that is not initialised.
void SHA1Final(TSHA1Context& context, TSHA1Digest& digest);
// 40 lowercase hex characters, high nibble first.
std::string SHA1DigestToHex(const TSHA1Digest& digest);

// Files are fingerprinted in blocks of this size: read until a block comes
// back short.
inline constexpr std::size_t kSHA1FileBlockSize = 8150;

// Hex digest of everything from the stream's current position to its end.
// Throws std::runtime_error when the stream fails for any reason but its end.
std::string SHA1OfStream(std::istream& stream);
// nullopt when the file cannot be opened or read.
std::optional<std::string> SHA1OfFile(const std::filesystem::path& file);

}  // namespace content

#include "content/model/model_stream.h"

#include <algorithm>
#include <cstring>

#include "platform/safe_file.h"

namespace content {

std::unique_ptr<TMemoryModelStream> TMemoryModelStream::FromFile(const std::filesystem::path& file,
                                                                 std::string* error) {
  std::string bytes;
  if (!platform::ReadFileContents(file, bytes, error)) return nullptr;
  return std::make_unique<TMemoryModelStream>(std::move(bytes));
}

int64_t TMemoryModelStream::Read(void* buffer, int64_t size) {
  const int64_t n = std::clamp<int64_t>(GetSize() - FPosition, 0, std::max<int64_t>(size, 0));
  if (n > 0) std::memcpy(buffer, FData.data() + FPosition, static_cast<size_t>(n));
  FPosition += n;
  return n;
}

int64_t TMemoryModelStream::Write(const void* buffer, int64_t size) {
  if (size <= 0) return 0;
  const auto end = static_cast<size_t>(FPosition + size);
  if (end > FData.size()) FData.resize(end);
  std::memcpy(FData.data() + FPosition, buffer, static_cast<size_t>(size));
  FPosition += size;
  return size;
}

void TMemoryModelStream::SetPosition(int64_t position) { FPosition = std::clamp<int64_t>(position, 0, GetSize()); }

TIStreamModelStream::TIStreamModelStream(std::unique_ptr<std::istream> in) : FIn(std::move(in)) {
  if (!FIn) return;
  FIn->seekg(0, std::ios::end);
  const auto end = FIn->tellg();
  FSize = end < 0 ? 0 : static_cast<int64_t>(end);
  FIn->clear();
  FIn->seekg(0, std::ios::beg);
}

int64_t TIStreamModelStream::Read(void* buffer, int64_t size) {
  if (!FIn || size <= 0) return 0;
  FIn->clear();
  FIn->seekg(FPosition, std::ios::beg);
  FIn->read(static_cast<char*>(buffer), std::min(size, FSize - FPosition));
  const int64_t n = FIn->gcount();
  FPosition += n;
  return n;
}

void TIStreamModelStream::SetPosition(int64_t position) { FPosition = std::clamp<int64_t>(position, 0, FSize); }

}  // namespace content

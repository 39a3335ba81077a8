// Resource URLs: parsing, printing, combining and the file-name mappings. A
// URL printed and parsed again is the same URL.
#include "Engine/foundation/io/VEURL.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vesk;
  const auto parts = vxfuzz::SplitInput(vxfuzz::AsText(data, size), 2);
  const TVEURL url = TVEURLHelper::Parse(parts[0]);
  const std::string printed = TVEURLHelper::ToString(url);
  // Without a host, the first ':' after "://" still reads as the end of one
  // ("file:///C:/a" names host C): such URLs cannot print unambiguously.
  const bool ambiguous = url.Host.empty() && (url.Path + url.FileName + url.Params).find(':') != std::string::npos;
  if (!ambiguous)
    vxfuzz::Check(TVEURLHelper::ToString(TVEURLHelper::Parse(printed)) == printed,
                  "a printed URL prints differently after parsing");
  TVEURLHelper::HasScheme(parts[0]);
  TVEURLHelper::GetParam(url, parts[1], "none");
  TVEURLHelper::ToFileName(url);
  TVEURLHelper::ToPath(url);
  TVEURLHelper::FromFileName(parts[0]);
  TVEURLHelper::FromPath(std::string(parts[0]));
  const TVEURL second = TVEURLHelper::Parse(parts[1]);
  TVEURLHelper::ToString(TVEURLHelper::Combine(url, second));
  TVEURLHelper::ToString(TVEURLHelper::ResolveRelative(url, parts[1]));
  TVEURLHelper::ToString(TVEURLHelper::ResolveRelative(TVEURLHelper::DefaultURL(), parts[0]));
  return 0;
}

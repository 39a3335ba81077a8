/*
 * Tests for TVEURL and TVEURLHelper: parsing URL text into six fields, writing fields back with
 * ToString, reading query parameters, combining and resolving relative URLs, mapping to and from
 * Windows file names and host paths, and the owning list TVEURLList. Most tests are tables of
 * cases run in a loop, and each expectation streams its input so a failing row names itself.
 * Parsing and composing are checked in pairs: a parsed URL must print to the expected text, and
 * TVEURL::URL on the same text must equal what the helper's Parse returned.
 */
#include "Engine/foundation/io/VEURL.h"

#include <gtest/gtest.h>

#include <string>

using namespace vesk;

namespace {

// Joins all six fields with "|" so one string comparison covers them; an empty field shows as
// nothing between bars, so "x|||dir|f|" means Host, Port and Params are empty.
std::string Fields(const TVEURL& u) {
  return u.Scheme + "|" + u.Host + "|" + u.Port + "|" + u.Path + "|" + u.FileName + "|" + u.Params;
}

TEST(URLParse, GrammarTable) {
  struct Case { const char* text; const char* fields; const char* back; };
  const Case cases[] = {
      {"vfs://assets/assets.pack:/shaders/sky.frag", "vfs|assets/assets.pack||shaders|sky.frag|",
       "vfs://assets/assets.pack:/shaders/sky.frag"},
      {"resource:///data/*", "resource|||data|*|", "resource:///data/*"},
      {"file:///*", "file||||*|", "file:///*"},
      {"no scheme here", "|||||", ":///"},
      {"x://server/dir/f", "x|||dir|f|", "x:///dir/f"},  // a host without a port is dropped
      {"file:///C:/dir/a.txt", "file|C||dir|a.txt|", "file://C:/dir/a.txt"},  // drive read as host
      {"x://h:80", "x|h||||", "x://h:/"},  // no "/" after the port: parsing ends
      {"http://host:8080/a/b/c.png?lod=2&Mode=x", "http|host|8080|a/b|c.png|lod=2&Mode=x",
       "http://host:8080/a/b/c.png?lod=2&Mode=x"},
      {"file:///~/shaders/sky.glsl", "file|||~/shaders|sky.glsl|", "file:///~/shaders/sky.glsl"},
      {"file://~/sky.glsl", "file||||sky.glsl|", "file:///sky.glsl"},  // "~" sits where a host would
      {"file:///~", "file||||~|", "file:///~"},
      {"file:////home/user/a.txt", "file|||/home/user|a.txt|", "file:////home/user/a.txt"},
      {"file://abc", "file|||||", "file:///"},
      {"Relative:///sub/x.glsl", "Relative|||sub|x.glsl|", "Relative:///sub/x.glsl"},
      {"vfs:////abs/p.pack:/a/b.txt", "vfs|/abs/p.pack||a|b.txt|", "vfs:////abs/p.pack:/a/b.txt"},  // absolute pack
  };
  for (const Case& c : cases) {
    const TVEURL u = TVEURLHelper::Parse(c.text);
    EXPECT_EQ(Fields(u), c.fields) << c.text;
    EXPECT_EQ(u.ToString(), c.back) << c.text;
    // The text factory on TVEURL must give the same URL as TVEURLHelper::Parse, so both ways in
    // read the same grammar.
    EXPECT_EQ(TVEURL::URL(c.text), u);
  }
}

// Rows build URLs straight from fields. The first shows that port "0" is not written when Host is
// empty, and the third that backslashes in Path are written out as "/".
TEST(URLCompose, ToStringFromFields) {
  struct Case { TVEURL url; const char* text; };
  const Case cases[] = {
      {TVEURL::URL("file", "", "0", "data", "x.xml", ""), "file:///data/x.xml"},  // no port without host
      {TVEURL::URL("vfs", "pack", "", "", "a", "q=1"), "vfs://pack:/a?q=1"},
      {TVEURL::URL("file", "", "", "dir\\sub", "f", ""), "file:///dir/sub/f"},
      {TVEURL::URL("x", "", "", "", "", ""), "x:///"},
      {TVEURL::URL("vfs", "/abs/p.pack", "", "", "a", ""), "vfs:////abs/p.pack:/a"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.url.ToString(), c.text);
  EXPECT_EQ(TVEURLHelper::DefaultURL(), TVEURLHelper::Parse("resource:///data/*"));
  // HasScheme needs the full "://"; a colon followed by a single slash does not count.
  EXPECT_TRUE(TVEURLHelper::HasScheme("a://"));
  EXPECT_FALSE(TVEURLHelper::HasScheme("a:/b"));
}

// Parameter names match without regard to case, and values come back as stored. A name present
// with an empty value returns "" rather than the default, and names match whole, so "b" finds
// nothing in "ab=1".
TEST(URLParams, LookupIgnoresNameCaseAndKeepsValueCase) {
  const TVEURL u = TVEURLHelper::Parse("x:///a.png?lod=2&Mode=Xy&empty=&ab=1");
  EXPECT_EQ(TVEURLHelper::GetParam(u, "mode", "d"), "Xy");
  EXPECT_EQ(TVEURLHelper::GetParam(u, "LOD", "d"), "2");
  EXPECT_EQ(TVEURLHelper::GetParam(u, "none", "d"), "d");
  EXPECT_EQ(TVEURLHelper::GetParam(u, "empty", "d"), "");
  EXPECT_EQ(TVEURLHelper::GetParam(u, "b", "d"), "d");  // "ab" does not match "b"
}

// With a relative scheme, in either case, Combine appends the second Path to the base Path and
// takes the second's file name and params, so the base's "x=1" is gone and "y=2" appears. Any
// other scheme replaces the base entirely.
TEST(URLCombine, RelativeExtendsOthersReplace) {
  const TVEURL base = TVEURLHelper::Parse("file:///shaders/common/a.glsl?x=1");
  EXPECT_EQ(TVEURL::Combine(base, TVEURLHelper::Parse("Relative:///lib/b.glsl")).ToString(),
            "file:///shaders/common/lib/b.glsl");
  EXPECT_EQ(TVEURL::Combine(base, TVEURLHelper::Parse("relative:///c.glsl?y=2")).ToString(),
            "file:///shaders/common/c.glsl?y=2");
  const TVEURL other = TVEURLHelper::Parse("file:///a/b.txt");
  EXPECT_EQ(TVEURL::Combine(base, other), other);
  // An empty base path takes the second path as it is, without a leading "/".
  EXPECT_EQ(TVEURL::Combine(TVEURLHelper::Parse("vfs://p.pack:/x"), TVEURLHelper::Parse("relative:///d/y")).Path,
            "d");
}

// The relative text is walked segment by segment from the base Path. Empty and "." segments are
// skipped, surrounding blanks are trimmed, and a trailing "?..." becomes Params. The base file
// name is kept when the text ends in "/", is only "..", or is empty; for example "sub/" gives
// "shaders/common/sub" with "main.glsl".
TEST(URLResolve, WalksSegmentsFromTheBase) {
  const TVEURL base = TVEURLHelper::Parse("file:///shaders/common/main.glsl");
  struct Case { const char* relative; const char* text; };
  const Case cases[] = {
      {"../lib/x.glsl", "file:///shaders/lib/x.glsl"},
      {"sub/", "file:///shaders/common/sub/main.glsl"},
      {"./a//b.glsl", "file:///shaders/common/a/b.glsl"},
      {"/abs.glsl", "file:///shaders/common/abs.glsl"},  // a leading "/" adds no segment
      {"  x.glsl  ", "file:///shaders/common/x.glsl"},
      {"../../../y.glsl", "file:///y.glsl"},  // above the top stays at the top
      {"inc.glsl?v=2", "file:///shaders/common/inc.glsl?v=2"},
      {"..", "file:///shaders/main.glsl"},
      {"", "file:///shaders/common/main.glsl"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TVEURLHelper::ResolveRelative(base, c.relative).ToString(), c.text) << c.relative;
}

// ".." stops at a floor that depends on the base: "/" for an absolute host path, the drive for a
// Windows name, and empty for a relative path. Only Path is compared here.
TEST(URLResolve, DotDotNeverClimbsAboveThePathRoot) {
  struct Case { TVEURL base; const char* relative; const char* path; };
  const Case cases[] = {
      // An absolute host path keeps its "/" (the host root is written "//").
      {TVEURLHelper::FromPath("/home/user/a.txt"), "../../../../etc/", "/etc"},
      {TVEURLHelper::FromPath("/home/a.txt"), "..", "//"},
      {TVEURLHelper::FromPath("/home/a.txt"), "../../x/", "/x"},
      // A drive keeps its letter.
      {TVEURLHelper::FromFileName("C:\\dir\\a.txt"), "../../../Windows/", "C:/Windows"},
      {TVEURLHelper::FromFileName("C:\\dir\\a.txt"), "../..", "C:"},
      // A relative path stops at empty.
      {TVEURLHelper::Parse("file:///a/b.txt"), "../../../c/", "c"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TVEURLHelper::ResolveRelative(c.base, c.relative).Path, c.path)
        << c.base.ToString() << " + " << c.relative;
  // Climbing past the root and then naming a file still converts back to a host path directly
  // under "/".
  const TVEURL up = TVEURLHelper::ResolveRelative(TVEURLHelper::FromPath("/home/user/a.txt"), "../../../f.txt");
  EXPECT_EQ(TVEURLHelper::ToPath(up), std::filesystem::path("/f.txt"));
}

// Each row holds a Windows file name, the fields FromFileName gives, their text and the file name
// ToFileName rebuilds. In every row Scheme is "file" and Port is "0"; a drive stays in Path and a
// "\\server" name goes to Host. A "?lod=1" suffix is parsed into Params but is not written back
// into the file name.
TEST(URLFileNames, WindowsMappingTable) {
  struct Case { const char* file; const char* fields; const char* text; const char* back; };
  const Case cases[] = {
      {"C:\\dir\\a.txt", "file||0|C:/dir|a.txt|", "file:///C:/dir/a.txt", "C:\\dir\\a.txt"},
      {"C:/dir/sub/a.txt", "file||0|C:/dir/sub|a.txt|", "file:///C:/dir/sub/a.txt", "C:\\dir\\sub\\a.txt"},
      {"\\\\server\\share\\a.txt", "file|server|0|share|a.txt|", "file://server:0/share/a.txt",
       "\\\\server\\share\\a.txt"},
      {"C:\\a.txt", "file||0|C:|a.txt|", "file:///C:/a.txt", "C:\\a.txt"},
      {"d\\a.png?lod=1", "file||0|d|a.png|lod=1", "file:///d/a.png?lod=1", "d\\a.png"},
      {"a.txt", "file||0||a.txt|", "file:///a.txt", "a.txt"},
  };
  for (const Case& c : cases) {
    const TVEURL u = TVEURLHelper::FromFileName(c.file);
    EXPECT_EQ(Fields(u), c.fields) << c.file;
    EXPECT_EQ(u.ToString(), c.text) << c.file;
    EXPECT_EQ(TVEURLHelper::ToFileName(u), c.back) << c.file;
  }
  // Parsed, the drive of file:///C:/... lands in Host; with no port it stays a drive.
  EXPECT_EQ(TVEURLHelper::ToFileName(TVEURLHelper::Parse("file:///C:/dir/a.txt")), "C:\\dir\\a.txt");
  // A lower-case drive letter is kept as written.
  EXPECT_EQ(TVEURLHelper::ToFileName(TVEURLHelper::Parse("file:///d:/a.txt")), "d:\\a.txt");
  // A port makes it a server, however short its name.
  EXPECT_EQ(TVEURLHelper::ToFileName(TVEURLHelper::Parse("file://C:0/dir/a.txt")), "\\\\C\\dir\\a.txt");
  EXPECT_EQ(TVEURLHelper::ToFileName(TVEURLHelper::Parse("file://ab:/a.txt")), "\\\\ab\\a.txt");
  // Only the scheme spelled exactly "file" maps to a file name; "File" and "vfs" both give "".
  EXPECT_EQ(TVEURLHelper::ToFileName(TVEURLHelper::Parse("File:///dir/a.txt")), "");
  EXPECT_EQ(TVEURLHelper::ToFileName(TVEURLHelper::Parse("vfs://p:/a.txt")), "");
}

// Absolute host paths, including one with a blank in a folder name, go through FromPath, ToString
// and Parse. They must keep the leading "/" in Path and convert back to the same filesystem path.
TEST(URLFileNames, HostPathsRoundTripThroughText) {
  for (const char* path : {"/home/user/a.txt", "/opt/lumvex/assets/assets.pack", "/a.txt",
                           "/dir with blank/f"}) {
    const TVEURL u = TVEURLHelper::FromPath(path);
    const TVEURL back = TVEURLHelper::Parse(u.ToString());
    EXPECT_EQ(back.Path.front(), '/') << u.ToString();
    EXPECT_EQ(TVEURLHelper::ToPath(back), std::filesystem::path(path)) << u.ToString();
  }
  // Without the leading "/" a file path stays relative, for the file manager to anchor.
  EXPECT_EQ(TVEURLHelper::ToPath(TVEURLHelper::Parse("file:///data/x.xml")), std::filesystem::path("data/x.xml"));
  // A file URL with a server host, or any non-file scheme, gives an empty path.
  EXPECT_EQ(TVEURLHelper::ToPath(TVEURLHelper::Parse("file://srv:0/share/x")), std::filesystem::path());
  EXPECT_EQ(TVEURLHelper::ToPath(TVEURLHelper::Parse("vfs:///x")), std::filesystem::path());
}

// The list keeps its own copies: changing a after Add leaves item 0 as it was. GetItem returns
// false for indices 2 and -1 and leaves out unchanged, SetItem at a missing index does nothing,
// and Delete reports whether the index existed.
TEST(URLList, OwnsCopiesAndChecksIndices) {
  TVEURLList list;
  TVEURL a = TVEURLHelper::Parse("file:///a/1.txt");
  list.Add(a);
  list.Add(TVEURLHelper::Parse("file:///b/2.txt"));
  a.FileName = "changed";
  TVEURL out = TVEURLHelper::Parse("x:///untouched");
  ASSERT_TRUE(list.GetItem(0, out));
  EXPECT_EQ(out.FileName, "1.txt");
  const TVEURL keep = TVEURLHelper::Parse("x:///untouched");
  out = keep;
  EXPECT_FALSE(list.GetItem(2, out));
  EXPECT_FALSE(list.GetItem(-1, out));
  EXPECT_EQ(out, keep);
  list.SetItem(5, a);  // ignored
  list.SetItem(1, a);
  list.GetItem(1, out);
  EXPECT_EQ(out.FileName, "changed");
  EXPECT_FALSE(list.Delete(2));
  EXPECT_TRUE(list.Delete(0));
  EXPECT_EQ(list.GetCount(), 1);
  list.Clear();
  EXPECT_EQ(list.GetCount(), 0);
}

}  // namespace

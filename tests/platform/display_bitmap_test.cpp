/*
 * Tests the decoding of BMP bytes, built by a test writer from a Spec, into a Bitmap with width,
 * height, bit count, palette and per-pixel index or colour. It covers palette depths, RLE8 and
 * OS/2 headers, 16, 24 and 32-bit colour, damaged headers, refusing a short file before SDL
 * allocates the picture it claims, and loading through stored backslash paths of any case under a
 * file size cap.
 */
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <span>

#include "platform/display/Bitmap.h"
#include "support/BmpWriter.h"
#include "support/BytesRead.h"
#include "support/TempDir.h"

namespace {

using platform::display::Bitmap;
using platform::display::DecodeBitmap;

// Wraps the string's bytes as a span of unsigned bytes for the call, so files can be built and cut
// as std::string.
std::optional<Bitmap> Decode(const std::string& file, std::string* why = nullptr) {
  return DecodeBitmap(std::span(reinterpret_cast<const std::uint8_t*>(file.data()), file.size()), why);
}

// 5 x 3 patterns: odd widths exercise row padding and partial bytes.
std::vector<std::uint32_t> Pattern(std::uint32_t modulo) {
  std::vector<std::uint32_t> p;
  // Pixel i gets (7i + 3) mod modulo; with modulo 5 a row reads 3, 0, 2, 4, 1, so each of the five
  // indices appears and no two neighbours match.
  for (std::uint32_t i = 0; i < 15; ++i) p.push_back((i * 7 + 3) % modulo);
  return p;
}

struct IndexedCase {
  const char* name;
  // Used positionally below as width, height, bit count, top-down, OS/2 header, palette, pixels
  // and an optional run-length flag.
  testbmp::Spec spec;
};

TEST(BitmapTest, PaletteBitmapsKeepTheirIndicesAndShortPalettes) {
  const std::vector<std::uint32_t> palette16 = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF, 0x112233, 0x445566,
                                                0x778899, 0xAABBCC, 0xDDEEFF, 0x102030, 0x405060, 0x708090,
                                                0xA0B0C0, 0xD0E0F0, 0x010203, 0x040506};
  // Short palettes hold fewer entries than the depth allows, 10 of 16 or 5 of 256, and the decoder
  // must keep that count rather than pad it.
  IndexedCase cases[] = {
      {"1-bit", {5, 3, 1, false, false, {0xFF00FF, 0x00FF00}, Pattern(2)}},
      {"4-bit short palette", {5, 3, 4, false, false, {0xFF00FF, 1, 2, 3, 4, 5, 6, 7, 8, 9}, Pattern(10)}},
      {"8-bit short palette", {5, 3, 8, false, false, {0xFF00FF, 0x010101, 0x020202, 0x030303, 0x040404}, Pattern(5)}},
      {"8-bit top-down", {5, 3, 8, true, false, {0xFF00FF, 0x010101, 0x020202, 0x030303, 0x040404}, Pattern(5)}},
      {"RLE8",
       {5, 3, 8, false, false, {0xFF00FF, 0x010101, 0x020202}, {0, 0, 0, 1, 2, 1, 1, 1, 1, 1, 2, 0, 2, 0, 2}, true}},
      {"OS/2 4-bit", {5, 3, 4, false, true, palette16, Pattern(16)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto bitmap = Decode(testbmp::Write(c.spec));
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(bitmap->bitCount, c.spec.bitCount);
    ASSERT_EQ(bitmap->width, 5);
    ASSERT_EQ(bitmap->height, 3);
    // Pixel i sits at column i % 5 and row i / 5 in the spec's order, so bottom-up and top-down
    // files must decode to the same rows.
    for (int i = 0; i < 15; ++i) EXPECT_EQ(bitmap->Index(i % 5, i / 5), c.spec.pixels[i]) << i;
    EXPECT_EQ(bitmap->Colour(0, 0), c.spec.palette[c.spec.pixels[0]]);
    EXPECT_EQ(bitmap->palette.size(), c.spec.palette.size());
  }
}

TEST(BitmapTest, PixelsBeyondAShortColourTableLoadAsBlack) {
  const std::vector<std::uint32_t> palette = {0xFF00FF, 0x102030, 0x405060};
  // Indices reach past the table here: Pattern(7) against three entries gives 3 to 6, and
  // Pattern(200) reaches 7 * 14 + 3 = 101.
  IndexedCase cases[] = {
      {"8-bit", {5, 3, 8, false, false, palette, Pattern(7)}},
      {"8-bit top-down", {5, 3, 8, true, false, palette, Pattern(200)}},
      {"4-bit", {5, 3, 4, false, false, palette, Pattern(16)}},
      {"1-bit", {5, 3, 1, false, false, {0x102030}, Pattern(2)}},
      {"RLE8", {5, 3, 8, false, false, palette, Pattern(9), true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string why;
    auto bitmap = Decode(testbmp::Write(c.spec), &why);
    ASSERT_TRUE(bitmap) << why;
    // The palette comes back as stored, not padded to 2^bits entries.
    EXPECT_EQ(bitmap->palette, c.spec.palette);
    for (int i = 0; i < 15; ++i) {
      const std::uint32_t index = c.spec.pixels[i];
      EXPECT_EQ(bitmap->Index(i % 5, i / 5), index) << i;
      EXPECT_EQ(bitmap->Colour(i % 5, i / 5), index < c.spec.palette.size() ? c.spec.palette[index] : 0u) << i;
    }
  }
}

TEST(BitmapTest, ColourBitmapsReadAsRgb) {
  const std::vector<std::uint32_t> colours = {0xFF00FF, 0x123456, 0xFFFFFF, 0x000000, 0x80FF10,
                                              0x0A0B0C, 0xF8F8F8, 0x081018, 0x102030, 0xC8C8C8,
                                              0x404040, 0x00FF00, 0xFF0000, 0x0000FF, 0x777777};
  // Each pairing of 24 or 32 bits with either row order must give back the exact RGB values.
  for (int bits : {24, 32}) {
    for (bool topDown : {false, true}) {
      auto bitmap = Decode(testbmp::Write({5, 3, bits, topDown, false, {}, colours}));
      ASSERT_TRUE(bitmap) << bits;
      EXPECT_EQ(bitmap->bitCount, bits);
      for (int i = 0; i < 15; ++i) EXPECT_EQ(bitmap->Colour(i % 5, i / 5), colours[i]) << bits << " " << i;
    }
  }
  // 16 bits keep 5 bits a channel, which SDL widens as c * 255 / 31.
  auto bitmap = Decode(testbmp::Write({5, 3, 16, false, false, {}, colours}));
  ASSERT_TRUE(bitmap);
  // Full and empty channels survive five bits exactly, as 31 * 255 / 31 = 255.
  EXPECT_EQ(bitmap->Colour(0, 0), 0xFF00FFu);
  EXPECT_EQ(bitmap->Colour(1, 0), 0x103152u);  // 0x123456 as 2, 6, 10 in five bits
  EXPECT_EQ(bitmap->Colour(2, 0), 0xFFFFFFu);
  EXPECT_EQ(bitmap->Colour(4, 1), 0xCDCDCDu);  // 0xC8 is 25 in five bits
}

TEST(BitmapTest, DamagedFilesFailWithAReason) {
  const std::string good = testbmp::Write({5, 3, 24, false, false, {}, Pattern(255)});
  std::string huge = good;
  huge[18] = '\x7F';  // width 0x7F05
  // Byte 21 is the width's most significant byte in the little-endian header, so the claimed width
  // grows far past any picture.
  huge[21] = '\x40';
  std::string badDepth = good;
  // Byte 28 is the header's bit count field, and 7 is not a depth the decoder reads.
  badDepth[28] = 7;
  struct {
    std::string bytes;
    const char* reason;
  } cases[] = {
      {"", "not a bitmap"},
      {"BZ" + good.substr(2), "not a bitmap"},
      {huge, "bad size"},
      {badDepth, "unsupported bit count"},
      {good.substr(0, 60), "cut short"},
  };
  // A file cut to 60 bytes keeps its 54 bytes of headers but only the first pixels.
  for (const auto& c : cases) {
    std::string why;
    EXPECT_FALSE(Decode(c.bytes, &why));
    EXPECT_NE(why.find(c.reason), std::string::npos) << why;
  }
}

// Tracks the largest single allocation SDL is asked for while it lives.
struct SdlAllocations {
  // The previous allocators are kept in statics because the capture-less lambdas installed below
  // can only reach static members.
  static inline SDL_malloc_func malloc = nullptr;
  static inline SDL_calloc_func calloc = nullptr;
  static inline SDL_realloc_func realloc = nullptr;
  static inline SDL_free_func free = nullptr;
  // The largest single request in bytes since the last construction; for calloc, n * size is
  // counted.
  static inline std::size_t largest = 0;

  SdlAllocations() {
    largest = 0;
    SDL_GetMemoryFunctions(&malloc, &calloc, &realloc, &free);
    // Each wrapper notes the requested size and then forwards to the saved allocator; free passes
    // through unchanged.
    SDL_SetMemoryFunctions([](std::size_t n) { return malloc(Note(n)); },
                           [](std::size_t n, std::size_t size) {
                             Note(n * size);
                             return calloc(n, size);
                           },
                           [](void* p, std::size_t n) { return realloc(p, Note(n)); }, free);
  }
  // Puts back the saved allocators; memory taken through the wrappers came from those same
  // functions.
  ~SdlAllocations() { SDL_SetMemoryFunctions(malloc, calloc, realloc, free); }
  static std::size_t Note(std::size_t n) {
    largest = std::max(largest, n);
    return n;
  }
};

TEST(BitmapTest, AShortFileIsRefusedBeforeThePictureItClaimsIsAllocated) {
  // 4096 x 4096 32-bit headers, bottom-up and top-down, over a few bytes of pixels.
  auto claimSize = [](std::string file, std::int32_t height) {
    for (int i = 0; i < 4; ++i) {
      // Bytes 18 to 21 and 22 to 25 are the little-endian width and height; a negative height
      // marks a top-down file and is written in two's complement.
      file[18 + i] = static_cast<char>(4096 >> (8 * i));
      file[22 + i] = static_cast<char>(static_cast<std::uint32_t>(height) >> (8 * i));
    }
    return file;
  };
  // Each file claims 4096 * 4096 * 4 bytes, which is 64 MiB, over the 15 pixels actually present.
  const std::string files[] = {claimSize(testbmp::Write({5, 3, 32, false, false, {}, Pattern(255)}), 4096),
                               claimSize(testbmp::Write({5, 3, 32, true, false, {}, Pattern(255)}), -4096)};
  std::string rle = claimSize(testbmp::Write({5, 3, 8, false, false, {0xFF00FF, 1}, Pattern(2), true}), 4096);
  SdlAllocations allocations;
  for (const std::string& file : files) {
    std::string why;
    EXPECT_FALSE(Decode(file, &why));
    EXPECT_NE(why.find("cut short"), std::string::npos) << why;
  }
  // No request reaching 1 MiB shows that the shortness was found before the picture's buffer was
  // asked for.
  EXPECT_LT(SdlAllocations::largest, 1u << 20);
  // Run-length data may stand for a picture of any size, so its picture is
  // made (which also shows that the allocations are seen).
  EXPECT_TRUE(Decode(rle));
  // 4096 * 4096 is one byte for each claimed pixel, so reaching it shows that the counter sees
  // SDL's requests.
  EXPECT_GE(SdlAllocations::largest, 4096u * 4096);
}

TEST(BitmapTest, FilesLoadThroughStoredPaths) {
  testsupport::TempDir dir(true);
  dir.Write("bmp/Sheet.bmp", testbmp::Write({5, 3, 24, false, false, {}, Pattern(255)}));
  // A stored path with backslashes and a different case still finds bmp/Sheet.bmp.
  auto bitmap = platform::display::LoadBitmapFile("BMP\\sheet.bmp");
  ASSERT_TRUE(bitmap);
  // Pixel 1 of Pattern(255) is 1 * 7 + 3 = 10, so it reads back as 0x00000A.
  EXPECT_EQ(bitmap->Colour(1, 0), 10u);
  std::string why;
  EXPECT_FALSE(platform::display::LoadBitmapFile("bmp\\Missing.bmp", &why));
  EXPECT_EQ(why, std::string("cannot be read: ") + std::strerror(ENOENT));
  // A 50 GB sparse file is refused at its open, unread.
  dir.Write("bmp/Huge.bmp", "");
  // Extends the file to 50 GiB without writing its contents.
  std::filesystem::resize_file(dir / "bmp/Huge.bmp", std::uintmax_t{50} << 30);
  const long long before = testsupport::BytesRead();
  EXPECT_FALSE(platform::display::LoadBitmapFile("bmp\\Huge.bmp", &why));
  // The cap: the largest picture at 32 bits, and a MiB for its headers.
  EXPECT_EQ(why, "file larger than " + std::to_string(16LL * 1024 * 1024 * 4 + 1024 * 1024) + " bytes");
  // Reading under 64 KiB shows that the size check came before the file was read.
  EXPECT_LT(testsupport::BytesRead() - before, 64 * 1024) << "bytes read";
}

}  // namespace

/*
 * Creates, loads, moves and frees the drawing surfaces of both back ends. Under Direct3D a surface
 * is a texture in a DTDATA holder with an id, usually entered once in lstRestoreSD, and a bitmap
 * is converted texel by texel into it. Under DirectDraw a surface is a DDSurface in the mode's
 * format, which CopyBitmap fills from a bitmap using palette matching and 16-bit packing. The move
 * operations and the destructor keep lstRestoreSD pointing at live records, so surfaces can sit in
 * growing vectors. DDLoadSurfaces builds a user array from its SURFACEDESCDATA entries, and
 * cSurfaceLock gives the software effects the pixels of either kind.
 */
#include <algorithm>
#include <array>
#include <bit>
#include <optional>
#include <utility>

#include "library/draw/Draw.h"
#include "library/draw/DrawInternal.h"
#include "library/util/Log.h"
#include "library/util/MainWindow.h"
#include "library/util/MesBox.h"
#include "library/util/Text.h"
#include "platform/Thread.h"

using platform::display::Bitmap;
using platform::display::PixelBuffer;
using platform::display::PixelFormat;
using platform::display::Pool;

// Starts from default members and moves through operator=, so the restore-list bookkeeping lives
// in one place.
DDSURFACEDATA::DDSURFACEDATA(DDSURFACEDATA&& other) noexcept { *this = std::move(other); }

DDSURFACEDATA& DDSURFACEDATA::operator=(DDSURFACEDATA&& other) noexcept {
  if (this == &other) return *this;
  // This record's own entry is removed and the other record's entry is repointed here. A list
  // entry therefore follows its surface when a vector reallocates or a record is moved into place.
  lstRestoreSD.remove(this);
  std::replace(lstRestoreSD.begin(), lstRestoreSD.end(), &other, this);
  lpDT = std::move(other.lpDT);
  lpDDS = std::move(other.lpDDS);
  // The source is left empty, with zero sizes, no holders and no link, so its destructor removes
  // nothing further.
  szSurfaceType = std::exchange(other.szSurfaceType, {});
  szFileName = std::exchange(other.szFileName, {});
  nWidth = std::exchange(other.nWidth, 0);
  nHeight = std::exchange(other.nHeight, 0);
  nTexWidth = std::exchange(other.nTexWidth, 0);
  nTexHeight = std::exchange(other.nTexHeight, 0);
  bSystemMemory = std::exchange(other.bSystemMemory, 0);
  nMirrorWidth = std::exchange(other.nMirrorWidth, 0);
  nMirrorHeight = std::exchange(other.nMirrorHeight, 0);
  lpLinkSD = std::exchange(other.lpLinkSD, nullptr);
  bLost = std::exchange(other.bLost, 0);
  return *this;
}

// A record dropped without release leaves the list too. (The list is
// defined before the screen surfaces, so it outlives them at exit.)
DDSURFACEDATA::~DDSURFACEDATA() {
  if (lpDT) lstRestoreSD.remove(this);
}

// The pixels behind a record, whichever holder it has. The result is null for a null record, for a
// Direct3D holder without a texture (as a linked surface has), or for an empty DirectDraw holder.
PixelBuffer* SurfacePixels(DDSURFACEDATA* sd) {
  if (!sd) return nullptr;
  if (sd->lpDT) return sd->lpDT->lpTexture ? &sd->lpDT->lpTexture->Pixels() : nullptr;
  if (sd->lpDDS && sd->lpDDS->lpSurface) return &sd->lpDDS->lpSurface->Pixels();
  return nullptr;
}

// Reads a bitmap and logs a failure with its reason. An empty file name fails without a log.
std::optional<Bitmap> LoadBitmapLogged(std::string_view file) {
  std::string why;
  auto bitmap = platform::display::LoadBitmapFile(file, &why);
  if (!bitmap && !file.empty()) {
    const std::string name(file);
    ReportLogEc("LoadImage Err %s", name.c_str());
    ReportLogEc("%s: %s", name.c_str(), why.c_str());
  }
  return bitmap;
}

namespace {

// Stored size of a keyed blank or loaded texture, after the device's rules.
void TextureSize(int width, int height, int* texWidth, int* texHeight, const std::string& what) {
  *texWidth = width;
  *texHeight = height;
  // For example, 300×200 becomes 512×256 on a device that wants powers of two, and 512×512 if it
  // also wants squares. A size over the limit is only warned about.
  DDAdjustTextureSize(texWidth, texHeight);
  if (!DDCheckTextureSize(*texWidth, *texHeight)) {
    static const std::string kWarning = Sjis("上記の理由でテクスチャの描画が失敗する可能性があります。(%s)");
    ReportLogEc(kWarning.c_str(), what.c_str());
  }
}

bool CreateSurfaceD3D(DDSURFACEDATA* sd, int width, int height, int bTransmit, int bSystemMemory, int nMemoryType,
                      int bLinked, int bRecreate) {
  DDAllocHolder(sd);
  DTDATA& dt = *sd->lpDT;
  // A recreation keeps the name, type, id, memory type, key flag and existing texture. Only a
  // first creation of an unlinked surface takes an id from nNextSurfaceId.
  if (!bRecreate) {
    sd->szSurfaceType = "OffScreen";
    sd->szFileName = "E";
    dt.nMemoryType = nMemoryType;
    dt.lpTexture.reset();
    dt.bTransmit = bTransmit == 1;
    if (!bLinked) dt.nId = lpDTCon->nNextSurfaceId++;
  }
  sd->bSystemMemory = bSystemMemory;
  // A linked surface takes only its size: it gets no texture, no id of its own and no entry in
  // lstRestoreSD.
  if (bLinked) {
    sd->nWidth = sd->nTexWidth = width;
    sd->nHeight = sd->nTexHeight = height;
    return true;
  }
  int texWidth, texHeight;
  TextureSize(width, height, &texWidth, &texHeight, Sjis("空"));
  // VIDEO_NORT is made as VIDEO_RT, and the stored type is changed to match further down.
  int type = dt.nMemoryType == DTMEMORYTYPE_VIDEO_NORT ? DTMEMORYTYPE_VIDEO_RT : dt.nMemoryType;
  // A render target gets a new default-pool texture every time, recreation included. Other types
  // create a system-memory texture only when the surface is new or its texture is gone, so
  // recreation keeps their contents.
  if (type == DTMEMORYTYPE_VIDEO_RT) {
    dt.bRenderTarget = 1;
    dt.lpTexture = lpDevice->CreateTexture(texWidth, texHeight, TexturePixelFormat(), Pool::Default, true);
    if (!dt.lpTexture) return false;
  } else if (!bRecreate || !dt.lpTexture) {
    dt.bRenderTarget = 0;
    dt.lpTexture = lpDevice->CreateTexture(texWidth, texHeight, TexturePixelFormat(), Pool::SystemMem, false);
    if (!dt.lpTexture) {
      ReportLogEc("D3DXCreateTexture Err hr = %x", static_cast<unsigned>(D3DERR_INVALIDCALL));
      // On failure, the context's error text is shown when one is set, and the main window is
      // asked to close.
      if (!lpDTCon->szTextureErrMes.empty()) ErrMesBox(lpDTCon->szTextureErrMes);
      PostCloseToMainWindow();
      return false;
    }
  }
  dt.nMemoryType = type;
  sd->nWidth = width;
  sd->nHeight = height;
  sd->nTexWidth = texWidth;
  sd->nTexHeight = texHeight;
  if (dt.bRenderTarget) {
    // A keyed work surface starts transparent, as under DirectDraw (where it
    // starts filled with the transmit colour, which its key hides); others
    // start in the opaque transmit colour.
    auto* previous = lpDevice->RenderTarget();
    lpDevice->SetRenderTarget(dt.lpTexture.get());
    lpDevice->Clear(nullptr, dt.bTransmit ? lpDTCon->dwTransmitTex : lpDTCon->dwTransmitKey);
    lpDevice->SetRenderTarget(previous);
  }
  // Only the first creation lists the record, so a recreation cannot list it twice.
  if (!bRecreate) lstRestoreSD.push_back(sd);
  return true;
}

bool CreateSurfaceDD(DDSURFACEDATA* sd, int width, int height, int bTransmit, int bSystemMemory) {
  DDAllocHolder(sd);
  // A zero or negative side fails before anything is made. Otherwise the surface is keyed by
  // dwTransmit when bTransmit is 1 and starts filled with palette number 0.
  if (width <= 0 || height <= 0) {
    ReportLogEc(bSystemMemory ? "CreateSurface System Err" : "CreateSurface Video -> System Err");
    return false;
  }
  sd->lpDDS->lpSurface =
      std::make_unique<platform::display::DDSurface>(DirectDrawPixelFormat(), width, height, bSystemMemory != 0);
  if (bTransmit == 1) sd->lpDDS->lpSurface->SetColorKey(dwTransmit);
  sd->nWidth = sd->nTexWidth = width;
  sd->nHeight = sd->nTexHeight = height;
  sd->bSystemMemory = bSystemMemory;
  DDFillRect(sd, 0, 0, width, height, 0);
  return true;
}

// Writes the bitmap's pixels, cut to the texture, as `Bytes`-byte texels;
// `texelAt(i)` is the texel of the bitmap's pixel i (row by row).
template <int Bytes, typename TexelAt>
void WriteTexelRows(PixelBuffer& pixels, const Bitmap& bitmap, TexelAt texelAt) {
  // Only the overlap is written: a 300-pixel bitmap row in a 512-texel texture fills texels 0–299
  // and leaves 300–511 as they were. Source rows still step by the bitmap's own width.
  const int width = std::min(bitmap.width, pixels.Width()), height = std::min(bitmap.height, pixels.Height());
  pixels.PrefaultRows(0, height);
  for (int y = 0; y < height; ++y) {
    std::uint8_t* out = pixels.Row(y);
    const std::size_t row = static_cast<std::size_t>(y) * bitmap.width;
    for (int x = 0; x < width; ++x, out += Bytes) PixelBuffer::WritePixel(out, Bytes, texelAt(row + x));
  }
}

// The fill for one texture format, so that each pixel's write and conversion
// are fixed before the loop.
template <PixelFormat Format>
void FillTexture(PixelBuffer& pixels, const Bitmap& bitmap, DWORD colourKey) {
  // Every bitmap colour is made opaque before the key test, so a key of 0 (no transmit) never
  // matches and nothing turns transparent. A pixel that does match becomes texel 0.
  auto texel = [colourKey](DWORD rgb) {
    const DWORD argb = 0xFF000000u | rgb;
    return argb == colourKey ? 0 : FromArgb(Format, argb);
  };
  constexpr int kBytes = platform::display::BytesPerPixel(Format);
  if (!bitmap.Indexed()) {
    WriteTexelRows<kBytes>(pixels, bitmap, [&](std::size_t i) { return texel(bitmap.colours[i]); });
    return;
  }
  // A palette bitmap converts each of its 256 indices once.
  std::array<DWORD, 256> byIndex{};
  // Indices beyond the bitmap's palette look up colour 0, which becomes opaque black.
  for (std::size_t i = 0; i < byIndex.size(); ++i)
    byIndex[i] = texel(i < bitmap.palette.size() ? bitmap.palette[i] : 0);
  WriteTexelRows<kBytes>(pixels, bitmap, [&](std::size_t i) { return byIndex[bitmap.indices[i]]; });
}

// Picks the fill of the texture's format among `Formats`.
template <PixelFormat... Formats>
void FillTextureOfFormat(PixelBuffer& pixels, const Bitmap& bitmap, DWORD colourKey) {
  (void)((pixels.Format() == Formats && (FillTexture<Formats>(pixels, bitmap, colourKey), true)) || ...);
}

}  // namespace

// The texture of a bitmap as D3DX made it: each pixel converted to the
// texture format, pixels of the key colour transparent black, the rest of a
// larger texture left as it is.
void FillTextureFromBitmap(PixelBuffer& pixels, const Bitmap& bitmap, DWORD colourKey) {
  // The || fold stops at the first listed format equal to the texture's. A format outside this
  // list writes nothing.
  FillTextureOfFormat<PixelFormat::Index8, PixelFormat::R5G6B5, PixelFormat::A1R5G5B5, PixelFormat::R8G8B8,
                      PixelFormat::X8R8G8B8, PixelFormat::A8R8G8B8>(pixels, bitmap, colourKey);
}

namespace {

// The surface, when it holds its own texture made from this file.
const DDSURFACEDATA* LoadedFrom(const DDSURFACEDATA* sd, std::string_view file) {
  const bool loaded = sd && sd->lpDT && sd->lpDT->lpTexture && sd->szSurfaceType == "OffScreenFromFile";
  return loaded && sd->szFileName == file ? sd : nullptr;
}

// `decoded`: the file's bitmap when the caller has read it already, else null.
int CreateSurfaceFromFileD3D(DDSURFACEDATA* sd, std::string_view file, const Bitmap* decoded, int bTransmit,
                             int bSystemMemory, int nMemoryType, int bLinked, int bPalIndex, int nMirrorWidth,
                             int nMirrorHeight, int bRecreate) {
  DDAllocHolder(sd);
  DTDATA& dt = *sd->lpDT;
  // The same first-creation bookkeeping as a blank surface, plus the file name, which LoadedFrom
  // compares against.
  if (!bRecreate) {
    sd->szSurfaceType = "OffScreenFromFile";
    sd->szFileName = std::string(file);
    dt.nMemoryType = nMemoryType;
    dt.bTransmit = bTransmit == 1;
    if (!bLinked) dt.nId = lpDTCon->nNextSurfaceId++;
  }
  // A linked surface needs only the bitmap's size, which its source has when it holds the same file.
  const DDSURFACEDATA* source = bLinked && !decoded ? LoadedFrom(sd->lpLinkSD, file) : nullptr;
  std::optional<Bitmap> read;
  // Otherwise the file is read here, and decoded points at that local copy for the rest of the
  // call.
  if (!decoded && !source) {
    read = LoadBitmapLogged(file);
    if (!read) return LOADIMAGE_ERR;
    decoded = &*read;
  }
  if (bLinked) {
    sd->nWidth = sd->nTexWidth = source ? source->nWidth : decoded->width;
    sd->nHeight = sd->nTexHeight = source ? source->nHeight : decoded->height;
  } else {
    const Bitmap* bitmap = decoded;
    int texWidth, texHeight;
    TextureSize(bitmap->width, bitmap->height, &texWidth, &texHeight, std::string(file));
    // 16-bit mode keys rgbPalette0 and other modes key rgbTransmit. A surface without transmit
    // gets key 0, which matches no pixel.
    const RGBTRIPLE& key = nBpp == 16 ? lpDTCon->rgbPalette0 : lpDTCon->rgbTransmit;
    const DWORD colourKey = dt.bTransmit ? 0xFF000000u | key.rgbtRed << 16 | key.rgbtGreen << 8 | key.rgbtBlue : 0;
    // VIDEO_NORT is logged and replaced by VIDEO_RT, yet a file texture is never a render target.
    // A system memory type goes to the system pool and any other type to the managed pool.
    if (dt.nMemoryType == DTMEMORYTYPE_VIDEO_NORT) {
      static const std::string kNoRt = Sjis(
          "DDCreateSurfaceFromFile Err DTMEMORYTYPE_VIDEO_NORTの指定は未対応です。"
          "DTMEMORYTYPE_VIDEO_RTでテクスチャを作成します。");
      EcLog(kNoRt);
      dt.nMemoryType = DTMEMORYTYPE_VIDEO_RT;
    }
    const Pool pool = dt.nMemoryType == DTMEMORYTYPE_SYSTEM ? Pool::SystemMem : Pool::Managed;
    dt.bRenderTarget = 0;
    dt.lpTexture = lpDevice->CreateTexture(texWidth, texHeight, TexturePixelFormat(), pool, false);
    if (!dt.lpTexture) {
      static const std::string kFailed = Sjis("テクスチャの作成に失敗。(%s)");
      ReportLogEc(kFailed.c_str(), std::string(file).c_str());
      return D3DERR_INVALIDCALL;
    }
    FillTextureFromBitmap(dt.lpTexture->Pixels(), *bitmap, colourKey);
    sd->nWidth = bitmap->width;
    sd->nHeight = bitmap->height;
    sd->nTexWidth = texWidth;
    sd->nTexHeight = texHeight;
    // Mirroring builds an unmirrored system-memory twin from the same bitmap, copies it flipped
    // into this texture, then frees the twin. The twin takes its own id and restore-list entry,
    // and DDFreeSurface removes both.
    if (nMirrorWidth || nMirrorHeight) {
      // The twin is made from the bitmap in hand: the file is read once.
      DDSURFACEDATA unmirrored;
      int code = CreateSurfaceFromFileD3D(&unmirrored, file, bitmap, bTransmit, bSystemMemory, DTMEMORYTYPE_SYSTEM, 0,
                                          0, 0, 0, 0);
      const bool mirrored = code == 0 && CreateMirror(sd, &unmirrored, nMirrorWidth, nMirrorHeight);
      DDFreeSurface(&unmirrored);
      if (!mirrored) {
        EcLog("CreateMirror Err");
        return 1;
      }
    }
    // Linked surfaces never reach this line, so they are never listed.
    if (!bRecreate) lstRestoreSD.push_back(sd);
  }
  sd->nMirrorWidth = nMirrorWidth;
  sd->nMirrorHeight = nMirrorHeight;
  sd->bSystemMemory = bSystemMemory;
  // Any old palette index map is dropped, and a new one is built only for bPalIndex outside 8-bit
  // mode.
  dt.lpPalIndex.clear();
  if (bPalIndex && nBpp != 8) DDCreatePalIndexMap(sd);
  return 0;
}

// Destination of source column i in a sheet mirrored cell by cell.
int MirroredPosition(int i, int cell) { return cell > 0 ? (i / cell) * cell + (cell - 1 - i % cell) : i; }

// The first palette entry of exactly this colour, else the nearest.
BYTE NearestPaletteIndex(DWORD rgb) {
  // Measures squared RGB distance over ColorPalette. Strict less-than keeps the first of several
  // equal entries, and an exact match stops the search.
  int best = 0;
  long bestDistance = -1;
  for (int i = 0; i < 256; ++i) {
    const PALETTEENTRY& e = ColorPalette[i];
    const long dr = e.peRed - static_cast<long>(rgb >> 16 & 0xFF), dg = e.peGreen - static_cast<long>(rgb >> 8 & 0xFF),
               db = e.peBlue - static_cast<long>(rgb & 0xFF);
    const long distance = dr * dr + dg * dg + db * db;
    if (bestDistance < 0 || distance < bestDistance) {
      best = i;
      bestDistance = distance;
      if (distance == 0) break;
    }
  }
  return static_cast<BYTE>(best);
}

// A 24- or 32-bit colour as a 16-bit pixel, the transmit colour keyed and
// every other colour kept visible.
DWORD SixteenBitPixel(DWORD rgb) {
  const RGBTRIPLE& key = lpDDCon->rgbPalette0;
  // The 16-bit key colour rgbPalette0 becomes dwTransmit itself, so it stays transparent.
  if (rgb == (static_cast<DWORD>(key.rgbtRed) << 16 | key.rgbtGreen << 8 | key.rgbtBlue)) return dwTransmit;
  const PIXELFORMATDATA& f = SurfaceFormat;
  // Each channel is scaled to its field's width; blue 255 with a 31 mask gives 255 × 31 / 255 =
  // 31.
  DWORD blue = (rgb & 0xFF) * f.nBlueMask / 255;
  auto pack = [&](DWORD b) {
    return static_cast<DWORD>(((rgb >> 16 & 0xFF) * f.nRedMask / 255) << f.nRedShift |
                              ((rgb >> 8 & 0xFF) * f.nGreenMask / 255) << f.nGreenShift | b << f.nBlueShift);
  };
  DWORD pixel = pack(blue);
  // Any other colour that packs onto dwTransmit has its blue moved by one (down when it is at the
  // maximum), so the key cannot hide it.
  if (pixel == dwTransmit) pixel = pack(blue == static_cast<DWORD>(f.nBlueMask) ? blue - 1 : blue + 1);
  return pixel;
}

}  // namespace

void DDAdjustTextureSize(int* width, int* height) {
  // Rounds each positive side that is not a power of two up: 300 becomes 256 × 2 = 512, while 256
  // stays 256. Square-only devices then use the larger side for both. Without a Direct3D context
  // nothing changes.
  if (lpDTCon && lpDTCon->bPow2) {
    for (int* side : {width, height})
      if (*side > 0 && !std::has_single_bit(static_cast<unsigned>(*side)))
        *side = static_cast<int>(std::bit_floor(static_cast<unsigned>(*side)) * 2);
  }
  if (lpDTCon && lpDTCon->bSquareOnly) *width = *height = std::max(*width, *height);
}

// Each exceeded limit is logged separately, so a texture that is both too wide and too high logs
// twice. DirectDraw has no limit here.
bool DDCheckTextureSize(int width, int height) {
  if (!lpDTCon) return true;
  bool fits = true;
  if (width > lpDTCon->nMaxTextureWidth) {
    static const std::string kTooWide = Sjis("このビデオカードでは横幅%dを超える画像はサポートされていません！");
    ReportLogEc(kTooWide.c_str(), lpDTCon->nMaxTextureWidth);
    fits = false;
  }
  if (height > lpDTCon->nMaxTextureHeight) {
    static const std::string kTooHigh = Sjis("このビデオカードでは縦幅%dを超える画像はサポートされていません！");
    ReportLogEc(kTooHigh.c_str(), lpDTCon->nMaxTextureHeight);
    fits = false;
  }
  return fits;
}

bool DDCreateSurface(DDSURFACEDATA* sd, int width, int height, int bTransmit, int bSystemMemory, int nMemoryType,
                     int bLinked, int bRecreate) {
  // A null record fails, and so does a call with no back end running.
  if (!sd) return false;
  if (lpDTCon) return CreateSurfaceD3D(sd, width, height, bTransmit, bSystemMemory, nMemoryType, bLinked, bRecreate);
  if (!lpDDCon) return false;
  return CreateSurfaceDD(sd, width, height, bTransmit, bSystemMemory);
}

int DDCreateSurfaceFromFile(DDSURFACEDATA* sd, std::string_view file, int bTransmit, int bpp, int bSystemMemory,
                            int nMemoryType, int bLinked, int bPalIndex, int nMirrorWidth, int nMirrorHeight,
                            int bRecreate) {
  if (!sd) return CREATESURFACE_ERR;
  // A stage loads tens of bitmaps with no wait between them: each is a point
  // where a game thread asked to end unwinds, rather than outlive its owner.
  platform::CancellationPoint();
  if (lpDTCon)
    return CreateSurfaceFromFileD3D(sd, file, nullptr, bTransmit, bSystemMemory, nMemoryType, bLinked, bPalIndex,
                                    nMirrorWidth, nMirrorHeight, bRecreate);
  // DirectDraw reads the bitmap once for its size and again in CopyBitmap for its pixels. The
  // memory type and link arguments play no part here, and the type is set last because
  // CreateSurfaceDD sets none.
  auto bitmap = LoadBitmapLogged(file);
  if (!bitmap) return LOADIMAGE_ERR;
  if (!DDCreateSurface(sd, bitmap->width, bitmap->height, bTransmit, bSystemMemory, 0, 0, 0)) return CREATESURFACE_ERR;
  if (!CopyBitmap(sd, file, bpp, bPalIndex, nMirrorWidth, nMirrorHeight)) return LOADIMAGE_ERR;
  sd->szSurfaceType = "OffScreenFromFile";
  return 0;
}

// Only these three loading codes fail. Zero, D3DERR_INVALIDCALL and any other value count as
// success.
bool DDCheckSurfaceError(int code) {
  const char* name = code == CREATESURFACE_ERR ? "CREATESURFACE_ERR"
                     : code == LOADIMAGE_ERR   ? "LOADIMAGE_ERR"
                     : code == SETCOLORKEY_ERR ? "SETCOLORKEY_ERR"
                                               : nullptr;
  if (!name) return true;
  EcLog(name);
  return false;
}

bool CopyBitmap(DDSURFACEDATA* sd, std::string_view file, int bpp, int bPalIndex, int nMirrorWidth, int nMirrorHeight) {
  // Under Direct3D, or with an empty file name, nothing is copied and the call succeeds.
  if (lpDTCon || file.empty()) return true;
  auto bitmap = LoadBitmapLogged(file);
  if (!bitmap) return false;
  BYTE* bits = nullptr;
  int pitch = 0;
  if (!DDLock(sd, &bits, &pitch, bpp)) return false;
  PixelBuffer& pixels = *SurfacePixels(sd);
  // 8-bit surfaces need the bitmap's exact size; direct-colour surfaces take the overlap, pixel by
  // pixel.
  if (bpp == 8 && (pixels.Width() != bitmap->width || pixels.Height() != bitmap->height)) {
    EcLogf("CopyBitmap Err %s Surface(%d,%d) Bmp(%d,%d)", std::string(file).c_str(), pixels.Width(), pixels.Height(),
           bitmap->width, bitmap->height);
  } else {
    for (int y = 0; y < bitmap->height; ++y) {
      const int ty = MirroredPosition(y, nMirrorHeight);
      for (int x = 0; x < bitmap->width; ++x) {
        const int tx = MirroredPosition(x, nMirrorWidth);
        // The last, partial cell of a mirrored sheet has no place to go.
        if (!pixels.Contains(tx, ty)) continue;
        DWORD pixel;
        // 8-bit: a palette bitmap's index is used as it is, and a colour bitmap's pixel becomes
        // the nearest ColorPalette entry. 16-bit from a 24- or 32-bit colour bitmap:
        // SixteenBitPixel keeps the key. Every other case is converted opaque to the surface
        // format.
        if (bpp == 8)
          pixel = bitmap->Indexed() ? bitmap->Index(x, y) : NearestPaletteIndex(bitmap->Colour(x, y));
        else if (bpp == 16 && !bitmap->Indexed() && bitmap->bitCount >= 24)
          pixel = SixteenBitPixel(bitmap->Colour(x, y));
        else
          pixel = FromArgb(pixels.Format(), 0xFF000000u | bitmap->Colour(x, y));
        pixels.Put(tx, ty, pixel);
      }
    }
  }
  // Sizes are taken from the surface, not the bitmap.
  sd->nWidth = sd->nTexWidth = pixels.Width();
  sd->nHeight = sd->nTexHeight = pixels.Height();
  sd->nMirrorWidth = nMirrorWidth;
  sd->nMirrorHeight = nMirrorHeight;
  sd->szFileName = std::string(file);
  if (bpp != 8 && bPalIndex) return DDCreatePalIndexMap(sd) != 0;
  return true;
}

bool CreateMirror(DDSURFACEDATA* dst, DDSURFACEDATA* src, int nMirrorWidth, int nMirrorHeight) {
  // Draws only for a Direct3D horizontal mirror, with the width cell set and the height cell 0.
  // Any other request succeeds without drawing.
  if (!lpDTCon || nMirrorWidth == 0 || nMirrorHeight != 0) return true;
  // A render target first gets dwTransmitTex, the colour a keyed work surface starts in, so texels
  // left untouched stay clear.
  if (dst->lpDT->bRenderTarget) DDFillRectColor(dst, 0, 0, dst->nWidth, dst->nHeight, lpDTCon->dwTransmitTex);
  const int w = nMirrorWidth;
  // Each whole cell is copied with a negative source width starting from its right edge: with w
  // 32, cell 0 reads x 32 back to 0 into x 0–31. A trailing partial cell is not drawn.
  for (int k = 0; k < src->nWidth / w; ++k)
    DDBltStretch(dst, k * w, 0, w, src->nHeight, src, (k + 1) * w, 0, -w, src->nHeight, 0);
  return true;
}

bool DDLoadSurfaces(DDSURFACEDATA* userSD, const int* indices, int count) {
  for (int n = 0; n < count; ++n) {
    const int i = indices[n];
    // Indices outside 0 to nUserSD − 1 are skipped. Each entry is released first, so loading it
    // again replaces it.
    if (i < 0 || i >= nUserSD) continue;
    const SURFACEDESCDATA& desc = lpSurfaceDesc[i];
    DDSURFACEDATA* sd = &userSD[i];
    DDReleaseSurface(sd);
    bool ok;
    // The name "E" selects a blank surface of the entry's size; any other name is read as a bitmap
    // file.
    if (desc.szFileName != "E") {
      ok = DDCheckSurfaceError(DDCreateSurfaceFromFile(sd, desc.szFileName, desc.bTransmit, nBpp, desc.bSystemMemory,
                                                       desc.nMemoryType, desc.bLinked, desc.bPalIndex,
                                                       desc.nMirrorWidth, desc.nMirrorHeight, 0));
    } else {
      ok = DDCreateSurface(sd, desc.nWidth, desc.nHeight, desc.bTransmit, desc.bSystemMemory, desc.nMemoryType,
                           desc.bLinked, 0);
    }
    if (ok) continue;
    DDReleaseSurface(sd);  // a failed entry stays empty
    // An optional entry may fail and stay empty. A required one shows an error and stops the load,
    // and entries already loaded stay in place.
    if (desc.bOptional) continue;
    static const std::string kLoadFailed = Sjis("%s の読み込みに失敗！");
    if (desc.szFileName != "E")
      ErrMesBoxf(kLoadFailed.c_str(), desc.szFileName.c_str());
    else
      ErrOutOfMemory();
    return false;
  }
  return true;
}

namespace {

template <typename Surfaces, typename Descs>
bool AddSurface(Surfaces& surfaces, Descs& descs, int width, int height, int bTransmit, int bSystemMemory,
                int nMemoryType, int bLinked) {
  // The record and its description are appended before creation and remain even when creation
  // fails. Appending to a vector may move earlier records, and their move keeps lstRestoreSD
  // correct.
  surfaces.emplace_back();
  SURFACEDESCDATA desc;
  desc.bTransmit = bTransmit;
  desc.bSystemMemory = bSystemMemory;
  desc.nMemoryType = nMemoryType;
  desc.bLinked = bLinked;
  descs.push_back(desc);
  return DDCreateSurface(&surfaces.back(), width, height, bTransmit, bSystemMemory, nMemoryType, bLinked, 0);
}

}  // namespace

bool DDAddSurface(std::vector<DDSURFACEDATA>& surfaces, std::vector<SURFACEDESCDATA>& descs, int width, int height,
                  int bTransmit, int bSystemMemory, int nMemoryType, int bLinked) {
  return AddSurface(surfaces, descs, width, height, bTransmit, bSystemMemory, nMemoryType, bLinked);
}

bool DDAddSurfaceList(std::list<DDSURFACEDATA>& surfaces, std::list<SURFACEDESCDATA>& descs, int width, int height,
                      int bTransmit, int bSystemMemory, int nMemoryType, int bLinked) {
  return AddSurface(surfaces, descs, width, height, bTransmit, bSystemMemory, nMemoryType, bLinked);
}

int DDDeleteSurface(std::list<DDSURFACEDATA>& surfaces, std::list<SURFACEDESCDATA>& descs, DDSURFACEDATA* sd) {
  // Descriptions are walked in step with the surfaces, so the description at the same position is
  // erased. A record not in the list returns 0 and changes nothing.
  auto desc = descs.begin();
  for (auto it = surfaces.begin(); it != surfaces.end(); ++it) {
    if (&*it == sd) {
      DDReleaseSurface(sd);
      surfaces.erase(it);
      if (desc != descs.end()) descs.erase(desc);
      return 1;
    }
    if (desc != descs.end()) ++desc;
  }
  return 0;
}

void DDFreeSurface(DDSURFACEDATA* sd) {
  if (!sd) return;
  // For an unlinked Direct3D record, restore entries are removed by id, which also drops any other
  // record sharing that id, and then by address; then its holder is dropped. A DirectDraw record
  // only drops its surface.
  if (sd->lpDT) {
    if (!sd->lpLinkSD) {
      const int id = sd->lpDT->nId;
      lstRestoreSD.remove_if([&](DDSURFACEDATA* entry) { return entry->lpDT && entry->lpDT->nId == id; });
      lstRestoreSD.remove(sd);
    }
    sd->lpDT.reset();
  }
  sd->lpDDS.reset();
}

void DDReleaseSurface(DDSURFACEDATA* sd) { DDFreeSurface(sd); }

void DDReleaseSurfaces(std::vector<DDSURFACEDATA>& surfaces) {
  for (auto& sd : surfaces) DDReleaseSurface(&sd);
}

void DDReleaseSurfaceList(std::list<DDSURFACEDATA>& surfaces) {
  for (auto& sd : surfaces) DDReleaseSurface(&sd);
}

bool DDReloadBitmap(DDSURFACEDATA* sd, int bpp) {
  // DirectDraw only: copies the file named in the record again with the stored mirror cells,
  // rebuilding the palette index map only if the surface had one.
  if (lpDTCon) return true;
  return CopyBitmap(sd, sd->szFileName, bpp, sd->lpDDS && !sd->lpDDS->lpPalIndex.empty(), sd->nMirrorWidth,
                    sd->nMirrorHeight);
}

int DDCheckBitmapSize(int* bTooBig, std::string_view file, int width, int height) {
  // Under Direct3D nothing is checked and bTooBig is left as it was. Otherwise the call returns 0
  // when the file cannot be read, else 1, with bTooBig set when either side exceeds the limit.
  if (lpDTCon) return 1;
  *bTooBig = 0;
  auto bitmap = LoadBitmapLogged(file);
  if (!bitmap) return 0;
  *bTooBig = bitmap->width > width || bitmap->height > height;
  return 1;
}

bool DDLock(DDSURFACEDATA* sd, BYTE** bits, int* pitch, int bpp) {
  // Under Direct3D the call returns true but leaves bits and pitch unset, so the caller's values
  // there are not pixels.
  if (lpDTCon) {
    static const std::string kUnsupported = Sjis("D3DではDDLockは未対応");
    EcLog(kUnsupported);
    return true;
  }
  // A missing or lost surface, or a depth other than 8, 16, 24 or 32, fails. The bpp argument is
  // only checked; the pitch is always the surface's own, in bytes.
  if (!sd || !sd->lpDDS || !sd->lpDDS->lpSurface || sd->lpDDS->lpSurface->IsLost() != DD_OK) return false;
  if (bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return false;
  PixelBuffer& pixels = sd->lpDDS->lpSurface->Pixels();
  *bits = pixels.Bytes().data();
  *pitch = pixels.Pitch();
  return true;
}

void SetSurfaceDesc(SURFACEDESCDATA* entry, std::string_view file, int bTransmit, int bSystemMemory, int nMemoryType,
                    int bLinked, int bPalIndex, int bOptional, int nMirrorWidth, int nMirrorHeight, int nWidth,
                    int nHeight) {
  *entry = {std::string(file), bTransmit,    bSystemMemory, nMemoryType, bLinked, bPalIndex,
            bOptional,         nMirrorWidth, nMirrorHeight, nWidth,      nHeight};
}

cSurfaceLock::cSurfaceLock(DDSURFACEDATA* sd) {
  if (!sd) return;
  if (lpDTCon) {
    // DDUseLinkSD and DDRedirectBackBuffer may swap the record, so the pixels reached and m_lpSD
    // can belong to another record.
    DDUseLinkSD(&sd);
    DDRedirectBackBuffer(&sd);
    m_nBpp = nBpp;
    m_nBytePerPixel = nBpp / 8;
  } else {
    BYTE* bits = nullptr;
    int pitch = 0;
    if (!DDLock(sd, &bits, &pitch, nBpp)) return;
    m_nBpp = nBpp;
    m_nBytePerPixel = nBpp / 8;
  }
  m_lpPixels = SurfacePixels(sd);
  // Without pixels, m_lpSD and m_lpBits stay null, which callers test.
  if (!m_lpPixels) return;
  m_lpSD = sd;
  m_lpBits = m_lpPixels->Bytes().data();
  m_nPitchBytes = m_lpPixels->Pitch();
  // The pitch in pixels: for example, 2048 bytes / 4 = 512 at 32 bits.
  m_nPitch = m_nPitchBytes / m_lpPixels->BytesPerPixel();
}

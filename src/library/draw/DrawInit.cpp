/*
 * Brings the drawing layer up and down. DDInit stores its arguments in the mode block, probes the
 * display's refresh rate, then starts one back end. DDInitD3D creates the Direct3D context, the
 * software device, the render states and the BackBuffer, VirBackBuffer and WorkSD records.
 * DDInitDirectDraw creates plain primary, back-buffer and system back-buffer surfaces and a
 * palette. The owner struct holds what lpDTCon, lpDDCon, lpDevice and lpDDPalette point at, so
 * DDUnInit frees the surfaces first and then clears the owner and those pointers together.
 * DescribeDisplay is registered for the diagnostics only after a successful start.
 */
#include <memory>

#include "library/draw/Draw.h"
#include "library/draw/DrawInternal.h"
#include "library/util/Log.h"
#include "library/util/SystemReport.h"
#include "library/util/Text.h"
#include "platform/DisplayProbe.h"
#include "platform/Harness.h"
#include "platform/MessageBox.h"
#include "platform/display/Pointer.h"

using platform::display::PixelFormat;

int bDirect3D = 0;
int bDDInit = 0;
int bDDInitOnce = 0;
HWND hDDWnd = nullptr;
int nScreenWidth = 0, nScreenHeight = 0;
int nBpp = 0, nBytePerPixel = 0;
int bWindowMode = 0;
int bVSync = 0;
DWORD dwTransmit = 0;
int nRefreshRate = 60, bSetRefreshRate = 0;
// Which of these two is non-null chooses the back end for every call. With both null no back end
// is running, and DescribeDisplay reports None.
DTCON* lpDTCon = nullptr;
DDCON* lpDDCon = nullptr;
DDSURFACEDATA* lpUserSD = nullptr;
SURFACEDESCDATA* lpSurfaceDesc = nullptr;
int nUserSD = 0;
platform::display::Device* lpDevice = nullptr;
platform::display::DDPalette* lpDDPalette = nullptr;
std::list<DDSURFACEDATA*> lstRestoreSD;  // before the surfaces, which leave it when destroyed
DDSURFACEDATA PrimarySurface, BackBuffer, SysBackBuffer, VirBackBuffer, WorkSD;
PIXELFORMATDATA SurfaceFormat, BackBufferFormat;

namespace {

// Owns what the mode block points at; the working pointers are cleared with it.
struct DDConOwner {
  std::unique_ptr<DTCON> dtCon;
  std::unique_ptr<DDCON> ddCon;
  std::unique_ptr<platform::display::Device> device;
  std::unique_ptr<platform::display::DDPalette> palette;
} owner;

// The display's refresh rate as DDInit read it; 0 when the display does not tell.
unsigned displayRefreshRate = 0;

// Channel layouts for SurfaceFormat and BackBufferFormat. DDInitD3D picks among them by bpp and
// window mode, while the DirectDraw path fills SurfaceFormat through DDGetMaskShifts instead.
constexpr PIXELFORMATDATA kA1R5G5B5{10, 5, 0, 15, 31, 31, 31, 1};
constexpr PIXELFORMATDATA kA8R8G8B8{16, 8, 0, 24, 255, 255, 255, 255};
constexpr PIXELFORMATDATA kR5G6B5{11, 5, 0, 16, 31, 63, 31, 0};

// Only a log label: any format other than X8R8G8B8 and R5G6B5 is named A1R5G5B5.
const char* FormatName(D3DFORMAT format) {
  switch (format) {
    case D3DFMT_X8R8G8B8:
      return "X8R8G8B8";
    case D3DFMT_R5G6B5:
      return "R5G6B5";
    default:
      return "A1R5G5B5";
  }
}

// Vertical sync gives the game its 60 frames a second only on a 60 Hz display.
// The rate cannot be changed here, and full screen keeps the desktop's mode,
// so any other rate, or one the display does not tell, turns vertical sync off.
void CheckRefreshRate() {
  if (!bVSync) return;
  ReportLogEc("RefreshRate : %u", displayRefreshRate);
  if (displayRefreshRate == 60) return;
  static const std::string kNoVSync = Sjis("リフレッシュレートの変更に失敗しました！垂直同期が無効になります！");
  ReportLogEcText(kNoVSync);
  bVSync = 0;
}

// Resets each screen record to its defaults. DDUnInit calls it after releasing them, so a later
// DDInit starts from empty records.
void ZeroScreenSurfaces() {
  for (DDSURFACEDATA* sd : {&PrimarySurface, &BackBuffer, &SysBackBuffer, &VirBackBuffer, &WorkSD}) *sd = {};
}

// The texture limits the drawing layer keeps to, as the device states them.
void ReadDeviceCaps(DTCON& con) {
  D3DCAPS9 caps;
  lpDevice->GetDeviceCaps(&caps);
  con.nMaxTextureWidth = static_cast<int>(caps.MaxTextureWidth);
  con.nMaxTextureHeight = static_cast<int>(caps.MaxTextureHeight);
  con.bPow2 = (caps.TextureCaps & D3DPTEXTURECAPS_POW2) != 0;
  con.bSquareOnly = (caps.TextureCaps & D3DPTEXTURECAPS_SQUAREONLY) != 0;
  con.bDynamicTextures = (caps.Caps2 & D3DCAPS2_DYNAMICTEXTURES) != 0;
}

// Direct3D start-up, false at the first failure. lpDTCon is set before anything else so that
// DDAllocHolder, DDCreateSurface and BackBufferPixelFormat, called below, take their Direct3D
// branches.
bool DDInitD3D(int width, int height, int bpp) {
  // A driver interface below version 9 rejects Direct3D at once.
  if (const int ddi = GetDdiVersion(); ddi < 9) {
    static const std::string kNoDirectX9 = Sjis("ビデオカードのドライバがDirectX9をサポートしていません！ %d");
    ReportLogEc(kNoDirectX9.c_str(), ddi);
    return false;
  }
  owner.dtCon = std::make_unique<DTCON>();
  lpDTCon = owner.dtCon.get();
  DTCON& con = *lpDTCon;
  CheckRefreshRate();
  // At 16 bits the back buffer carries a one-bit alpha only in a window, while full screen uses
  // R5G6B5. Textures are A1R5G5B5 either way. Any depth other than 16 or 32 fails here.
  if (bpp == 16) {
    con.fmtBackBuffer = bWindowMode ? D3DFMT_A1R5G5B5 : D3DFMT_R5G6B5;
    con.fmtTexture = D3DFMT_A1R5G5B5;
    SurfaceFormat = kA1R5G5B5;
    BackBufferFormat = bWindowMode ? kA1R5G5B5 : kR5G6B5;
  } else if (bpp == 32) {
    con.fmtBackBuffer = D3DFMT_X8R8G8B8;
    con.fmtTexture = D3DFMT_A8R8G8B8;
    SurfaceFormat = kA8R8G8B8;
    // At 32 bits BackBufferFormat is left empty and only SurfaceFormat is filled.
    BackBufferFormat = {};
  } else {
    return false;
  }
  if (platform::FailureInjected("display") || platform::FailureInjected("direct3d")) {
    EcLog("CreateDevice Err");
    return false;
  }
  // fmtBackBuffer must already be set, because BackBufferPixelFormat reads it to give the device
  // its format.
  owner.device = std::make_unique<platform::display::Device>(BackBufferPixelFormat(), width, height);
  lpDevice = owner.device.get();
  ReadDeviceCaps(con);
  ReportLogEc("Device HAL-HARD");
  ReportLogEc("%s", FormatName(con.fmtBackBuffer));
  DDSetDefaultRenderStates();
  DDResetDrawColor();
  DDResetColorOp();
  DDResetAlphaOp();

  DDAllocHolder(&BackBuffer);
  BackBuffer.nWidth = BackBuffer.nTexWidth = width;
  BackBuffer.nHeight = BackBuffer.nTexHeight = height;
  BackBuffer.szSurfaceType = "BackBuffer";
  BackBuffer.lpDT->bRenderTarget = 1;
  BackBuffer.lpDT->nId = 0;
  BackBuffer.lpDT->lpTexture = DeviceBackBuffer();
  // Id 0 belongs to BackBuffer, so surfaces created from here on are numbered from 1.
  // DDFreeSurface matches restore-list entries by these ids.
  con.nNextSurfaceId = 1;
  con.nNextFontId = 0;

  DDAllocHolder(&VirBackBuffer);
  DDSetVirBackBuffer(0);
  con.bCopyingVirBackBuffer = 0;
  // Both are created unkeyed, with memory type 0 and unlinked. A failure of either ends start-up.
  if (!DDCreateSurface(&VirBackBuffer, width, height, 0, 0, 0, 0, 0) ||
      !DDCreateSurface(&WorkSD, width, height, 0, 0, 0, 0, 0))
    return false;
  // These names are set after creation because CreateSurfaceD3D names every new surface OffScreen.
  VirBackBuffer.szSurfaceType = "VirBackBuffer";
  WorkSD.szSurfaceType = "WorkSD";
  if (!bWindowMode) platform::display::ShowPointer(false);
  return true;
}

// The DirectDraw surfaces are all in the mode's own format; the screen itself
// is the presenter's, so "primary" and back buffer are plain surfaces.
int DDInitDirectDraw(int width, int height, int bpp) {
  // Returns a start-up code, 0 on success, for DDCheckInitError to judge.
  if (platform::FailureInjected("display")) {
    ReportLogEc("DirectDrawCreateEx Err");
    return CREATEEX_ERR;
  }
  if (bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) {
    ReportLogEc("SetDisplayMode Err");
    return SETDISPLAYMODE_ERR;
  }
  // DirectDrawPixelFormat reads nBpp, which DDInit has already set. The primary surface and back
  // buffer get the mode's format directly; SysBackBuffer gets it through DDCreateSurface in system
  // memory.
  const PixelFormat format = DirectDrawPixelFormat();
  PrimarySurface.lpDDS = std::make_unique<DDSDATA>();
  PrimarySurface.lpDDS->lpSurface = std::make_unique<platform::display::DDSurface>(format, width, height, false);
  DDAllocHolder(&BackBuffer);
  BackBuffer.lpDDS->lpSurface = std::make_unique<platform::display::DDSurface>(format, width, height, false);
  for (DDSURFACEDATA* sd : {&PrimarySurface, &BackBuffer}) {
    sd->nWidth = sd->nTexWidth = width;
    sd->nHeight = sd->nTexHeight = height;
  }
  owner.palette = std::make_unique<platform::display::DDPalette>();
  lpDDPalette = owner.palette.get();
  PALETTEENTRY entries[256];
  // The starting palette. Windowed, entries 0–9 and 246–255 get green 0 and flag 2, and the rest
  // get green equal to the index and flag 1. Full screen, red and green equal the index and only
  // entry 0 has blue 255.
  for (int i = 0; i < 256; ++i) {
    const BYTE v = static_cast<BYTE>(i);
    const bool system = bWindowMode && (i < 10 || i >= 246);
    entries[i] = bWindowMode ? PALETTEENTRY{v, static_cast<BYTE>(system ? 0 : i), 0, BYTE(system ? 2 : 1)}
                             : PALETTEENTRY{v, v, BYTE(i == 0 ? 255 : 0), 1};
  }
  lpDDPalette->SetEntries(0, 256, entries);
  // Only direct-colour modes need mask shifts. DDGetMaskShifts requires lpDDCon, which DDInit sets
  // before this call.
  if (bpp > 8) DDGetMaskShifts(SurfaceFormat);
  if (!DDCreateSurface(&SysBackBuffer, width, height, 0, 1, 0, 0, 0)) return CREATESURFACE_ERR;
  // Full screen hides the pointer; a window shows it.
  platform::display::ShowPointer(bWindowMode != 0);
  return 0;
}

// The software device as the diagnostics describe a display adapter.
platform::DisplayAdapter DescribeAdapter(const platform::display::Device& device) {
  D3DCAPS9 caps;
  device.GetDeviceCaps(&caps);
  platform::DisplayAdapter adapter;
  adapter.maxTextureWidth = static_cast<int>(caps.MaxTextureWidth);
  adapter.maxTextureHeight = static_cast<int>(caps.MaxTextureHeight);
  adapter.maxTextureBlendStages = static_cast<int>(caps.MaxTextureBlendStages);
  adapter.maxSimultaneousTextures = static_cast<int>(caps.MaxSimultaneousTextures);
  // A capability name is listed only when its bit is set.
  for (auto [name, present] :
       {std::pair{"D3DCAPS3_ALPHA_FULLSCREEN_FLIP_OR_DISCARD",
                  (caps.Caps3 & D3DCAPS3_ALPHA_FULLSCREEN_FLIP_OR_DISCARD) != 0},
        std::pair{"D3DPTEXTURECAPS_POW2", (caps.TextureCaps & D3DPTEXTURECAPS_POW2) != 0},
        std::pair{"D3DPTEXTURECAPS_SQUAREONLY", (caps.TextureCaps & D3DPTEXTURECAPS_SQUAREONLY) != 0},
        std::pair{"D3DCAPS2_DYNAMICTEXTURES", (caps.Caps2 & D3DCAPS2_DYNAMICTEXTURES) != 0}})
    if (present) adapter.capabilities.push_back(name);
  // Each caps field is dumped as hex when it holds an integer, otherwise as a float.
  for (const platform::display::CapsField& field : platform::display::ListCapsFields(caps)) {
    std::string line;
    if (const auto* bits = std::get_if<std::uint32_t>(&field.value))
      StrFormat(line, "%.*s : %08x", static_cast<int>(field.name.size()), field.name.data(), *bits);
    else
      StrFormat(line, "%.*s : %f", static_cast<int>(field.name.size()), field.name.data(),
                static_cast<double>(std::get<float>(field.value)));
    adapter.capabilityDump.push_back(line);
  }
  // Surfaces and textures of the back-buffer format: render targets and
  // dynamic textures exist, the rest of the hardware's usages do not.
  static const char* const kUsages[] = {"AU", "DE", "DM", "DO", "DY", "NP", "PO", "RT", "RE", "SO", "WR"};
  // Each line pairs a usage's surface and texture columns. RE and SO get a circle in both columns
  // and DY only in the texture column; every other usage gets crosses. For example, DY gives
  // "DY-SU× DY-TE○ ".
  for (const char* usage : kUsages) {
    const std::string name = usage;
    const bool texture = name == "DY" || name == "RE" || name == "SO";
    adapter.formatTable.push_back(name + "-SU" + Sjis(texture && name != "DY" ? "○ " : "× ") + name + "-TE" +
                                  Sjis(texture ? "○ " : "× "));
  }
  return adapter;
}

// The diagnostics' view of the running mode. Adapters are listed only under Direct3D once a device
// exists.
platform::DisplayInfo DescribeDisplay() {
  platform::DisplayInfo info;
  info.backEnd = lpDTCon   ? platform::DisplayBackEnd::Direct3D
                 : lpDDCon ? platform::DisplayBackEnd::DirectDraw
                           : platform::DisplayBackEnd::None;
  info.windowed = bWindowMode != 0;
  info.bpp = nBpp;
  info.refreshRate = displayRefreshRate;
  if (lpDTCon && lpDevice) info.adapters = {DescribeAdapter(*lpDevice)};
  return info;
}

}  // namespace

// The DirectDraw surface format for nBpp. A depth of 32, or any unknown depth including 0 before
// DDInit, gives X8R8G8B8.
PixelFormat DirectDrawPixelFormat() {
  switch (nBpp) {
    case 8:
      return PixelFormat::Index8;
    case 16:
      return PixelFormat::R5G6B5;
    case 24:
      return PixelFormat::R8G8B8;
    default:
      return PixelFormat::X8R8G8B8;
  }
}

// A1R5G5B5 only when the Direct3D texture format is A1R5G5B5; in every other case, DirectDraw
// included, A8R8G8B8.
PixelFormat TexturePixelFormat() {
  return lpDTCon && lpDTCon->fmtTexture == D3DFMT_A1R5G5B5 ? PixelFormat::A1R5G5B5 : PixelFormat::A8R8G8B8;
}

// With no Direct3D context, as under DirectDraw, this gives X8R8G8B8.
PixelFormat BackBufferPixelFormat() {
  switch (lpDTCon ? lpDTCon->fmtBackBuffer : D3DFMT_X8R8G8B8) {
    case D3DFMT_R5G6B5:
      return PixelFormat::R5G6B5;
    case D3DFMT_A1R5G5B5:
      return PixelFormat::A1R5G5B5;
    default:
      return PixelFormat::X8R8G8B8;
  }
}

// The device's back buffer as a shared texture, or null before the device exists. shared_from_this
// requires that a shared_ptr already owns the texture.
std::shared_ptr<platform::display::Texture> DeviceBackBuffer() {
  return lpDevice ? lpDevice->BackBuffer().shared_from_this() : nullptr;
}

bool DDInit(int direct3D, HWND hwnd, int width, int height, int bpp, int vsync, int windowMode, int nBackBuffers,
            int refreshRate, int setRefreshRate, DDSURFACEDATA* userSD, SURFACEDESCDATA* surfaceDesc, int userCount,
            int /*unused*/) {
  (void)nBackBuffers;  // the flip chain's length has no meaning for the software display
  // Every argument is stored first, because the back ends read nBpp, bWindowMode and bVSync from
  // the mode block rather than from their parameters.
  bDirect3D = direct3D;
  hDDWnd = hwnd;
  nScreenWidth = width;
  nScreenHeight = height;
  nBpp = bpp;
  // Whole bytes per pixel: 24 bits gives 3 and 8 gives 1.
  nBytePerPixel = bpp / 8;
  bWindowMode = windowMode;
  bVSync = vsync;
  nRefreshRate = refreshRate;
  bSetRefreshRate = setRefreshRate;
  lpUserSD = userSD;
  lpSurfaceDesc = surfaceDesc;
  nUserSD = userCount;
  ReportLogEc("VSync : %d", vsync);
  // Probed before the back end starts, since CheckRefreshRate inside DDInitD3D tests this value.
  displayRefreshRate = platform::ProbeDisplay().refreshRate;
  if (direct3D) {
    if (!DDInitD3D(width, height, bpp)) return false;
  } else {
    // Only the DirectDraw path releases an earlier start-up before making a new context.
    if (bDDInitOnce) DDRelease();
    owner.ddCon = std::make_unique<DDCON>();
    lpDDCon = owner.ddCon.get();
    // DDCheckInitError logs a non-zero init code by name, and the start-up then fails.
    if (!DDCheckInitError(DDInitDirectDraw(width, height, bpp))) return false;
  }
  // bDDInitOnce stays set through DDUnInit; it records that some start-up has succeeded.
  bDDInit = 1;
  bDDInitOnce = 1;
  platform::SetDisplayProbe(DescribeDisplay);
  return true;
}

// Releases the user surfaces and the screen surfaces while the context and device are still owned.
// It then empties the batches and the restore list, destroys what the owner holds and clears the
// pointers to it.
void DDUnInit() {
  for (int i = 0; lpUserSD && i < nUserSD; ++i) DDReleaseSurface(&lpUserSD[i]);
  for (DDSURFACEDATA* sd : {&WorkSD, &VirBackBuffer, &BackBuffer, &PrimarySurface, &SysBackBuffer})
    DDReleaseSurface(sd);
  ZeroScreenSurfaces();
  ResetBatches();
  lstRestoreSD.clear();
  // Assigning an empty owner destroys the context, device and palette. The working pointers are
  // nulled right after so that none keeps pointing at them.
  owner = {};
  lpDTCon = nullptr;
  lpDDCon = nullptr;
  lpDevice = nullptr;
  lpDDPalette = nullptr;
  bDDInit = 0;
}

void DDRelease() { DDUnInit(); }

// True when the code is not an init error. Only 1–7 and 10–12 fail and log their names; for
// example, 3 logs SETDISPLAYMODE_ERR. Codes 0, 8 (LOADIMAGE_ERR), 9 (SETCOLORKEY_ERR) and any
// other value pass.
bool DDCheckInitError(int code) {
  static const char* const kNames[] = {"",
                                       "CREATEEX_ERR",
                                       "SETCOOPLEVEL_ERR",
                                       "SETDISPLAYMODE_ERR",
                                       "CREATESURFACE_ERR",
                                       "GETATTACHEDSURFACE_ERR",
                                       "CREATEPALETTE_ERR",
                                       "SETPALETTE_ERR",
                                       "LOADIMAGE_ERR",
                                       "SETCOLORKEY_ERR",
                                       "CLIPPER_ERR",
                                       "SETHWND_ERR",
                                       "SETCLIPPER_ERR"};
  if ((code >= 1 && code <= 7) || (code >= 10 && code <= 12)) {
    EcLog(kNames[code]);
    return false;
  }
  return true;
}

// Gives the record the holder of the running back end and keeps one it already has. A holder
// belonging to the other back end is left in place.
void DDAllocHolder(DDSURFACEDATA* sd) {
  if (lpDTCon) {
    if (!sd->lpDT) sd->lpDT = std::make_unique<DTDATA>();
  } else if (!sd->lpDDS) {
    sd->lpDDS = std::make_unique<DDSDATA>();
  }
}

// Fills shifts and channel widths from the mode's colour masks, and only under DirectDraw.
void DDGetMaskShifts(PIXELFORMATDATA& format) {
  if (lpDTCon || !lpDDCon) return;
  struct Masks {
    int bits;
    DWORD red, green, blue;
  };
  const Masks masks = nBpp == 16 ? Masks{16, 0xF800, 0x07E0, 0x001F} : Masks{nBpp, 0xFF0000, 0x00FF00, 0x0000FF};
  // The shift is the mask's lowest set bit, and the stored mask is the bits from there up. Green
  // 0x07E0 gives shift 5 and mask 0x3F; red 0xFF0000 at 32 bits gives 16 and 0xFF. A zero mask
  // gives a shift equal to the bit count and a mask of 0.
  auto split = [&](DWORD mask, int& shift, int& normalised) {
    shift = 0;
    while (shift < masks.bits && !(mask >> shift & 1)) ++shift;
    normalised = static_cast<int>(shift < masks.bits ? mask >> shift : mask);
  };
  split(masks.red, format.nRedShift, format.nRedMask);
  split(masks.green, format.nGreenShift, format.nGreenMask);
  split(masks.blue, format.nBlueShift, format.nBlueMask);
}

void DDSetDefaultRenderStates() {
  // Culling off, no depth, blending source alpha over inverse source alpha,
  // point sampling with wrapping: the software device's only behaviour.
  if (lpDevice) lpDevice->SetTextureStage({});
}

// A window needs no change. Full screen, entering the mode first ends a Direct3D scene in
// progress.
bool DDSetDialogMode(int bOn) {
  if (bWindowMode) return true;
  if (bOn && lpDTCon) DDEndScene();
  // The boxes are drawn over the presented frame, so no mode is switched;
  // the pointer shows over them.
  platform::display::ShowPointer(bOn != 0);
  return true;
}

int DDMesBox(std::string_view text, std::string_view caption, UINT type) {
  if (!DDSetDialogMode(1)) {
    static const std::string kFailed = Sjis("DDMesBox 失敗! %s, %s");
    EcLogf(kFailed.c_str(), std::string(text).c_str(), std::string(caption).c_str());
    return 0;
  }
  // The button chosen is passed on: a question over a full-screen display
  // must not read as answered OK.
  const int answer = platform::ShowMessageBox(text, caption, type);
  // Leaves the dialog mode, which hides the pointer again when full screen.
  DDSetDialogMode(0);
  return answer;
}

/*
 * Builds the one D3DCAPS9 the software Device reports, matching its rasteriser. It offers a single
 * texture stage with the listed operations, point filtering, wrapped addressing and source-alpha
 * over inverse-source-alpha blending. MakeSoftwareCaps fills the record once, and
 * SoftwareDeviceCaps hands out that same object. ListCapsFields flattens any caps record into
 * named values, so two records can be printed or compared field by field.
 */
#include "platform/display/DeviceCaps.h"

#include "platform/display/Device.h"

namespace platform::display {
namespace {

constexpr DWORD kDeviceHal = 1;
constexpr DWORD kPresentImmediate = 0x80000000, kPresentOne = 0x1;
// Vertices, execute buffers and textures live in system memory; drawing goes on after a flip.
constexpr DWORD kDevCapsSoftware = 0x10 | 0x40 | 0x100 | 0x400 | 0x800 | 0x2000 | 0x8000;
constexpr DWORD kMiscCullNone = 0x10;  // both windings are drawn
constexpr DWORD kCompareAlways = 0x80;
constexpr DWORD kBlendSrcAlpha = 0x10, kBlendInvSrcAlpha = 0x20;
constexpr DWORD kFilterMinPoint = 0x100, kFilterMagPoint = 0x1000000;
constexpr DWORD kAddressWrap = 0x1;
constexpr DWORD kOneTextureCoordinate = 1;
constexpr DWORD kMaxTextureSize = 8192;
constexpr float kGuardBand = 8192.0f;
constexpr DWORD kNoVertexShader = 0xFFFE0000, kNoPixelShader = 0xFFFF0000;

// An operation is offered by the bit 1 << (operation - 1).
constexpr DWORD TextureOpCaps() {
  // Each listed operation sets bit op - 1: D3DTOP_MODULATE (4) sets 0x8, and
  // D3DTOP_BLENDFACTORALPHA (14) sets 0x2000.
  DWORD caps = 0;
  for (DWORD op : {D3DTOP_DISABLE, D3DTOP_SELECTARG1, D3DTOP_SELECTARG2, D3DTOP_MODULATE, D3DTOP_MODULATE2X,
                   D3DTOP_MODULATE4X, D3DTOP_ADD, D3DTOP_ADDSIGNED, D3DTOP_SUBTRACT, D3DTOP_BLENDFACTORALPHA})
    caps |= 1u << (op - 1);
  return caps;
}

D3DCAPS9 MakeSoftwareCaps() {
  D3DCAPS9 caps;
  // Reports the hardware device type even though all drawing is done on the CPU.
  caps.DeviceType = kDeviceHal;
  caps.Caps2 = D3DCAPS2_DYNAMICTEXTURES;
  caps.Caps3 = D3DCAPS3_ALPHA_FULLSCREEN_FLIP_OR_DISCARD;
  // Both immediate and one-per-refresh presentation are offered. Present only reports loss, so the
  // interval does not change what is drawn.
  caps.PresentationIntervals = kPresentImmediate | kPresentOne;
  caps.DevCaps = kDevCapsSoftware;
  caps.PrimitiveMiscCaps = kMiscCullNone;
  // The depth and alpha tests offer only "always", so no pixel is rejected.
  caps.ZCmpCaps = caps.AlphaCmpCaps = kCompareAlways;
  // These are the only blend factors, the fixed blend Device applies on every draw.
  caps.SrcBlendCaps = kBlendSrcAlpha;
  caps.DestBlendCaps = kBlendInvSrcAlpha;
  caps.TextureCaps = D3DPTEXTURECAPS_ALPHA;
  // Point sampling only, since the rasteriser takes the texel under each pixel centre; wrap is the
  // only addressing mode.
  caps.TextureFilterCaps = kFilterMinPoint | kFilterMagPoint;
  caps.TextureAddressCaps = kAddressWrap;
  // 8192 bounds texture sides, repeats and aspect ratio alike.
  caps.MaxTextureWidth = caps.MaxTextureHeight = kMaxTextureSize;
  caps.MaxTextureRepeat = caps.MaxTextureAspectRatio = kMaxTextureSize;
  caps.MaxAnisotropy = 1;
  caps.MaxVertexW = 1.0f;
  caps.GuardBandLeft = caps.GuardBandTop = -kGuardBand;
  caps.GuardBandRight = caps.GuardBandBottom = kGuardBand;
  // One texture coordinate set per vertex, as QuadVertex carries a single u, v.
  caps.FVFCaps = kOneTextureCoordinate;
  caps.TextureOpCaps = TextureOpCaps();
  // One stage and one texture, matching the single TextureStage that Device holds.
  caps.MaxTextureBlendStages = caps.MaxSimultaneousTextures = 1;
  caps.MaxPointSize = 1.0f;
  // 0xFFFF limits primitive counts and vertex indices to 16-bit values.
  caps.MaxPrimitiveCount = caps.MaxVertexIndex = 0xFFFF;
  caps.MaxStreams = 1;
  caps.MaxStreamStride = 256;
  // Both shader versions carry the no-shader constants, so only the fixed-function stage is
  // offered.
  caps.VertexShaderVersion = kNoVertexShader;
  caps.PixelShaderVersion = kNoPixelShader;
  caps.NumberOfAdaptersInGroup = 1;
  caps.NumSimultaneousRTs = 1;
  return caps;
}

// The flow-control depths, temp counts and instruction slots are signed ints. They are converted
// to uint32 modulo 2^32, so -1 would list as 0xFFFFFFFF.
std::uint32_t Bits(int value) { return static_cast<std::uint32_t>(value); }

}  // namespace

const D3DCAPS9& SoftwareDeviceCaps() {
  // The function-local static is initialised once on first call; the language guards it against
  // concurrent initialisation. Every caller gets a reference to the same object, which
  // Device::GetDeviceCaps copies out.
  static const D3DCAPS9 caps = MakeSoftwareCaps();
  return caps;
}

std::vector<CapsField> ListCapsFields(const D3DCAPS9& c) {
  // Each entry pairs a field's name with its value; members of VS20Caps and PS20Caps are named
  // with a dot.
  return {
      {"DeviceType", c.DeviceType},
      {"AdapterOrdinal", c.AdapterOrdinal},
      {"Caps", c.Caps},
      {"Caps2", c.Caps2},
      {"Caps3", c.Caps3},
      {"PresentationIntervals", c.PresentationIntervals},
      {"CursorCaps", c.CursorCaps},
      {"DevCaps", c.DevCaps},
      {"PrimitiveMiscCaps", c.PrimitiveMiscCaps},
      {"RasterCaps", c.RasterCaps},
      {"ZCmpCaps", c.ZCmpCaps},
      {"SrcBlendCaps", c.SrcBlendCaps},
      {"DestBlendCaps", c.DestBlendCaps},
      {"AlphaCmpCaps", c.AlphaCmpCaps},
      {"ShadeCaps", c.ShadeCaps},
      {"TextureCaps", c.TextureCaps},
      {"TextureFilterCaps", c.TextureFilterCaps},
      {"CubeTextureFilterCaps", c.CubeTextureFilterCaps},
      {"VolumeTextureFilterCaps", c.VolumeTextureFilterCaps},
      {"TextureAddressCaps", c.TextureAddressCaps},
      {"VolumeTextureAddressCaps", c.VolumeTextureAddressCaps},
      {"LineCaps", c.LineCaps},
      {"MaxTextureWidth", c.MaxTextureWidth},
      {"MaxTextureHeight", c.MaxTextureHeight},
      {"MaxVolumeExtent", c.MaxVolumeExtent},
      {"MaxTextureRepeat", c.MaxTextureRepeat},
      {"MaxTextureAspectRatio", c.MaxTextureAspectRatio},
      {"MaxAnisotropy", c.MaxAnisotropy},
      {"MaxVertexW", c.MaxVertexW},
      {"GuardBandLeft", c.GuardBandLeft},
      {"GuardBandTop", c.GuardBandTop},
      {"GuardBandRight", c.GuardBandRight},
      {"GuardBandBottom", c.GuardBandBottom},
      {"ExtentsAdjust", c.ExtentsAdjust},
      {"StencilCaps", c.StencilCaps},
      {"FVFCaps", c.FVFCaps},
      {"TextureOpCaps", c.TextureOpCaps},
      {"MaxTextureBlendStages", c.MaxTextureBlendStages},
      {"MaxSimultaneousTextures", c.MaxSimultaneousTextures},
      {"VertexProcessingCaps", c.VertexProcessingCaps},
      {"MaxActiveLights", c.MaxActiveLights},
      {"MaxUserClipPlanes", c.MaxUserClipPlanes},
      {"MaxVertexBlendMatrices", c.MaxVertexBlendMatrices},
      {"MaxVertexBlendMatrixIndex", c.MaxVertexBlendMatrixIndex},
      {"MaxPointSize", c.MaxPointSize},
      {"MaxPrimitiveCount", c.MaxPrimitiveCount},
      {"MaxVertexIndex", c.MaxVertexIndex},
      {"MaxStreams", c.MaxStreams},
      {"MaxStreamStride", c.MaxStreamStride},
      {"VertexShaderVersion", c.VertexShaderVersion},
      {"MaxVertexShaderConst", c.MaxVertexShaderConst},
      {"PixelShaderVersion", c.PixelShaderVersion},
      {"PixelShader1xMaxValue", c.PixelShader1xMaxValue},
      {"DevCaps2", c.DevCaps2},
      {"MaxNpatchTessellationLevel", c.MaxNpatchTessellationLevel},
      {"Reserved5", c.Reserved5},
      {"MasterAdapterOrdinal", c.MasterAdapterOrdinal},
      {"AdapterOrdinalInGroup", c.AdapterOrdinalInGroup},
      {"NumberOfAdaptersInGroup", c.NumberOfAdaptersInGroup},
      {"DeclTypes", c.DeclTypes},
      {"NumSimultaneousRTs", c.NumSimultaneousRTs},
      {"StretchRectFilterCaps", c.StretchRectFilterCaps},
      {"VS20Caps.Caps", c.VS20Caps.Caps},
      {"VS20Caps.DynamicFlowControlDepth", Bits(c.VS20Caps.DynamicFlowControlDepth)},
      {"VS20Caps.NumTemps", Bits(c.VS20Caps.NumTemps)},
      {"VS20Caps.StaticFlowControlDepth", Bits(c.VS20Caps.StaticFlowControlDepth)},
      {"PS20Caps.Caps", c.PS20Caps.Caps},
      {"PS20Caps.DynamicFlowControlDepth", Bits(c.PS20Caps.DynamicFlowControlDepth)},
      {"PS20Caps.NumTemps", Bits(c.PS20Caps.NumTemps)},
      {"PS20Caps.StaticFlowControlDepth", Bits(c.PS20Caps.StaticFlowControlDepth)},
      {"PS20Caps.NumInstructionSlots", Bits(c.PS20Caps.NumInstructionSlots)},
      {"VertexTextureFilterCaps", c.VertexTextureFilterCaps},
      {"MaxVShaderInstructionsExecuted", c.MaxVShaderInstructionsExecuted},
      {"MaxPShaderInstructionsExecuted", c.MaxPShaderInstructionsExecuted},
      {"MaxVertexShader30InstructionSlots", c.MaxVertexShader30InstructionSlots},
      {"MaxPixelShader30InstructionSlots", c.MaxPixelShader30InstructionSlots},
  };
}

}  // namespace platform::display

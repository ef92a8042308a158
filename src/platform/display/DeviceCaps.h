#pragma once
// The capabilities record of the Direct3D-shaped device, field for field in
// the order Direct3D 9 declares it, so that the system report can list it
// whole and start-up reads its texture limits from it.
#include <cstdint>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/WinTypes.h"

struct D3DVSHADERCAPS2_0 {
  DWORD Caps = 0;
  int DynamicFlowControlDepth = 0;
  int NumTemps = 0;
  int StaticFlowControlDepth = 0;
};

struct D3DPSHADERCAPS2_0 {
  DWORD Caps = 0;
  int DynamicFlowControlDepth = 0;
  int NumTemps = 0;
  int StaticFlowControlDepth = 0;
  int NumInstructionSlots = 0;
};

struct D3DCAPS9 {
  DWORD DeviceType = 0;
  UINT AdapterOrdinal = 0;
  DWORD Caps = 0;
  DWORD Caps2 = 0;
  DWORD Caps3 = 0;
  DWORD PresentationIntervals = 0;
  DWORD CursorCaps = 0;
  DWORD DevCaps = 0;
  DWORD PrimitiveMiscCaps = 0;
  DWORD RasterCaps = 0;
  DWORD ZCmpCaps = 0;
  DWORD SrcBlendCaps = 0;
  DWORD DestBlendCaps = 0;
  DWORD AlphaCmpCaps = 0;
  DWORD ShadeCaps = 0;
  DWORD TextureCaps = 0;
  DWORD TextureFilterCaps = 0;
  DWORD CubeTextureFilterCaps = 0;
  DWORD VolumeTextureFilterCaps = 0;
  DWORD TextureAddressCaps = 0;
  DWORD VolumeTextureAddressCaps = 0;
  DWORD LineCaps = 0;
  DWORD MaxTextureWidth = 0;
  DWORD MaxTextureHeight = 0;
  DWORD MaxVolumeExtent = 0;
  DWORD MaxTextureRepeat = 0;
  DWORD MaxTextureAspectRatio = 0;
  DWORD MaxAnisotropy = 0;
  float MaxVertexW = 0;
  float GuardBandLeft = 0;
  float GuardBandTop = 0;
  float GuardBandRight = 0;
  float GuardBandBottom = 0;
  float ExtentsAdjust = 0;
  DWORD StencilCaps = 0;
  DWORD FVFCaps = 0;
  DWORD TextureOpCaps = 0;
  DWORD MaxTextureBlendStages = 0;
  DWORD MaxSimultaneousTextures = 0;
  DWORD VertexProcessingCaps = 0;
  DWORD MaxActiveLights = 0;
  DWORD MaxUserClipPlanes = 0;
  DWORD MaxVertexBlendMatrices = 0;
  DWORD MaxVertexBlendMatrixIndex = 0;
  float MaxPointSize = 0;
  DWORD MaxPrimitiveCount = 0;
  DWORD MaxVertexIndex = 0;
  DWORD MaxStreams = 0;
  DWORD MaxStreamStride = 0;
  DWORD VertexShaderVersion = 0;
  DWORD MaxVertexShaderConst = 0;
  DWORD PixelShaderVersion = 0;
  float PixelShader1xMaxValue = 0;
  DWORD DevCaps2 = 0;
  float MaxNpatchTessellationLevel = 0;
  DWORD Reserved5 = 0;
  UINT MasterAdapterOrdinal = 0;
  UINT AdapterOrdinalInGroup = 0;
  UINT NumberOfAdaptersInGroup = 0;
  DWORD DeclTypes = 0;
  DWORD NumSimultaneousRTs = 0;
  DWORD StretchRectFilterCaps = 0;
  D3DVSHADERCAPS2_0 VS20Caps;
  D3DPSHADERCAPS2_0 PS20Caps;
  DWORD VertexTextureFilterCaps = 0;
  DWORD MaxVShaderInstructionsExecuted = 0;
  DWORD MaxPShaderInstructionsExecuted = 0;
  DWORD MaxVertexShader30InstructionSlots = 0;
  DWORD MaxPixelShader30InstructionSlots = 0;
};

constexpr DWORD D3DCAPS2_DYNAMICTEXTURES = 0x20000000;
constexpr DWORD D3DCAPS3_ALPHA_FULLSCREEN_FLIP_OR_DISCARD = 0x20;
constexpr DWORD D3DPTEXTURECAPS_POW2 = 0x2;
constexpr DWORD D3DPTEXTURECAPS_ALPHA = 0x4;
constexpr DWORD D3DPTEXTURECAPS_SQUAREONLY = 0x20;

namespace platform::display {

// What the software device can do: one texture stage with the operations
// ShadeTexel knows, point sampling, wrapped addressing, source-alpha
// blending, any texture size up to 8192 dots, no shaders, no depth buffer.
const D3DCAPS9& SoftwareDeviceCaps();

// One field of the record, by its name; nested records' fields are named
// "VS20Caps.NumTemps" and so on.
struct CapsField {
  std::string_view name;
  std::variant<std::uint32_t, float> value;  // integers of either sign as their 32 bits
};
// Every field of the record in declared order.
std::vector<CapsField> ListCapsFields(const D3DCAPS9& caps);

}  // namespace platform::display

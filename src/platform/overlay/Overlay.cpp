#include "platform/overlay/Overlay.h"

#include <SDL.h>
#include <backends/imgui_impl_sdl.h>
#include <imgui.h>
#include <imgui_freetype.h>
#include <imgui_internal.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cfloat>
#include <chrono>
#include <climits>
#include <cstdio>
#include <deque>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "platform/Clock.h"
#include "platform/Descriptors.h"
#include "platform/Diagnostics.h"
#include "platform/Harness.h"
#include "platform/MainThread.h"
#include "platform/MessageBox.h"
#include "platform/TextCodec.h"
#include "platform/Trace.h"
#include "platform/display/VideoStart.h"
#include "platform/glyphs/GlyphSource.h"
#include "platform/input/Input.h"
#include "platform/overlay/ListKeys.h"
#include "platform/process/CloseSignals.h"
#include "platform/window/KeepInFront.h"
#include "platform/window/KeyText.h"
#include "platform/window/LossCrashes.h"
#include "platform/window/SdlWindow.h"
#include "platform/window/XErrors.h"
#include "platform/window/XWindow.h"

namespace platform::overlay {
namespace {

constexpr int kScreenWidth = kGameAreaWidth, kScreenHeight = kGameAreaHeight;
constexpr float kFontPixels = 12.0f;
constexpr size_t kEditBufferSize = 1024;
const ImVec4 kSelectionColour(0.26f, 0.59f, 0.98f, 0.80f);  // a list's selected entry

// Every character CP932 text can hold (ImGui's Japanese set leaves out
// punctuation such as the ellipsis and the less common kanji), so that no
// message, file name or typed name shows a question mark in its place.
const ImWchar* Cp932GlyphRanges() {
  static const ImVector<ImWchar> ranges = [] {
    ImFontGlyphRangesBuilder builder;
    builder.AddRanges(ImGui::GetIO().Fonts->GetGlyphRangesDefault());
    for (int lead = 0xA1; lead <= 0xDF; ++lead) builder.AddText(Cp932ToUtf8(std::string(1, char(lead))).c_str());
    for (int lead = 0x81; lead <= 0xFC; ++lead) {
      if (lead >= 0xA0 && lead <= 0xDF) continue;  // single-byte katakana, not lead bytes
      for (int trail = 0x40; trail <= 0xFC; ++trail)
        if (trail != 0x7F) builder.AddText(Cp932ToUtf8(std::string{char(lead), char(trail)}).c_str());
    }
    ImVector<ImWchar> built;
    builder.BuildRanges(&built);
    return built;
  }();
  return ranges.Data;
}

// The font file given to the atlas, which owns its bytes; else why it cannot
// be (no descriptor free, say): ImGui's own load of a file aborts the
// process then.
std::optional<std::string> AddFontFile(ImFontAtlas& fonts, const std::string& file) {
  std::ifstream in(file, std::ios::binary | std::ios::ate);
  if (!in) return OpenFailureText(errno);
  const auto size = static_cast<std::streamoff>(in.tellg());
  if (size <= 0 || size > INT_MAX) return "its size is " + std::to_string(size) + " bytes";
  void* bytes = ImGui::MemAlloc(static_cast<size_t>(size));
  if (!in.seekg(0).read(static_cast<char*>(bytes), size)) {
    ImGui::MemFree(bytes);
    return "its bytes cannot be read";
  }
  if (!fonts.AddFontFromMemoryTTF(bytes, static_cast<int>(size), kFontPixels, nullptr, Cp932GlyphRanges()))
    return "it holds no font";
  return std::nullopt;
}

// Why the dialogs cannot have their gothic font, or nothing once it is added.
std::optional<std::string> AddDialogFont(ImFontAtlas& fonts) {
  const std::string file = HostFontFile("ＭＳ Ｐゴシック");
  if (file.empty()) {
    // Fontconfig finds no font where it cannot open its files.
    if (auto shortage = DescriptorShortage(1)) return "no font can be looked up: " + *shortage;
    return "no Japanese font installed";
  }
  if (auto failure = AddFontFile(fonts, file)) return "the font " + file + " cannot be read: " + *failure;
  return std::nullopt;
}

// One ImGui context for the process, with the dialogs' gothic font and a
// look close to the dialogs the players know.
class Gui {
 public:
  Gui() : m_context(ImGui::CreateContext()) {
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    io.Fonts->FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
    const std::optional<std::string> fontFailure = AddDialogFont(*io.Fonts);
    m_hasOwnFont = !fontFailure;
    if (fontFailure) {
      // Their words go to the terminal as well then, and so does why.
      DiagnosticOnTerminalToo("overlay: " + *fontFailure + "; dialogs use ImGui's own font");
      io.Fonts->AddFontDefault();
    }
    ImGui::StyleColorsLight();
    ImGuiStyle& style = ImGui::GetStyle();
    style.WindowRounding = 0;
    style.FrameRounding = 0;
    style.WindowBorderSize = 1;
    style.FrameBorderSize = 1;
    style.FramePadding = ImVec2(4, 4);
    style.Colors[ImGuiCol_WindowBg] = ImVec4(0.94f, 0.94f, 0.94f, 1);
    style.Colors[ImGuiCol_TitleBg] = style.Colors[ImGuiCol_TitleBgActive] = ImVec4(0.60f, 0.76f, 0.95f, 1);
    style.Colors[ImGuiCol_TitleBgCollapsed] = style.Colors[ImGuiCol_TitleBg];
    // A list's selection stands out; the entry under a resting pointer only
    // hints, so the pointer never passes for the selection.
    style.Colors[ImGuiCol_Header] = style.Colors[ImGuiCol_HeaderActive] = kSelectionColour;
    style.Colors[ImGuiCol_HeaderHovered] = ImVec4(0.26f, 0.59f, 0.98f, 0.18f);
  }
  ~Gui() { ImGui::DestroyContext(m_context); }
  Gui(const Gui&) = delete;
  Gui& operator=(const Gui&) = delete;

  // Whether the dialogs have their gothic font: ImGui's own shows no Japanese.
  bool HasOwnFont() const { return m_hasOwnFont; }

 private:
  ImGuiContext* m_context;
  bool m_hasOwnFont = false;
};

const Gui& EnsureGui() {
  static const Gui gui;
  return gui;
}

// The font atlas uploaded to a renderer (null when it cannot be), freed with
// the renderer or by SDL_DestroyTexture.
SDL_Texture* UploadFont(SDL_Renderer* renderer) {
  unsigned char* pixels = nullptr;
  int width = 0, height = 0;
  ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
  SDL_Texture* texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, width, height);
  if (texture) {
    SDL_UpdateTexture(texture, nullptr, pixels, width * 4);
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
  }
  return texture;
}

// The atlas on the screen's renderer is kept from one box to the next, until
// the screen changes: an upload of 8 MB for each dialog, freed as it closed,
// left the heap torn into holes that the next upload did not fit, and the
// process grew by a step at every dialog. Plain pointers: nothing is freed
// at exit, when the renderer may already have gone with its textures.
struct ScreenFont {
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
} screenFont;

// Called before the screen's renderer may go.
void ForgetScreenFont() {
  if (screenFont.texture) SDL_DestroyTexture(screenFont.texture);
  screenFont = {};
}

void UseFontOn(SDL_Renderer* renderer) {
  if (screenFont.renderer != renderer || !screenFont.texture) {
    ForgetScreenFont();
    screenFont = {renderer, UploadFont(renderer)};
  }
  ImGui::GetIO().Fonts->SetTexID(screenFont.texture);
}

// ImGui's triangles through SDL's geometry call, each command clipped to its rectangle.
void RenderDrawData(SDL_Renderer* renderer, const ImDrawData* data) {
  SDL_Rect savedClip{};
  const bool wasClipped = SDL_RenderIsClipEnabled(renderer);
  SDL_RenderGetClipRect(renderer, &savedClip);
  for (int n = 0; n < data->CmdListsCount; ++n) {
    const ImDrawList* list = data->CmdLists[n];
    for (const ImDrawCmd& command : list->CmdBuffer) {
      const ImVec4& c = command.ClipRect;
      SDL_Rect clip{static_cast<int>(c.x - data->DisplayPos.x), static_cast<int>(c.y - data->DisplayPos.y),
                    static_cast<int>(c.z - c.x), static_cast<int>(c.w - c.y)};
      if (clip.w <= 0 || clip.h <= 0) continue;
      SDL_RenderSetClipRect(renderer, &clip);
      const ImDrawVert* first = list->VtxBuffer.Data + command.VtxOffset;
      constexpr int stride = sizeof(ImDrawVert);
      SDL_RenderGeometryRaw(renderer, static_cast<SDL_Texture*>(command.GetTexID()), &first->pos.x, stride,
                            reinterpret_cast<const SDL_Color*>(&first->col), stride, &first->uv.x, stride,
                            list->VtxBuffer.Size - static_cast<int>(command.VtxOffset),
                            list->IdxBuffer.Data + command.IdxOffset, static_cast<int>(command.ElemCount),
                            sizeof(ImDrawIdx));
    }
  }
  SDL_RenderSetClipRect(renderer, wasClipped ? &savedClip : nullptr);
}

int Utf8Offset(std::string_view cp932, int offset) {
  return static_cast<int>(Cp932ToUtf8(cp932.substr(0, offset)).size());
}
int Cp932Offset(std::string_view utf8, int offset) {
  return static_cast<int>(Utf8ToCp932Lossy(utf8.substr(0, offset)).size());
}

// An input event waiting for its frame, with whether the input method was
// composing when it came.
struct QueuedInput {
  SDL_Event event;
  bool composing = false;
  PressNumber press = 0;  // the input snapshot's number for a press
};

// What the screen keeps between frames: the boxes open (innermost last), the
// input waiting for its frame, what a click asked for, the input method's
// composition, and the pointer in screen dots with its buttons.
struct ViewState {
  std::vector<DialogBox*> boxes;
  std::map<const DialogItem*, unsigned> seenRevision;
  std::map<const DialogBox*, int> seenFocus;
  std::map<const DialogItem*, int> seenCaret;
  std::map<const DialogBox*, std::set<SDL_Scancode>> keysPressedIn;  // keys that went down while the box was on top
  const DialogBox* raised = nullptr;                                 // the box last brought to the front
  std::deque<QueuedInput> input;
  std::vector<std::function<void()>> clicked;  // done once the frame is drawn
  std::string composition;                     // UTF-8
  bool composedSinceKey = false;               // the input method composed since the last key came
  ImVec2 mouse{-FLT_MAX, -FLT_MAX};
  std::array<bool, 3> buttons{};
  bool dropText = false;  // the characters of a key repeat that was not the dialog's
  // The top box of the last frame, when its focused item could take keys
  // then (an edit box has the keyboard only from the frame after it got the
  // focus), with the focus it had.
  const DialogBox* keyboardReadyFor = nullptr;
  int readyFocus = -1;
  int framesWaited = 0;
  bool textInput = false;
};
ViewState view;
std::atomic<unsigned> dialogsEnded{0};
unsigned quitsHeard = 0;
bool programActive = true;

// The key and text events the game's window took, the newest last: all from
// the oldest press the game has not yet handed on (any of them may yet ask
// for a dialog), and at most so many.
constexpr size_t kTypeAheadKept = 1 << 16;
struct KeptInput {
  SDL_Event event;
  PressNumber press = 0;
};
std::deque<KeptInput> typeAhead;
// The press that asked for the next dialog, whose type-ahead it takes.
PressNumber askingPress = 0;

void Keep(const SDL_Event& event, PressNumber press) {
  if (event.type != SDL_KEYDOWN && event.type != SDL_KEYUP && event.type != SDL_TEXTINPUT) return;
  typeAhead.push_back({event, press});
  const PressNumber oldest = OldestPressNotHandedOn();
  while (!typeAhead.empty() && typeAhead.front().press < oldest) typeAhead.pop_front();
  while (typeAhead.size() > kTypeAheadKept) typeAhead.pop_front();
}

struct EditContext {
  DialogBox* box;
  DialogItem* item;
};

// Puts the item's text and selection into ImGui's edit buffer.
void PushEdit(ImGuiInputTextCallbackData* data, const DialogItem& item) {
  const std::string utf8 = Cp932ToUtf8(item.text);
  data->DeleteChars(0, data->BufTextLen);
  data->InsertChars(0, utf8.c_str());
  data->SelectionStart = Utf8Offset(item.text, item.selectionStart);
  data->SelectionEnd = data->CursorPos = Utf8Offset(item.text, item.selectionEnd);
  view.seenRevision[&item] = item.revision;
}

int EditCallback(ImGuiInputTextCallbackData* data) {
  auto* context = static_cast<EditContext*>(data->UserData);
  DialogItem& item = *context->item;
  const std::string_view buffer(data->Buf, data->BufTextLen);
  // Without a selection ImGui leaves its two ends behind; the cursor is the caret.
  const bool selected = data->SelectionStart != data->SelectionEnd;
  const int start = selected ? std::min(data->SelectionStart, data->SelectionEnd) : data->CursorPos;
  const int end = selected ? std::max(data->SelectionStart, data->SelectionEnd) : data->CursorPos;
  if (data->EventFlag == ImGuiInputTextFlags_CallbackEdit) {
    // The typed text goes through the dialog (its limiter may refuse it), then back.
    context->box->EditChanged(item.layout.id, Utf8ToCp932Lossy(buffer), Cp932Offset(buffer, start),
                              Cp932Offset(buffer, end));
    PushEdit(data, item);
  } else if (view.seenRevision[&item] != item.revision) {
    PushEdit(data, item);
  } else {
    item.selectionStart = Cp932Offset(buffer, start);
    item.selectionEnd = Cp932Offset(buffer, end);
  }
  return 0;
}

// What a click asks for is done once the frame is drawn: it may open a box,
// whose frames cannot start inside this one.
void AfterFrame(std::function<void()> action) { view.clicked.push_back(std::move(action)); }
void ClickAfterFrame(DialogBox& box, WORD id) {
  AfterFrame([&box, id] { box.Click(id); });
}

void DoClicked(const DialogBox& box) {
  for (const auto& action : std::exchange(view.clicked, {})) {
    if (box.Ended()) return;
    action();
  }
}

void FocusOnClick(DialogBox& box, const DialogItem& item) {
  if (ImGui::IsItemActivated() || ImGui::IsItemClicked()) {
    box.SetFocus(item.layout.id);
    view.seenFocus[&box] = box.FocusIndex();
  }
}

void DrawEdit(DialogBox& box, DialogItem& item, ImVec2 size, bool focused, bool focusMoved, bool top) {
  std::array<char, kEditBufferSize> buffer{};
  const std::string utf8 = Cp932ToUtf8(item.text);
  utf8.copy(buffer.data(), buffer.size() - 1);
  // The focused edit box keeps the keyboard: a click on a label or a box
  // that came and went leaves it there, as the dialog's focus says.
  if (top && focused && (focusMoved || !ImGui::IsAnyItemActive())) ImGui::SetKeyboardFocusHere();
  EditContext context{&box, &item};
  ImGui::SetNextItemWidth(size.x);
  const std::string label = "##" + std::to_string(item.layout.id);
  ImGui::InputText(label.c_str(), buffer.data(), buffer.size(),
                   ImGuiInputTextFlags_CallbackEdit | ImGuiInputTextFlags_CallbackAlways, EditCallback, &context);
  FocusOnClick(box, item);
  if (!top || !focused) return;
  if (!ImGui::IsItemActive()) view.keyboardReadyFor = nullptr;
  const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
  SDL_Rect area{static_cast<int>(min.x), static_cast<int>(min.y), static_cast<int>(max.x - min.x),
                static_cast<int>(max.y - min.y)};
  SDL_SetTextInputRect(&area);
  if (view.composition.empty()) return;
  // The input method's composition, underlined below the edit box until it is committed.
  ImDrawList* draw = ImGui::GetForegroundDrawList();
  const ImVec2 textSize = ImGui::CalcTextSize(view.composition.c_str());
  const ImVec2 at(min.x, max.y + 2);
  draw->AddRectFilled(at, ImVec2(at.x + textSize.x + 4, at.y + textSize.y + 4), IM_COL32(255, 255, 224, 255));
  draw->AddText(ImVec2(at.x + 2, at.y + 2), IM_COL32(0, 0, 0, 255), view.composition.c_str());
  draw->AddLine(ImVec2(at.x + 2, at.y + textSize.y + 2), ImVec2(at.x + 2 + textSize.x, at.y + textSize.y + 2),
                IM_COL32(0, 0, 0, 255));
}

// Keeps the entry in sight, scrolled to the nearer edge.
void ScrollIntoView() {
  const float top = ImGui::GetWindowPos().y, bottom = top + ImGui::GetWindowHeight();
  if (ImGui::GetItemRectMin().y < top) ImGui::SetScrollHereY(0.0f);
  if (ImGui::GetItemRectMax().y > bottom) ImGui::SetScrollHereY(1.0f);
}

// The focused list marks its caret's entry with a frame (the first entry
// before it has a caret) and follows the caret as keys move it.
void DrawList(DialogBox& box, DialogItem& item, ImVec2 size, bool focused) {
  const std::string label = "##" + std::to_string(item.layout.id);
  if (!ImGui::BeginListBox(label.c_str(), size)) return;
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing,
                      ImVec2(ImGui::GetStyle().ItemSpacing.x, kListRowPixels - ImGui::GetFontSize()));
  const int marked = std::max(item.caretEntry, 0);
  const bool caretMoved = std::exchange(view.seenCaret[&item], item.caretEntry) != item.caretEntry;
  for (size_t i = 0; i < item.entries.size(); ++i) {
    const std::string text = Cp932ToUtf8(item.entries[i]) + "##" + std::to_string(i);
    const bool selected = static_cast<int>(i) == item.selectedEntry;
    if (selected) ImGui::PushStyleColor(ImGuiCol_HeaderHovered, kSelectionColour);
    const bool clicked = ImGui::Selectable(text.c_str(), selected, ImGuiSelectableFlags_AllowDoubleClick);
    if (selected) ImGui::PopStyleColor();
    // The list takes the focus as the button goes down, so that an edit box
    // drawn after it in this frame does not take the keyboard back.
    FocusOnClick(box, item);
    if (clicked) {
      const bool doubleClick = ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left);
      AfterFrame([&box, id = item.layout.id, entry = static_cast<int>(i), doubleClick] {
        box.SelectEntry(id, entry, doubleClick);
      });
    }
    if (static_cast<int>(i) == marked && focused)
      ImGui::GetWindowDrawList()->AddRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax(), IM_COL32(0, 0, 0, 200));
    if (static_cast<int>(i) == item.caretEntry && caretMoved) ScrollIntoView();
  }
  ImGui::PopStyleVar();
  ImGui::EndListBox();
}

// Dragging the bar moves its box; the dialog is told, and sets the position itself.
void DrawScrollBar(DialogBox& box, DialogItem& item, ImVec2 size) {
  const std::string label = "##" + std::to_string(item.layout.id);
  const ScrollState& scroll = item.scroll;
  int position = scroll.pos;
  const int highest = std::max(scroll.min, scroll.max - std::max(scroll.page - 1, 0));
  const bool moved = size.y > size.x ? ImGui::VSliderInt(label.c_str(), size, &position, highest, scroll.min, "")
                                     : (ImGui::SetNextItemWidth(size.x),
                                        ImGui::SliderInt(label.c_str(), &position, scroll.min, highest, ""));
  if (moved) AfterFrame([&box, id = item.layout.id, position] { box.Scroll(id, position); });
}

void DrawGroupBox(const std::string& label, ImVec2 min, ImVec2 size) {
  ImDrawList* draw = ImGui::GetWindowDrawList();
  const float half = ImGui::GetFontSize() / 2;
  draw->AddRect(ImVec2(min.x, min.y + half), ImVec2(min.x + size.x, min.y + size.y), IM_COL32(160, 160, 160, 255));
  const ImVec2 textSize = ImGui::CalcTextSize(label.c_str());
  draw->AddRectFilled(ImVec2(min.x + 6, min.y), ImVec2(min.x + 10 + textSize.x, min.y + textSize.y),
                      ImGui::GetColorU32(ImGuiCol_WindowBg));
  draw->AddText(ImVec2(min.x + 8, min.y), ImGui::GetColorU32(ImGuiCol_Text), label.c_str());
}

void DrawIcon(std::string_view kind, ImVec2 min, ImVec2 size) {
  ImDrawList* draw = ImGui::GetWindowDrawList();
  const float radius = std::min(size.x, size.y) / 2;
  const ImVec2 centre(min.x + radius, min.y + radius);
  ImU32 colour = IM_COL32(0, 90, 200, 255);
  const char* sign = "i";
  if (kind == "error") colour = IM_COL32(200, 30, 30, 255), sign = "x";
  if (kind == "warning") colour = IM_COL32(220, 170, 0, 255), sign = "!";
  if (kind == "question") sign = "?";
  draw->AddCircleFilled(centre, radius, colour);
  const ImVec2 textSize = ImGui::CalcTextSize(sign);
  draw->AddText(ImVec2(centre.x - textSize.x / 2, centre.y - textSize.y / 2), IM_COL32(255, 255, 255, 255), sign);
}

void DrawItem(DialogBox& box, DialogItem& item, int index, ImVec2 origin, bool focusMoved, bool top) {
  const ItemTemplate& layout = item.layout;
  const ImVec2 at(static_cast<float>(UnitsToPixelsX(layout.x)), origin.y + UnitsToPixelsY(layout.y));
  const ImVec2 size(static_cast<float>(UnitsToPixelsX(layout.width)),
                    static_cast<float>(UnitsToPixelsY(layout.height)));
  const std::string label = Cp932ToUtf8(item.text) + "##" + std::to_string(layout.id);
  const bool focused = index == box.FocusIndex();
  ImGui::SetCursorPos(at);
  ImGui::BeginDisabled(!item.enabled);
  switch (layout.kind) {
    case ItemKind::Text:
      // Wrapped at the dialog's edge, not the item's: our gothic runs a little
      // wider than the one the dialogs were laid out in, and a label that just
      // fitted there would lose its last character to a second line.
      ImGui::PushTextWrapPos(0.0f);
      ImGui::TextUnformatted(Cp932ToUtf8(item.text).c_str());
      ImGui::PopTextWrapPos();
      break;
    case ItemKind::Picture:
      break;
    case ItemKind::Icon:
      DrawIcon(item.text, ImGui::GetCursorScreenPos(), size);
      break;
    case ItemKind::GroupBox:
      DrawGroupBox(Cp932ToUtf8(item.text), ImGui::GetCursorScreenPos(), size);
      break;
    case ItemKind::Button:
    case ItemKind::DefaultButton:
      if (ImGui::Button(label.c_str(), size)) ClickAfterFrame(box, layout.id);
      if (layout.kind == ItemKind::DefaultButton)
        ImGui::GetWindowDrawList()->AddRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax(), IM_COL32(0, 84, 153, 255),
                                            0, 0, 2);
      break;
    case ItemKind::CheckBox: {
      bool checked = item.checked != 0;
      if (ImGui::Checkbox(label.c_str(), &checked)) ClickAfterFrame(box, layout.id);
      break;
    }
    case ItemKind::RadioButton:
      if (ImGui::RadioButton(label.c_str(), item.checked != 0)) ClickAfterFrame(box, layout.id);
      break;
    case ItemKind::Edit:
      DrawEdit(box, item, size, focused, focusMoved, top);
      break;
    case ItemKind::List:
      DrawList(box, item, size, focused);
      break;
    case ItemKind::ScrollBar:
      DrawScrollBar(box, item, size);
      break;
  }
  ImGui::EndDisabled();
  // The focus shows as a dotted frame on the item that has it, as on buttons and check boxes.
  if (focused && layout.kind != ItemKind::Edit && layout.kind != ItemKind::List) {
    const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
    ImGui::GetWindowDrawList()->AddRect(ImVec2(min.x - 2, min.y - 1), ImVec2(max.x + 2, max.y + 1),
                                        IM_COL32(0, 0, 0, 160));
  }
}

float TitleHeight(const DialogBox& box) { return box.Layout().titleBar ? static_cast<float>(kTitleBarHeight) : 0; }

ImVec2 DialogSize(const DialogBox& box) {
  const DialogTemplate& layout = box.Layout();
  return ImVec2(static_cast<float>(UnitsToPixelsX(layout.width)), UnitsToPixelsY(layout.height) + TitleHeight(box));
}

bool IsInside(const DialogBox& box, int x, int y) {
  const POINT at = box.TopLeft();
  const ImVec2 size = DialogSize(box);
  return box.Shown() && x >= at.x && y >= at.y && x < at.x + size.x && y < at.y + size.y;
}

// Only the top box takes input; the boxes under it are drawn as they are, inert.
void DrawDialog(DialogBox& box, bool top) {
  if (!box.Shown()) return;
  const DialogTemplate& layout = box.Layout();
  const float titleHeight = TitleHeight(box);
  const POINT at = box.TopLeft();
  ImGui::SetNextWindowPos(ImVec2(static_cast<float>(at.x), static_cast<float>(at.y)));
  ImGui::SetNextWindowSize(DialogSize(box));
  ImGuiWindowFlags flags = ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoCollapse |
                           ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoScrollbar;
  if (!layout.titleBar) flags |= ImGuiWindowFlags_NoTitleBar;
  if (!top) flags |= ImGuiWindowFlags_NoInputs | ImGuiWindowFlags_NoBringToFrontOnFocus;
  if (top && view.raised != &box) {
    ImGui::SetNextWindowFocus();
    view.raised = &box;
  }
  const std::string title =
      Cp932ToUtf8(box.Caption()) + "###dialog" + std::to_string(reinterpret_cast<uintptr_t>(&box));
  ImGui::Begin(title.c_str(), nullptr, flags);
  auto seen = view.seenFocus.find(&box);
  const bool focusMoved = top && (seen == view.seenFocus.end() || seen->second != box.FocusIndex());
  if (focusMoved) ImGui::ClearActiveID();
  if (top) view.seenFocus[&box] = box.FocusIndex();
  auto& items = box.Items();
  ImGui::BeginDisabled(!box.Enabled());
  ImGui::PushItemFlag(ImGuiItemFlags_Disabled, !top);
  for (size_t i = 0; i < items.size(); ++i) {
    if (items[i].visible) DrawItem(box, items[i], static_cast<int>(i), ImVec2(0, titleHeight), focusMoved, top);
  }
  ImGui::PopItemFlag();
  ImGui::EndDisabled();
  ImGui::End();
}

void DrawFrame() {
  ImGuiIO& io = ImGui::GetIO();
  io.DisplaySize = ImVec2(kScreenWidth, kScreenHeight);
  io.DisplayFramebufferScale = ImVec2(1, 1);
  if (io.DeltaTime <= 0) io.DeltaTime = 1.0f / 60;
  ImGui::NewFrame();
  DialogBox* top = view.boxes.back();
  view.keyboardReadyFor = top;
  for (DialogBox* box : view.boxes) DrawDialog(*box, box == top);
  view.readyFocus = top->FocusIndex();
  ImGui::Render();
}

bool IsFocusOnEdit(DialogBox& box) {
  const int focus = box.FocusIndex();
  return focus >= 0 && box.Items()[focus].layout.kind == ItemKind::Edit;
}

// A quit request from the desktop: every box shown is cancelled where it can
// be, else ended with 0 (neither Yes nor OK), so that the program can close.
void CancelForQuit() {
  ++quitsHeard;
  for (DialogBox* box : view.boxes) box->Cancel();
}

// The pointer in game-area dots, from a point of the window.
ImVec2 GameAreaPoint(SDL_Renderer* renderer, int x, int y) {
  float logicalX = static_cast<float>(x), logicalY = static_cast<float>(y);
  if (renderer) SDL_RenderWindowToLogical(renderer, x, y, &logicalX, &logicalY);
  return ImVec2(logicalX, logicalY);
}

// One character an event like `event`, so that each passes the dialog's
// limiter on its own, as typed keys do.
void QueueCharacters(const SDL_Event& event, std::string_view utf8) {
  for (size_t at = 0; at < utf8.size();) {
    size_t next = at + 1;
    while (next < utf8.size() && (utf8[next] & 0xC0) == 0x80) ++next;
    SDL_Event character = event;
    std::fill(std::begin(character.text.text), std::end(character.text.text), '\0');
    std::copy(utf8.begin() + at, utf8.begin() + next, character.text.text);
    view.input.push_back({character, false});
    at = next;
  }
}
void QueueCharacters(const SDL_Event& event) { QueueCharacters(event, event.text.text); }

// The keys typed after the key that asked for the dialog are the dialog's,
// with their characters: not the asking key's own character, nor Escape,
// which the window took (it asks for the close), nor the releases of keys
// pressed before.
void QueueTypeAhead(PressNumber asking) {
  const std::deque<KeptInput> kept = std::exchange(typeAhead, {});
  const auto press =
      std::find_if(kept.begin(), kept.end(), [&](const KeptInput& k) { return asking && k.press == asking; });
  if (press == kept.end()) return;
  std::set<SDL_Scancode> pressed;
  bool typedByOurs = false;  // a character comes with the key pressed last
  for (auto entry = std::next(press); entry != kept.end(); ++entry) {
    const SDL_Event& event = entry->event;
    if (event.type == SDL_TEXTINPUT) {
      if (typedByOurs) QueueCharacters(event);
      continue;
    }
    const SDL_Scancode scancode = event.key.keysym.scancode;
    const bool ours = scancode != SDL_SCANCODE_ESCAPE;
    if (event.type == SDL_KEYDOWN) typedByOurs = ours;
    if (event.type == SDL_KEYDOWN && ours) pressed.insert(scancode);
    if (pressed.contains(scancode)) view.input.push_back({event, false, entry->press});
  }
}

// The keys that belong to the dialog rather than to its edit box or to an
// input method's composition.
bool IsDialogsKey(int virtualKey) { return virtualKey == VK_RETURN || virtualKey == VK_ESCAPE || virtualKey == VK_TAB; }

bool IsDialogsKey(const SDL_Event& event) {
  return (event.type == SDL_KEYDOWN || event.type == SDL_KEYUP) &&
         IsDialogsKey(VirtualKeyOfLabel(event.key.keysym.scancode, event.key.keysym.sym));
}

// The text an input method commits. Its events reach SDL's queue behind all
// the keys of the same pump, so the dialog's keys still waiting were let
// through by it after the key that committed (Enter pressed again at once on
// a busy machine): they go after the committed text, and act on it.
void QueueCommit(const SDL_Event& event, std::string_view utf8) {
  const auto later = std::stable_partition(view.input.begin(), view.input.end(),
                                           [](const QueuedInput& queued) { return !IsDialogsKey(queued.event); });
  std::deque<QueuedInput> dialogsKeys(later, view.input.end());
  view.input.erase(later, view.input.end());
  QueueCharacters(event, utf8);
  for (QueuedInput& queued : dialogsKeys) {
    queued.composing = false;
    view.input.push_back(queued);
  }
}

// Whether SDL talks to Fcitx, which it chooses as this does.
bool InputMethodIsFcitx() {
  const char* module = SDL_getenv("SDL_IM_MODULE");
  const char* modifiers = SDL_getenv("XMODIFIERS");
  if (module) return std::string_view(module) == "fcitx";
  return modifiers && std::string_view(modifiers).find("@im=fcitx") != std::string_view::npos;
}

// Fcitx commits a composition as the focus leaves, as a desktop text field
// shows; SDL resets the input context before it tells it of the focus loss,
// which drops the composition unsaid, so the one shown is committed here.
void CommitAtFocusLoss(const SDL_Event& focusLost) {
  if (view.composition.empty() || !InputMethodIsFcitx()) return;
  SDL_Event text{};
  text.text.type = SDL_TEXTINPUT;
  text.text.timestamp = focusLost.window.timestamp;
  text.text.windowID = focusLost.window.windowID;
  QueueCommit(text, std::exchange(view.composition, {}));
}

// Input is queued as it comes and given to the dialog frame by frame (FeedInput).
void HandleEvent(const SDL_Event& event) {
  if (view.boxes.empty()) return;
  switch (event.type) {
    case SDL_QUIT:
      return CancelForQuit();
    case SDL_TEXTEDITING:
      view.composition = event.edit.text;
      view.composedSinceKey = true;
      return;
    case SDL_TEXTINPUT: {
      // Text that ends a composition, shown before or begun since the last key.
      const bool committed = view.composedSinceKey || !view.composition.empty();
      view.composition.clear();
      return committed ? QueueCommit(event, event.text.text) : QueueCharacters(event);
    }
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) CommitAtFocusLoss(event);
      ImGui_ImplSDL2_ProcessEvent(&event);
      return;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      view.composedSinceKey = false;
      [[fallthrough]];
    case SDL_MOUSEMOTION:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    case SDL_MOUSEWHEEL:
      view.input.push_back({event, !view.composition.empty(), NumberOfPress(event)});
      // Before an edit box has switched text input on (keys typed during the
      // set-up), the keymap types the key's character.
      if (const auto text = window::KeymapText(event)) QueueCharacters(*text);
      return;
    default:
      ImGui_ImplSDL2_ProcessEvent(&event);
      return;
  }
}

// The modifiers as they were when the key was pressed, not as they are now.
void SetModifiers(Uint16 mod) {
  ImGuiIO& io = ImGui::GetIO();
  io.KeyShift = (mod & KMOD_SHIFT) != 0;
  io.KeyCtrl = (mod & KMOD_CTRL) != 0;
  io.KeyAlt = (mod & KMOD_ALT) != 0;
  io.KeySuper = (mod & KMOD_GUI) != 0;
}

void FeedKey(DialogBox& box, const SDL_Event& event, bool composing) {
  const bool down = event.type == SDL_KEYDOWN;
  const SDL_Scancode scancode = event.key.keysym.scancode;
  auto& pressed = view.keysPressedIn[&box];
  // A key that was already down when the box came up repeats for what it was
  // pressed for, not for the box: neither it nor its characters reach it.
  view.dropText = down && event.key.repeat && !pressed.contains(scancode);
  if (view.dropText || !box.Enabled()) return;
  if (down) pressed.insert(scancode);
  const int key = VirtualKeyOfLabel(scancode, event.key.keysym.sym);
  box.Key(key, down, composing);
  // The composition owns every key.
  if (composing || IsDialogsKey(key)) return;
  ImGui_ImplSDL2_ProcessEvent(&event);
  SetModifiers(event.key.keysym.mod);
}

void FeedText(const char* utf8) {
  if (view.dropText) return;
  ImGui::GetIO().AddInputCharactersUTF8(utf8);
}

void FeedButton(DialogBox& box, const SDL_MouseButtonEvent& button) {
  if (button.button < SDL_BUTTON_LEFT || button.button > SDL_BUTTON_RIGHT) return;
  const bool down = button.type == SDL_MOUSEBUTTONDOWN;
  // A press outside the top box, on the game or on a box under it, changes nothing.
  if (down && !IsInside(box, button.x, button.y)) return;
  view.mouse = ImVec2(static_cast<float>(button.x), static_cast<float>(button.y));
  constexpr int kImGuiButton[] = {0, 0, 2, 1};  // SDL's left, middle, right
  view.buttons[kImGuiButton[button.button]] = down;
}

constexpr Uint16 kModifierKeys = KMOD_SHIFT | KMOD_CTRL | KMOD_ALT | KMOD_GUI;

// What one frame has been given so far. ImGui sees each key as down or up
// once a frame, with one set of modifiers: a frame that takes a key's release
// and its next press sees no new press, and one that takes a press and then
// a modifier's release sees the press without that modifier.
struct FrameInput {
  bool fedPress = false;
  std::optional<Uint16> keyPressModifiers;  // those of the key press taken, when one was
  std::set<SDL_Scancode> down, released;

  // Whether the event must wait for the next frame: each frame takes at most
  // one key press, character or click; a key's release waits for a frame
  // that saw it down, so that a tap shorter than a frame counts and Enter
  // acts after the characters typed before it; a press waits for a frame
  // that did not see its key let go; and after a press, a release that
  // changes the modifiers waits, so that the press keeps the ones it came with.
  bool Waits(const SDL_Event& event) const {
    switch (event.type) {
      case SDL_KEYDOWN:
        return fedPress || released.contains(event.key.keysym.scancode);
      case SDL_TEXTINPUT:
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP:
      case SDL_MOUSEMOTION:
        return fedPress;
      case SDL_KEYUP:
        return down.contains(event.key.keysym.scancode) ||
               (keyPressModifiers && (event.key.keysym.mod & kModifierKeys) != *keyPressModifiers);
      default:
        return false;
    }
  }
  void Took(const SDL_Event& event) {
    if (event.type == SDL_KEYUP) {
      released.insert(event.key.keysym.scancode);
      return;
    }
    if (event.type == SDL_KEYDOWN) {
      down.insert(event.key.keysym.scancode);
      keyPressModifiers = event.key.keysym.mod & kModifierKeys;
    }
    fedPress = true;
  }
};

// Whether the box's focused item takes keys now; an edit box that cannot get
// the keyboard (a disabled dialog's) is waited for a few frames only.
bool KeyboardReady(const DialogBox& box) {
  constexpr int kFramesForFocus = 5;
  if (view.keyboardReadyFor == &box && view.readyFocus == box.FocusIndex()) return true;
  return view.framesWaited >= kFramesForFocus;
}

// Gives the box the input queued for it, in the order it came, as much as the next frame takes.
void FeedInput(DialogBox& box) {
  FrameInput frame;
  while (!view.input.empty() && !box.Ended() && TopDialog() == &box) {
    if (!KeyboardReady(box)) {
      ++view.framesWaited;
      return;
    }
    view.framesWaited = 0;
    const QueuedInput queued = view.input.front();
    const SDL_Event& event = queued.event;
    if (frame.Waits(event)) return;
    view.input.pop_front();
    switch (event.type) {
      case SDL_KEYDOWN:
      case SDL_KEYUP:
        FeedKey(box, event, queued.composing);
        break;
      case SDL_TEXTINPUT:
        FeedText(event.text.text);
        break;
      case SDL_MOUSEMOTION:
        view.mouse = ImVec2(static_cast<float>(event.motion.x), static_cast<float>(event.motion.y));
        continue;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP:
        FeedButton(box, event.button);
        break;
      default:
        ImGui_ImplSDL2_ProcessEvent(&event);
        continue;
    }
    frame.Took(event);
  }
}

void UpdateTextInput(DialogBox& box) {
  const bool wanted = IsFocusOnEdit(box);
  if (wanted == view.textInput) return;
  view.textInput = wanted;
  if (wanted) {
    SDL_StartTextInput();
  } else {
    SDL_StopTextInput();
    view.composition.clear();
  }
}

// The screen of a box or dialog needed before the game presents: the game's
// window when it lends it, else a window of its own.
class EarlyScreen final : public Screen {
 public:
  static std::unique_ptr<EarlyScreen> Open(SDL_Window* lent) {
    if (!lent && !display::StartVideo()) return Failed("SDL video");
    SDL_Window* window = lent ? lent : window::CreateHiddenWindow("zandrel", kScreenWidth, kScreenHeight);
    if (!window) return Failed("the window");
    // A close that came as the window was made refuses the box: the renderer
    // (OpenGL's driver loaded, up to a second) would only delay the close.
    if (BoxesRefused()) {
      if (!lent) SDL_DestroyWindow(window);
      return nullptr;
    }
    // The renderer before the show: making it may make the window anew.
    SDL_Renderer* renderer = window::CreateRenderer(window, 0);
    if (!renderer) {
      if (!lent) SDL_DestroyWindow(window);
      return Failed("a renderer");
    }
    SDL_RenderSetLogicalSize(renderer, kScreenWidth, kScreenHeight);
    std::unique_ptr<EarlyScreen> screen(new EarlyScreen(lent ? nullptr : window, window, renderer));
    screen->StandInFront();
    window::ShowSdlWindow(window);
    return screen;
  }
  ~EarlyScreen() override {
    m_inFront.reset();
    if (m_renderer && !Lost()) SDL_DestroyRenderer(m_renderer);  // as the game's presenter does
    window::DestroySdlWindow(m_ownWindow);
  }
  SDL_Window* Window() override { return m_window; }
  SDL_Renderer* Renderer() override { return m_renderer; }
  // A map the window manager holds is asked for again now and then while a box waits.
  bool Repaint(const std::function<void(SDL_Renderer*)>& drawOverlay) override {
    if (Lost()) return true;  // nothing is drawn into a window that is gone
    window::RemindOfHeldMap(m_window, std::chrono::milliseconds(window::kMapBoundMs));
    SDL_SetRenderDrawColor(m_renderer, 0, 0, 0, 255);
    SDL_RenderClear(m_renderer);
    drawOverlay(m_renderer);
    // As the game's presenter does: a loss met while drawing stops the present.
    if (window::IsXWindowLost(m_window)) return true;
    return ShowUnlessClosed([this] { window::PresentJudged(m_renderer); });
  }
  // A window of its own, made before the game had one, stands in front of
  // the player's other windows while its boxes are shown, from its first map on.
  void StandInFront() {
    if (m_ownWindow && !m_inFront) m_inFront.emplace(m_ownWindow);
  }
  void EndOverlay() override { m_inFront.reset(); }
  // Another program destroyed the window it made.
  bool Lost() const { return m_ownWindow && window::IsXWindowLost(m_ownWindow); }
  // The window it made, for the caller to keep (null on a lent window); its renderer is gone.
  SDL_Window* Release() {
    m_inFront.reset();
    m_loss.reset();
    SDL_DestroyRenderer(m_renderer);
    m_renderer = nullptr;
    return std::exchange(m_ownWindow, nullptr);
  }

 private:
  // A box whose window another program destroyed is answered as its close is.
  EarlyScreen(SDL_Window* ownWindow, SDL_Window* window, SDL_Renderer* renderer)
      : m_ownWindow(ownWindow), m_window(window), m_renderer(renderer) {
    if (ownWindow)
      m_loss.emplace(ownWindow, "the window of a box was destroyed by another program: the box is answered as closed");
  }
  static std::unique_ptr<EarlyScreen> Failed(const char* what) {
    Diagnostic(std::string("overlay: cannot open ") + what + " for a dialog: " + SDL_GetError());
    return nullptr;
  }

  SDL_Window* m_ownWindow;
  SDL_Window* m_window;
  SDL_Renderer* m_renderer;
  std::optional<window::CloseOnLoss> m_loss;
  std::optional<window::KeepInFront> m_inFront;
};

Screen* gameScreen = nullptr;
SDL_Window* lentWindow = nullptr;
// Never ended by the exit's destructors, which run after the text codecs an
// X error's report needs are gone: the server takes the window with the connection.
std::unique_ptr<EarlyScreen>& earlyScreen = *new std::unique_ptr<EarlyScreen>;
// Where SetCursorPos put the pointer before the window was shown.
std::optional<POINT> pendingPointer;

Screen* CurrentScreen() {
  if (gameScreen) return gameScreen;
  if (!earlyScreen) earlyScreen = EarlyScreen::Open(lentWindow);
  return earlyScreen.get();
}

bool IsShown(SDL_Window* window) { return (SDL_GetWindowFlags(window) & SDL_WINDOW_SHOWN) != 0; }

// Game-area dots become the window's own through the renderer's scaling.
void MovePendingPointer(Screen& screen) {
  if (!pendingPointer || !IsShown(screen.Window())) return;
  int x = pendingPointer->x, y = pendingPointer->y;
  if (SDL_Renderer* renderer = screen.Renderer())
    SDL_RenderLogicalToWindow(renderer, static_cast<float>(pendingPointer->x), static_cast<float>(pendingPointer->y),
                              &x, &y);
  SDL_WarpMouseInWindow(screen.Window(), x, y);
  pendingPointer.reset();
}

// What the outermost modal sets up for every box shown over it. A box on a
// window of its own, before the game has one (the double-start question),
// is kept in front of the windows that come up meanwhile.
class ScreenSession {
 public:
  explicit ScreenSession(Screen& screen) : m_screen(screen), m_events(RegisterSdlEventHandler(HandleEvent)) {
    if (&screen == earlyScreen.get()) earlyScreen->StandInFront();
    UseFontOn(screen.Renderer());
    view.textInput = SDL_IsTextInputActive();
    QueueTypeAhead(std::exchange(askingPress, 0));
    // Tests make the set-up as slow as a busy machine makes it; keys pressed
    // meanwhile wait in the queue for the dialog.
    if (const long delay = Harness().dialogDelayMs) std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    ImGui_ImplSDL2_InitForSDLRenderer(screen.Window());
    // A key that ended the last box went up after it: held on here, it would repeat in this one.
    ImGui::GetIO().ClearInputKeys();
    MovePendingPointer(screen);
  }
  // What the last box left queued goes on to the game's window, in order:
  // it was typed after the key that ended the box.
  ~ScreenSession() {
    ImGui_ImplSDL2_Shutdown();
    const std::deque<QueuedInput> leftOver = std::exchange(view.input, {});
    view = ViewState{};
    // No edit box takes text now: the input method sees no key meant for the game.
    if (SDL_IsTextInputActive()) SDL_StopTextInput();
    m_screen.EndOverlay();
    for (const QueuedInput& queued : leftOver) {
      window::TellKeyPress(queued.event);
      Keep(queued.event, queued.press);
    }
  }
  ScreenSession(const ScreenSession&) = delete;
  ScreenSession& operator=(const ScreenSession&) = delete;

 private:
  Screen& m_screen;
  TurnRegistration m_events;
};

// The boxes over the screen's picture. Tests make the first picture as slow
// to make as on a busy machine.
void DrawOverlay(SDL_Renderer* renderer) {
  RenderDrawData(renderer, ImGui::GetDrawData());
  static bool slowed = false;
  if (const long delay = Harness().pictureDelayMs; delay && !std::exchange(slowed, true))
    std::this_thread::sleep_for(std::chrono::milliseconds(delay));
}

// Where the pointer rests as a box opens: a click there needs no motion before it.
void ReadPointer(Screen& screen) {
  int x = 0, y = 0;
  SDL_GetMouseState(&x, &y);
  if (SDL_GetMouseFocus() == screen.Window()) view.mouse = GameAreaPoint(screen.Renderer(), x, y);
}

void NewFrame() {
  ImGui_ImplSDL2_NewFrame();
  ImGuiIO& io = ImGui::GetIO();
  io.MousePos = view.mouse;
  std::copy(view.buttons.begin(), view.buttons.end(), io.MouseDown);
}

// The key and mouse-button presses in the input still queued.
std::vector<QueuedPress> QueuedPresses() {
  std::vector<QueuedPress> presses;
  for (const QueuedInput& queued : view.input) {
    const SDL_Event& event = queued.event;
    if (!queued.press) continue;
    const int key = event.type == SDL_KEYDOWN
                        ? VirtualKeyFromScancode(event.key.keysym.scancode, (event.key.keysym.mod & KMOD_NUM) != 0)
                        : VirtualKeyFromMouseButton(event.button.button);
    presses.push_back({key, queued.press});
  }
  return presses;
}

void Forget(DialogBox& box) {
  view.boxes.pop_back();
  view.seenFocus.erase(&box);
  view.keysPressedIn.erase(&box);
  if (view.raised == &box) view.raised = nullptr;
  for (const DialogItem& item : box.Items()) {
    view.seenRevision.erase(&item);
    view.seenCaret.erase(&item);
  }
  // The box under it takes the keyboard again: its focused item is given the focus anew.
  if (!view.boxes.empty()) view.seenFocus.erase(view.boxes.back());
}

}  // namespace

void TellOnTerminal(const DialogBox& box) {
  std::string text = box.Caption() + ":";
  for (const ItemTemplate& item : box.Layout().items)
    if (item.kind == ItemKind::Text) text += " " + item.text;
  std::erase(text, '\r');
  std::replace(text.begin(), text.end(), '\n', ' ');
  std::fprintf(stderr, "%s\n", Cp932ToUtf8(text).c_str());
}

bool CanShowDialogs() { return CurrentScreen() != nullptr; }

void SetScreen(Screen* screen) {
  ForgetScreenFont();
  gameScreen = screen;
}

void LendWindow(SDL_Window* window) {
  ForgetScreenFont();
  if (earlyScreen && earlyScreen->Window() == lentWindow) earlyScreen.reset();
  lentWindow = window;
}

SDL_Window* TakeEarlyWindow() {
  if (!earlyScreen || earlyScreen->Window() == lentWindow) return nullptr;
  ForgetScreenFont();
  // One another program destroyed goes: the game makes its own.
  if (earlyScreen->Lost()) {
    earlyScreen.reset();
    return nullptr;
  }
  SDL_Window* window = earlyScreen->Release();
  earlyScreen.reset();
  return window;
}

DialogBox* TopDialog() { return view.boxes.empty() ? nullptr : view.boxes.back(); }

unsigned DialogsEnded() { return dialogsEnded.load(); }

unsigned QuitsHeard() { return quitsHeard; }

void NoteActivation(bool active) { programActive = active; }

void KeepTypeAhead(const SDL_Event& event) { Keep(event, NumberOfPress(event)); }

void TypeAheadAfter(PressNumber press) { askingPress = press; }

bool ShowModal(DialogBox& box) {
  std::unique_ptr<ScreenSession> session;  // ended last, with what its boxes left queued
  struct EndOfModal {
    ~EndOfModal() {
      ForgetTaps(QueuedPresses());
      ++dialogsEnded;
    }
  } endOfModal;
  Screen* screen = CurrentScreen();
  if (!screen && BoxesRefused()) {
    box.Cancel();
    return false;
  }
  if (!screen) {
    // Nowhere to show it: the box takes its default rather than wait for
    // nothing, and its words go to the terminal the game was started from.
    TellOnTerminal(box);
    box.PressDefault();
    box.Cancel();
    return true;
  }
  TraceLine("Dialog opening: " + box.Caption());
  // Words the box cannot show in its own font go to the terminal as well.
  if (!EnsureGui().HasOwnFont()) TellOnTerminal(box);
  if (view.boxes.empty()) session = std::make_unique<ScreenSession>(*screen);
  view.boxes.push_back(&box);
  ReadPointer(*screen);
  bool shown = false;
  while (!box.Ended()) {
    // While the program is inactive nothing is drawn and no input is taken:
    // the box waits for the events that may make it active again.
    const bool resting = shown && !programActive;
    if (resting)
      WaitForEvent();
    else
      AdvanceInputStep();
    // A close the desktop sent before the box is first drawn ends it undrawn.
    if (!shown) window::CatchUpWithServer(screen->Window());
    ServiceTurn();
    if (BoxesRefused()) break;
    if (resting) continue;
    FeedInput(box);
    if (box.Ended()) break;
    UpdateTextInput(box);
    NewFrame();
    DrawFrame();
    if (!shown) TraceLine("Dialog drawing: " + box.Caption());
    // A close that came while the picture was made is not followed by it.
    if (!screen->Repaint(&DrawOverlay)) break;
    if (!shown) TraceLine("Dialog shown: " + box.Caption());
    shown = true;
    DoClicked(box);
    Sleep(10);
  }
  Forget(box);
  // A close cancels the box at once. One that came while the box was opening
  // (the window, the renderer, the font: up to a second on a busy machine)
  // refused it before it was drawn.
  if (!CloseHasCome()) return true;
  box.Cancel();
  return shown;
}

bool RenderDialogToSurface(DialogBox& box, SDL_Surface* target) {
  SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(target);
  if (!renderer) return false;
  EnsureGui();
  ImFontAtlas& fonts = *ImGui::GetIO().Fonts;
  fonts.SetTexID(UploadFont(renderer));
  view.boxes.push_back(&box);
  // The first frames lay the dialog out and give the focus; the last is shown.
  for (int frame = 0; frame < 3; ++frame) DrawFrame();
  SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
  SDL_RenderClear(renderer);
  RenderDrawData(renderer, ImGui::GetDrawData());
  SDL_RenderPresent(renderer);
  Forget(box);
  SDL_DestroyRenderer(renderer);  // and the atlas uploaded to it
  fonts.SetTexID(nullptr);
  return true;
}

bool PlacePointer(int x, int y) {
  Screen* screen = gameScreen ? gameScreen : earlyScreen.get();
  if (!screen && !lentWindow) return false;
  pendingPointer = POINT{x, y};
  if (screen) MovePendingPointer(*screen);
  return true;
}

}  // namespace platform::overlay

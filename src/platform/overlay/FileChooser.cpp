/*
 * Runs the player's open and save file dialogs on the overlay toolkit and turns the choice into
 * stored names. ChooseFiles builds a Chooser, whose Run lays the dialog out from the request and
 * runs it modally. Both the dialog procedure and the scripted-answer callback end in Accept or
 * AcceptSeveral. Each of those either enters a folder, refuses with a message box and gives the
 * name box the focus again, or records m_chosen and ends the dialog with IDOK. Fill rebuilds
 * m_entries and the list's rows in the same order from m_folder, so a list index picks its Entry.
 */
#include "platform/overlay/FileChooser.h"

#include <fnmatch.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/Diagnostics.h"
#include "platform/HostPath.h"
#include "platform/MessageBox.h"
#include "platform/TextCodec.h"
#include "platform/Trace.h"
#include "platform/input/VirtualKeys.h"
#include "platform/overlay/DialogBox.h"

namespace fs = std::filesystem;

namespace platform::overlay {
namespace {

// Item ids of the chooser's own controls; Command and Fill address the items by these, beside IDOK
// and IDCANCEL.
constexpr WORD kFolderText = 100, kEntryList = 101, kNameLabel = 102, kNameEdit = 103, kFilterText = 104;

struct Entry {
  std::string shown;  // CP932; folders end in a backslash
  fs::path path;
  bool folder = false;
};

// A path's name as the list shows it: the host name's CP932 form, else a lossy conversion of its
// UTF-8 bytes.
std::string Shown(const fs::path& path) {
  return HostNameToCp932(path.string()).value_or(Utf8ToCp932Lossy(path.string()));
}

// The folder line with the separator the entries end in, the backslash (a
// '/' is never the second byte of a CP932 character).
std::string ShownFolder(const fs::path& folder) {
  std::string shown = Shown(folder);
  std::replace(shown.begin(), shown.end(), '/', '\\');
  return shown;
}

// A folder without the separator it may end in, so that its parent is the folder above it.
fs::path FolderOf(const fs::path& path) {
  // Example: "/a/b/" normalizes with an empty filename and becomes "/a/b"; the root has no
  // filename but is kept as it is.
  const fs::path folder = path.lexically_normal();
  return folder.has_filename() || folder == folder.root_path() ? folder : folder.parent_path();
}

DialogTemplate ChooserTemplate(const FileChooserRequest& request) {
  DialogTemplate layout;
  layout.caption = request.title;
  layout.width = 260;
  layout.height = 190;
  layout.defaultCancels = true;
  // Only the first filter is offered: its name is shown here and Fill matches files with its
  // patterns; with no filters the line is empty.
  const std::string filter = request.filters.empty() ? std::string() : request.filters.front().name;
  layout.items = {
      {kFolderText, ItemKind::Text, {}, 10, 6, 240, 10},
      {kEntryList, ItemKind::List, {}, 10, 18, 240, 110},
      {kNameLabel, ItemKind::Text, Utf8ToCp932Lossy("ファイル名:"), 10, 135, 40, 10},
      {kNameEdit, ItemKind::Edit, request.initialName, 52, 132, 198, 13},
      {kFilterText, ItemKind::Text, filter, 10, 151, 240, 10},
      {static_cast<WORD>(IDOK), ItemKind::DefaultButton, Utf8ToCp932Lossy(request.save ? "保存(S)" : "開く(O)"), 140,
       168, 50, 14},
      {static_cast<WORD>(IDCANCEL), ItemKind::Button, Utf8ToCp932Lossy("キャンセル"), 200, 168, 50, 14},
  };
  return layout;
}

class Chooser {
 public:
  // m_request is held by reference, so the request must outlive the Chooser; ChooseFiles keeps it
  // alive for the whole Run.
  explicit Chooser(const FileChooserRequest& request) : m_request(request) {
    std::error_code error;
    m_folder = FolderOf(fs::absolute(ToHostPath(request.folder), error));
    // A folder that cannot be made absolute, or is not a directory, falls back to the process's
    // working folder.
    if (error || !fs::is_directory(m_folder, error)) m_folder = fs::current_path(error);
  }

  std::optional<std::vector<std::string>> Run() {
    RunModalDialog(
        ChooserTemplate(m_request),
        [this](HWND dialog, UINT message, WPARAM wParam, LPARAM) { return Proc(dialog, message, wParam); },
        [this](DialogBox&, const ScriptedAnswer& answer) { return Answer(answer); });
    // m_chosen is set only just before End(IDOK), so it is empty when Cancel, the close or End(0)
    // ended the dialog.
    if (m_chosen.empty()) return std::nullopt;
    std::vector<std::string> stored;
    for (const fs::path& path : m_chosen) {
      std::optional<std::string> name = FromHostPathOrRelative(path);
      // One name that cannot be stored drops the whole choice, rather than returning part of a
      // multiple selection.
      if (!name) {
        Diagnostic("file chooser: the chosen name cannot be held in CP932; nothing chosen");
        return std::nullopt;
      }
      if (TraceOn()) TraceLine("File chosen: " + *name);
      stored.push_back(std::move(*name));
    }
    return stored;
  }

 private:
  LRESULT Proc(HWND dialog, UINT message, WPARAM wParam) {
    // The box is looked up again for every message; a handle that is not a live dialog gets 0.
    m_box = DialogBox::FromHandle(dialog);
    if (!m_box) return 0;
    if (message == WM_INITDIALOG) {
      Fill();
      FocusNameBox();
    } else if (message == WM_VKEYTOITEM) {
      // BackSpace in the list goes up a folder, as in the desktop's file dialogs.
      if (LowWord(wParam) != VK_BACK) return -1;
      Leave();
      return -2;
    } else if (message == WM_CLOSE) {
      m_box->End(0);
    } else if (message == WM_COMMAND) {
      Command(LowWord(wParam), HighWord(wParam));
    }
    return 1;
  }

  void Command(WORD id, WORD code) {
    if (id == kEntryList && (code == LBN_SELCHANGE || code == LBN_DBLCLK)) {
      const DialogItem* list = m_box->Item(kEntryList);
      // The selected index points into m_entries, which Fill builds in the same order as the
      // list's rows.
      const Entry& entry = m_entries[static_cast<size_t>(list->selectedEntry)];
      if (code == LBN_DBLCLK) return Accept(entry.path);
      // A single click on a file copies its name into the name box; a folder leaves the box alone,
      // and only a double click opens either.
      if (!entry.folder) m_box->SetItemText(kNameEdit, entry.shown);
    } else if (id == IDOK && code == BN_CLICKED) {
      // Enter in the list opens its selected entry, a folder as well as a file.
      const DialogItem* list = m_box->Item(kEntryList);
      if (InList() && list->selectedEntry >= 0) return Accept(m_entries[static_cast<size_t>(list->selectedEntry)].path);
      AcceptTyped();
    } else if (id == IDCANCEL && code == BN_CLICKED) {
      m_box->End(0);
    }
  }

  void AcceptTyped() {
    const std::string typed = m_box->ItemText(kNameEdit);
    // With several files allowed, any quote makes the typed text a list of quoted names; otherwise
    // it is one name taken against m_folder. An empty box falls back to the list's selection and
    // does nothing without one.
    if (m_request.severalFiles && typed.find('"') != std::string::npos) return AcceptSeveral(m_folder, typed);
    if (!typed.empty()) return Accept(ToHostPath(typed, m_folder));
    const DialogItem* list = m_box->Item(kEntryList);
    if (list->selectedEntry >= 0) Accept(m_entries[static_cast<size_t>(list->selectedEntry)].path);
  }

  bool InList() {
    const int focus = m_box->FocusIndex();
    // Only the entry list's own focus counts, so Enter in the name box accepts the typed text even
    // while the list has a selection.
    return focus >= 0 && m_box->Items()[static_cast<size_t>(focus)].layout.id == kEntryList;
  }

  // The name box takes the focus with its whole text selected, so that typing replaces it.
  void FocusNameBox() {
    m_box->SetFocus(kNameEdit);
    m_box->SetSelection(kNameEdit, 0, static_cast<int>(m_box->ItemText(kNameEdit).size()));
  }

  bool Answer(const ScriptedAnswer& answer) {
    // Only scripted answers of kind "file" are taken; false leaves any other to the caller.
    if (answer.kind != "file") return false;
    std::error_code error;
    const size_t quote = answer.value.find('"');
    if (m_request.severalFiles && quote != std::string::npos) {
      // Text before the first quote, with trailing spaces dropped, names the folder: saves "a" "b"
      // gives folder saves and names a and b. Nothing before the quote keeps the current folder.
      std::string folder = answer.value.substr(0, quote);
      while (!folder.empty() && folder.back() == ' ') folder.pop_back();
      AcceptSeveral(folder.empty() ? m_folder : fs::absolute(ToHostPath(folder), error), answer.value.substr(quote));
    } else {
      Accept(fs::absolute(ToHostPath(answer.value), error));
    }
    return true;
  }

  // "a" "b" as typed in the name box: every file named must exist in the
  // folder itself, since the choice is returned as one folder and its names.
  void AcceptSeveral(const fs::path& folder, std::string_view quoted) {
    const fs::path base = FolderOf(folder);
    std::vector<fs::path> paths;
    // Trace for "a" "b": the quotes at 0 and 2 give a, and the search resumes at 3. The quotes at
    // 4 and 6 give b, then none is found. A quote left unclosed ends the scan, and an empty pair
    // adds nothing.
    for (size_t open = quoted.find('"'); open != std::string_view::npos; open = quoted.find('"', open)) {
      const size_t close = quoted.find('"', open + 1);
      if (close == std::string_view::npos) break;
      const std::string_view name = quoted.substr(open + 1, close - open - 1);
      if (!name.empty()) paths.push_back(ToHostPath(name, base).lexically_normal());
      open = close + 1;
    }
    std::error_code error;
    for (const fs::path& path : paths) {
      // The first name outside base, or not a regular file, stops everything with a warning, so no
      // part of the list is chosen.
      if (path.parent_path() != base || !fs::is_regular_file(path, error)) return NotFound(path);
    }
    // With no names, the dialog stays open with nothing chosen.
    if (paths.empty()) return;
    m_chosen = std::move(paths);
    m_box->End(IDOK);
  }

  void NotFound(const fs::path& path) {
    ShowMessageBox(
        Shown(path.filename()) + Utf8ToCp932Lossy("\r\nファイルが見つかりません。\r\nファイル名を確認してください。"),
        m_request.title, MB_OK | MB_ICONWARNING);
    FocusNameBox();
  }

  void Accept(fs::path path) {
    std::error_code error;
    path = path.lexically_normal();
    // A folder is entered rather than chosen, whether it came from the list, the name box or a
    // script.
    if (fs::is_directory(path, error)) return Enter(path);
    // The default extension is added only on save, to a name without one, and never when it is a
    // pattern. For example, save1 with dat becomes save1.dat, and the checks below see that name.
    if (m_request.save && !path.has_extension() && !m_request.defaultExtension.empty() &&
        m_request.defaultExtension.find('*') == std::string::npos)
      path += "." + Cp932ToUtf8(m_request.defaultExtension);
    const std::string name = Shown(path.filename());
    const bool exists = fs::exists(path, error);
    // A missing file is refused on open only when the request demands it; a save needs the folder
    // the file goes in instead.
    if (!m_request.save && m_request.mustExist && !exists) return NotFound(path);
    if (m_request.save && !fs::is_directory(path.parent_path(), error)) {
      ShowMessageBox(name + Utf8ToCp932Lossy("\r\nフォルダが見つかりません。"), m_request.title,
                     MB_OK | MB_ICONWARNING);
      return FocusNameBox();
    }
    // Saving over an existing file needs a Yes when the request asks for the prompt; No leaves the
    // dialog open as it was.
    if (m_request.save && exists && m_request.overwritePrompt &&
        ShowMessageBox(name + Utf8ToCp932Lossy(" は既に存在します。\r\n上書きしますか?"), m_request.title,
                       MB_YESNO | MB_ICONWARNING) != IDYES)
      return;
    m_chosen = {path};
    m_box->End(IDOK);
  }

  void Enter(const fs::path& folder) {
    m_folder = FolderOf(folder);
    m_box->SetItemText(kNameEdit, "");
    Fill();
  }

  // Up to the parent folder, with the folder left selected in the list.
  void Leave() {
    // At the root, or on a path with no parent, Backspace does nothing.
    if (!m_folder.has_parent_path() || m_folder == m_folder.root_path()) return;
    const fs::path left = m_folder;
    Enter(m_folder.parent_path());
    const auto found =
        std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry& entry) { return entry.path == left; });
    if (found == m_entries.end()) return;
    DialogItem* list = m_box->Item(kEntryList);
    list->selectedEntry = list->caretEntry = static_cast<int>(found - m_entries.begin());
  }

  void Fill() {
    m_entries.clear();
    // Every folder but the root starts with a ".." entry whose path is its parent, so opening it
    // goes up as Backspace does.
    if (m_folder.has_parent_path() && m_folder != m_folder.root_path())
      m_entries.push_back({"..\\", m_folder.parent_path(), true});
    std::vector<Entry> folders, files;
    // Without filters, every file matches "*".
    const std::string patterns = m_request.filters.empty() ? std::string("*") : m_request.filters.front().patterns;
    std::error_code error;
    for (const fs::directory_entry& item : fs::directory_iterator(m_folder, error)) {
      const std::string host = item.path().filename().string();
      std::optional<std::string> name = StoredEntryName(host);
      // Names the stored form cannot hold, and names beginning with a dot, are left out.
      if (!name || host.starts_with(".")) continue;
      // Folders are listed whatever the patterns, so every folder can be entered.
      if (item.is_directory(error)) {
        folders.push_back({*name + "\\", item.path(), true});
      } else if (MatchesPatterns(*name, patterns)) {
        files.push_back({*name, item.path(), false});
      }
    }
    // Folders come before files, each group ordered by the bytes of its shown text.
    auto byName = [](const Entry& a, const Entry& b) { return a.shown < b.shown; };
    std::sort(folders.begin(), folders.end(), byName);
    std::sort(files.begin(), files.end(), byName);
    m_entries.insert(m_entries.end(), folders.begin(), folders.end());
    m_entries.insert(m_entries.end(), files.begin(), files.end());
    DialogItem* list = m_box->Item(kEntryList);
    list->entries.clear();
    for (const Entry& entry : m_entries) list->entries.push_back(entry.shown);
    // A fresh list starts with no selection and no caret.
    list->selectedEntry = list->caretEntry = -1;
    m_box->SetItemText(kFolderText, ShownFolder(m_folder));
  }

  const FileChooserRequest& m_request;
  DialogBox* m_box = nullptr;
  fs::path m_folder;
  std::vector<Entry> m_entries;
  std::vector<fs::path> m_chosen;
};

}  // namespace

// Each ';'-separated pattern is converted to UTF-8 and matched case-folded with fnmatch; the first
// match wins. "*.sav;*.dat" tries *.sav, then *.dat up to the end. The <= bound keeps the piece
// after the last ';' in play. Empty pieces, and an empty pattern string, match nothing.
bool MatchesPatterns(std::string_view name, std::string_view patterns) {
  const std::string subject = Cp932ToUtf8(name);
  for (size_t start = 0; start <= patterns.size();) {
    const size_t end = std::min(patterns.find(';', start), patterns.size());
    const std::string pattern = Cp932ToUtf8(patterns.substr(start, end - start));
    if (!pattern.empty() && fnmatch(pattern.c_str(), subject.c_str(), FNM_CASEFOLD) == 0) return true;
    start = end + 1;
  }
  return false;
}

std::optional<std::vector<std::string>> ChooseFiles(const FileChooserRequest& request) {
  return Chooser(request).Run();
}

}  // namespace platform::overlay

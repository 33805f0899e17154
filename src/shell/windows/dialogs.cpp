/*
 * Builds the system's folder and save dialogs and returns the chosen path as UTF-8. Both pickers
 * follow one order: newDialog creates and configures the object, startIn sets the opening folder,
 * and runDialog blocks in Show and reads the result. COM must already be initialised on the
 * calling thread, since the dialogs come from CoCreateInstance.
 */
#include "shell/windows/dialogs.h"

#include <shobjidl.h>

#include <vector>

#include "shell/windows/com.h"

namespace ovk::winshell {

namespace {

Error dialogError(std::string_view what, HRESULT hr) {
  return Error(std::string(what) + ": " + platform::win::systemMessage(static_cast<unsigned long>(hr)));
}

// The start folder is only a wish: when the path is empty or can't be resolved, the dialog opens
// where it would by itself.
void startIn(IFileDialog* dialog, const std::string& directory) {
  if (directory.empty()) return;
  ComRef<IShellItem> folder;
  if (SUCCEEDED(::SHCreateItemFromParsingName(platform::win::toWide(directory).c_str(), nullptr, IID_IShellItem,
                                              reinterpret_cast<void**>(folder.put())))) {
    dialog->SetFolder(folder.get());
  }
}

Result<std::string> runDialog(IFileDialog* dialog, HWND owner) {
  HRESULT hr = dialog->Show(owner);
  // Show reports a cancel as a failure code, so it is sorted out before the general test and
  // becomes an empty path.
  if (hr == HRESULT_FROM_WIN32(ERROR_CANCELLED)) return std::string();
  if (FAILED(hr)) return dialogError("IFileDialog::Show", hr);
  ComRef<IShellItem> item;
  if (FAILED(hr = dialog->GetResult(item.put()))) return dialogError("IFileDialog::GetResult", hr);
  CoString path;
  // This asks for a file system path, which a purely virtual item lacks; both pickers set
  // FOS_FORCEFILESYSTEM so that such items can't be chosen.
  if (FAILED(hr = item->GetDisplayName(SIGDN_FILESYSPATH, path.put()))) {
    return dialogError("IShellItem::GetDisplayName", hr);
  }
  return platform::win::toUtf8(path.view());
}

// A new dialog of the class: `flags` added to its own options, and its title
// when one is given.
template <typename T>
Result<ComRef<T>> newDialog(const CLSID& cls, const IID& iid, FILEOPENDIALOGOPTIONS flags, const std::string& title) {
  ComRef<T> dialog;
  HRESULT hr = ::CoCreateInstance(cls, nullptr, CLSCTX_INPROC_SERVER, iid, reinterpret_cast<void**>(dialog.put()));
  if (FAILED(hr)) return dialogError("CoCreateInstance(FileDialog)", hr);
  FILEOPENDIALOGOPTIONS own = 0;
  // SetOptions replaces the whole set, so the class's defaults are read first and kept.
  dialog->GetOptions(&own);
  dialog->SetOptions(own | flags);
  if (!title.empty()) dialog->SetTitle(platform::win::toWide(title).c_str());
  return dialog;
}

}  // namespace

Result<std::string> pickFolder(HWND owner, const shell::FolderDialogOptions& options) {
  auto dialog = newDialog<IFileOpenDialog>(CLSID_FileOpenDialog, IID_IFileOpenDialog,
                                           FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST | FOS_NOCHANGEDIR,
                                           options.title);
  if (!dialog) return dialog.error();
  // A borrowed pointer, valid as long as the local dialog holds its reference.
  IFileOpenDialog* d = dialog->get();
  startIn(d, options.defaultDirectory);
  return runDialog(d, owner);
}

Result<std::string> pickSaveFile(HWND owner, const shell::SaveDialogOptions& options) {
  auto dialog = newDialog<IFileSaveDialog>(CLSID_FileSaveDialog, IID_IFileSaveDialog,
                                           FOS_OVERWRITEPROMPT | FOS_FORCEFILESYSTEM | FOS_NOCHANGEDIR, options.title);
  if (!dialog) return dialog.error();
  IFileSaveDialog* d = dialog->get();
  // The filter texts live until the dialog has taken them.
  std::vector<std::wstring> texts;
  // Name and pattern go in as pairs, so names sit at even indexes and patterns at odd ones.
  for (const auto& f : options.filters) {
    texts.push_back(platform::win::toWide(f.name));
    texts.push_back(platform::win::toWide(f.pattern));
  }
  std::vector<COMDLG_FILTERSPEC> specs;
  // Specs are built only once texts is complete: they keep raw pointers into its strings, which a
  // growing vector could move.
  for (std::size_t i = 0; i + 1 < texts.size(); i += 2) specs.push_back({texts[i].c_str(), texts[i + 1].c_str()});
  if (!specs.empty()) {
    d->SetFileTypes(static_cast<UINT>(specs.size()), specs.data());
    // "*.zip" -> "zip": the extension added to a name typed without one.
    const std::wstring& first = texts[1];
    auto dot = first.rfind(L'.');
    // A wildcard after the last dot means there is no fixed extension: "*.*" has its dot at 1 and
    // a star at 2, so no default is set.
    if (dot != std::wstring::npos && first.find_first_of(L"*?", dot) == std::wstring::npos) {
      d->SetDefaultExtension(first.substr(dot + 1).c_str());
    }
  }
  if (!options.defaultFilename.empty()) d->SetFileName(platform::win::toWide(options.defaultFilename).c_str());
  startIn(d, options.defaultDirectory);
  return runDialog(d, owner);
}

}  // namespace ovk::winshell

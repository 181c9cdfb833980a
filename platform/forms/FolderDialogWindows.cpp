// SPDX-License-Identifier: GPL-3.0-or-later
// The folder chooser on Windows: the system's own (the common item dialog),
// which speaks the system's language and offers Quick Access, network places
// and cloud folders.
#include "FolderDialog.h"

#include "Controls.h"
#include "Finally.h"
#include "WideNames.h"

#include <QGuiApplication>
#include <QWidget>

#include <shobjidl.h>
#include <windows.h>

namespace {

// Releases the COM object it holds as it goes.
template <class Interface>
class Held {
public:
  Held() = default;
  ~Held() {
    if (object_) object_->Release();
  }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  Interface* operator->() const { return object_; }
  Interface* get() const { return object_; }
  Interface** out() { return &object_; }

private:
  Interface* object_ = nullptr;
};

// Opens the chooser at the typed folder, made full, since the system parses
// no relative path; where it names no folder the system chooses.
void OpenAt(IFileOpenDialog& dialog, const std::string& start) {
  std::wstring typed = Widen(start);
  if (typed.empty()) return;
  DWORD needed = GetFullPathNameW(typed.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return;
  std::wstring full(needed, L'\0');
  full.resize(GetFullPathNameW(typed.c_str(), needed, full.data(), nullptr));
  Held<IShellItem> folder;
  if (SUCCEEDED(SHCreateItemFromParsingName(full.c_str(), nullptr, IID_PPV_ARGS(folder.out()))))
    dialog.SetFolder(folder.get());
}

// The window that owns the chooser: the owner's top-level window, where it
// is a window of the system's (not on an offscreen platform).
HWND OwnerWindow(const TControl& owner) {
  if (QGuiApplication::platformName() != QLatin1String("windows")) return nullptr;
  return reinterpret_cast<HWND>(owner.Widget()->window()->winId());
}

}  // namespace

std::string SelectDirectory(const TControl& owner, const std::string& caption, const std::string& start) {
  // Qt has made this thread a single-threaded apartment already; this only
  // counts one more use of it.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  Finally uninitialize([com] {
    if (SUCCEEDED(com)) CoUninitialize();
  });
  Held<IFileOpenDialog> dialog;
  if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(dialog.out()))))
    return {};
  FILEOPENDIALOGOPTIONS options = 0;
  dialog->GetOptions(&options);
  dialog->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST | FOS_NOCHANGEDIR |
                     FOS_DONTADDTORECENT);
  dialog->SetTitle(Widen(caption).c_str());
  OpenAt(*dialog.get(), start);
  if (dialog->Show(OwnerWindow(owner)) != S_OK) return {};
  Held<IShellItem> chosen;
  if (FAILED(dialog->GetResult(chosen.out()))) return {};
  PWSTR path = nullptr;
  if (FAILED(chosen->GetDisplayName(SIGDN_FILESYSPATH, &path))) return {};
  std::string folder = Narrow(path);
  CoTaskMemFree(path);
  return folder;
}

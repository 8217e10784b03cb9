// The application identity on Windows: icon files, the explicit AppUserModelID of the process and a
// Start-menu shortcut carrying the same id, so toasts show the program's name and icon.
#include <windows.h>
#include <objbase.h>
#include <oleauto.h>
#include <propidl.h>
#include <propkey.h>
#include <propsys.h>
#include <shobjidl.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/environment.hpp"
#include "platform/notifications.hpp"
#include "platform/windows/win_text.hpp"

namespace vantora {
namespace {

namespace fs = std::filesystem;

// The cast keeps the HRESULT's bits (E_POINTER goes in as 0x80004003), so COM failures share the
// text lookup of Win32 codes.
std::string com_error(HRESULT result) { return win::error_text(static_cast<DWORD>(result)); }

// Releases a COM pointer on every way out.
template <class T>
struct ComRef {
  // Holds exactly one reference, the one a COM call stores through this pointer's address; null
  // until then, so a failed call leaves nothing to release. A copy would release the same
  // reference twice.
  T* ptr = nullptr;
  ComRef() = default;
  ComRef(const ComRef&) = delete;
  ComRef& operator=(const ComRef&) = delete;
  ~ComRef() {
    if (ptr != nullptr) ptr->Release();
  }
};

// Balances a successful CoInitializeEx (S_FALSE included) with one CoUninitialize.
struct ComApartment {
  // RPC_E_CHANGED_MODE, for a thread already in the other apartment model, counts as a failure: it
  // is not balanced, and save_shortcut returns it.
  HRESULT result = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  ComApartment() = default;
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;
  ~ComApartment() {
    if (SUCCEEDED(result)) CoUninitialize();
  }
};

// The id as a VT_BSTR property value; the caller clears it.
PROPVARIANT app_id_propvariant(std::string_view app_id) {
  const std::wstring wide = win::widen(app_id);
  PROPVARIANT value;
  PropVariantInit(&value);
  value.vt = VT_BSTR;
  value.bstrVal = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
  // An empty id still gets an allocated string, so null here means only that memory ran out.
  if (value.bstrVal == nullptr) {
    std::fputs("allocation failed\n", stderr);
    std::abort();
  }
  return value;
}

class WindowsIdentityPlatform final : public IdentityPlatform {
 public:
  Status write_file(const fs::path& file, std::string_view bytes) override {
    // CREATE_ALWAYS empties an existing file at once, so a write that fails afterwards has already
    // lost the old content. Folders are not created: a missing parent is an error.
    HANDLE handle = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return Error{win::error_text(GetLastError())};
    DWORD written = 0;
    const BOOL ok = WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    // Taken before CloseHandle, which may overwrite the thread's last error.
    const DWORD error = GetLastError();
    CloseHandle(handle);
    if (!ok || written != bytes.size()) return Error{win::error_text(error)};
    return {};
  }

  std::optional<fs::path> start_menu_root() override {
    std::optional<std::string> app_data = environment_variable("APPDATA");
    // An empty root would turn the shortcut's path into one relative to the current folder, so it
    // counts as missing.
    if (!app_data || app_data->empty()) return std::nullopt;
    return fs::path(win::widen(*app_data));
  }

  fs::path shortcut_relative_path(std::string_view, std::string_view name) override {
    return fs::path(win::widen("Microsoft/Windows/Start Menu/Programs/" + std::string(name) + ".lnk"));
  }

  Result<fs::path> current_executable() override {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
      const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
      if (length == 0) return Error{win::error_text(GetLastError())};
      // A cut-off path returns the full buffer size, so only a smaller length is complete: 259
      // characters fit the first 260, while 260 need another round with 520.
      if (length < buffer.size()) {
        buffer.resize(length);
        return fs::path(buffer);
      }
      buffer.resize(buffer.size() * 2);
    }
  }

  Status save_shortcut(const ShortcutSpec& shortcut) override {
    // Declared before the COM pointers so that it is destroyed after them: each interface must be
    // released before CoUninitialize runs.
    ComApartment apartment;
    if (FAILED(apartment.result)) return Error{com_error(apartment.result)};
    const std::wstring app_id = win::widen(shortcut.app_id);
    // The process takes the same id that is stored in the shortcut below; Windows ties the two
    // together by it, so both must come from `shortcut.app_id`.
    if (HRESULT r = SetCurrentProcessExplicitAppUserModelID(app_id.c_str()); FAILED(r)) return Error{com_error(r)};

    ComRef<IShellLinkW> link;
    HRESULT r = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                 reinterpret_cast<void**>(&link.ptr));
    // A success code with a null pointer is reported as E_POINTER, since the text of a success
    // code would not describe a failure.
    if (FAILED(r) || link.ptr == nullptr) return Error{com_error(FAILED(r) ? r : E_POINTER)};
    if (r = link.ptr->SetPath(shortcut.target.c_str()); FAILED(r)) return Error{com_error(r)};
    if (r = link.ptr->SetIconLocation(shortcut.icon_ico.c_str(), 0); FAILED(r)) return Error{com_error(r)};

    ComRef<IPropertyStore> properties;
    r = link.ptr->QueryInterface(IID_IPropertyStore, reinterpret_cast<void**>(&properties.ptr));
    if (FAILED(r) || properties.ptr == nullptr) return Error{com_error(FAILED(r) ? r : E_POINTER)};
    PROPVARIANT value = app_id_propvariant(shortcut.app_id);
    r = properties.ptr->SetValue(PKEY_AppUserModel_ID, value);
    // Cleared before the result is checked, so the id's string is freed on the failure path too.
    PropVariantClear(&value);
    if (FAILED(r)) return Error{com_error(r)};
    // SetValue and Commit change only the link object in memory; the id reaches the disk with
    // Save, which therefore has to come last.
    if (r = properties.ptr->Commit(); FAILED(r)) return Error{com_error(r)};

    ComRef<IPersistFile> file;
    r = link.ptr->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file.ptr));
    if (FAILED(r) || file.ptr == nullptr) return Error{com_error(FAILED(r) ? r : E_POINTER)};
    if (r = file.ptr->Save(shortcut.file.c_str(), TRUE); FAILED(r)) return Error{com_error(r)};
    return {};
  }
};

}  // namespace

std::unique_ptr<IdentityPlatform> make_identity_platform() { return std::make_unique<WindowsIdentityPlatform>(); }

}  // namespace vantora

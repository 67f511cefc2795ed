/*
 * Lists the entries of the user's Recycle Bin and puts a chosen one back, both through the shell's
 * COM folder. Each call starts COM, binds the bin and walks its entries, handing them to a lambda
 * that rebuilds origin and deletion time from the "$I" record or, failing that, from the shell's
 * own details. The listing collects the results; the undelete uses the same reading to recognise
 * the wanted entry before running its restore command. No state is kept between calls, so a listed
 * item is matched afresh. Outside Windows both calls only report failure.
 */
#include "platform/recycle_bin_items.hpp"

#ifdef _WIN32
#include <windows.h>

#include <objbase.h>
#include <oleauto.h>
#include <shlobj.h>
#include <shlwapi.h>
#include <shobjidl.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#endif

namespace clearvane {

#ifdef _WIN32
namespace {

namespace fs = std::filesystem;

// FILETIME ticks (100 ns since 1601) of the Unix epoch.
constexpr std::int64_t FILETIME_UNIX_EPOCH = 116444736000000000LL;

// Holds COM open on the calling thread for one scope. It must be declared before any ComPtr in
// that scope: locals are destroyed in reverse order, so the interfaces are released while COM is
// still running.
class ComScope {
  public:
    ComScope()
        : result_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)) {}
    ~ComScope() {
        // Every successful CoInitializeEx needs one CoUninitialize, including S_FALSE for a thread
        // that had COM already. RPC_E_CHANGED_MODE is a failure code that added no reference, so
        // nothing may be given back for it.
        if (SUCCEEDED(result_)) CoUninitialize();
    }
    // A thread that already runs COM in another mode can still use it.
    bool usable() const { return SUCCEEDED(result_) || result_ == RPC_E_CHANGED_MODE; }
    HRESULT result() const { return result_; }

  private:
    HRESULT result_;
};

// Owns one COM reference and releases it at the end of the scope. Copying is deleted because a
// copy would release the same reference twice.
template <typename T>
class ComPtr {
  public:
    ComPtr() = default;
    ~ComPtr() {
        if (ptr_ != nullptr) ptr_->Release();
    }
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;
    T* operator->() const { return ptr_; }
    T* get() const { return ptr_; }
    // Hands the raw slot to a call that fills it with a reference already counted for the caller.
    // A pointer held before is not released here, so use this only while the ComPtr is still
    // empty.
    T** put() { return &ptr_; }
    void** put_void() { return reinterpret_cast<void**>(&ptr_); }

  private:
    T* ptr_ = nullptr;
};

// Owns an item id that the shell allocated with the COM task allocator. CoTaskMemFree accepts
// null, so an id that was never filled needs no test.
class ChildId {
  public:
    ~ChildId() { CoTaskMemFree(id_); }
    PITEMID_CHILD* put() { return &id_; }
    PCUITEMID_CHILD get() const { return id_; }
    void reset() {
        CoTaskMemFree(id_);
        id_ = nullptr;
    }

  private:
    PITEMID_CHILD id_ = nullptr;
};

std::string hresult_text(const char* what, HRESULT result) {
    char code[16];
    // The code is printed as eight hex digits, as in "SHGetDesktopFolder failed (0x80004005)"; ten
    // characters and the terminator fit the buffer of 16.
    std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(result));
    return std::string(what) + " failed (" + code + ")";
}

std::string to_utf8(const std::wstring& wide) {
    if (wide.empty()) return {};
    // The first call only measures, the second writes. Because the length is passed explicitly, no
    // terminator is counted in the size. Empty text has to leave earlier, since the function
    // rejects a length of 0.
    const int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                         nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), size,
                        nullptr, nullptr);
    return out;
}

// Returns an empty string on any failure, which callers treat as "no name". StrRetToStrW turns
// whichever form the STRRET holds into one allocated string, and that string must be freed here
// after copying.
std::wstring display_name(IShellFolder2* folder, PCUITEMID_CHILD child, SHGDNF flags) {
    STRRET name{};
    if (FAILED(folder->GetDisplayNameOf(child, flags, &name))) return {};
    LPWSTR text = nullptr;
    if (FAILED(StrRetToStrW(&name, child, &text)) || text == nullptr) return {};
    std::wstring out(text);
    CoTaskMemFree(text);
    return out;
}

// The Recycle Bin keeps "$I..." beside every "$R..." entry: a version, the size, the
// deletion time (FILETIME, UTC) and the original path (fixed 260 characters in
// version 1, counted in version 2).
bool read_deletion_record(const fs::path& stored, RecycleBinItem& item) {
    // The record's name differs from the stored one in its second character only: "$RAB12C.txt" is
    // described by "$IAB12C.txt" in the same folder. A name that is just "$R" has nothing to pair
    // and is refused.
    const std::wstring name = stored.filename().wstring();
    if (name.size() < 3 || name.compare(0, 2, L"$R") != 0) return false;
    const fs::path record = stored.parent_path() / (L"$I" + name.substr(2));
    std::ifstream in(record, std::ios::binary);
    std::int64_t version = 0;
    std::int64_t size = 0;
    std::int64_t filetime = 0;
    if (!in.read(reinterpret_cast<char*>(&version), 8) ||
        !in.read(reinterpret_cast<char*>(&size), 8) ||
        !in.read(reinterpret_cast<char*>(&filetime), 8)) {
        return false;
    }
    // Version 1 has no count, so the fixed 260 stays; version 2 overwrites it with the stored
    // count. The count comes from a file, so it is limited to 1 to 32768 before it sizes the
    // buffer.
    std::uint32_t length = 260;
    if (version == 2 && !in.read(reinterpret_cast<char*>(&length), 4)) return false;
    if (version != 1 && version != 2) return false;
    if (length == 0 || length > 32768) return false;
    std::wstring path(length, L'\0');
    // The count is in UTF-16 units of two bytes, so 260 units need 520 bytes. A shorter file fails
    // the read and the record is rejected.
    if (!in.read(reinterpret_cast<char*>(path.data()), static_cast<std::streamsize>(length * 2))) {
        return false;
    }
    // Drops the terminator and the padding after it, which would otherwise become part of the path
    // and make comparisons fail.
    path.resize(std::wcslen(path.c_str()));
    if (path.empty()) return false;
    // The item is written only after every check has passed, so a false return leaves it untouched
    // for read_shell_details. The time drops the epoch offset and then goes from 100 ns ticks to
    // whole seconds: 116444736020000000 becomes 2.
    item.original = fs::path(path);
    item.deleted_at = (filetime - FILETIME_UNIX_EPOCH) / 10000000LL;
    return true;
}

// The original folder and time as the shell folder reports them, when no "$I" record
// can be read (the name is then the display name, which may hide an extension).
void read_shell_details(IShellFolder2* folder, PCUITEMID_CHILD child, RecycleBinItem& item) {
    static const SHCOLUMNID DISPLACED_FROM = {
        {0x9b174b33, 0x40ff, 0x11d2, {0xa2, 0x7e, 0x00, 0xc0, 0x4f, 0xc3, 0x08, 0x71}}, 2};
    static const SHCOLUMNID DISPLACED_DATE = {
        {0x9b174b33, 0x40ff, 0x11d2, {0xa2, 0x7e, 0x00, 0xc0, 0x4f, 0xc3, 0x08, 0x71}}, 3};
    VARIANT value;
    VariantInit(&value);
    std::wstring origin;
    if (SUCCEEDED(folder->GetDetailsEx(child, &DISPLACED_FROM, &value)) && value.vt == VT_BSTR &&
        value.bstrVal != nullptr) {
        origin = value.bstrVal;
    }
    // Frees the string and resets the variant to empty, which lets the same variable receive the
    // date below.
    VariantClear(&value);
    if (origin.empty()) {
        // Shells without the property still show the folder in the "Original Location" column.
        SHELLDETAILS details{};
        if (SUCCEEDED(folder->GetDetailsOf(child, 1, &details))) {
            LPWSTR text = nullptr;
            if (SUCCEEDED(StrRetToStrW(&details.str, child, &text)) && text != nullptr) {
                origin = text;
                CoTaskMemFree(text);
            }
        }
    }
    if (!origin.empty()) {
        item.original = fs::path(origin) / display_name(folder, child, SHGDN_INFOLDER);
    }
    // Without a usable date deleted_at stays empty, and the entry can still be listed.
    if (SUCCEEDED(folder->GetDetailsEx(child, &DISPLACED_DATE, &value)) && value.vt == VT_DATE) {
        SYSTEMTIME system{};
        FILETIME file{};
        if (VariantTimeToSystemTime(value.date, &system) && SystemTimeToFileTime(&system, &file)) {
            // The two halves are joined by shifting the high one up 32 bits: high 1 and low 5 give
            // 4294967301. The cast has to come before the shift, which would otherwise be done in
            // 32 bits.
            const std::int64_t ticks =
                (static_cast<std::int64_t>(file.dwHighDateTime) << 32) | file.dwLowDateTime;
            item.deleted_at = (ticks - FILETIME_UNIX_EPOCH) / 10000000LL;
        }
    }
    VariantClear(&value);
}

// Finds the bin's location and binds it from the desktop folder, the root of the shell's
// namespace. On failure `error` names the step that failed. The location list is freed right after
// binding, whether or not that worked.
bool open_recycle_bin(ComPtr<IShellFolder2>& bin, std::string& error) {
    ComPtr<IShellFolder> desktop;
    HRESULT result = SHGetDesktopFolder(desktop.put());
    if (FAILED(result)) {
        error = hresult_text("SHGetDesktopFolder", result);
        return false;
    }
    PIDLIST_ABSOLUTE location = nullptr;
    result = SHGetSpecialFolderLocation(nullptr, CSIDL_BITBUCKET, &location);
    if (FAILED(result)) {
        error = hresult_text("Finding the Recycle Bin", result);
        return false;
    }
    result = desktop->BindToObject(location, nullptr, IID_IShellFolder2, bin.put_void());
    CoTaskMemFree(location);
    if (FAILED(result)) {
        error = hresult_text("Opening the Recycle Bin", result);
        return false;
    }
    return true;
}

// Calls `visit(folder, child, parsing name)` for every entry until it returns true.
template <typename Visit>
bool for_each_entry(IShellFolder2* bin, std::string& error, Visit visit) {
    ComPtr<IEnumIDList> entries;
    const HRESULT result = bin->EnumObjects(
        nullptr, SHCONTF_FOLDERS | SHCONTF_NONFOLDERS | SHCONTF_INCLUDEHIDDEN, entries.put());
    if (FAILED(result)) {
        error = hresult_text("Listing the Recycle Bin", result);
        return false;
    }
    if (entries.get() == nullptr) return true;  // S_FALSE: nothing to list
    for (;;) {
        // A fresh owner for each round frees the id when the round ends, so `visit` may use
        // `child` only during its call and must not keep it.
        ChildId child;
        ULONG fetched = 0;
        if (entries->Next(1, child.put(), &fetched) != S_OK || fetched == 0) break;
        const std::wstring parsing = display_name(bin, child.get(), SHGDN_FORPARSING);
        if (visit(bin, child.get(), parsing)) break;
    }
    return true;
}

}  // namespace

RecycleBinListing list_recycle_bin_items() {
    RecycleBinListing listing;
    ComScope com;
    if (!com.usable()) {
        listing.error_text = hresult_text("Starting COM", com.result());
        return listing;
    }
    ComPtr<IShellFolder2> bin;
    if (!open_recycle_bin(bin, listing.error_text)) return listing;
    listing.ok = for_each_entry(
        bin.get(), listing.error_text,
        [&](IShellFolder2* folder, PCUITEMID_CHILD child, const std::wstring& parsing) {
            RecycleBinItem item;
            item.id = to_utf8(parsing);
            // The record is preferred because it holds the full original path, while the shell's
            // display name may lack an extension.
            if (!read_deletion_record(fs::path(parsing), item)) {
                read_shell_details(folder, child, item);
            }
            // An entry without origin or id is left out, as it could be neither restored to a
            // known place nor found again.
            if (!item.original.empty() && !item.id.empty()) {
                listing.items.push_back(std::move(item));
            }
            // False keeps the walk going, so the listing reaches the remaining entries.
            return false;
        });
    return listing;
}

// The restore command of a Recycle Bin entry's menu, as the offset InvokeCommand takes, or
// nothing. The command is found by its canonical verb "undelete"; a shell that names no
// verbs at all (Wine's) is read by the command's text "Restore" instead. Never by position:
// the same menu holds the command that deletes the entry for good.
std::optional<UINT> restore_command_offset(IContextMenu* menu) {
    // Ids start at 1 so that an id of 0, usual for separators, can be told from a command. The
    // offset is the id minus this base: id 20 gives offset 19.
    constexpr UINT first_id = 1;
    HMENU popup = CreatePopupMenu();
    if (popup == nullptr) return std::nullopt;
    std::optional<UINT> found;
    if (SUCCEEDED(menu->QueryContextMenu(popup, 0, first_id, 0x7FFF, CMF_NORMAL))) {
        bool any_verb = false;
        std::optional<UINT> by_text;
        const int count = GetMenuItemCount(popup);
        for (int i = 0; i < count && !found; ++i) {
            const UINT id = GetMenuItemID(popup, i);
            if (id == static_cast<UINT>(-1) || id < first_id) continue;
            const UINT offset = id - first_id;
            wchar_t verb[64] = L"";
            if (SUCCEEDED(menu->GetCommandString(offset, GCS_VERBW, nullptr,
                                                 reinterpret_cast<LPSTR>(verb), 64))) {
                any_verb = any_verb || verb[0] != L'\0';
                if (_wcsicmp(verb, L"undelete") == 0) found = offset;
                // An item that answered the verb query is judged by its verb alone; its label is
                // never looked at.
                continue;
            }
            wchar_t label[64] = L"";
            GetMenuStringW(popup, static_cast<UINT>(i), label, 64, MF_BYPOSITION);
            std::wstring text;
            // Menu labels mark their access key with "&", so "&Restore" has to become "Restore"
            // before it is compared.
            for (const wchar_t* c = label; *c != L'\0'; ++c) {
                if (*c != L'&') text += *c;
            }
            if (_wcsicmp(text.c_str(), L"Restore") == 0) by_text = offset;
        }
        // The label counts only if not one item gave a verb. With verbs present but no "undelete"
        // among them the result stays empty.
        if (!found && !any_verb) found = by_text;
    }
    DestroyMenu(popup);
    return found;
}

// Walks the bin until id, origin and time all match `wanted`, then invokes the restore command on
// that entry. The walk ends there, whether the command succeeds or fails.
RecycleBinUndelete undelete_recycle_bin_item(const RecycleBinItem& wanted) {
    RecycleBinUndelete outcome;
    ComScope com;
    if (!com.usable()) {
        outcome.error_text = hresult_text("Starting COM", com.result());
        return outcome;
    }
    ComPtr<IShellFolder2> bin;
    if (!open_recycle_bin(bin, outcome.error_text)) return outcome;
    bool found = false;
    const bool listed = for_each_entry(
        bin.get(), outcome.error_text,
        [&](IShellFolder2* folder, PCUITEMID_CHILD child, const std::wstring& parsing) {
            if (to_utf8(parsing) != wanted.id) return false;
            RecycleBinItem item;
            if (!read_deletion_record(fs::path(parsing), item))
                read_shell_details(folder, child, item);
            // Both sides were read by the same two functions, so an unchanged entry compares
            // equal, and two missing times count as equal too. A mismatch moves on to the next
            // entry.
            if (item.original != wanted.original || item.deleted_at != wanted.deleted_at) {
                return false;
            }
            found = true;
            ComPtr<IContextMenu> menu;
            PCUITEMID_CHILD children[] = {child};
            HRESULT result = folder->GetUIObjectOf(nullptr, 1, children, IID_IContextMenu, nullptr,
                                                   menu.put_void());
            if (FAILED(result)) {
                outcome.error_text = hresult_text("Asking the Recycle Bin for the entry", result);
                return true;
            }
            CMINVOKECOMMANDINFO command{};
            command.cbSize = sizeof command;
            const std::optional<UINT> offset = restore_command_offset(menu.get());
            // lpVerb takes either a string or a menu offset packed into the pointer value, which
            // is what MAKEINTRESOURCEA makes. With no offset found, the verb is passed by name.
            command.lpVerb = offset ? MAKEINTRESOURCEA(*offset) : "undelete";
            command.nShow = SW_SHOWNORMAL;
            result = menu->InvokeCommand(&command);
            if (FAILED(result)) {
                outcome.error_text = hresult_text("The Recycle Bin's restore command", result);
                return true;
            }
            outcome.ok = true;
            return true;
        });
    // Set only after a complete walk without a match. If listing failed, or the entry was found
    // and its command failed, error_text already holds the more exact reason.
    if (listed && !found) outcome.error_text = "the entry is no longer in the Recycle Bin";
    return outcome;
}
#else
RecycleBinListing list_recycle_bin_items() {
    RecycleBinListing listing;
    listing.error_text = "the Windows Recycle Bin is not available on this system";
    return listing;
}

RecycleBinUndelete undelete_recycle_bin_item(const RecycleBinItem& /*item*/) {
    return {false, "the Windows Recycle Bin is not available on this system"};
}
#endif

}  // namespace clearvane

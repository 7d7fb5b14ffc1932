// ShellExecuteA as the program calls it, caught in the test program's import table and passed on
// to the shell (whose browser is the recorder while a BrowserRecorder exists). The program's code
// is linked into the test program, so its calls go through that table.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace tarnwerk::test
{

// Keeps the arguments of one intercepted call, while the spy below swaps a single import table
// entry for its own function. The constructor finds and replaces the entry, each call through it
// is recorded and then forwarded, and the destructor puts the real address back. The static
// pointer to the spy links the plain callback to the object holding the records.
struct ShellCall
{
    HWND owner;
    bool verbNull;
    std::string verb;
    std::string file;
    bool parametersNull;
    bool directoryNull;
    int show;
};

class ShellExecuteSpy
{
public:
    using Function = HINSTANCE(WINAPI*)(HWND, LPCSTR, LPCSTR, LPCSTR, LPCSTR, INT);

    ShellExecuteSpy()
    {
        real_ = reinterpret_cast<Function>(
            reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("shell32.dll"), "ShellExecuteA")));
        // Stays null when the program imports no such function; nothing is patched then and
        // Installed() returns false.
        slot_ = FindImport(real_);
        if (slot_)
        {
            Patch(reinterpret_cast<void*>(&ShellExecuteSpy::Record));
            current_ = this;
        }
    }
    ~ShellExecuteSpy()
    {
        if (slot_)
            Patch(reinterpret_cast<void*>(real_));
        current_ = nullptr;
    }
    ShellExecuteSpy(const ShellExecuteSpy&) = delete;
    ShellExecuteSpy& operator=(const ShellExecuteSpy&) = delete;

    bool Installed() const { return slot_ != nullptr; }
    const std::vector<ShellCall>& Calls() const { return calls_; }

private:
    static HINSTANCE WINAPI Record(HWND owner, LPCSTR verb, LPCSTR file, LPCSTR parameters, LPCSTR directory, INT show)
    {
        // The strings are copied, so a record outlives the caller's buffers. A null verb is stored
        // as "" with verbNull true, which keeps it distinct from an empty verb; a null file also
        // becomes "", but without a flag.
        current_->calls_.push_back(ShellCall{owner, verb == nullptr, verb ? verb : "", file ? file : "",
                                             parameters == nullptr, directory == nullptr, show});
        // real_ holds the function's own address, so this call bypasses the patched entry and does
        // not come back here.
        return current_->real_(owner, verb, file, parameters, directory, show);
    }

    // The import table entry of the program that holds `function`.
    static void** FindImport(Function function)
    {
        auto* base = reinterpret_cast<BYTE*>(GetModuleHandleA(nullptr));
        auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
        auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
        const IMAGE_DATA_DIRECTORY& directory = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
        if (directory.VirtualAddress == 0)
            return nullptr;
        for (auto* import = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + directory.VirtualAddress);
             import->Name != 0; ++import)
        {
            if (lstrcmpiA(reinterpret_cast<const char*>(base + import->Name), "shell32.dll") != 0)
                continue;
            // The loader has filled FirstThunk with resolved addresses, so the entry is found by
            // comparing addresses, not names; a zero entry ends the table.
            for (auto* thunk = reinterpret_cast<IMAGE_THUNK_DATA*>(base + import->FirstThunk); thunk->u1.Function;
                 ++thunk)
                if (reinterpret_cast<void*>(thunk->u1.Function) == reinterpret_cast<void*>(function))
                    return reinterpret_cast<void**>(&thunk->u1.Function);
        }
        return nullptr;
    }

    void Patch(void* target)
    {
        DWORD protection = 0;
        // The page may be read-only, so it is made writable for the store and then gets its
        // previous protection back.
        VirtualProtect(slot_, sizeof *slot_, PAGE_READWRITE, &protection);
        *slot_ = target;
        VirtualProtect(slot_, sizeof *slot_, protection, &protection);
    }

    static inline ShellExecuteSpy* current_ = nullptr;
    Function real_ = nullptr;
    void** slot_ = nullptr;
    std::vector<ShellCall> calls_;
};

} // namespace tarnwerk::test

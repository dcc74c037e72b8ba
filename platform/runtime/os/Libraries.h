#pragma once
// LoadLibrary / GetProcAddress / FreeLibrary over dlopen and dlsym. A library is named as the system's code
// names it ("MOpError.dll") and is looked for only in the plug-in folder, as "MOpError.so": never along the
// search path and never in the working folder, so a library planted elsewhere is not picked up.
#include "RtExport.h"

#include <QString>
#include <functional>
#include <initializer_list>
#include <memory>
#include <utility>

using HMODULE = quintptr;
using FARPROC = void*;

// Loads name from the plug-in folder; 0 when the name is refused (a path, "..", empty) or the library cannot
// be loaded, with the reason in LibraryLastError(). Loading the same library again returns the same handle.
RT_EXPORT HMODULE LoadLibrary(const QString& name);
// The export of that name, or nullptr (reason in LibraryLastError()).
RT_EXPORT FARPROC GetProcAddress(HMODULE module, const char* name);
RT_EXPORT FARPROC GetProcAddress(HMODULE module, const QString& name);
// Releases one load; the library is unloaded with the last one. False for an unknown handle.
RT_EXPORT bool FreeLibrary(HMODULE module);
// The file behind a handle ("" for an unknown one).
RT_EXPORT QString GetModuleFileName(HMODULE module);
RT_EXPORT QString LibraryLastError();

template <class F> F GetProcAddressAs(HMODULE module, const char* name) {
    return reinterpret_cast<F>(GetProcAddress(module, name));
}

// The folder plug-ins load from: the one set with SetPluginFolder, else $MIRELO_PLUGIN_DIR, else the folder
// of the runtime library itself (the build's or the installation's bin folder).
RT_EXPORT QString PluginFolder();
RT_EXPORT void SetPluginFolder(const QString& folder); // "" returns to the default
// The file a library name stands for in the plug-in folder ("MOpError.dll" -> <folder>/MOpError.so), or ""
// when the name is refused (error says why).
RT_EXPORT QString ResolveLibraryPath(const QString& name, QString* error = nullptr);

// What actually opens libraries; tests install a fake so no real library is needed.
class RT_EXPORT TLibraryLoader {
public:
    virtual ~TLibraryLoader();
    // A native handle for the file, or nullptr with the reason in error.
    virtual void* Open(const QString& path, QString& error) = 0;
    virtual void* Symbol(void* native, const char* name, QString& error) = 0;
    virtual void Close(void* native) = 0;
};
// Installs a loader (nullptr: back to dlopen). Libraries loaded before stay bound to the loader that opened
// them.
RT_EXPORT void SetLibraryLoader(std::shared_ptr<TLibraryLoader> loader);

// The named functions of a system library opened with its first use (dlopen by soname, kept for the
// process: the large libraries a start does not need), each written to its slot; false when the library
// (null) or any of the functions is missing.
RT_EXPORT bool FuncionesDeBiblioteca(void* biblioteca,
                                     std::initializer_list<std::pair<const char*, void**>> funciones);

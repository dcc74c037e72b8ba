#include "Libraries.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <dlfcn.h>
#include <map>

TLibraryLoader::~TLibraryLoader() = default;

namespace {

class DlLoader : public TLibraryLoader {
public:
    void* Open(const QString& path, QString& error) override {
        // RTLD_LOCAL: a plug-in's symbols stay its own, so two plug-ins exporting the same name do not clash.
        // RTLD_LAZY: a function of another library is looked up when first called; plug-ins are linked with
        // every function found, so none is missing then.
        void* h = dlopen(QFile::encodeName(path).constData(), RTLD_LAZY | RTLD_LOCAL);
        if (!h) error = QString::fromLocal8Bit(dlerror());
        return h;
    }
    void* Symbol(void* native, const char* name, QString& error) override {
        dlerror();
        void* p = dlsym(native, name);
        if (!p) {
            const char* e = dlerror();
            error = e ? QString::fromLocal8Bit(e) : QStringLiteral("símbolo nulo");
        }
        return p;
    }
    void Close(void* native) override { dlclose(native); }
};

struct Loaded {
    QString path;
    void* native = nullptr;
    std::shared_ptr<TLibraryLoader> loader;
    int refs = 0;
};

struct State {
    QMutex mutex;
    std::shared_ptr<TLibraryLoader> loader = std::make_shared<DlLoader>();
    std::map<HMODULE, Loaded> modules;
    HMODULE next = 0x10000;
    QString folder;
    QString lastError;
};

State& state() {
    static State s;
    return s;
}

QString runtimeFolder() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&runtimeFolder), &info) && info.dli_fname)
        return QFileInfo(QFile::decodeName(info.dli_fname)).absolutePath();
    return QString();
}

} // namespace

QString PluginFolder() {
    {
        QMutexLocker lock(&state().mutex);
        if (!state().folder.isEmpty()) return state().folder;
    }
    const QString env = qEnvironmentVariable("MIRELO_PLUGIN_DIR");
    if (!env.isEmpty()) return QDir(env).absolutePath();
    return runtimeFolder();
}

void SetPluginFolder(const QString& folder) {
    QMutexLocker lock(&state().mutex);
    state().folder = folder.isEmpty() ? QString() : QDir(folder).absolutePath();
}

QString ResolveLibraryPath(const QString& name, QString* error) {
    auto refuse = [&](const QString& why) {
        if (error) *error = why;
        return QString();
    };
    const QString n = name.trimmed();
    if (n.isEmpty()) return refuse(QStringLiteral("No se indicó el nombre de la librería."));
    if (n.contains(QLatin1Char('/')) || n.contains(QLatin1Char('\\')) || n.contains(QLatin1String("..")) ||
        n.contains(QLatin1Char(':')) || n.contains(QChar(0)))
        return refuse(
            QStringLiteral("La librería \"%1\" no es un nombre simple: solo se cargan librerías de la "
                           "carpeta de complementos.")
                .arg(name));
    QString file = n;
    const QString suffix = QFileInfo(n).suffix();
    if (suffix.compare(QLatin1String("dll"), Qt::CaseInsensitive) == 0)
        file = n.left(n.size() - 3) + QStringLiteral("so");
    else if (suffix.isEmpty())
        file = n + QStringLiteral(".so");
    const QString folder = PluginFolder();
    if (folder.isEmpty()) return refuse(QStringLiteral("No se conoce la carpeta de complementos."));
    QDir dir(folder);
    if (dir.exists(file)) return dir.filePath(file);
    // Windows names are not case-sensitive: "mopError.dll" still finds MOpError.so.
    for (const QString& entry : dir.entryList(QDir::Files))
        if (entry.compare(file, Qt::CaseInsensitive) == 0) return dir.filePath(entry);
    // The fake loader of the tests may serve libraries that are not on disk.
    return dir.filePath(file);
}

HMODULE LoadLibrary(const QString& name) {
    State& s = state();
    QString error;
    const QString path = ResolveLibraryPath(name, &error);
    QMutexLocker lock(&s.mutex);
    if (path.isEmpty()) {
        s.lastError = error;
        return 0;
    }
    for (auto& [h, m] : s.modules)
        if (m.path == path) {
            ++m.refs;
            return h;
        }
    std::shared_ptr<TLibraryLoader> loader = s.loader;
    void* native = loader->Open(path, error);
    if (!native) {
        s.lastError = QStringLiteral("No se pudo cargar %1: %2").arg(path, error);
        return 0;
    }
    const HMODULE h = s.next++;
    s.modules[h] = Loaded{path, native, loader, 1};
    return h;
}

FARPROC GetProcAddress(HMODULE module, const char* name) {
    State& s = state();
    QMutexLocker lock(&s.mutex);
    auto it = s.modules.find(module);
    if (it == s.modules.end() || !name) {
        s.lastError = QStringLiteral("Manejador de librería no válido.");
        return nullptr;
    }
    QString error;
    void* p = it->second.loader->Symbol(it->second.native, name, error);
    if (!p)
        s.lastError =
            QStringLiteral("%1 no exporta %2: %3").arg(it->second.path, QString::fromUtf8(name), error);
    return p;
}

FARPROC GetProcAddress(HMODULE module, const QString& name) {
    return GetProcAddress(module, name.toUtf8().constData());
}

bool FreeLibrary(HMODULE module) {
    State& s = state();
    QMutexLocker lock(&s.mutex);
    auto it = s.modules.find(module);
    if (it == s.modules.end()) {
        s.lastError = QStringLiteral("Manejador de librería no válido.");
        return false;
    }
    if (--it->second.refs == 0) {
        it->second.loader->Close(it->second.native);
        s.modules.erase(it);
    }
    return true;
}

QString GetModuleFileName(HMODULE module) {
    QMutexLocker lock(&state().mutex);
    auto it = state().modules.find(module);
    return it == state().modules.end() ? QString() : it->second.path;
}

QString LibraryLastError() {
    QMutexLocker lock(&state().mutex);
    return state().lastError;
}

void SetLibraryLoader(std::shared_ptr<TLibraryLoader> loader) {
    QMutexLocker lock(&state().mutex);
    state().loader = loader ? std::move(loader) : std::make_shared<DlLoader>();
}

bool FuncionesDeBiblioteca(void* lib, std::initializer_list<std::pair<const char*, void**>> funciones) {
    if (!lib) return false;
    bool todas = true;
    for (const auto& [nombre, destino] : funciones) {
        *destino = dlsym(lib, nombre);
        todas = todas && *destino;
    }
    return todas;
}

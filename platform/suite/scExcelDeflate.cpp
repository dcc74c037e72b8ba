// The deflate level of the workbooks the Excel exporter writes.
//
// libxlsxwriter packs the workbook's parts with minizip at zlib's default level, which takes more than half
// of an export's time on a large sheet. It reaches minizip through the shared library, so this library (which
// the process loads before minizip, being the one that needs libxlsxwriter) answers the same name first: the
// call is passed on unchanged to minizip's own function, with the level replaced only while a
// TNivelDeflateExcel is alive on the calling thread. Any other use of minizip in the process is untouched.
#include "scExcelDeflate.h"

#include <dlfcn.h>
#include <xlsxwriter.h>

namespace {

thread_local int tNivel = -1;

// minizip's function, as its header declares it (zipFile is a void pointer, uInt unsigned int, uLong unsigned
// long).
using TZipOpenNewFile = int (*)(void*, const char*, const void*, const void*, unsigned, const void*, unsigned,
                                const char*, int, int, int, int, int, int, const char*, unsigned long,
                                unsigned long, unsigned long, int);

TZipOpenNewFile SiguienteZipOpen() {
    static const TZipOpenNewFile f = [] {
        // minizip comes with the workbooks' library.
        BibliotecaXlsx();
        void* p = dlsym(RTLD_NEXT, "zipOpenNewFileInZip4_64");
        if (!p) {
            if (void* lib = dlopen("libminizip.so.1", RTLD_LAZY | RTLD_NOLOAD))
                p = dlsym(lib, "zipOpenNewFileInZip4_64");
        }
        return reinterpret_cast<TZipOpenNewFile>(p);
    }();
    return f;
}

} // namespace

void* BibliotecaXlsx() {
    static void* const biblioteca = dlopen("libxlsxwriter.so." LXW_SOVERSION, RTLD_NOW | RTLD_GLOBAL);
    return biblioteca;
}

TNivelDeflateExcel::TNivelDeflateExcel(int nivel) : m_anterior(tNivel) {
    tNivel = nivel;
}

TNivelDeflateExcel::~TNivelDeflateExcel() {
    tNivel = m_anterior;
}

int TNivelDeflateExcel::Actual() {
    return tNivel;
}

bool TNivelDeflateExcel::Disponible() {
    return SiguienteZipOpen() != nullptr;
}

extern "C" __attribute__((visibility("default"))) int
zipOpenNewFileInZip4_64(void* file, const char* filename, const void* zipfi, const void* extrafieldLocal,
                        unsigned sizeExtrafieldLocal, const void* extrafieldGlobal,
                        unsigned sizeExtrafieldGlobal, const char* comment, int method, int level, int raw,
                        int windowBits, int memLevel, int strategy, const char* password,
                        unsigned long crcForCrypting, unsigned long versionMadeBy, unsigned long flagBase,
                        int zip64) {
    const TZipOpenNewFile siguiente = SiguienteZipOpen();
    if (!siguiente) return -104; // minizip's internal error: the workbook reports it, nothing is written
    constexpr int kDeflate = 8;  // Z_DEFLATED
    if (tNivel >= 0 && method == kDeflate && !raw) level = tNivel;
    return siguiente(file, filename, zipfi, extrafieldLocal, sizeExtrafieldLocal, extrafieldGlobal,
                     sizeExtrafieldGlobal, comment, method, level, raw, windowBits, memLevel, strategy,
                     password, crcForCrypting, versionMadeBy, flagBase, zip64);
}

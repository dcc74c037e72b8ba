#pragma once
// While one of these is alive, the workbooks that libxlsxwriter closes on this thread are deflated at the
// given zlib level (1 fastest .. 9 smallest) instead of zlib's default; nesting restores the level before.
#include "RtExport.h"

class RT_EXPORT TNivelDeflateExcel {
public:
    explicit TNivelDeflateExcel(int nivel);
    ~TNivelDeflateExcel();
    TNivelDeflateExcel(const TNivelDeflateExcel&) = delete;
    TNivelDeflateExcel& operator=(const TNivelDeflateExcel&) = delete;

    // The level in force on this thread; -1 outside any, where minizip's callers keep their own.
    static int Actual();
    // Whether minizip's function was found to pass the calls on to.
    static bool Disponible();

private:
    int m_anterior;
};

// libxlsxwriter, loaded into the process with the first workbook (and the minizip and crypto libraries it
// brings), so that a program that never exports maps none of them; into the global scope, where its calls of
// minizip meet the level's function first. Null when it cannot be loaded.
RT_EXPORT void* BibliotecaXlsx();

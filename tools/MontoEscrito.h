#pragma once
// An amount of money in Spanish words, in capitals, as cheques and payslips print it: the whole part in
// words, the currency word, the cents, the closing word and a row of asterisks that stops anyone adding to
// it. The currency words come from the suite's settings ("c:\Mirelo\Version\textos.ini", section "MONTO0") at
// every call. The unit keeps its tables and its figure buffer in module-wide storage: callers stay on the
// user interface thread (the report engine calls it while it prepares a report).
#include <QString>

// The amount in words, e.g. 21 -> "VEINTIUN PESOS  MCTE *****". An amount of 10^15 or more in absolute value,
// NaN or an infinity raises ERangeError; a cents format that is not a valid pattern raises EConvertError when
// the amount has cents.
QString MontoEnLetras(long double pExValor);

// Reads the five currency words (a missing settings file keeps the words of the last call that found it) and
// fills the number-word table.
void CargarTextosMonto();
// Puts the decimal figures of a whole number (0 <= value < 10^15) into the figure buffer; gives their count.
short CargarCifras(long double value);
// The first count figures of the buffer in words; empty or ending with a blank.
QString CifrasEnLetras(short count);
// "11" .. "19" in words ("ONCE" .. "DIECINUEVE"); any other text gives no word.
QString DecenaEspecial(const QString& text);

// Forgets the currency words and the tables, as unloading the module does; the next call starts as the first.
void LiberarTextosMonto();

#pragma once
// Opens a client dataset for a list of parameter values in one call. The data modules' calculated fields call
// it for every row drawn, so a dataset already open for exactly the same values is neither closed nor queried
// again: it only goes back to its first row.
#include "Variant.h"

#include <initializer_list>

class TClientDataSet;

// True only when the dataset may stay as it is: every value given, none empty or null, each equal to the
// current value of the parameter at its position.
bool MismosParametros(TClientDataSet* pDataSet, const TVariantArray& pValores);

// Value n goes to parameter n by the parameter's declared type (or, for a type without its own assignment,
// by the value's type); an empty or null value leaves its parameter as it was but forces the query. An input
// parameter left without a value is refused before anything is queried.
void AbrirConParametros(TClientDataSet* pDataSet, const TVariantArray& pValores);
inline void AbrirConParametros(TClientDataSet* pDataSet, std::initializer_list<Variant> pValores) {
    AbrirConParametros(pDataSet, TVariantArray(pValores));
}

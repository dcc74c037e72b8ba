#include "UAbrirParametros.h"

#include "DBClient.h"
#include "SysUtils.h"

namespace {

bool SinValor(const Variant& v) {
    return v.IsEmpty() || v.IsNull();
}

// The assignment by the value's own type, for parameters whose declared type has none of its own.
void AsignarPorVariante(TParam& p, const Variant& v) {
    switch (v.VarType()) {
    case varSmallint:
        p.SetAsSmallInt(v.AsSmallint());
        break;
    case varInteger:
    case varByte:
        p.SetAsInteger(v.AsInteger());
        break;
    case varDouble:
        p.SetAsFloat(v.AsDouble());
        break;
    case varDate:
        p.SetAsDateTime(v.AsDateTime());
        break;
    case varOleStr:
    case varString:
    case varUString:
        p.SetAsString(v.AsString());
        break;
    default:
        p.SetValue(v);
        break;
    }
}

void Asignar(TParam& p, const Variant& v) {
    switch (p.DataType) {
    case ftString:
        p.SetAsString(v.AsString());
        break;
    case ftSmallint:
        // Cut to 16 bits, as the parameter holds them.
        p.SetAsSmallInt(static_cast<short>(v.AsInteger()));
        break;
    case ftInteger:
    case ftWord:
        p.SetAsInteger(v.AsInteger());
        break;
    case ftFloat:
    case ftCurrency:
        p.SetAsFloat(v.AsDouble());
        break;
    case ftDate:
        p.SetAsDate(TDateTime(v.AsDouble()));
        break;
    case ftDateTime:
        p.SetAsDateTime(v.AsDateTime());
        break;
    default:
        AsignarPorVariante(p, v);
        break;
    }
}

} // namespace

bool MismosParametros(TClientDataSet* pDataSet, const TVariantArray& pValores) {
    if (pValores.empty()) return false;
    TParams& params = pDataSet->Params();
    for (size_t i = 0; i < pValores.size(); ++i) {
        const Variant& v = pValores[i];
        if (SinValor(v)) return false;
        if (v != params.Items(static_cast<int>(i)).Value()) return false;
    }
    return true;
}

void AbrirConParametros(TClientDataSet* pDataSet, const TVariantArray& pValores) {
    if (!(pDataSet->Active() && MismosParametros(pDataSet, pValores))) {
        pDataSet->Close();
        TParams& params = pDataSet->Params();
        for (size_t i = 0; i < pValores.size(); ++i) {
            TParam& p = params.Items(static_cast<int>(i));
            if (!SinValor(pValores[i])) Asignar(p, pValores[i]);
        }
        for (int i = 0; i < params.Count(); ++i) {
            const TParam& p = params.Items(i);
            if (p.ParamType == ptInput && p.IsNull())
                throw Exception(QStringLiteral("No se ha asignado el parámetro %1 de la consulta %2")
                                    .arg(i + 1)
                                    .arg(pDataSet->Name()));
        }
        pDataSet->Open();
    }
    if (pDataSet->Active() && !pDataSet->IsEmpty()) pDataSet->First();
}

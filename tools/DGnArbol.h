#pragma once
// Payroll-level names: the organisation node of an exported row (its level key) turned into the names of the
// node's levels 1 to 7 and a compact code of levels 2 to 7. The level chain of a node is read from the
// database, walking up the parents (GN_ANIVE joined with GN_NIVEL), once per key for the data module's life.
//
// Of the ways to find a chain, this build has the database one: the organisation tree shown in a tree
// control, which a screen showing the tree could search first, is not built, since no screen of this module
// shows it.
#include "Forms.h"

#include <QString>
#include <array>
#include <memory>
#include <unordered_map>

class TDataSet;
class XClientDataSet;
class XDCOMConnection;

// The level chain of one node; index k of the arrays holds the node of level k (1 is the top, 0 unused).
class TNiveles {
public:
    TNiveles();
    qint32 RMT_ANIV;
    qint16 NUM_NIVE;
    std::array<qint32, 8> RMT_ANTE;
    std::array<qint32, 8> COD_NIVE;
    std::array<QString, 8> NOM_NIVE;
};

// The payroll-tree data module: the level query and the chain cache.
class TDtmGnArbol : public TDataModule {
    Q_OBJECT
public:
    explicit TDtmGnArbol(QObject* owner = nullptr);
    ~TDtmGnArbol() override;

    // A node and its level with their names, by company and node key (provider DtsPTemporal).
    XClientDataSet* QryNiveles = nullptr;

    // Chains by node key, filled on first use and kept while the data module lives.
    std::unordered_map<qint32, std::unique_ptr<TNiveles>> Cadenas;
    // How many times the level query was opened (each key is read once).
    int LecturasNiveles = 0;
};

// The payroll-tree data module of the export, when a screen supplies one (nothing in this module does).
extern TDtmGnArbol* DtmGnArbol;

// Fills the level fields of the dataset's current row (DtfNmbNiv1..7 from COD_NIV1..7 and the chain's names,
// DtfCodNiveles from the chain's codes), unless DtfNmbNiv1 already holds a value.
void AsignarNombresNiveles(TDtmGnArbol* modulo, XDCOMConnection* conexion, TDataSet* ds, qint16 empresa,
                           qint32 nivel);
// Makes sure the cache holds the chain of the key (a key the server does not know is tried again next time).
void CargarNiveles(TDtmGnArbol* modulo, XDCOMConnection* conexion, qint16 empresa, qint32 nivel);
// The text at exactly that width: cut from the right ("D", the first characters stay) or the left ("I"), or
// filled in front ("D") or behind ("I"); any other side letter gives "".
QString AjustarCadena(TDtmGnArbol* modulo, qint16 ancho, const QString& texto, QChar corte, QChar relleno,
                      QChar lado);

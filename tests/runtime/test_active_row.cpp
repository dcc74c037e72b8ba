// The fields' cached pointer to the active row: whatever changes the row a dataset reads (a move, an insert,
// a post, a delete, a display row, the calculated-fields pass, a close and reopen),
// the next direct read answers for the row the dataset names, and another dataset moving never disturbs it.
#include "DB.h"
#include "DBClient.h"

#include <functional>
#include <gtest/gtest.h>

namespace {

// NUMERO holds each row's number; the texts are a flag of one character (shared texts) and a code.
struct TDatos {
    TClientDataSet ds;
    TField* numero;
    TField* bandera;
    TField* codigo;
    // calculados adds the calculated fields before the dataset is made.
    explicit TDatos(int filas, const std::function<void(TDataSet*)>& calculados = {}) {
        numero = AddField(&ds, ftInteger, QStringLiteral("NUMERO"));
        bandera = AddField(&ds, ftFixedChar, QStringLiteral("BANDERA"), 1);
        codigo = AddField(&ds, ftString, QStringLiteral("CODIGO"), 8);
        if (calculados) calculados(&ds);
        ds.CreateDataSet();
        for (int i = 1; i <= filas; ++i)
            ds.AppendRecord(
                {Variant(i), Variant(QString(QChar(u'A' + i % 3))), Variant(QStringLiteral("C%1").arg(i))});
        ds.MergeChangeLog(); // the rows are the dataset's own, not changes
        ds.First();
    }
    // What the general path (through the Variant) reads for the current row.
    int Esperado() const { return numero->Value().IsNull() ? 0 : numero->Value().AsInteger(); }
};

TEST(ActiveRowCache, EveryChangeOfTheActiveRowIsSeenByTheNextDirectRead) {
    TDatos d(6);
    TDatos otro(3);
    struct TPaso {
        const char* Nombre;
        std::function<void()> Hacer;
        int Numero; // what NUMERO reads afterwards
    } pasos[] = {
        {"first", [&] { d.ds.First(); }, 1},
        {"next", [&] { d.ds.Next(); }, 2},
        {"another dataset moves", [&] { otro.ds.Last(); }, 2},
        {"record number", [&] { d.ds.SetRecNo(5); }, 5},
        {"edit buffer",
         [&] {
             d.ds.Edit();
             d.numero->SetAsInteger(50);
         },
         50},
        {"cancel", [&] { d.ds.Cancel(); }, 5},
        {"insert", [&] { d.ds.Insert(); }, 0},
        {"typed in the new row", [&] { d.numero->SetAsInteger(70); }, 70},
        {"post of the new row", [&] { d.ds.Post(); }, 70},
        {"prior", [&] { d.ds.Prior(); }, 4},
        {"delete", [&] { d.ds.Delete(); }, 70},
        {"last", [&] { d.ds.Last(); }, 6},
        {"undo of every change",
         [&] {
             d.ds.CancelUpdates();
             d.ds.First();
         },
         1},
        {"rows emptied", [&] { d.ds.EmptyDataSet(); }, 0},
        {"closed and opened again, empty",
         [&] {
             d.ds.Close();
             d.ds.Open();
         },
         0},
        {"a row appended after reopening",
         [&] {
             d.ds.Append();
             d.numero->SetAsInteger(9);
             d.ds.Post();
         },
         9},
    };
    for (const TPaso& p : pasos) {
        p.Hacer();
        EXPECT_EQ(d.numero->AsInteger(), p.Numero) << p.Nombre;
        EXPECT_EQ(d.numero->AsInteger(), d.Esperado()) << p.Nombre;
        EXPECT_EQ(d.codigo->AsString(), d.codigo->Value().IsNull() ? QString() : d.codigo->Value().AsString())
            << p.Nombre;
        EXPECT_EQ(d.bandera->AsString(),
                  d.bandera->Value().IsNull() ? QString() : d.bandera->Value().AsString())
            << p.Nombre;
    }
    d.ds.Close();
    EXPECT_THROW((void)d.numero->AsInteger(), EDatabaseError) << "a closed dataset still raises";
}

TEST(ActiveRowCache, DisplayRowsAndTheCalculatedPassReadTheirOwnRow) {
    TField* doble = nullptr;
    TDatos d(4, [&](TDataSet* ds) {
        doble = AddField(ds, ftInteger, QStringLiteral("DOBLE"), 0, fkCalculated);
        ds->OnCalcFields = [&](TDataSet* x) {
            doble->SetAsInteger(x->FieldByName(QStringLiteral("NUMERO"))->AsInteger() * 2);
        };
    });
    d.ds.SetRecNo(2);
    EXPECT_EQ(d.numero->AsInteger(), 2);
    std::vector<int> vistos;
    for (int i = 0; i < 4; ++i)
        d.ds.WithDisplayRow(i, [&] { vistos.push_back(d.numero->AsInteger() * 10 + doble->AsInteger()); });
    EXPECT_EQ(vistos, (std::vector<int>{12, 24, 36, 48}));
    EXPECT_EQ(d.numero->AsInteger(), 2) << "back on the current row";
    d.ds.Next();
    EXPECT_EQ(doble->AsInteger(), 6);
}

TEST(ActiveRowCache, ASharedOneCharacterTextChangedByItsReaderStaysItsReadersOwn) {
    TDatos d(3);
    QString b = d.bandera->AsString();
    ASSERT_EQ(b, QStringLiteral("B"));
    b[0] = u'Z';
    b += QStringLiteral("!");
    EXPECT_EQ(b, QStringLiteral("Z!"));
    EXPECT_EQ(d.bandera->AsString(), QStringLiteral("B"));
    d.ds.Next();
    d.ds.Next();
    d.ds.Next();
    d.ds.First();
    EXPECT_EQ(d.bandera->AsString(), QStringLiteral("B"));
    EXPECT_EQ(QString::fromUtf16(reinterpret_cast<const char16_t*>(d.bandera->AsString().utf16())),
              QStringLiteral("B"))
        << "NUL-terminated";
}

} // namespace

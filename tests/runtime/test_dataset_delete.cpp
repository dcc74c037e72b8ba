// Where the cursor goes when a row is deleted, stated once for every position: the next row becomes current;
// after the last row, the row before it (without reporting the end); after the only row, nothing (the dataset
// is empty, at both ends).
#include "DB.h"
#include "DBClient.h"
#include "DBRows.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

std::unique_ptr<TClientDataSet> Filas(const std::vector<int>& grupos, TField*& codGrut) {
    auto ds = std::make_unique<TClientDataSet>();
    codGrut = AddField(ds.get(), ftSmallint, QStringLiteral("COD_GRUT"));
    ds->CreateDataSet();
    for (int g : grupos) {
        ds->Append();
        codGrut->SetAsInteger(g);
        ds->Post();
    }
    ds->First();
    return ds;
}

TEST(DataSetDelete, CursorGoesToTheNextRowElseThePreviousElseNowhere) {
    const struct {
        std::vector<int> filas;
        int borrar; // RecNo of the deleted row
        int actual; // COD_GRUT current afterwards, 0 for none
        int recNo;  // RecNo afterwards
    } casos[] = {
        {{10, 20, 30}, 1, 20, 1}, // first: the next row, now the first
        {{10, 20, 30}, 2, 30, 2}, // middle: the next row
        {{10, 20, 30}, 3, 20, 2}, // last: the row before it, not the end
        {{10}, 1, 0, 0},          // only row: empty
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(testing::Message() << c.filas.size() << " rows, delete row " << c.borrar);
        TField* codGrut = nullptr;
        auto ds = Filas(c.filas, codGrut);
        ds->SetRecNo(c.borrar);
        ASSERT_EQ(ds->RecNo(), c.borrar);
        ds->Delete();
        EXPECT_EQ(ds->RecordCount(), int(c.filas.size()) - 1);
        if (c.actual) {
            EXPECT_FALSE(ds->Eof());
            EXPECT_EQ(codGrut->AsInteger(), c.actual);
            EXPECT_EQ(ds->RecNo(), c.recNo);
        } else {
            EXPECT_TRUE(ds->IsEmpty());
            EXPECT_TRUE(ds->Eof() && ds->Bof());
        }
    }
}

} // namespace

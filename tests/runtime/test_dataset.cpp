// The dataset state machine with its events in order, field conversions, calculated fields, searching and
// bookmarks, on a local client dataset.
#include "DB.h"
#include "DBClient.h"
#include "DBRows.h"
#include "SysUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

// Each test builds its own copy: three posted rows with COD_EMPR 1, COD_GRUT 10, 20 and 30,
// POR_SALA 1.0, 2.0 and 3.0, ACT_USUA "ADMIN", and ACT_HORA left null. NOMBRE is calculated and
// stays without a handler until a test sets one. Tests start in browse state on the first row, and
// many expected values below are these numbers.
struct Fixture {
    std::unique_ptr<TClientDataSet> ds = std::make_unique<TClientDataSet>();
    // Event names in firing order. Tests clear it between steps, so each comparison covers just
    // the action before it.
    QStringList log;
    // The fixture does not delete these pointers and uses them only while ds exists. They follow
    // the current row: the same pointer reads 10 on the first row and 20 after Next.
    TField *codEmpr, *codGrut, *porSala, *actUsua, *actHora, *nombre;

    Fixture() {
        ds->SetName(QStringLiteral("QryTest"));
        codEmpr = AddField(ds.get(), ftSmallint, QStringLiteral("COD_EMPR"));
        codGrut = AddField(ds.get(), ftSmallint, QStringLiteral("COD_GRUT"));
        porSala = AddField(ds.get(), ftFloat, QStringLiteral("POR_SALA"));
        actUsua = AddField(ds.get(), ftFixedChar, QStringLiteral("ACT_USUA"), 8);
        actHora = AddField(ds.get(), ftDateTime, QStringLiteral("ACT_HORA"));
        nombre = AddField(ds.get(), ftString, QStringLiteral("NOMBRE"), 20, fkCalculated);
        // The fields are added first because CreateDataSet builds and opens the dataset from them;
        // the Append calls below need it open.
        ds->CreateDataSet();
        // With logging off, the loaded rows count as original data rather than as changes. The
        // later checks on ChangeCount and OldValue depend on this.
        ds->LogChanges = false;
        for (int g : {10, 20, 30}) {
            ds->Append();
            codEmpr->SetAsInteger(1);
            codGrut->SetAsInteger(g);
            // Dividing by 10.0 keeps the result in floating point, so group 20 gets 2.0.
            porSala->SetAsFloat(g / 10.0);
            actUsua->SetAsString(QStringLiteral("ADMIN"));
            ds->Post();
        }
        ds->LogChanges = true;
        // Loading leaves the last appended row current, so the position is put back to the first
        // one.
        ds->First();
    }

    // Called by a test after construction, so the opening and the three appends of the fixture do
    // not show up in the log.
    void hookAll() {
        // The handlers keep only the pointer to the name, which is enough because string literals
        // live for the whole program. They also hold this, so the fixture must stay where it was
        // built while the dataset can still fire events.
        auto rec = [this](const char* name) {
            return [this, name](TDataSet*) { log << QLatin1String(name); };
        };
        ds->BeforeOpen = rec("BeforeOpen");
        ds->AfterOpen = rec("AfterOpen");
        ds->BeforeClose = rec("BeforeClose");
        ds->AfterClose = rec("AfterClose");
        ds->BeforeInsert = rec("BeforeInsert");
        ds->AfterInsert = rec("AfterInsert");
        ds->BeforeEdit = rec("BeforeEdit");
        ds->AfterEdit = rec("AfterEdit");
        ds->BeforePost = rec("BeforePost");
        ds->AfterPost = rec("AfterPost");
        ds->BeforeCancel = rec("BeforeCancel");
        ds->AfterCancel = rec("AfterCancel");
        ds->BeforeDelete = rec("BeforeDelete");
        ds->AfterDelete = rec("AfterDelete");
        ds->BeforeScroll = rec("BeforeScroll");
        ds->AfterScroll = rec("AfterScroll");
        ds->OnNewRecord = rec("OnNewRecord");
    }
};

TEST(DataSet, EventsInOrder) {
    Fixture fx;
    fx.hookAll();
    // An insert leaves the old row, so the scroll pair is mixed into the insert pair. OnNewRecord
    // comes before AfterInsert, which lets a handler fill in defaults before the insert is
    // reported as done.
    fx.ds->Insert();
    EXPECT_EQ(fx.log,
              (QStringList{"BeforeInsert", "BeforeScroll", "OnNewRecord", "AfterInsert", "AfterScroll"}));
    EXPECT_EQ(fx.ds->State(), dsInsert);
    fx.log.clear();
    fx.codGrut->SetAsInteger(5);
    // Posting keeps the new row current, so no scroll events are expected here; the same holds for
    // the Edit and Cancel below.
    fx.ds->Post();
    EXPECT_EQ(fx.log, (QStringList{"BeforePost", "AfterPost"}));
    EXPECT_EQ(fx.ds->RecordCount(), 4);
    EXPECT_EQ(fx.ds->RecNo(), 1); // inserted before the first row
    fx.log.clear();
    fx.ds->Edit();
    EXPECT_EQ(fx.log, (QStringList{"BeforeEdit", "AfterEdit"}));
    fx.log.clear();
    fx.ds->Cancel();
    EXPECT_EQ(fx.log, (QStringList{"BeforeCancel", "AfterCancel"}));
    fx.log.clear();
    // This removes the row with group 5 and makes the row with group 10 current. The change of row
    // is announced inside the delete: BeforeScroll follows BeforeDelete, and AfterScroll comes
    // last.
    fx.ds->Delete();
    EXPECT_EQ(fx.log, (QStringList{"BeforeDelete", "BeforeScroll", "AfterDelete", "AfterScroll"}));
    fx.log.clear();
    fx.ds->Next();
    EXPECT_EQ(fx.log, (QStringList{"BeforeScroll", "AfterScroll"}));
    fx.log.clear();
    // Moving while editing posts first.
    fx.ds->Edit();
    fx.porSala->SetAsFloat(9);
    // The post pair must be complete before BeforeScroll, because a failing post has to be able to
    // stop the move.
    fx.ds->Next();
    EXPECT_EQ(fx.log, (QStringList{"BeforeEdit", "AfterEdit", "BeforePost", "AfterPost", "BeforeScroll",
                                   "AfterScroll"}));
    fx.log.clear();
    // Next has already posted the edit, so the dataset closes from browse state and no post or
    // cancel events appear.
    fx.ds->Close();
    EXPECT_EQ(fx.log, (QStringList{"BeforeClose", "AfterClose"}));
}

TEST(DataSet, AbortInBeforeEditLeavesBrowse) {
    Fixture fx;
    bool afterEdit = false;
    // Abort raises EAbort, which passes through Edit to the caller. The state changes only after
    // BeforeEdit has returned, so the dataset is still browsing and AfterEdit does not run.
    fx.ds->BeforeEdit = [](TDataSet*) { Abort(); };
    fx.ds->AfterEdit = [&](TDataSet*) { afterEdit = true; };
    EXPECT_THROW(fx.ds->Edit(), EAbort);
    EXPECT_EQ(fx.ds->State(), dsBrowse);
    EXPECT_FALSE(afterEdit);
    EXPECT_EQ(fx.codGrut->AsInteger(), 10);
}

TEST(DataSet, ValidateRefusingKeepsOldValue) {
    Fixture fx;
    int seen = 0;
    int changes = 0;
    // The handler runs between conversion and storage. While it runs the field reads as the new
    // value; if it throws, the field reads as the old value again and OnChange is not called. Here
    // 20 is refused and 10 stays, then 15 is accepted and counted as one change.
    fx.codGrut->OnValidate = [&](TField* f) {
        seen = f->AsInteger(); // the handler reads the value being assigned
        if (f->AsInteger() == 20) throw EDatabaseError(QStringLiteral("El Grupo de Trabajo Ya Existe  !!!"));
    };
    fx.codGrut->OnChange = [&](TField*) { ++changes; };
    fx.ds->Edit();
    try {
        fx.codGrut->SetAsInteger(20);
        // Reached only if the assignment returned normally; it fails the test and leaves the
        // function at once.
        FAIL() << "validation should refuse";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message, QStringLiteral("El Grupo de Trabajo Ya Existe  !!!"));
    }
    EXPECT_EQ(seen, 20);
    EXPECT_EQ(fx.codGrut->AsInteger(), 10);
    EXPECT_EQ(changes, 0);
    // A refused value does not end the edit, so another value can be assigned without calling Edit
    // again.
    EXPECT_EQ(fx.ds->State(), dsEdit);
    fx.codGrut->SetAsInteger(15);
    EXPECT_EQ(fx.codGrut->AsInteger(), 15);
    EXPECT_EQ(changes, 1);
}

TEST(DataSet, FailingBeforePostKeepsEditState) {
    Fixture fx;
    fx.ds->BeforePost = [](TDataSet*) {
        throw EDatabaseError(QStringLiteral("El Prototipo Base Salarial NO Existe !!!"));
    };
    fx.ds->Edit();
    // The text is read with a comma as decimal separator, so "12,5" becomes 12.5.
    fx.porSala->SetAsString(QStringLiteral("12,5"));
    fx.actUsua->SetAsString(QStringLiteral("PEDRO"));
    // The exception leaves Post before the row is stored. State, pending values and the Modified
    // flag all stay, so the user could correct the row and post again.
    EXPECT_THROW(fx.ds->Post(), EDatabaseError);
    EXPECT_EQ(fx.ds->State(), dsEdit);
    EXPECT_DOUBLE_EQ(fx.porSala->AsFloat(), 12.5);
    EXPECT_EQ(fx.actUsua->AsString(), QStringLiteral("PEDRO"));
    EXPECT_TRUE(fx.ds->Modified());
    // Failing new-row handlers go back to browse; a failing after-edit handler leaves edit state.
    fx.ds->BeforePost = nullptr;
    // Drops the pending 12.5 and PEDRO, so the Append below starts from browse state.
    fx.ds->Cancel();
    // OnNewRecord runs when the insert is already under way, so its failure has to be undone: the
    // half-made row disappears and the count stays at 3.
    fx.ds->OnNewRecord = [](TDataSet*) { throw EDatabaseError(QStringLiteral("x")); };
    EXPECT_THROW(fx.ds->Append(), EDatabaseError);
    EXPECT_EQ(fx.ds->State(), dsBrowse);
    EXPECT_EQ(fx.ds->RecordCount(), 3);
    // By the time AfterEdit runs the dataset is already in edit state. The exception still reaches
    // the caller, but the edit stands.
    fx.ds->AfterEdit = [](TDataSet*) { throw EDatabaseError(QStringLiteral("y")); };
    EXPECT_THROW(fx.ds->Edit(), EDatabaseError);
    EXPECT_EQ(fx.ds->State(), dsEdit);
}

TEST(DataSet, CancelRestoresEveryField) {
    Fixture fx;
    // The second row is used because its values differ from the first row's, so restoring from the
    // wrong row would be noticed.
    fx.ds->Next();
    TDateTime stamp = EncodeDate(2024, 3, 1);
    fx.ds->Edit();
    fx.codEmpr->SetAsInteger(7);
    // Clearing goes from a value to null, while ACT_HORA below goes from null to a value; Cancel
    // has to undo both directions.
    fx.codGrut->Clear();
    fx.porSala->SetAsFloat(99);
    fx.actUsua->SetAsString(QStringLiteral("OTRO"));
    fx.actHora->SetAsDateTime(stamp);
    fx.ds->Cancel();
    EXPECT_EQ(fx.ds->State(), dsBrowse);
    EXPECT_EQ(fx.codEmpr->AsInteger(), 1);
    EXPECT_EQ(fx.codGrut->AsInteger(), 20);
    EXPECT_DOUBLE_EQ(fx.porSala->AsFloat(), 2.0);
    EXPECT_EQ(fx.actUsua->AsString(), QStringLiteral("ADMIN"));
    EXPECT_TRUE(fx.actHora->IsNull());
    // Loading was not logged and a cancelled edit adds no entry, so the change log is still empty.
    EXPECT_EQ(fx.ds->ChangeCount(), 0);
    // A cancelled insert leaves no row and the previous row current.
    fx.ds->Insert();
    fx.codGrut->SetAsInteger(99);
    fx.ds->Cancel();
    EXPECT_EQ(fx.ds->RecordCount(), 3);
    // Group 20 is the row that was current before Insert, not the first row and not the discarded
    // one.
    EXPECT_EQ(fx.codGrut->AsInteger(), 20);
}

TEST(DataSet, CalculatedFieldsPerRow) {
    Fixture fx;
    int runs = 0;
    // The handler reads COD_GRUT for the row being calculated, which need not be the current one.
    // Only while it runs may the calculated field be assigned, even though the dataset may be
    // browsing.
    fx.ds->OnCalcFields = [&](TDataSet* d) {
        ++runs;
        d->FieldByName(QStringLiteral("NOMBRE"))
            ->SetAsString(QStringLiteral("Grupo ") + d->FieldByName("COD_GRUT")->AsString());
    };
    // The fixture moved to the first row before the handler existed, so First is called again to
    // have that row calculated with it.
    fx.ds->First();
    EXPECT_EQ(fx.nombre->AsString(), QStringLiteral("Grupo 10"));
    fx.ds->Next();
    EXPECT_EQ(fx.nombre->AsString(), QStringLiteral("Grupo 20"));
    fx.ds->Edit();
    fx.codGrut->SetAsInteger(25); // recalculated on each change while editing
    EXPECT_EQ(fx.nombre->AsString(), QStringLiteral("Grupo 25"));
    fx.ds->Post();
    EXPECT_EQ(fx.nombre->AsString(), QStringLiteral("Grupo 25"));
    // A row that is not current is computed for the reader and the current row's values come back.
    QString other;
    // The row number here counts from 0, so 2 means the third row with group 30, whereas RecNo
    // counts from 1. Fields read that row only inside the callback; afterwards they are back on
    // row 2.
    fx.ds->WithDisplayRow(2, [&] { other = fx.nombre->AsString(); });
    EXPECT_EQ(other, QStringLiteral("Grupo 30"));
    EXPECT_EQ(fx.nombre->AsString(), QStringLiteral("Grupo 25"));
    EXPECT_EQ(fx.ds->RecNo(), 2);
    // Only a lower bound is checked, so the exact number of recalculations may change without
    // breaking the test.
    EXPECT_GT(runs, 4);
    // Calculated fields have no storage and cannot be assigned outside the calculation.
    EXPECT_EQ(fx.nombre->StorageSlot(), -1);
    // The dataset is put in edit state first, so the refusal below comes from the field being
    // calculated and not from browsing.
    fx.ds->Edit();
    EXPECT_THROW(fx.nombre->SetAsString(QStringLiteral("x")), EDatabaseError);
    fx.ds->Cancel();
}

TEST(DataSet, NavigationAndDeleteLoop) {
    Fixture fx;
    EXPECT_TRUE(fx.ds->Bof());
    EXPECT_FALSE(fx.ds->Eof());
    int n = 0;
    // Eof turns true only when Next cannot move further, not on arrival at the last row. The third
    // Next stays on row 3 and sets it, so the loop counts 3 and RecNo remains 3.
    while (!fx.ds->Eof()) {
        ++n;
        fx.ds->Next();
    }
    EXPECT_EQ(n, 3);
    EXPECT_EQ(fx.ds->RecNo(), 3);
    fx.ds->Last();
    EXPECT_TRUE(fx.ds->Eof());
    // MoveBy returns the distance really moved, with its sign. From row 3 there are only two rows
    // before it, so asking for -5 gives -2 and sets Bof.
    EXPECT_EQ(fx.ds->MoveBy(-5), -2);
    EXPECT_TRUE(fx.ds->Bof());
    // Deleting the last row makes the row before it current without reporting the end.
    fx.ds->Last();
    fx.ds->Delete();
    EXPECT_FALSE(fx.ds->Eof());
    EXPECT_EQ(fx.codGrut->AsInteger(), 20);
    // So "while not Eof do Delete" from the middle empties the dataset.
    fx.ds->First();
    // No Next is needed, because Delete itself brings up another row. With groups 10 and 20 left,
    // the first pass makes 20 current and the second leaves nothing, which is when Eof becomes
    // true.
    while (!fx.ds->Eof())
        fx.ds->Delete();
    EXPECT_TRUE(fx.ds->IsEmpty());
    EXPECT_THROW(fx.ds->Delete(), EDatabaseError);
    // Edit on an empty dataset inserts.
    fx.ds->Edit();
    EXPECT_EQ(fx.ds->State(), dsInsert);
}

TEST(DataSet, FieldChecks) {
    Fixture fx;
    try {
        fx.ds->FieldByName(QStringLiteral("NOPE"));
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message, QStringLiteral("QryTest: No se encontró el campo 'NOPE'"));
    }
    EXPECT_EQ(fx.ds->FindField(QStringLiteral("cod_grut")), fx.codGrut);
    EXPECT_THROW(fx.codGrut->SetAsInteger(1), EDatabaseError); // not editing
    fx.codGrut->SetRequired(true);
    fx.ds->Append();
    try {
        fx.ds->Post();
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message, QStringLiteral("QryTest: El campo 'COD_GRUT' debe tener un valor"));
    }
    EXPECT_EQ(fx.ds->State(), dsInsert);
    fx.ds->Cancel();
    fx.codGrut->SetReadOnly(true);
    fx.ds->Edit();
    EXPECT_THROW(fx.codGrut->SetAsInteger(3), EDatabaseError);
    fx.ds->Cancel();
    fx.codGrut->SetReadOnly(false);
    fx.ds->SetReadOnly(true);
    EXPECT_FALSE(fx.ds->CanModify());
    EXPECT_THROW(fx.ds->Edit(), EDatabaseError);
    EXPECT_THROW(fx.ds->Append(), EDatabaseError);
    EXPECT_EQ(fx.ds->State(), dsBrowse);
    // Labels default to the name; provider flags are a set.
    EXPECT_EQ(fx.codGrut->DisplayLabel(), QStringLiteral("COD_GRUT"));
    fx.codGrut->SetDisplayLabel(QStringLiteral("Grupo de Trabajo"));
    EXPECT_EQ(fx.codGrut->DisplayName(), QStringLiteral("Grupo de Trabajo"));
    EXPECT_TRUE(fx.codGrut->ProviderFlags() & pfInUpdate);
    fx.codGrut->SetProviderFlags(fx.codGrut->ProviderFlags() | pfInKey);
    EXPECT_TRUE(fx.codGrut->ProviderFlags().testFlag(pfInKey));
    EXPECT_EQ(fx.codGrut->Index(), 1);
    EXPECT_STREQ(fx.actUsua->ClassName(), "TStringField");
    EXPECT_EQ(fx.actUsua->DataType(), ftFixedChar);
}

TEST(DataSet, FieldConversionsTable) {
    FormatSettings().DecimalSeparator = QLatin1Char(',');
    FormatSettings().ShortDateFormat = QStringLiteral("dd/MM/yyyy");
    Fixture fx;
    fx.ds->Edit();
    struct Row {
        TField* field;
        const char* assign;   // assigned with SetAsString
        const char* error;    // nullptr: accepted
        const char* asString; // read back
    };
    const Row rows[] = {
        {fx.codGrut, "42", nullptr, "42"},
        {fx.codGrut, "abc", "'abc' no es un número entero válido para el campo 'COD_GRUT'", "42"},
        {fx.codGrut, "40000",
         "40000 no es un valor válido para el campo 'COD_GRUT'. El rango permitido es de -32768 a 32767",
         "42"},
        {fx.codGrut, "", nullptr, ""},
        {fx.porSala, "12,5", nullptr, "12,5"},
        {fx.porSala, "1x", "'1x' no es un número válido para el campo 'POR_SALA'", "12,5"},
        {fx.actUsua, "ADMINISTRADOR", nullptr, "ADMINIST"}, // cut to the field's 8 characters
        {fx.actUsua, "Ñandú", nullptr, "Ñandú"},
        {fx.actUsua, "€uro", nullptr, "€uro"}, // outside Latin-1: kept out of line
        {fx.actHora, "29/02/2024 10:30:00", nullptr, "29/02/2024 10:30:00"},
        {fx.actHora, "31/02/2024", "'31/02/2024' no es una fecha y hora válida", "29/02/2024 10:30:00"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(QString("%1 <- %2").arg(r.field->FieldName(), r.assign).toStdString());
        if (r.error) {
            try {
                r.field->SetAsString(QString::fromUtf8(r.assign));
                ADD_FAILURE() << "no error";
            } catch (const Exception& e) {
                EXPECT_EQ(e.Message, QString::fromUtf8(r.error));
                // Nothing reached the database: the error display classes it as a conversion.
                EXPECT_NE(dynamic_cast<const EConvertError*>(&e), nullptr) << e.ClassName();
                EXPECT_EQ(dynamic_cast<const EDatabaseError*>(&e), nullptr) << e.ClassName();
            }
        } else {
            r.field->SetAsString(QString::fromUtf8(r.assign));
        }
        EXPECT_EQ(r.field->AsString(), QString::fromUtf8(r.asString));
    }
    // Empty text stores null; a null number reads 0 and Null.
    fx.codGrut->SetAsString(QString());
    EXPECT_TRUE(fx.codGrut->IsNull());
    EXPECT_EQ(fx.codGrut->AsInteger(), 0);
    EXPECT_TRUE(fx.codGrut->Value().IsNull());
    // Variants keep their type codes.
    fx.codGrut->SetValue(Variant(QStringLiteral("17")));
    EXPECT_EQ(fx.codGrut->Value().VarType(), varSmallint);
    EXPECT_EQ(fx.porSala->Value().VarType(), varDouble);
    EXPECT_EQ(fx.actHora->Value().VarType(), varDate);
    EXPECT_EQ(fx.actUsua->Value().VarType(), varString);
    EXPECT_THROW(fx.codGrut->SetValue(Variant(QStringLiteral("x1"))), EVariantTypeCastError);
    fx.codGrut->SetValue(Variant()); // Unassigned clears
    EXPECT_TRUE(fx.codGrut->IsNull());
    fx.porSala->SetAsInteger(3);
    EXPECT_EQ(fx.porSala->AsString(), QStringLiteral("3"));
    fx.porSala->SetAsFloat(2.5);
    EXPECT_EQ(fx.porSala->AsInteger(), 2);                 // rounds half to even
    EXPECT_THROW(fx.actHora->AsInteger(), EDatabaseError); // "Cannot access field 'ACT_HORA' as type Integer"
    fx.actUsua->SetAsString(QStringLiteral("12"));
    EXPECT_EQ(fx.actUsua->AsInteger(), 12);
    fx.actUsua->SetAsString(QStringLiteral("T"));
    EXPECT_TRUE(fx.actUsua->AsBoolean());
    fx.actUsua->SetAsString(QStringLiteral("abc"));
    EXPECT_THROW(fx.actUsua->AsInteger(), EConvertError);
    auto* f = dynamic_cast<TFloatField*>(fx.porSala);
    f->DisplayFormat = QStringLiteral("#,##0.00");
    fx.porSala->SetAsFloat(1234.5);
    EXPECT_EQ(fx.porSala->DisplayText(), QStringLiteral("1.234,50"));
    EXPECT_EQ(fx.porSala->Text(), QStringLiteral("1234,5"));
    fx.ds->Post();
    EXPECT_EQ(fx.actUsua->OldValue().AsString(), QStringLiteral("ADMIN"));
}

TEST(DataSet, LocateLookupAndBookmarks) {
    Fixture fx;
    EXPECT_TRUE(fx.ds->Locate(QStringLiteral("COD_GRUT"), Variant(30)));
    EXPECT_EQ(fx.ds->RecNo(), 3);
    // Several field names are separated by semicolons and paired by position with the array:
    // COD_EMPR 1 and COD_GRUT 20 meet in row 2.
    EXPECT_TRUE(fx.ds->Locate(QStringLiteral("COD_EMPR;COD_GRUT"), VarArrayOf({1, 20})));
    EXPECT_EQ(fx.ds->RecNo(), 2);
    // A search without a match leaves the current row where it was.
    EXPECT_FALSE(fx.ds->Locate(QStringLiteral("COD_GRUT"), Variant(31)));
    EXPECT_EQ(fx.ds->RecNo(), 2);
    // Text that cannot be a number simply matches nothing for a numeric field; no exception is
    // raised.
    EXPECT_FALSE(fx.ds->Locate(QStringLiteral("COD_GRUT"), Variant(QStringLiteral("abc"))));
    // All three rows hold ADMIN and row 2 is current, yet row 1 is found, so the search starts at
    // the top. Without ignoring case, the same prefix finds nothing, as checked below.
    EXPECT_TRUE(fx.ds->Locate(QStringLiteral("ACT_USUA"), Variant(QStringLiteral("adm")),
                              loCaseInsensitive | loPartialKey));
    EXPECT_EQ(fx.ds->RecNo(), 1);
    EXPECT_FALSE(fx.ds->Locate(QStringLiteral("ACT_USUA"), Variant(QStringLiteral("adm")), loPartialKey));
    // Lookup reads a value from the matching row without moving to it, and gives Null when no row
    // matches; RecNo is still 1 afterwards.
    EXPECT_DOUBLE_EQ(
        fx.ds->Lookup(QStringLiteral("COD_GRUT"), Variant(20), QStringLiteral("POR_SALA")).AsDouble(), 2.0);
    EXPECT_TRUE(fx.ds->Lookup(QStringLiteral("COD_GRUT"), Variant(21), QStringLiteral("POR_SALA")).IsNull());
    EXPECT_EQ(fx.ds->RecNo(), 1);

    fx.ds->Last();
    TBookmark b = fx.ds->GetBookmark();
    fx.ds->First();
    TBookmark a = fx.ds->GetBookmark();
    // Bookmarks compare by row order, so the first row against the last gives a negative number.
    EXPECT_LT(fx.ds->CompareBookmarks(a, b), 0);
    // A bookmark survives edits and inserts before it.
    fx.ds->Insert();
    // The new row goes in front and shifts group 30 from position 3 to 4. The bookmark still leads
    // to it, so it identifies the row and not its position.
    fx.codGrut->SetAsInteger(1);
    fx.ds->Post();
    fx.ds->GotoBookmark(b);
    EXPECT_EQ(fx.codGrut->AsInteger(), 30);
    EXPECT_TRUE(fx.ds->BookmarkValid(b));
    fx.ds->Delete();
    EXPECT_FALSE(fx.ds->BookmarkValid(b));
    // Going to a deleted row throws instead of landing on a neighbour, so BookmarkValid should be
    // asked first when rows may have gone.
    EXPECT_THROW(fx.ds->GotoBookmark(b), EDatabaseError);
    fx.ds->FreeBookmark(b);
    EXPECT_TRUE(b.isEmpty());
    fx.ds->Close();
    // Row a was not deleted; closing the dataset is what makes its bookmark invalid.
    EXPECT_FALSE(fx.ds->BookmarkValid(a));
}

TEST(DataSet, DataSourceEventsAndDisableControls) {
    Fixture fx;
    // Declared after the fixture, so it is destroyed first, while the dataset it points to still
    // exists.
    TDataSource src;
    src.SetDataSet(fx.ds.get());
    int changes = 0;
    QList<TDataSetState> states;
    // The handlers are attached after SetDataSet, so notices caused by connecting are not counted.
    src.OnDataChange = [&](TObject*, TField*) { ++changes; };
    src.OnStateChange = [&](TObject*) { states << src.State(); };
    EXPECT_EQ(src.State(), dsBrowse);
    fx.ds->Next();
    EXPECT_EQ(changes, 1);
    src.Edit(); // AutoEdit puts the dataset in edit state
    EXPECT_EQ(fx.ds->State(), dsEdit);
    fx.ds->Cancel();
    // The handler reads the state itself, which shows that the new state is already in place when
    // OnStateChange fires.
    EXPECT_EQ(states, (QList<TDataSetState>{dsEdit, dsBrowse}));
    changes = 0;
    fx.ds->DisableControls();
    EXPECT_TRUE(fx.ds->ControlsDisabled());
    fx.ds->First();
    while (!fx.ds->Eof())
        fx.ds->Next();
    EXPECT_EQ(changes, 0);
    // The whole walk above was silent; enabling the controls sends one notice to bring them up to
    // date.
    fx.ds->EnableControls();
    EXPECT_EQ(changes, 1);
    // With AutoEdit off, Edit on the data source does nothing and raises no error.
    src.AutoEdit = false;
    src.Edit();
    EXPECT_EQ(fx.ds->State(), dsBrowse);
    fx.ds->Close();
    EXPECT_EQ(src.State(), dsInactive);
}

TEST(DataSet, RowsAreCompact) {
    // The thirteen stored columns of NM_TESAL: 4 small integers, 6 floats, a date-time, texts of 8 and 1.
    TClientDataSet ds;
    for (const char* n : {"COD_EMPR", "COD_GRUT", "PRO_SALA", "PRO_NSAL"})
        AddField(&ds, ftSmallint, n);
    for (const char* n : {"POR_SALA", "POR_NSAL", "VAL_SEHO", "PRO_DOME", "POR_INEM", "NUM_HOME"})
        AddField(&ds, ftFloat, n);
    AddField(&ds, ftFixedChar, "ACT_USUA", 8);
    AddField(&ds, ftDateTime, "ACT_HORA");
    AddField(&ds, ftFixedChar, "ACT_ESTA", 1);
    AddField(&ds, ftString, "DtfNmbEmpresa", 80, fkCalculated);
    ds.CreateDataSet();
    // This comes to 8 + 48 + 8 + 8 + 1 = 73 bytes. The limit of 73 * 1.1 = 80.3 leaves 7 bytes for
    // anything a row keeps besides its values. The calculated text of 80 characters would break
    // the limit if it were stored.
    const int raw = 4 * 2 + 6 * 8 + 8 + 8 + 1;
    EXPECT_LE(ds.Store().RowSize(), raw * 1.1);
    EXPECT_EQ(ds.FieldByName("DtfNmbEmpresa")->StorageSlot(), -1);
}

} // namespace

namespace {

// Short texts live inline as Latin-1; a value outside it must go out of line and come back unchanged, through
// the post and the change log, whether it replaces a Latin-1 value or is replaced by one.
TEST(DataSet, ShortTextOutsideLatin1SurvivesEditAndPost) {
    Fixture f;
    const QString fuera = QStringLiteral("Ω€ž"); // none of them in Latin-1
    f.ds->Edit();
    f.actUsua->SetAsString(fuera);
    EXPECT_EQ(f.actUsua->AsString(), fuera) << "in the edit buffer";
    f.ds->Post();
    EXPECT_EQ(f.actUsua->AsString(), fuera) << "posted";
    // Moving away and back makes the field read the stored row again, not something left over from
    // the edit.
    f.ds->Next();
    f.ds->Prior();
    EXPECT_EQ(f.actUsua->AsString(), fuera) << "read again after moving";
    EXPECT_EQ(f.actUsua->OldValue().AsString(), QStringLiteral("ADMIN"))
        << "the change log keeps the original";
    // The second edit goes the other way, replacing an out-of-line text with one that fits inline.
    f.ds->Edit();
    f.actUsua->SetAsString(QStringLiteral("Ñandú"));
    f.ds->Post();
    EXPECT_EQ(f.actUsua->AsString(), QStringLiteral("Ñandú")) << "back to Latin-1";
    f.ds->Next();
    EXPECT_EQ(f.actUsua->AsString(), QStringLiteral("ADMIN")) << "the next row is untouched";
}

} // namespace
